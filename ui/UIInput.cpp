/*
 * Asks for one line of text and passes it to one of two callbacks. OnAwake finds the widgets and
 * binds them, then Set supplies the title and callbacks for this use. OK, Enter and No go through
 * Finish, while Escape and the close button only destroy the dialog.
 */
#include "ui/UIInput.h"

#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "ui/FormKeys.h"
#include "ui/ViewParts.h"

void UIInput::OnAwake() {
  tile = ViewParts::Find<Text>(object(), "tile");
  input = ViewParts::Find<InputField>(object(), "input");
  btnYes = ViewParts::Find<Button>(object(), "btnYes");
  btnNo = ViewParts::Find<Button>(object(), "btnNo");
  btnClose = ViewParts::Find<Button>(object(), "btnClose");
  if (btnYes) btnYes->onClick.AddListener([this] { OnClickYes(); });
  if (btnNo) btnNo->onClick.AddListener([this] { OnClickNo(); });
  if (btnClose) btnClose->onClick.AddListener([this] { Close(); });
  FormKeys* keys = object()->AddComponent<FormKeys>();
  keys->isDialog = true;
  keys->fields = {input};
  keys->onEnter = [this] { OnClickYes(); };
  keys->onEscape = [this] { Close(); };
}

void UIInput::Set(std::function<void(const std::string&)> ok, std::function<void(const std::string&)> no,
                  const std::string& title) {
  if (tile) tile->text = title;
  okCallback = std::move(ok);
  noCallback = std::move(no);
  // Whether there is a No button follows from noCallback, so it must be stored before this call.
  ViewParts::LayOutButtons(btnYes, btnNo, static_cast<bool>(noCallback), kButtonX, kButtonY, kHiddenY);
}

void UIInput::OnClickYes() { Finish(std::move(okCallback)); }
void UIInput::OnClickNo() { Finish(std::move(noCallback)); }

void UIInput::Finish(std::function<void(const std::string&)> callback) {
  if (isDestroy) return;
  // The text is copied while the field still exists. The callback is a parameter, not the member,
  // so it does not depend on the view after Destroy.
  std::string entered = input ? input->text() : std::string();
  Destroy();
  if (callback) callback(entered);
}
