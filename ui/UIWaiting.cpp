#include "ui/UIWaiting.h"

#include <cmath>

#include "base/Log.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/scene/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/UIInput.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

namespace {

Handle<Object>& KeptRoot() {
  static Handle<Object> root;
  return root;
}

}  // namespace

void UIWaiting::Install() { WaitData::SetShower(&UIWaiting::ShowWait); }

void UIWaiting::ShowWait(std::shared_ptr<WaitData> data) {
  UIWaiting* view = UIMgr::instance().OpenUI<UIWaiting>();
  if (!view) {
    data->Start();  // its listeners still come and go with the awaited event
    return;
  }
  view->KeepAboveScenes();
  view->AddData(std::move(data));
}

void UIWaiting::OnAwake() {
  if (Object* l = object()->Find("waitLine")) label = l->GetComponent<Text>();
  if (Object* spinner = object()->Find("spinner")) {
    for (int i = 0; i < spinner->childCount(); ++i) {
      if (Image* dot = spinner->GetChild(i)->GetComponent<Image>()) dots.push_back(dot);
    }
  }
}

void UIWaiting::KeepAboveScenes() {
  Object* root = KeptRoot().get();
  if (!root || root->isDestroyed()) {
    root = Object::Create("UIWaitingCanvas");
    root->AddComponent<Canvas>();
    Object::DontDestroyOnLoad(root);
    KeptRoot() = Handle<Object>(root);
  }
  if (object()->parent() != root) {
    object()->SetParent(root);
    object()->localPosition = {0, 0, 0};
  }
}

void UIWaiting::StepAsideForDialogs() {
  // The view sits above every scene, a message box in the scene's view root: while a box or
  // an input dialog is open the wait goes on unseen, so that its button can be pressed.
  bool dialog = false;
  for (UIBase* v : UIMgr::instance().uiTopList) {
    if (!v->isDestroy && (dynamic_cast<UIMsgbox*>(v) || dynamic_cast<UIInput*>(v))) dialog = true;
  }
  if (Image* backdrop = GetComponent<Image>()) backdrop->SetEnabled(!dialog);
  for (int i = 0; i < object()->childCount(); ++i) object()->GetChild(i)->SetActive(!dialog);
}

void UIWaiting::AddData(std::shared_ptr<WaitData> data) {
  if (!data) return;
  data->Start();
  dataList.push_back(std::move(data));
}

void UIWaiting::Update() {
  // By index: a wait that is done is removed and the one that moved into its place is
  // ticked next. A tick may run callbacks that add waits; they are ticked in this pass too.
  for (size_t i = 0; i < dataList.size();) {
    std::shared_ptr<WaitData> data = dataList[i];
    if (data->Upt()) {
      dataList.erase(dataList.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (dataList.empty()) {
    Destroy();
    return;
  }
  StepAsideForDialogs();
  if (label) {
    std::string line;
    for (const auto& data : dataList)
      if (data->label) line = data->label();
    label->text = line;
  }
  // A light that runs round the dots.
  spin += Time::deltaTime() * 8.0f;
  const float n = static_cast<float>(dots.size());
  spin = std::fmod(spin, n);
  for (size_t i = 0; i < dots.size(); ++i) {
    float behind = std::fmod(spin - static_cast<float>(i) + n, n);  // 0 for the lit dot
    dots[i]->color.a = 0.25f + 0.75f * (1.0f - behind / n);
  }
}
