/*
 * Starts a debug match from the scene's fields or the DEBUG_* settings, and builds the panel that
 * changes them. The three getters merge the two sources, and both the match setup and the panel
 * labels read them. A click on a level or a toggle writes a setting and loads the scene again; the
 * new component then finds that setting, so the choice outlives this one.
 */
#include "session/StageTestMono.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "match/GameMono.h"
#include "session/ConfigSettings.h"
#include "session/StringTable.h"
#include "ui/UIMgr.h"
#include "ui/UISync.h"

namespace {
// Has to name the scene this component sits in, since a reload loads the scene by this name.
constexpr const char* kScene = "StageTest";

void SetLabel(Object* button, const std::string& text) {
  if (!button) return;
  if (Text* t = button->GetComponentInChildren<Text>(true)) t->text = text;
}

// A button's action may reload the scene: it runs at the end of the frame, after the
// click has been handled.
void Reload() { SceneManager::LoadScene(kScene); }
}  // namespace

void StageTestMono::Load(const TemplateFields& f) {
  isPlayer2 = f.Bool("isPlayer2", isPlayer2);
  isIgnoreRedLight = f.Bool("isIgnoreRedLight", isIgnoreRedLight);
  debugStageId = f.Int("debugStageId", debugStageId);
}

// A setting counts as soon as it holds a value, even 0 or false: an explicit false beats a field
// that is true.
int StageTestMono::StageId() const { return ConfigSettings::DEBUG_STAGE_ID.value_or(debugStageId); }
bool StageTestMono::Player2() const { return ConfigSettings::DEBUG_PLAYER2.value_or(isPlayer2); }
bool StageTestMono::IgnoreRedLight() const { return ConfigSettings::DEBUG_IGNORE_RED_LIGHT.value_or(isIgnoreRedLight); }

std::vector<int> StageTestMono::LevelNumbers() {
  std::vector<int> out;
  std::error_code ec;
  std::filesystem::path folder = Resources::Root() / "stage";
  // With the error code a missing folder gives an empty range instead of an exception, and so an
  // empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("stage_", 0) != 0 || entry.path().extension() != ".json") continue;
    // Cuts the 6 characters of "stage_" and the 5 of ".json": "stage_12.json" has 13, so 13 - 6 -
    // 5 = 2 remain, "12".
    std::string digits = name.substr(6, name.size() - 6 - 5);
    // At most nine digits keep stoi in range: 999999999 fits a 32-bit int, a ten-digit number may
    // not.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      continue;
    out.push_back(std::stoi(digits));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void StageTestMono::Start() {
  auto* host = object()->AddComponent<GameMono>();
  host->SetDebug(true);
  host->SetPlayer2(Player2());
  host->SetIgnoreRedLight(IgnoreRedLight());
  host->debugStageId = StageId();
  // The join block is empty here, where SceneMgr passes RoomMgr's.
  host->Set(ConfigSettings::RELAY_SVR_ADDR, ConfigSettings::RELAY_SVR_PORT, {});
  UIMgr::instance().OpenUI<UISync>();
  BuildPanel();
}

// The action is a plain function pointer, so the lambdas passed in cannot capture and reach the
// state through their argument. The listener holds this, so the component must live as long as its
// button can be clicked.
void StageTestMono::Bind(const char* name, std::string label, void (*onClick)(const StageTestMono&)) {
  Object* o = SceneManager::FindObject(name);
  if (!o) return;
  SetLabel(o, label);
  if (auto* b = o->GetComponent<Button>()) b->onClick.AddListener([this, onClick] { onClick(*this); });
}

void StageTestMono::BuildPanel() {
  if (Object* stages = SceneManager::FindObject("stages")) {
    // Counts buttons made, not level numbers, and sets the grid place: the fifth has i = 4, column
    // 4 % 3 = 1 and row 4 / 3 = 1, so x = -140 + 140 = 0 and y = -40 - 76 = -116.
    int i = 0;
    for (int n : LevelNumbers()) {
      Object* b = Resources::Instantiate("ui/StageButton", stages);
      if (!b) break;
      b->SetName("btnStage" + std::to_string(n));
      // Three to a row, from the top left of the panel's level area.
      b->localPosition = {-140.0f + 140.0f * static_cast<float>(i % 3), -40.0f - 76.0f * static_cast<float>(i / 3),
                          0.0f};
      SetLabel(b, (n == StageId() ? "> " : "") + std::to_string(n));
      if (auto* button = b->GetComponent<Button>())
        button->onClick.AddListener([n] {
          ConfigSettings::DEBUG_STAGE_ID = n;
          Reload();
        });
      ++i;
    }
  }
  auto onOff = [](bool on) { return StringTable::Get(on ? "Choice_on" : "Choice_off"); };
  Bind("btnPlayer2", StringTable::Format("StageP2", onOff(Player2())), [](const StageTestMono& self) {
    ConfigSettings::DEBUG_PLAYER2 = !self.Player2();
    Reload();
  });
  // The label tells whether the red light is on, the inverse of the stored flag, hence the
  // negation here but not for player 2.
  Bind("btnRedLight", StringTable::Format("StageRed", onOff(!IgnoreRedLight())), [](const StageTestMono& self) {
    ConfigSettings::DEBUG_IGNORE_RED_LIGHT = !self.IgnoreRedLight();
    Reload();
  });
  Bind("btnBack", StringTable::Get("UI_Back"), [](const StageTestMono&) { SceneManager::LoadScene("LoginScene"); });
}
