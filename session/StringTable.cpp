/*
 * Parses key=value text into dictionaries and finds a text by its key or a key by its text. Each
 * table is built at first use and kept until the program ends, so references to it stay valid. In
 * English, a key missing from the English table falls back to the main one.
 */
#include "session/StringTable.h"

#include "engine/scene/Resources.h"
#include "session/ConfigSettings.h"

StringTable::Dict StringTable::Parse(std::string_view text) {
  Dict dict;
  size_t start = 0;
  // The last line sets start to size + 1, which ends the loop; an empty text gives one empty line,
  // skipped for having no '='.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, 2) == "//") continue;
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c". Nothing is trimmed: spaces around
    // the sign belong to the key and the value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // A value of several lines is written on one, with "\\n" for each line feed.
    std::string value(line.substr(eq + 1));
    for (size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 1))
      value.replace(at, 2, "\n");
    // A key given twice keeps its last value.
    dict[std::string(line.substr(0, eq))] = std::move(value);
  }
  return dict;
}

namespace {

// The table of a text asset; an asset that cannot be read is an empty table and one line.
StringTable::Dict Load(const char* asset) {
  std::optional<std::string> text = Resources::LoadText(asset);
  if (!text) {
    Log::Err("StringTable: the text asset {0} cannot be read", asset);
    return {};
  }
  return StringTable::Parse(*text);
}

}  // namespace

const StringTable::Dict& StringTable::Table() {
  static const Dict table = [] {
    Dict dict = Load("StringTable");
    Log::Info("init stringDict:{0}", dict.size());
    for (const auto& [k, v] : dict) Log::Info("k:{0},v:{1}", k, v);
    return dict;
  }();
  return table;
}

const StringTable::Dict& StringTable::EnglishTable() {
  static const Dict table = Load("StringTable.en");
  return table;
}

// Loads the main table now; the English one waits for its first use.
void StringTable::Init() { Table(); }

std::string StringTable::Get(std::string_view key) {
  if (ConfigSettings::LANGUAGE == "en") {
    const Dict& en = EnglishTable();
    if (auto it = en.find(std::string(key)); it != en.end()) return it->second;
  }
  const Dict& table = Table();
  auto it = table.find(std::string(key));
  if (it == table.end()) {
    Log::Err("StringTableGet Err,key:{0}", key);
    return {};
  }
  return it->second;
}

std::optional<std::string> StringTable::KeyOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The main table comes first, so a text found in both gives the main table's key.
  for (const Dict* dict : {&Table(), &EnglishTable()})
    for (const auto& [k, v] : *dict)
      if (v == text) return k;
  return std::nullopt;
}
