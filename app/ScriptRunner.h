#pragma once
// The headless script runner: one command a line, run against the engine as it stands
// (an engine and a backend must exist). '#' at the start of a line (after blanks) makes
// the line a comment. Commands:
//   wait S                     run frames for S seconds
//   wait-scene NAME [T]        run frames until the scene NAME is the current one (T s, 10)
//   wait-object NAME [T]       run frames until an active object NAME exists (T s, 10)
//   click NAME                 press and release a touch at the centre of NAME's rectangle
//   type NAME TEXT             tap the text field NAME, then type TEXT (rest of the line)
//   key down|up KEY            a key by its character ("a") or SDL name ("Return"), at
//                              its place on a US keyboard
//   pad attach NAME [controller|joystick]   plug in a virtual pad (a controller when not said)
//   pad button NAME BUTTON down|up          a controller button by SDL name ("a", "dpleft"),
//                                           a joystick button by number
//   pad axis NAME AXIS VALUE                an axis ("leftx"; a joystick's by number) to
//                                           VALUE, -32768 ... 32767
//   pad detach NAME                         unplug it
//   expect-bind ACTION SOURCES the action (left, right, jump, catch, show) is pressed by
//                              exactly SOURCES, a comma list ("key:W,key:Up,pad:a")
//   touch down|move|up ID X Y  finger ID at X, Y in canvas units of 1920 x 1080 measured
//                              from the top left, like the pixels of a screenshot
//   expect-text NAME TEXT      NAME's text field, label, or first label below it shows
//                              TEXT (rest of the line)
//   expect-scene NAME          the current scene is NAME
//   screenshot PATH            write a PNG of the next frame (a relative PATH goes into
//                              the screenshot folder)
//   quit                       stop here, passing
// Names are object names; the topmost open view is searched first, then the scene. click
// and type go through the input system, so whatever covers the element gets the touch.
// Frames run at 60 per second of real time. Typed text, the text of password fields and
// the text a script expects of one never appear in the output. Waits and time-outs are at
// most a million seconds.
//
// Run returns 0 when every line passed, 1 when a line failed (its number, the command
// and what was found go to err), 2 for a script that cannot be read or holds a line that
// is no command (reported before anything runs), 130 when stopped by a signal.
#include <atomic>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class ScriptRunner {
 public:
  ScriptRunner(std::ostream& out, std::ostream& err);

  int RunFile(const std::string& path);
  int Run(const std::string& text, const std::string& scriptName);

  // Tests run frames as fast as they go; the real runner paces them at 60 per second.
  void SetRealTime(bool on) { realTime_ = on; }
  // Where a screenshot with a relative path goes (the data folder); the working folder
  // when not set.
  void SetScreenshotFolder(const std::string& folder) { screenshotFolder_ = folder; }
  // expect-bind asks the game: `validate` is false, with why, when ACTION SOURCES cannot be
  // checked, `check` false, with what differs, when the bindings do not match. Without them
  // the command is refused.
  struct BindingChecker {
    using Check = std::function<bool(const std::string& action, const std::string& sources, std::string& error)>;
    Check validate;
    Check check;
  };
  void SetBindingChecker(BindingChecker checker) { bindings_ = std::move(checker); }
  // Once the flag is set (SIGINT, SIGTERM) no more frames run and Run returns 130.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

  struct Command {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
    std::string source;  // the line as shown in messages (typed text left out)
  };
  // Reads a script without running anything (no engine needed): `out` gets a command for
  // every line that is not blank or a comment. False when a line is no command; each such
  // line is reported to err as "NAME:LINE: ...".
  bool Parse(const std::string& text, const std::string& scriptName, std::vector<Command>& out);

 private:
  // True when the command passed; else false with what was found in `error`.
  bool Execute(const Command& c, bool& quit, std::string& error);
  void Frame();
  void Frames(int n);

  std::ostream& out_;
  std::ostream& err_;
  bool realTime_ = true;
  std::string screenshotFolder_;
  const std::atomic<bool>* stop_ = nullptr;
  bool interrupted_ = false;
  double nextFrameAt_ = -1.0;
  std::string shownSource_;  // the running command as messages show it
  BindingChecker bindings_;
};
