/*
 * Fills the component registry with one entry for each listed type, pairing the C++ class with the
 * text name by which templates and scenes ask for it. The work is a single function that runs
 * straight through and keeps no state of its own; the result lives in ComponentRegistry. It has to
 * run before anything is built by name.
 */
#include "session/GameComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "match/CUIController.h"
#include "match/CameraUpt.h"
#include "match/GameMono.h"
#include "match/TouchPadView.h"
#include "session/GameMain.h"
#include "session/LoadTrigger.h"
#include "session/StageTestMono.h"
#include "session/VersionChecker.h"
#include "ui/CUILoading.h"
#include "ui/CUITouchTrigger.h"
#include "ui/GUIConsole.h"
#include "ui/MainMenu.h"
#include "ui/ScaleSwing.h"
#include "ui/UIBarrage.h"
#include "ui/UIBindings.h"
#include "ui/UIChatSelector.h"
#include "ui/UIConfig.h"
#include "ui/UIController.h"
#include "ui/UIGameOver.h"
#include "ui/UIInput.h"
#include "ui/UILogin.h"
#include "ui/UIMain.h"
#include "ui/UIMsgSetting.h"
#include "ui/UIMsgbox.h"
#include "ui/UIOutOfSync.h"
#include "ui/UIPause.h"
#include "ui/UIPing.h"
#include "ui/UIRedLight.h"
#include "ui/UIRejoin.h"
#include "ui/UIReport.h"
#include "ui/UIRule.h"
#include "ui/UISaiqian.h"
#include "ui/UIScore.h"
#include "ui/UISettings.h"
#include "ui/UISync.h"
#include "ui/UIToast.h"
#include "ui/UITouchEditor.h"
#include "ui/UIWaiting.h"
#include "ui/WGBar.h"
#include "view/BoxMono.h"
#include "view/FigureOutline.h"
#include "view/HpMono.h"
#include "view/JHpBar.h"
#include "view/JSprite.h"
#include "view/JTimeUpt.h"
#include "view/LabelMono.h"
#include "view/ScoreBurst.h"
#include "view/Tile.h"

// Registration is an explicit call here, not a side effect of each component's own file, so it
// happens at a known moment. The calls take the class as a template argument, which is why the
// component headers are included above.
void RegisterGameComponents() {
  // view/
  ComponentRegistry::Add<BoxMono>("BoxMono");
  // The compiler does not check the text against the class: after renaming a class, keep the old
  // text or change the templates and scenes with it.
  ComponentRegistry::Add<HpMono>("HpMono");
  ComponentRegistry::Add<JHpBar>("JHpBar");
  ComponentRegistry::Add<JSprite>("JSprite");
  ComponentRegistry::Add<JTimeUpt>("JTimeUpt");
  ComponentRegistry::Add<LabelMono>("LabelMono");
  ComponentRegistry::Add<ScoreBurst>("ScoreBurst");
  ComponentRegistry::Add<FigureOutline>("FigureOutline");
  ComponentRegistry::Add<Tile>("Tile");

  // match/
  ComponentRegistry::Add<CUIController>("CUIController");
  // The directory is no part of the name, so names must be unique across all the groups.
  ComponentRegistry::Add<CameraUpt>("CameraUpt");
  ComponentRegistry::Add<TouchPadView>("TouchPadView");
  ComponentRegistry::Add<GameMono>("GameMono");

  // ui/
  ComponentRegistry::Add<CUILoading>("CUILoading");
  // A component left out of this list still compiles and can be added by type, but can't be found
  // under its name through these entries.
  ComponentRegistry::Add<CUITouchTrigger>("CUITouchTrigger");
  ComponentRegistry::Add<GUIConsole>("GUIConsole");
  ComponentRegistry::Add<MainMenu>("MainMenu");
  ComponentRegistry::Add<ScaleSwing>("ScaleSwing");
  ComponentRegistry::Add<UIBarrage>("UIBarrage");
  ComponentRegistry::Add<UIBindings>("UIBindings");
  ComponentRegistry::Add<UIChatSelector>("UIChatSelector");
  ComponentRegistry::Add<UIConfig>("UIConfig");
  ComponentRegistry::Add<UIController>("UIController");
  ComponentRegistry::Add<UIGameOver>("UIGameOver");
  ComponentRegistry::Add<UIInput>("UIInput");
  ComponentRegistry::Add<UILogin>("UILogin");
  ComponentRegistry::Add<UIMain>("UIMain");
  ComponentRegistry::Add<UIMsgSetting>("UIMsgSetting");
  ComponentRegistry::Add<UIMsgbox>("UIMsgbox");
  ComponentRegistry::Add<UIPause>("UIPause");
  ComponentRegistry::Add<UIPing>("UIPing");
  ComponentRegistry::Add<UIOutOfSync>("UIOutOfSync");
  ComponentRegistry::Add<UIRedLight>("UIRedLight");
  ComponentRegistry::Add<UIRejoin>("UIRejoin");
  ComponentRegistry::Add<UIReport>("UIReport");
  ComponentRegistry::Add<UIRule>("UIRule");
  ComponentRegistry::Add<UISaiqian>("UISaiqian");
  ComponentRegistry::Add<UIScore>("UIScore");
  ComponentRegistry::Add<UISettings>("UISettings");
  ComponentRegistry::Add<UISync>("UISync");
  ComponentRegistry::Add<UIToast>("UIToast");
  ComponentRegistry::Add<UITouchEditor>("UITouchEditor");
  ComponentRegistry::Add<UIWaiting>("UIWaiting");
  ComponentRegistry::Add<WGBar>("WGBar");

  // session/
  ComponentRegistry::Add<GameMain>("GameMain");
  // GameMain::instance() adds its component by type and doesn't need the GameMain entry; a root
  // placed in a scene is named there. NetMgr has no entry because GameMain adds it by type.
  ComponentRegistry::Add<LoadTrigger>("LoadTrigger");
  ComponentRegistry::Add<StageTestMono>("StageTestMono");
  ComponentRegistry::Add<VersionChecker>("VersionChecker");
}
