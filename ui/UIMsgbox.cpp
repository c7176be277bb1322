#include "ui/UIMsgbox.h"

#include "base/Log.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/FormKeys.h"
#include "ui/ViewParts.h"

void UIMsgbox::OnAwake() {
  text = ViewParts::Find<Text>(object(), "text");
  tile = ViewParts::Find<Text>(object(), "tile");
  btnYes = ViewParts::Find<Button>(object(), "btnYes");
  btnNo = ViewParts::Find<Button>(object(), "btnNo");
  // Bound once, when the box is made: a box that is reused keeps one binding per button.
  if (btnYes) btnYes->onClick.AddListener([this] { OnClickYes(); });
  if (btnNo) btnNo->onClick.AddListener([this] { OnClickNo(); });
  FormKeys* keys = object()->AddComponent<FormKeys>();
  keys->isDialog = true;
  keys->onEnter = [this] { OnClickYes(); };
  // Escape is No when there is a No button, else the only button.
  keys->onEscape = [this] {
    if (noCallback) {
      OnClickNo();
    } else {
      OnClickYes();
    }
  };
}

void UIMsgbox::Set(const std::string& str, std::function<void()> ok, std::function<void()> no,
                   const std::string& title) {
  if (text) text->text = str;
  if (tile) tile->text = title;
  okCallback = std::move(ok);
  noCallback = std::move(no);
  // Tests the member, because the parameter has already been moved from.
  ViewParts::LayOutButtons(btnYes, btnNo, static_cast<bool>(noCallback), kButtonX, kButtonY, kHiddenY);
}

void UIMsgbox::OnClickYes() {
  // The callback moves to a local first, so it no longer depends on the box's members once Destroy
  // has been called.
  std::function<void()> callback = std::move(okCallback);
  Destroy();
  if (callback) callback();
}

void UIMsgbox::OnClickNo() {
  std::function<void()> callback = std::move(noCallback);
  Destroy();
  if (callback) callback();
}
