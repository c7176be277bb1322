/*
 * Drives the engine from a text script in two passes. Parse turns the lines into Commands, and Run
 * hands these to Execute only when the whole script is good, so a mistake in the last line is
 * found before anything moves. Execute acts by queueing input and then calling Frame, the one
 * place that steps the engine, paces it and reads the stop flag. The flag is remembered in
 * interrupted_, which ends the waits and which Run looks at before the command's own result.
 */
#include "app/ScriptRunner.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include <SDL_keyboard.h>

#include "base/FileReader.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvents.h"

namespace {
// The step is the same for each frame whatever the clock says, so a wait is a count of frames and
// not a measured time.
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr double kDefaultTimeout = 10.0;
constexpr int kClickFinger = 0;  // the pointer's finger
// Longer waits are refused: their frame counts would not fit an int.
constexpr double kMaxSeconds = 1e6;

// Dropping "\r" lets scripts with Windows line ends work. A string of blanks alone gives an empty
// one.
std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Splits off the first n words; the rest of the line (leading blanks dropped) is last.
std::vector<std::string> Words(const std::string& line, int n, bool restIsText) {
  // With restIsText false, n is ignored and the whole line is split. With it true, "type Name a b"
  // and n = 2 give "type", "Name", "a b". A line with exactly n words gets an empty last part,
  // while one with fewer returns just the words it has, so callers can tell the two apart by the
  // size.
  std::vector<std::string> words;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  for (int k = 0; k < n || !restIsText; ++k) {
    skip();
    if (i >= line.size()) return words;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  skip();
  words.push_back(i < line.size() ? line.substr(i) : std::string());
  return words;
}

// The whole string must be used up, so "5s" is refused, and so are infinities and NaN. `out` may
// be written even when the result is false.
bool ParseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

// Goes by the value, not the spelling: "2.0" gives 2 and "2.5" is refused. The limit of a million
// keeps the cast within an int, and `out` is left alone on failure.
bool ParseInt(const std::string& s, int& out) {
  double d;
  if (!ParseNumber(s, d) || d != std::floor(d) || std::abs(d) > 1e6) return false;
  out = static_cast<int>(d);
  return true;
}

// Returns 0 when no key has the name, which Parse uses to refuse the line. A single character
// stands for itself in lower case, so "A" and "a" are the same key.
int KeyFromName(const std::string& name) {
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    return std::tolower(c);
  }
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, int> aliases = {{"enter", KeyCode::Return},
                                                     {"return", KeyCode::Return},
                                                     {"backspace", KeyCode::Backspace},
                                                     {"escape", KeyCode::Escape},
                                                     {"esc", KeyCode::Escape},
                                                     {"tab", KeyCode::Tab},
                                                     {"space", ' '},
                                                     {"lcmd", KeyCode::LeftCommand},
                                                     {"leftcommand", KeyCode::LeftCommand},
                                                     {"left", KeyCode::Left},
                                                     {"right", KeyCode::Right},
                                                     {"up", KeyCode::Up},
                                                     {"down", KeyCode::Down},
                                                     {"delete", KeyCode::Delete},
                                                     {"f12", KeyCode::F12},
                                                     {"shift", KeyCode::LeftShift}};
  // The aliases are looked up before SDL's names and win over them; SDL gets the name as it was
  // written.
  if (auto it = aliases.find(lower); it != aliases.end()) return it->second;
  SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
  return k == SDLK_UNKNOWN ? 0 : static_cast<int>(k);
}

// Script points count from the top left with y going down, canvas points from the centre with y
// going up. On the 1920 x 1080 canvas, (960, 540) becomes (0, 0) and (0, 0) becomes (-960, 540).
Vector2 ScriptToScreen(double x, double y) {
  Vector2 canvas{static_cast<float>(x - Canvas::kReferenceWidth / 2),
                 static_cast<float>(Canvas::kReferenceHeight / 2 - y)};
  return Canvas::CanvasToScreen(canvas);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

ScriptRunner::ScriptRunner(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

int ScriptRunner::RunFile(const std::string& path) {
  // A folder would read as nothing and pass as an empty script; a FIFO would block.
  std::string text;
  std::string why;
  // An unreadable file gives the same status as a script that does not parse, as in both cases no
  // command has run.
  if (!FileReader::ReadAll(path, FileReader::kScriptLimit, text, why)) {
    err_ << "script " << path << ": cannot be read: " << why << "\n";
    return 2;
  }
  return Run(text, path);
}

bool ScriptRunner::Parse(const std::string& text, const std::string& scriptName, std::vector<Command>& out) {
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  bool ok = true;
  while (std::getline(lines, raw)) {
    // Blank and comment lines are counted too, so the numbers in messages match those of an
    // editor.
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // The line is trimmed and not empty, so there is a first word to take.
    std::string verb = Words(line, 1, true)[0];
    Command c;
    c.line = number;
    c.verb = verb;
    c.source = line;
    // Reports the line and lets parsing go on, so one run lists all the bad lines of a script.
    auto bad = [&](const std::string& why) {
      err_ << scriptName << ":" << number << ": " << line << ": " << why << "\n";
      ok = false;
    };
    // The arguments without the verb; n has no effect here because the whole line is split.
    auto words = [&](int n) {
      auto w = Words(line, n, false);
      w.erase(w.begin());
      return w;
    };
    // Scratch values: the numbers are parsed here only to check them, and Execute parses them
    // again from the strings.
    double d = 0;
    int id = 0;
    if (verb == "wait") {
      c.args = words(0);
      if (c.args.size() != 1 || !ParseNumber(c.args[0], d) || d < 0 || d > kMaxSeconds) bad("usage: wait SECONDS");
    } else if (verb == "wait-scene" || verb == "wait-object") {
      c.args = words(0);
      if (c.args.empty() || c.args.size() > 2 ||
          (c.args.size() == 2 && (!ParseNumber(c.args[1], d) || d < 0 || d > kMaxSeconds)))
        bad("usage: " + verb + " NAME [SECONDS]");
    } else if (verb == "text") {
      // Typed into whatever has the focus; may be a password, so never shown.
      auto w = Words(line, 1, true);
      if (w.size() < 2) bad("usage: text TEXT");
      else c.args = {w[1]};
      c.source = "text";
    } else if (verb == "click" || verb == "expect-scene" || verb == "expect-focus" || verb == "expect-gone") {
      c.args = words(0);
      if (c.args.size() != 1) bad("usage: " + verb + " NAME");
    } else if (verb == "type" || verb == "expect-text" || verb == "expect-contains") {
      auto w = Words(line, 2, true);
      if (w.size() < 3) {
        // Reached only when the name is missing as well. A name with nothing after it gives an
        // empty TEXT, which is accepted: "expect-text Name" expects an empty text.
        bad("usage: " + verb + " NAME TEXT");
      } else {
        c.args = {w[1], w[2]};
      }
      // Typed text may be a password: messages show the command without it.
      if (verb == "type") c.source = "type " + (w.size() > 1 ? w[1] : std::string());
    } else if (verb == "key") {
      c.args = words(0);
      if (c.args.size() != 2 || (c.args[0] != "down" && c.args[0] != "up")) {
        bad("usage: key down|up KEY");
      } else if (KeyFromName(c.args[1]) == 0) {
        bad("no key is named " + c.args[1]);
      }
    } else if (verb == "touch") {
      c.args = words(0);
      if (c.args.size() != 4 || (c.args[0] != "down" && c.args[0] != "move" && c.args[0] != "up") ||
          !ParseInt(c.args[1], id) || !ParseNumber(c.args[2], d) || !ParseNumber(c.args[3], d))
        bad("usage: touch down|move|up ID X Y");
    } else if (verb == "pad") {
      c.args = words(0);
      // Stays empty for a bare "pad", which then matches none of the forms below.
      const std::string sub = c.args.empty() ? "" : c.args[0];
      // Only the form is checked here. Whether the pad exists or has such a button is known when
      // the command runs, and is then reported by VirtualPads.
      bool good =
          (sub == "attach" &&
           (c.args.size() == 2 || (c.args.size() == 3 && (c.args[2] == "controller" || c.args[2] == "joystick")))) ||
          (sub == "button" && c.args.size() == 4 && (c.args[3] == "down" || c.args[3] == "up")) ||
          (sub == "axis" && c.args.size() == 4 && ParseInt(c.args[3], id) && id >= -32768 && id <= 32767) ||
          (sub == "detach" && c.args.size() == 2);
      if (!good)
        bad("usage: pad attach NAME [controller|joystick] | pad button NAME BUTTON down|up | pad axis NAME AXIS VALUE "
            "| pad detach NAME");
    } else if (verb == "expect-bind") {
      c.args = words(0);
      if (c.args.size() != 2) {
        // The count is checked first because the validator is given both arguments.
        bad("usage: expect-bind ACTION SOURCES");
      } else if (!bindings_.validate) {
        bad("expect-bind needs the game's bindings");
      } else if (std::string why; !bindings_.validate(c.args[0], c.args[1], why)) {
        bad(why);
      }
    } else if (verb == "screenshot") {
      // The path is the rest of the line, so it may hold blanks.
      auto w = Words(line, 1, true);
      if (w.size() < 2 || w[1].empty()) bad("usage: screenshot PATH");
      else c.args = {w[1]};
    } else if (verb == "quit") {
      if (!words(0).empty()) bad("usage: quit");
    } else {
      bad("unknown command " + verb);
    }
    // A refused line is added as well, perhaps with missing arguments, so the list must not be run
    // when the result is false.
    out.push_back(std::move(c));
  }
  return ok;
}

int ScriptRunner::Run(const std::string& text, const std::string& scriptName) {
  std::vector<Command> commands;
  if (!Parse(text, scriptName, commands)) return 2;
  for (const Command& c : commands) {
    bool quit = false;
    // Set before the command runs because Execute may shorten it to keep a secret out of the
    // message below.
    shownSource_ = c.source;
    std::string failure;
    const bool passed = Execute(c, quit, failure);
    // Looked at before `passed`: an interrupted wait returns true without having reached its goal,
    // and a failure may only come from frames that did not run. 130 is the shell's usual status
    // for a stop by SIGINT, 128 + 2.
    if (interrupted_) {
      err_ << scriptName << ":" << c.line << ": " << shownSource_ << ": interrupted\n";
      return 130;
    }
    if (!passed) {
      err_ << scriptName << ":" << c.line << ": " << shownSource_ << ": " << failure << "\n";
      return 1;
    }
    // Leaves by way of the "passed" line with status 0. The lines after quit do not run, though
    // they had to parse.
    if (quit) break;
  }
  out_ << scriptName << ": passed\n";
  return 0;
}

void ScriptRunner::Frame() {
  // Once seen, the stop is kept in interrupted_, and later calls return without stepping the
  // engine.
  if (stop_ && stop_->load()) interrupted_ = true;
  if (interrupted_) return;
  if (realTime_) {
    using clock = std::chrono::steady_clock;
    double now = std::chrono::duration<double>(clock::now().time_since_epoch()).count();
    // A negative value means that no frame has run yet. After more than half a second of delay the
    // schedule starts again from now, as otherwise 30 or more frames would run in a burst to catch
    // up.
    if (nextFrameAt_ < 0 || now - nextFrameAt_ > 0.5) nextFrameAt_ = now;  // first frame, or after a stall
    if (nextFrameAt_ > now) std::this_thread::sleep_for(std::chrono::duration<double>(nextFrameAt_ - now));
    // Counts from the time the frame was due, not from when it ran, so small delays do not add up.
    // A frame due at 10.000 s that starts at 10.010 s leaves the next one due at about 10.017 s.
    nextFrameAt_ += kFrameTime;
  }
  FrameLoop::RunFrame(kFrameTime);
}

void ScriptRunner::Frames(int n) {
  for (int i = 0; i < n && !interrupted_; ++i) Frame();
}

// Relies on Parse for the number and form of the arguments, so they are indexed without a check
// and the results of the number parsing are ignored.
bool ScriptRunner::Execute(const Command& c, bool& quit, std::string& error) {
  const auto& a = c.args;
  // Returns false so that a command can store its message and leave in one statement.
  auto fail = [&](std::string why) {
    error = std::move(why);
    return false;
  };
  // Rounds up, so a short time-out still gets a frame: 0.01 s gives 1 frame, the default 10 s
  // gives 600. The longest time Parse lets through is about 60 million frames, which fits an int.
  auto timeoutFrames = [&](std::size_t index) {
    double t = kDefaultTimeout;
    if (a.size() > index) ParseNumber(a[index], t);
    return static_cast<int>(std::ceil(t / kFrameTime));
  };
  auto find = [](const std::string& name) { return SceneManager::FindObject(name); };
  // Press and release each get a frame of their own, so the UI sees them one after the other. The
  // point is worked out once, so the release lands where the press did even if the element moves.
  // True means the touch was sent, not that this element received it.
  auto tap = [&](Object* o) {
    auto* rt = o->GetComponent<RectTransform>();
    if (!rt) return fail(o->name() + " is not a UI element");
    Vector2 p = rt->ScreenRect().center();
    Input::QueueTouch(kClickFinger, TouchPhase::Began, p);
    Frame();
    Input::QueueTouch(kClickFinger, TouchPhase::Ended, p);
    Frame();
    return true;
  };

  if (c.verb == "wait") {
    double s = 0;
    ParseNumber(a[0], s);
    // Rounds to the nearest frame: 2 s runs 120 frames, 0.005 s runs none.
    Frames(static_cast<int>(std::lround(s / kFrameTime)));
  } else if (c.verb == "wait-scene") {
    int limit = timeoutFrames(1);
    // The scene is tested before each frame, so one that is already current passes without running
    // any, and a time-out of 0 tests just once. With a limit of 600, the last test comes after the
    // 600th frame.
    for (int i = 0; SceneManager::activeSceneName() != a[0] && !interrupted_; ++i) {
      if (i >= limit) return fail("the scene is still " + Quote(SceneManager::activeSceneName()));
      Frame();
    }
  } else if (c.verb == "wait-object") {
    int limit = timeoutFrames(1);
    for (int i = 0; !find(a[0]) && !interrupted_; ++i) {
      if (i >= limit) return fail("no active object named " + a[0]);
      Frame();
    }
  } else if (c.verb == "click") {
    Object* o = find(a[0]);
    if (!o) return fail("no active object named " + a[0]);
    return tap(o);
  } else if (c.verb == "type") {
    Object* o = find(a[0]);
    if (!o) return fail("no active object named " + a[0]);
    auto* field = o->GetComponent<InputField>();
    if (!field) return fail(a[0] + " is not a text field");
    if (!tap(o)) return false;
    // The text goes to whichever field has the focus, so without this test it could end up in
    // another one.
    if (!field->isFocused()) return fail(a[0] + " did not take the focus (something covers it)");
    Input::QueueText(a[1]);
    Frame();
  } else if (c.verb == "text") {
    if (!UIEvents::focused()) return fail("no text field has the focus");
    Input::QueueText(a[0]);
    Frame();
  } else if (c.verb == "expect-focus") {
    InputField* focused = UIEvents::focused();
    Object* o = find(a[0]);
    if (!o) return fail("no active object named " + a[0]);
    // Compares the objects and not their names, so focus on a different object of the same name
    // fails.
    if (!focused || focused->object() != o)
      return fail("the focus is on " + (focused ? Quote(focused->object()->name()) : std::string("no field")));
  } else if (c.verb == "expect-gone") {
    if (find(a[0])) return fail("an active object named " + a[0] + " is there");
  } else if (c.verb == "expect-contains") {
    Object* o = find(a[0]);
    if (!o) return fail("no active object named " + a[0]);
    auto* text = o->GetComponent<Text>();
    // An object without a text of its own, such as a button, is judged by a label below it.
    if (!text) text = o->GetComponentInChildren<Text>();
    if (!text) return fail(a[0] + " has no text");
    // Case counts, and an empty TEXT is found in any text.
    if (text->text.find(a[1]) == std::string::npos)
      return fail("expected a text holding " + Quote(a[1]) + ", found " + Quote(text->text));
  } else if (c.verb == "key") {
    // Sends one edge only: a key put down stays down over the following commands until a "key up"
    // releases it.
    Input::QueueKey(KeyFromName(a[1]), a[0] == "down");
    Frame();
  } else if (c.verb == "touch") {
    int id = 0;
    double x = 0, y = 0;
    ParseInt(a[1], id);
    ParseNumber(a[2], x);
    ParseNumber(a[3], y);
    // Parse let only three words through, so what is neither "down" nor "move" is "up". ID 0 is
    // the finger that click and type use as well.
    TouchPhase phase = a[0] == "down" ? TouchPhase::Began : a[0] == "move" ? TouchPhase::Moved : TouchPhase::Ended;
    Input::QueueTouch(id, phase, ScriptToScreen(x, y));
    Frame();
  } else if (c.verb == "pad") {
    std::string why;
    VirtualPads& pads = VirtualPads::instance();
    bool ok = true;
    // A pad without a stated kind is a controller. The last branch can take detach without a test
    // because Parse refuses other words.
    if (a[0] == "attach") ok = pads.Attach(a[1], a.size() < 3 || a[2] == "controller", &why);
    else if (a[0] == "button") ok = pads.Button(a[1], a[2], a[3] == "down", &why);
    else if (a[0] == "axis") ok = pads.Axis(a[1], a[2], std::stoi(a[3]), &why);
    else ok = pads.Detach(a[1], &why);
    if (!ok) return fail(why);
    // Lets the engine take in the change before the next command looks at its effect.
    Frame();
  } else if (c.verb == "expect-bind") {
    if (std::string why; !bindings_.check(a[0], a[1], why)) return fail(why);
  } else if (c.verb == "expect-text") {
    Object* o = find(a[0]);
    if (!o) return fail("no active object named " + a[0]);
    // A text field is judged by what it holds; labels on or below the object are looked at only
    // when it is no field.
    if (auto* field = o->GetComponent<InputField>()) {
      if (field->text() == a[1]) return true;
      if (!field->password) return fail("found " + Quote(field->text()));
      // The expected text is as secret as the field's: the message names the field only.
      shownSource_ = c.verb + " " + a[0];
      return fail("the password field holds another text");
    }
    auto* text = o->GetComponent<Text>();
    if (!text) text = o->GetComponentInChildren<Text>();  // a button's label
    if (!text) return fail(a[0] + " has no text");
    if (text->text != a[1]) return fail("expected " + Quote(a[1]) + ", found " + Quote(text->text));
  } else if (c.verb == "expect-scene") {
    // Tests the scene as it is now and runs no frame; wait-scene is the command that waits.
    if (SceneManager::activeSceneName() != a[0]) return fail("the scene is " + Quote(SceneManager::activeSceneName()));
  } else if (c.verb == "screenshot") {
    bool written = false;
    bool done = false;
    std::filesystem::path path(a[0]);
    if (path.is_relative() && !screenshotFolder_.empty()) {
      // A relative path stays inside the screenshot folder: no folder is made outside it.
      for (const auto& part : path) {
        // Any ".." is refused, even in "a/../b.png", which would end up inside the folder.
        // Absolute paths do not come through here and are used as given.
        if (part == "..") return fail("the screenshot path " + a[0] + " leaves the screenshot folder");
      }
      path = std::filesystem::path(screenshotFolder_) / path;
    }
    // The request has to come before Frame, as the picture is taken of the frame that follows.
    FrameLoop::RequestScreenshot(path.string(), [&](bool ok) {
      written = ok;
      done = true;
    });
    Frame();
    // `done` tells that the callback came during that frame and `written` that it reported
    // success; a callback that did not come counts as a failure.
    if (!done || !written) return fail("the screenshot could not be written to " + path.string());
    out_ << "screenshot: " << path.string() << "\n";
  } else if (c.verb == "quit") {
    quit = true;
  }
  return true;
}
