/*
 * Collects log lines from any thread and draws the newest of them over the screen. The listener
 * set up in Awake appends to a locked inbox; Update moves that into info on the main thread, and
 * OnGUI lays out rows from info alone, so drawing needs no lock. The file-wide current pointer
 * decides which console collects, and OnDestroy undoes the registration.
 */
#include "ui/GUIConsole.h"

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/render/FontLibrary.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Time.h"
#include "engine/ui/GUI.h"

namespace {
GUIConsole* current = nullptr;

// Steps over UTF-8 continuation bytes (10xxxxxx), so the result is the start of the next character
// or the text's size.
size_t NextChar(const std::string& s, size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
std::string MakeLine(Log::Level level, const std::string& message, const std::string& stack) {
  std::string line;
  line.reserve(message.size() + stack.size() + 16);
  line += '[';
  line += Log::LevelName(level);
  line += ']';
  line += message;
  line += ',';
  line += stack;
  line += '\n';
  return line;
}
}  // namespace

GUIConsole* GUIConsole::Current() { return current; }

void GUIConsole::Awake() {
  if (current && current != this) {
    Object::Destroy(object());  // the first console collects for the whole process
    // Leaves collecting false, so this object's OnDestroy returns early and the first console
    // stays registered.
    return;
  }
  current = this;
  collecting = true;
  Object::DontDestroyOnLoad(object());
  // The listener holds the inbox weakly and never the console itself: a call that comes after the
  // console is gone finds no inbox and returns.
  std::weak_ptr<Inbox> box = inbox;
  listener = Log::AddListener([box](Log::Level level, const std::string& message, const std::string& stack) {
    // Never log here: this runs inside the log, on the thread that logged.
    std::shared_ptr<Inbox> in = box.lock();
    if (!in) return;
    // Built before the lock is taken, so that other threads wait only for the append.
    std::string line = MakeLine(level, message, stack);
    std::lock_guard guard(in->lock);
    in->lines.push_back(std::move(line));
  });
}

void GUIConsole::OnDestroy() {
  if (!collecting) return;
  collecting = false;
  Log::RemoveListener(listener);
  listener = -1;
  if (current == this) current = nullptr;
}

void GUIConsole::LogRecv(const std::string& condition, const std::string& stackTrac, Log::Level logType) {
  std::string line = MakeLine(logType, condition, stackTrac);
  std::lock_guard guard(inbox->lock);
  inbox->lines.push_back(std::move(line));
}

void GUIConsole::TakeLines() {
  taking.clear();
  {
    std::lock_guard guard(inbox->lock);
    // The swap keeps the lock short and hands the emptied vector's storage back to the inbox.
    taking.swap(inbox->lines);
  }
  for (std::string& line : taking) info.push_back(std::move(line));
  while (info.size() > kMaxLines) info.pop_front();
}

void GUIConsole::Update() {
  TakeLines();
  if (Input::touchCount() > 3) isShow = !isShow;
  if (Input::GetKeyDown(KeyCode::LeftCommand) || Input::GetKeyDown(KeyCode::F12)) {
    const float now = Time::time();
    // Presses at 5.0 and 5.6 toggle; one at 5.9 then counts as a first press again. After 5.0, a
    // press at 6.2 is too late and becomes the new first press.
    if (pressNoted && now - lastTime < kDoublePress) {
      isShow = !isShow;
      lastTime = 0.0f;
      pressNoted = false;
    } else {
      lastTime = now;
      pressNoted = true;
    }
  }
}

std::string GUIConsole::CutToWidth(const std::string& text, float width) {
  if (text.empty() || FontLibrary::Measure(text, "", kFontSize).x <= width) return text;
  // Binary search over character boundaries for the longest start that fits.
  std::vector<size_t> ends;
  // ends[k] is the byte offset just past character k: a one-byte and then a two-byte character
  // give 1 and 3.
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) ends.push_back(NextChar(text, i));
  size_t lo = 0, hi = ends.size();  // lo characters fit; hi do not
  // The whole text is already known not to fit, so hi starts at the full count. mid is at least 1
  // here, which keeps ends[mid - 1] in range.
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (FontLibrary::Measure(std::string_view(text).substr(0, ends[mid - 1]), "", kFontSize).x <= width) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo == 0 ? std::string() : text.substr(0, ends[lo - 1]);
}

void GUIConsole::OnGUI() {
  shown.clear();
  if (!isShow) return;
  // Clearing before the layout leaves this same drawing without rows.
  if (GUI::Button({kMargin, kMargin, kButtonWidth, kButtonHeight}, "Clear")) info.clear();
  const float screenW = static_cast<float>(FrameLoop::ScreenWidth());
  const float screenH = static_cast<float>(FrameLoop::ScreenHeight());
  const float width = screenW - 2 * kMargin;
  const float top = 2 * kMargin + kButtonHeight;
  float rowH = FontLibrary::Measure("Ag", "", kFontSize).y;
  if (rowH < 1.0f) rowH = static_cast<float>(kFontSize);
  // Whole rows only: a height of 720 with top at 80 and 20-pixel rows gives 32.
  const int rows = static_cast<int>((screenH - top) / rowH);
  if (rows <= 0) return;
  // The newest rows, walking back from the newest line; a line's stack may span rows.
  std::vector<std::string> newestFirst;
  for (auto it = info.rbegin(); it != info.rend() && static_cast<int>(newestFirst.size()) < rows; ++it) {
    const std::string& line = *it;
    std::vector<std::string> parts;
    size_t start = 0;
    size_t end = line.size();
    // Without dropping the newline MakeLine adds, every line would end in an empty row.
    if (end > 0 && line[end - 1] == '\n') --end;
    while (true) {
      size_t nl = line.find('\n', start);
      if (nl == std::string::npos || nl >= end) {
        parts.push_back(line.substr(start, end - start));
        break;
      }
      parts.push_back(line.substr(start, nl - start));
      start = nl + 1;
    }
    // Taken from the bottom up, so a line too tall for the space left loses its upper rows.
    for (auto p = parts.rbegin(); p != parts.rend() && static_cast<int>(newestFirst.size()) < rows; ++p)
      newestFirst.push_back(CutToWidth(*p, width));
  }
  shown.assign(newestFirst.rbegin(), newestFirst.rend());
  for (size_t i = 0; i < shown.size(); ++i) {
    GUI::Label({kMargin, top + rowH * static_cast<float>(i), width, rowH}, shown[i], kFontSize);
  }
}
