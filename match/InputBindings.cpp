/*
 * Turns the comma lists of the settings into one source list per action, and edits those lists
 * when a binding changes. Load parses each list, drops what it cannot use and logs why; Save
 * writes the lists back in canonical spelling. Load, Unbind and a Bind that changes something call
 * FillEmpty, which gives an emptied action its defaults again. The tables of names, bits and
 * defaults share one index order, that of the Action enum.
 */
#include "match/InputBindings.h"

#include <algorithm>

#include "base/Log.h"
#include "engine/platform/Settings.h"

namespace {
// Kept in lower case, because ActionFromName lowers only the text it is given. They also end the
// setting keys.
const char* const kNames[InputBindings::kActions] = {"left", "right", "jump", "catch", "show"};

// Each text must parse, since the result is dereferenced unchecked.
std::vector<InputSource> Sources(std::initializer_list<const char*> texts) {
  std::vector<InputSource> out;
  for (const char* t : texts) out.push_back(*InputSource::Parse(t));
  return out;
}

bool Contains(const std::vector<InputSource>& list, const InputSource& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

std::string InputBindings::ActionName(int action) { return action >= 0 && action < kActions ? kNames[action] : ""; }

int InputBindings::ActionFromName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int a = 0; a < kActions; ++a)
    if (lower == kNames[a]) return a;
  return -1;
}

// Unlike ActionName this has no range check: the action must be 0 to 4.
BitMask::Action InputBindings::Bit(int action) {
  static const BitMask::Action bits[kActions] = {BitMask::Action::A, BitMask::Action::B, BitMask::Action::C,
                                                 BitMask::Action::D, BitMask::Action::E};
  return bits[action];
}

const std::vector<InputSource>& InputBindings::Defaults(int action) {
  static const std::array<std::vector<InputSource>, kActions> defaults = {
      Sources({"key:A", "key:Left", "pad:dpleft", "pad:leftx-"}),
      Sources({"key:D", "key:Right", "pad:dpright", "pad:leftx+"}),
      Sources({"key:W", "key:Up", "pad:a"}),
      Sources({"key:J", "pad:x"}),
      Sources({"key:S", "pad:y"}),
  };
  return defaults[static_cast<size_t>(action)];
}

// Cuts at the commas and leaves trimming to Parse. The last entry ends at the text's size, which
// puts the start one past it and stops the loop.
std::vector<InputSource> InputBindings::ParseList(const std::string& text, std::vector<std::string>* problems) {
  std::vector<InputSource> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string entry = text.substr(start, comma - start);
    start = comma + 1;
    if (entry.find_first_not_of(" \t") == std::string::npos) continue;  // "a,,b" or an empty list
    std::optional<InputSource> s = InputSource::Parse(entry);
    std::string why;
    if (!s) why = "unknown source";
    else if (Contains(out, *s)) why = "listed twice";
    else if (static_cast<int>(out.size()) >= kMaxSources) why = "more than four sources";
    if (why.empty()) out.push_back(*s);
    else if (problems) problems->push_back("\"" + entry + "\" dropped: " + why);
  }
  return out;
}

std::string InputBindings::FormatList(const std::vector<InputSource>& sources) {
  std::string out;
  for (const InputSource& s : sources) out += (out.empty() ? "" : ",") + s.ToString();
  return out;
}

// Reads the actions in index order and compares a parsed list only with the earlier ones, which
// are already new; the later ones may still hold old values. With left "key:A,key:J" and catch
// "key:J,key:K", catch keeps only key:K.
void InputBindings::Load(const Settings& settings) {
  for (int a = 0; a < kActions; ++a) {
    std::string key = SettingKey(a);
    if (!settings.HasKey(key)) {
      lists[static_cast<size_t>(a)] = Defaults(a);
      continue;
    }
    std::vector<std::string> problems;
    std::vector<InputSource> parsed = ParseList(settings.GetString(key), &problems);
    // A source already pressing an earlier action stays there.
    std::vector<InputSource> kept;
    for (const InputSource& s : parsed) {
      bool taken = false;
      for (int b = 0; b < a; ++b) taken = taken || Contains(lists[static_cast<size_t>(b)], s);
      if (taken) problems.push_back("\"" + s.ToString() + "\" dropped: it presses another action already");
      else kept.push_back(s);
    }
    for (const std::string& p : problems) Log::Err("settings {0}: {1}", key, p);
    lists[static_cast<size_t>(a)] = std::move(kept);
  }
  // Runs after the loop because whether a default is free depends on every list.
  FillEmpty();
}

// If key:J, the only source of catch, moves to left, catch gets back pad:x alone, since its other
// default is taken.
void InputBindings::FillEmpty() {
  for (int a = 0; a < kActions; ++a) {
    auto& list = lists[static_cast<size_t>(a)];
    if (!list.empty()) continue;
    // Its defaults, less those another action has taken; all of them if none would be left.
    for (const InputSource& s : Defaults(a))
      if (!ActionOf(s)) list.push_back(s);
    if (list.empty()) list = Defaults(a);
    Log::Info("bindings: {0} had no source; its defaults are back: {1}", ActionName(a), FormatList(list));
  }
}

bool InputBindings::Save(Settings& settings) const {
  for (int a = 0; a < kActions; ++a) settings.SetString(SettingKey(a), FormatList(sources(a)));
  return settings.Save();
}

// Stores the list as given, with no check for repeats, length or emptiness.
void InputBindings::SetSources(int action, std::vector<InputSource> sources) {
  lists[static_cast<size_t>(action)] = std::move(sources);
}

// The lowest-numbered action wins if a source sits in two lists.
std::optional<int> InputBindings::ActionOf(const InputSource& source) const {
  for (int a = 0; a < kActions; ++a)
    if (Contains(lists[static_cast<size_t>(a)], source)) return a;
  return std::nullopt;
}

std::optional<int> InputBindings::Bind(int action, int slot, const InputSource& source) {
  auto& list = lists[static_cast<size_t>(action)];
  slot = std::clamp(slot, 0, kMaxSources - 1);
  if (slot < static_cast<int>(list.size()) && list[static_cast<size_t>(slot)] == source) return std::nullopt;
  // Looked up before the erasing below, which would lose the answer.
  std::optional<int> from = ActionOf(source);
  for (int a = 0; a < kActions; ++a)
    if (a != action) std::erase(lists[static_cast<size_t>(a)], source);
  // Within its own action the source moves: the slots after its old place close up.
  auto it = std::find(list.begin(), list.end(), source);
  if (it != list.end()) {
    // With A, Left, dpleft, leftx- in the list, moving A to slot 2 lowers the slot to 1; after the
    // erase that is where dpleft stands, so the source replaced is still the one chosen, giving
    // Left, A, leftx-.
    if (it - list.begin() < slot) --slot;
    list.erase(it);
  }
  if (slot < static_cast<int>(list.size())) {
    list[static_cast<size_t>(slot)] = source;
  } else if (static_cast<int>(list.size()) < kMaxSources) {
    list.push_back(source);
  } else {
    list.back() = source;
  }
  FillEmpty();  // the action it was taken from may have had only it
  if (from && *from == action) return std::nullopt;
  return from;
}

// A slot out of range removes nothing.
void InputBindings::Unbind(int action, int slot) {
  auto& list = lists[static_cast<size_t>(action)];
  if (slot >= 0 && slot < static_cast<int>(list.size())) list.erase(list.begin() + slot);
  FillEmpty();
}

void InputBindings::ResetToDefaults() {
  for (int a = 0; a < kActions; ++a) lists[static_cast<size_t>(a)] = Defaults(a);
}
