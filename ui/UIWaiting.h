#pragma once
// The waiting view: a full-screen blocker that takes every touch, with a spinner, shown while
// the client waits for a lobby answer. It keeps every current wait in one class-wide list
// (kept when the view closes), ticks them once per frame, drops the ended and expired ones,
// and closes itself when none is left.
//
// It stays up across scene changes (a login that loads the main menu) and above every view:
// it moves itself under a kept root with a canvas of its own, and kept roots draw above the
// scene's. While a message box or an input dialog is open it steps aside (no backdrop, no
// spinner, no touches), so that a wait never covers the box that tells how it went.
#include <memory>
#include <vector>

#include "net/WaitData.h"
#include "ui/UIBase.h"

class Image;
class Text;

class UIWaiting : public UIBase {
 public:
  // The current waits, shared by every instance of the view.
  static inline std::vector<std::shared_ptr<WaitData>> dataList;

  // Starts the wait and appends it to the list.
  void AddData(std::shared_ptr<WaitData> data);

  // Makes WaitData::Show open this view (once per process, by the root).
  static void Install();
  // Opens the view (or finds the open one) and hands it the wait; without the view's
  // resource the wait is only started.
  static void ShowWait(std::shared_ptr<WaitData> data);

  void OnAwake() override;
  void Update() override;

 private:
  // Moves the view under the kept root "UIWaitingCanvas" (made on first use).
  void KeepAboveScenes();
  // Hidden, taking no touches, while a message box or an input dialog is open.
  void StepAsideForDialogs();

  std::vector<Image*> dots;
  Text* label = nullptr;  // the current wait's line, under the spinner
  float spin = 0.0f;
};
