#include "ui/UIController.h"

#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "ui/ISessionCommands.h"
#include "ui/ViewParts.h"

void UIController::OnAwake() {
  input = ViewParts::Find<InputField>(object(), "input");
  btnChat = ViewParts::Find<Button>(object(), "btnChat");
  btnCommit = ViewParts::Find<Button>(object(), "btnCommit");
  if (btnChat) btnChat->onClick.AddListener([this] { Chat(); });
  if (btnCommit) btnCommit->onClick.AddListener([this] { Commit(); });
  if (input) {
    input->onSubmit.AddListener([this](const std::string&) { Commit(); });
    input->object()->SetActive(false);
  }
}

void UIController::Chat() {
  if (!input) return;
  input->object()->SetActive(true);
  input->ActivateInputField();
}

void UIController::Commit() {
  if (!input) return;
  const std::string text = input->text();
  ISessionCommands::Get().SendRoomMsg(text);
  input->SetText("");
  input->DeactivateInputField();
  input->object()->SetActive(false);
}
