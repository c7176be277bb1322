#pragma once
// The controls view: which keys, pad buttons and sticks press each action, the pads plugged
// in, and the way into the touch-button editor.
//
// One row per action (left, right, jump, catch, show) with four slots, bind<Action><n>
// (bindJump0 ... bindJump3): a slot shows its source as text and glyph, and a tap makes it
// wait for the next key or pad input, which then presses that action (taken from any other
// action it pressed, with a message). Esc or five seconds cancel; whatever is already held
// when the wait starts is ignored until it is let go. Every change is saved at once.
//
// btnReset brings the defaults back; btnRumbleTest rumbles every pad that can; btnMapPad
// maps the first unmapped pad by asking for each button and stick in turn (Esc or five
// seconds skips one), after which the line goes into SDL and the user's mapping file;
// btnTouchEdit opens the touch-button editor (UITouchEditor); btnClose closes. The pad
// list (padList) shows name, type, GUID and whether it is mapped; message shows what
// happened last. All texts come from the string table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "match/InputSource.h"
#include "ui/UIBase.h"

class Button;
class Text;

class UIBindings : public UIBase {
 public:
  static constexpr float kWaitSeconds = 5.0f;

  // The name of a slot's button ("bindJump0").
  static std::string SlotName(int action, int slot);
  // A source as the view shows it, in the glyphs of the last pad used.
  static std::string Glyph(const InputSource& source);

  void OnAwake() override;
  void Update() override;

  void StartCapture(int action, int slot);
  void CancelCapture();
  bool capturing() const { return captureAction >= 0; }
  void Reset();
  void RumbleTest();
  void StartMapping();
  void OpenTouchEditor();
  void Refresh();

  std::map<std::string, Button*> slots;
  Text* message = nullptr;
  Text* padList = nullptr;

 private:
  void UpdateCapture();
  void UpdateMapping();
  void AskNextTarget();
  void FinishMapping();
  void Show(const std::string& text);

  int captureAction = -1;
  int captureSlot = -1;
  float waitLeft = 0.0f;
  std::vector<InputSource> ignored;

  // Mapping an unmapped pad.
  int mapPad = -1;
  size_t mapIndex = 0;
  std::vector<std::string> mapParts;
  uint64_t mapIgnoredButtons = 0;
  std::vector<int> mapIgnoredAxes;
  bool mapIgnoreHats = false;
};
