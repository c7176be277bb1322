/*
 * Awake ties the click of the button on the same object to Join, which looks the user up afresh at
 * each press.
 */
#include "ui/MainMenu.h"

#include "base/Log.h"
#include "engine/ui/Button.h"
#include "ui/IPlayerRecords.h"
#include "ui/ISessionCommands.h"

void MainMenu::Awake() {
  if (Button* button = GetComponent<Button>()) button->onClick.AddListener([this] { Join(); });
}

void MainMenu::Join() {
  const User* self = IPlayerRecords::Self();
  if (!self) {
    Log::Err("join: {0}", "nobody is logged in");
    return;
  }
  ISessionCommands::Get().JoinRoom(self->name);
}
