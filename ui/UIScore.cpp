/*
 * Three match events lead to OnScore, which rebuilds both ranking rows from the world's player
 * list, while Update refreshes the clock each frame. Both go through Match, so they do nothing
 * once the match that was set is no longer the current one.
 */
#include "ui/UIScore.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "players/IGameRule.h"
#include "players/PlayerBox.h"
#include "sim/Config.h"
#include "sim/World.h"
#include "ui/ViewText.h"
#include "view/BoxMono.h"
#include "view/IMatchView.h"

void UIScore::OnAwake() {
  Object* self = object();
  // Gives null for a missing child or one without a Text; the code that writes the labels checks
  // for that.
  auto label = [self](const char* n) -> Text* {
    Object* o = self->FindDeep(n);
    return o ? o->GetComponent<Text>() : nullptr;
  };
  name[0] = label("name0");
  name[1] = label("name1");
  score[0] = label("score0");
  score[1] = label("score1");
  textTime = label("textTime");
  scoreHeader = label("scoreHeader");
  if (scoreHeader) scoreHeader->text = ViewText::Get("HudRankHeader");
  JMsg& bus = JMsg::instance();
  bus.ListenMsg(GameEvent::PLAYER_ENTER, this, &UIScore::OnScore);
  bus.ListenMsg(GameEvent::PLAYER_EXIT, this, &UIScore::OnScore);
  bus.ListenMsg(GameEvent::SCORE, this, &UIScore::OnScore);
}

void UIScore::OnDestroy() {
  // Removes the same three listeners that OnAwake added, so the bus does not call a destroyed
  // view.
  JMsg& bus = JMsg::instance();
  bus.RemoveMsg(GameEvent::PLAYER_ENTER, this, &UIScore::OnScore);
  bus.RemoveMsg(GameEvent::PLAYER_EXIT, this, &UIScore::OnScore);
  bus.RemoveMsg(GameEvent::SCORE, this, &UIScore::OnScore);
  UIBase::OnDestroy();
}

void UIScore::Set(IMatchView* m) {
  match = m;
  // Fills the rows at once, as players may have entered before the view was set.
  OnScore();
}

IMatchView* UIScore::Match() const {
  IMatchView* current = IMatchView::Current();
  // The stored pointer is only compared, never followed, because its match may already be gone.
  return current && current == match ? current : nullptr;
}

std::vector<UIScore::ScoreData> UIScore::Rank(std::vector<ScoreData> rows) {
  // Rows without a name are dropped before sorting, so they cannot take one of the two places.
  std::erase_if(rows, [](const ScoreData& d) { return d.name.empty(); });
  // A place of 0 means "not yet": after every place won.
  auto key = [](const ScoreData& d) { return d.score > 0 ? d.score : INT32_MAX; };
  // Places 0, 2, 1 come out as 1, 2, 0. The stable sort keeps players with equal keys in the order
  // they came in.
  std::stable_sort(rows.begin(), rows.end(), [&](const ScoreData& a, const ScoreData& b) { return key(a) < key(b); });
  return rows;
}

std::string UIScore::PlaceText(int32_t rank) { return rank > 0 ? std::to_string(rank) : "—"; }

void UIScore::OnScore() {
  IMatchView* m = Match();
  const World* w = m ? m->world() : nullptr;
  // Without a world the rows keep their last text.
  if (!w) return;
  std::vector<ScoreData> rows;
  for (const auto& box : w->playerList) {
    const auto& p = static_cast<const PlayerBox&>(*box);
    if (p.MainState() == PlayerStateType::hide) continue;
    ScoreData d;
    d.name = m->PlayerName(p.id).value_or("???");
    d.score = p.rank;
    d.slot = p.id;
    rows.push_back(std::move(d));
  }
  rows = Rank(std::move(rows));
  for (size_t k = 0; k < 2; ++k) {
    bool has = k < rows.size();
    if (name[k]) {
      name[k]->text = has ? rows[k].name : std::string();
      // The colour goes by the player's slot, not by the row, so it follows the player when the
      // order changes.
      if (has) name[k]->color = BoxMono::PlayerColor(rows[k].slot);
    }
    if (score[k]) score[k]->text = has ? PlaceText(rows[k].score) : std::string();
  }
}

std::string UIScore::FormatTime(int frames) {
  if (frames < 0) return "00:00";
  // Rounds down, so less than one full second left already reads "00:00".
  int seconds = frames / Config::ONE_SEC_FRAME;
  return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

void UIScore::UpdateTime() {
  IMatchView* m = Match();
  const World* w = m ? m->world() : nullptr;
  // Behind the results the clock stands still, at the time the match ended with.
  if (!w || m->IsSync() || m->IsOver() || !textTime) return;
  textTime->text = FormatTime(w->rule->GetFrameCount());
}

void UIScore::Update() {
  if (Match()) UpdateTime();
}
