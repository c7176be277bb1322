#pragma once
// The donation view: the donate button opens the payment link and closes the view; the
// decline button jumps away from the finger (or the pointer) a few times, to positions of
// posList, before it lets itself be pressed.
//
// Children found by name: btnYes, btnNo (with a CUITouchTrigger). Template field: posList
// (a list of [x, y, z] local positions for the decline button).
#include <vector>

#include "engine/scene/Vector3.h"
#include "ui/UIBase.h"

class UISaiqian : public UIBase {
 public:
  static constexpr int kDepth = 100;

  std::vector<Vector3> posList;
  int count = 0;  // dodges left in this opening

  void Load(const TemplateFields& fields) override;
  void OnAwake() override;
  void Start() override;

  // Opens the payment link, then closes.
  void Saiqian();
  void Close() { Destroy(); }
  // The decline button's click: closes only once no dodge is left.
  void Decline();
  // The touch trigger's action: one jump to a random remaining position.
  void Dodge();
  bool DodgesLeft() const { return count > 0 && !posList.empty(); }

 private:
  Object* btnNo = nullptr;
};
