#pragma once
// The quick-message editor of the main menu: four one-line fields filled from the quick
// messages; Save stores every field (an empty one too) in the quick messages and the
// settings file, then closes.
//
// Children found by name: ipt0 ... ipt3 (text fields), btnSave, btnClose.
#include <vector>

#include "ui/UIBase.h"

class InputField;

class UIMsgSetting : public UIBase {
 public:
  std::vector<InputField*> ipts;

  void OnAwake() override;
  void Save();
};
