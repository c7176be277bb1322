/*
 * Edits the quick messages held by ChatMgr. OnAwake copies them into the fields, and Save writes
 * the fields back to both ChatMgr and Settings before closing; closing by button or Escape
 * discards the edits.
 */
#include "ui/UIMsgSetting.h"

#include <string>

#include "base/Log.h"
#include "engine/platform/Settings.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "session/ChatMgr.h"
#include "ui/FormKeys.h"
#include "ui/ViewParts.h"

void UIMsgSetting::OnAwake() {
  ipts.clear();
  auto& list = ChatMgr::instance().quickMsgList;
  for (int i = 0; i < ChatMgr::kQuickCount; ++i) {
    InputField* f = ViewParts::Find<InputField>(object(), "ipt" + std::to_string(i));
    // A missing field is stored as null, so that an index in ipts stays the index of its message
    // and settings key.
    ipts.push_back(f);
    if (f && static_cast<size_t>(i) < list.size()) f->SetText(list[i]);
  }
  if (Button* b = ViewParts::Find<Button>(object(), "btnSave")) b->onClick.AddListener([this] { Save(); });
  if (Button* b = ViewParts::Find<Button>(object(), "btnClose")) b->onClick.AddListener([this] { Destroy(); });
  FormKeys* keys = object()->AddComponent<FormKeys>();
  keys->fields = ipts;
  keys->onEnter = [this] { Save(); };
  keys->onEscape = [this] { Destroy(); };
}

void UIMsgSetting::Save() {
  auto& list = ChatMgr::instance().quickMsgList;
  // The list may be shorter than the number of fields; sizing it first makes list[i] valid below.
  list.resize(ChatMgr::kQuickCount);
  Settings& settings = Settings::instance();
  for (size_t i = 0; i < ipts.size(); ++i) {
    if (!ipts[i]) continue;
    list[i] = ipts[i]->text();
    settings.SetString(ChatMgr::QuickKey(static_cast<int>(i)), list[i]);
  }
  // After a failed write the new messages still hold in ChatMgr for this run, and the view closes
  // all the same.
  if (!settings.Save()) Log::Err("quick messages: {0}", "the settings file could not be written");
  Destroy();
}
