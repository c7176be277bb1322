/*
 * Wires the menu's buttons and the Escape key. Resume and Escape just destroy the view; leaving
 * also runs the owner's callback and loads the main menu.
 */
#include "ui/UIPause.h"

#include "base/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "ui/FormKeys.h"
#include "ui/UIMgr.h"
#include "ui/UISettings.h"
#include "ui/ViewParts.h"

void UIPause::OnAwake() {
  if (Button* b = ViewParts::Find<Button>(object(), "btnResume")) b->onClick.AddListener([this] { Destroy(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnSettings"))
    b->onClick.AddListener([] { UIMgr::instance().OpenUI<UISettings>(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnLeave")) b->onClick.AddListener([this] { Leave(); });
  FormKeys* keys = object()->AddComponent<FormKeys>();
  keys->onEscape = [this] { Destroy(); };
}

void UIPause::Leave() {
  Log::Info("match: left by the player");
  // Moved to a local so that it can still run after Destroy; no member is read from there on.
  std::function<void()> leave = std::move(onLeave);
  Destroy();
  if (leave) leave();
  SceneManager::LoadScene("MainScene");
}
