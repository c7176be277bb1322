/*
 * Builds the view from the static table that Rows returns. OnAwake clones the model once per entry
 * and keeps the labels it found in made; Step asks the session commands for the current value and
 * stores the next one; Show writes the labels. No value is cached here, so the view shows what the
 * session commands report.
 */
#include "ui/UISettings.h"

#include <algorithm>

#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/CmdUI.h"
#include "ui/FormKeys.h"
#include "ui/ISessionCommands.h"
#include "ui/UIBindings.h"
#include "ui/UIMgr.h"
#include "ui/ViewParts.h"

namespace {
// The first row stands at y = 220, the second at 100, the third at -20.
constexpr float kRowTop = 220.0f;
constexpr float kRowStep = 120.0f;
}  // namespace

const std::vector<UISettings::Row>& UISettings::Rows() {
  // Static, so the rows keep their addresses: made and the button callbacks hold pointers to them.
  static const std::vector<Row> rows = {
      {"LANGUAGE", "Setting_LANGUAGE", Kind::Choice, {{"zh", "Choice_zh"}, {"en", "Choice_en"}}},
      {"FULL_SCREEN", "Setting_FULL_SCREEN", Kind::Choice, {{"0", "Choice_off"}, {"1", "Choice_on"}}},
      {"RELAY_REJOIN_SECONDS",
       "Setting_RELAY_REJOIN_SECONDS",
       Kind::Choice,
       {{"0", nullptr}, {"5", nullptr}, {"10", nullptr}, {"30", nullptr}}},
      {"SOUND_VOLUME",
       "Setting_SOUND_VOLUME",
       Kind::Choice,
       {{"0", "Choice_off"}, {"25", nullptr}, {"50", nullptr}, {"80", nullptr}, {"100", nullptr}}},
      {"MUSIC_VOLUME",
       "Setting_MUSIC_VOLUME",
       Kind::Choice,
       {{"0", "Choice_off"}, {"20", nullptr}, {"40", nullptr}, {"70", nullptr}, {"100", nullptr}}},
      {"RED_LIGHT_WARN_SECONDS",
       "Setting_RED_LIGHT_WARN_SECONDS",
       Kind::Choice,
       {{"0", "Choice_off"}, {"1", nullptr}, {"2", nullptr}, {"3", nullptr}, {"5", nullptr}}},
      {"RENDER_SMOOTHING",
       "Setting_RENDER_SMOOTHING",
       Kind::Choice,
       {{"extrapolate", "Choice_extrapolate"}, {"interpolate", "Choice_interpolate"}, {"off", "Choice_off"}}},
      {"TOUCH_PAD",
       "Setting_TOUCH_PAD",
       Kind::Choice,
       {{"auto", "Choice_auto"}, {"on", "Choice_on"}, {"off", "Choice_off"}}},
      {"btnControls", "BtnControls", Kind::Open, {}, [] { UIMgr::instance().OpenUI<UIBindings>(); }},
  };
  return rows;
}

void UISettings::OnAwake() {
  Object* rows = object()->FindDeep("rows");
  Object* model = object()->FindDeep("rowModel");
  if (Button* close = ViewParts::Find<Button>(object(), "btnClose")) close->onClick.AddListener([this] { Destroy(); });
  FormKeys* keys = object()->AddComponent<FormKeys>();
  keys->onEscape = [this] { Destroy(); };
  keys->onEnter = [this] { Destroy(); };
  // The close button and the keys are wired before this, so the view can be closed even when the
  // template lacks its rows.
  if (!rows || !model) return;
  float y = kRowTop;
  for (const Row& row : Rows()) {
    Object* line = Object::Clone(model, rows);
    line->SetName(std::string("row_") + row.name);
    line->localPosition = {0, y, 0};
    line->SetActive(true);
    y -= kRowStep;
    Made m{&row, nullptr, nullptr};
    if (Object* n = line->FindDeep("name")) m.name = n->GetComponent<Text>();
    if (Object* v = line->FindDeep("value")) {
      // Renamed only after it was found as "value"; the new name is unique to the row, such as
      // "set_LANGUAGE" or "btnControls".
      v->SetName(row.kind == Kind::Open ? std::string(row.name) : std::string("set_") + row.name);
      m.value = v->GetComponentInChildren<Text>();
      // The pointer is copied into the callback and refers to the static table, so it stays valid
      // after the loop.
      if (Button* b = v->GetComponent<Button>()) b->onClick.AddListener([this, r = &row] { Step(*r); });
    }
    // Must come before Show, which finds the row's labels through made.
    made.push_back(m);
    Show(row);
  }
}

void UISettings::Step(const Row& row) {
  if (row.kind == Kind::Open) {
    if (row.open) row.open();
    return;
  }
  // An empty list has no first choice to fall back on, so the indexing below would go out of
  // range.
  if (row.choices.empty()) return;
  const std::string now = ISessionCommands::Get().SettingValue(row.name);
  // The step wraps around: for FULL_SCREEN, "0" at index 0 goes to index 1, and "1" goes to 2 % 2
  // = 0.
  auto at = std::find_if(row.choices.begin(), row.choices.end(), [&](const Choice& c) { return now == c.value; });
  // A value that is none of the choices (given with --set) steps to the first.
  size_t next = at == row.choices.end() ? 0 : static_cast<size_t>(at - row.choices.begin() + 1) % row.choices.size();
  ISessionCommands::Get().ChangeSetting(row.name, row.choices[next].value);
  for (const Made& m : made) Show(*m.row);  // a new language renames every row
}

void UISettings::Show(const Row& row) {
  for (const Made& m : made) {
    // Rows are matched by address, so the argument has to be an element of the table, not a copy.
    if (m.row != &row) continue;
    if (m.name) m.name->text = CmdUI::Text(row.labelKey);
    if (!m.value) continue;
    if (row.kind == Kind::Open) {
      m.value->text = "…";
      continue;
    }
    const std::string now = ISessionCommands::Get().SettingValue(row.name);
    // The raw value is the default, kept for a choice without a label key and for a value outside
    // the choices: a volume of "25" shows as it is, "0" shows the text of "Choice_off".
    m.value->text = now;
    for (const Choice& c : row.choices)
      if (now == c.value && c.labelKey) m.value->text = CmdUI::Text(c.labelKey);
  }
}
