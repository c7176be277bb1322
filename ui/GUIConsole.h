#pragma once
// The on-screen log console. Every scene file carries one; the first one made keeps its
// object across scene changes and any later one destroys itself at creation, so one
// console collects the whole process's log.
//
// Toggled by four or more fingers (in every frame they are down), or by a second press of
// the left GUI key (F12 counts as the same key) less than a second after a first press
// that did not toggle. Shown above every view and dialog: a "Clear" button and the newest
// lines that fit the screen, each cut to the screen's width.
//
// The log reaches LogRecv on whatever thread logs: it only appends under a lock (and never
// logs); the main thread moves the lines into `info` once a frame. `info` keeps the newest
// kMaxLines lines.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "engine/scene/Component.h"

class GUIConsole : public Component {
 public:
  static constexpr size_t kMaxLines = 2000;
  static constexpr float kDoublePress = 1.0f;
  static constexpr int kFontSize = 20;
  static constexpr float kMargin = 10.0f;
  static constexpr float kButtonWidth = 160.0f;
  static constexpr float kButtonHeight = 60.0f;

  bool isShow = false;
  // The collected lines, oldest first: "[" level "]" message "," stack "\n".
  std::deque<std::string> info;
  // When the last press that did not toggle was noted (engine seconds).
  float lastTime = 0.0f;

  // The console that collects, or null.
  static GUIConsole* Current();

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void OnGUI() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<GUIConsole>(); }

  // The log listener: one line, appended under the lock. Any thread.
  void LogRecv(const std::string& condition, const std::string& stackTrac, Log::Level logType);

  // Moves the lines logged since the last call into info (the main thread, once a frame).
  void TakeLines();
  // The rows the last drawing showed, top to bottom.
  const std::vector<std::string>& shownRows() const { return shown; }

  // The longest start of `text` (at a character boundary) no wider than `width` pixels.
  static std::string CutToWidth(const std::string& text, float width);

 private:
  struct Inbox {
    std::mutex lock;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  std::vector<std::string> taking;  // swapped with the inbox, kept to reuse its storage
  std::vector<std::string> shown;
  int listener = -1;
  bool pressNoted = false;
  bool collecting = false;
};
