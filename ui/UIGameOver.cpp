/*
 * Fills the results view once from the player records, and turns its two buttons into a room
 * request or a scene change. Start takes the sorted list from Ranking, gives it to Place for the
 * local player's standing, and formats the scores of the rows with PointsText. Place searches the
 * whole list, so a player below the two rows shown still gets a place.
 */
#include "ui/UIGameOver.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/IPlayerRecords.h"
#include "ui/ISessionCommands.h"
#include "ui/ViewParts.h"
#include "ui/ViewText.h"
#include "view/IMatchView.h"

void UIGameOver::OnAwake() {
  result = ViewParts::Find<Text>(object(), "result");
  for (int k = 0; k < 2; ++k) {
    name[k] = ViewParts::Find<Text>(object(), "name" + std::to_string(k));
    txtScore[k] = ViewParts::Find<Text>(object(), "txtScore" + std::to_string(k));
  }
  if (Object* header = object()->FindDeep("ptsHeader"))
    if (auto* t = header->GetComponent<Text>()) t->text = ViewText::Get("ResultPointsHeader");
  if (Button* next = ViewParts::Find<Button>(object(), "btnNext")) next->onClick.AddListener([this] { BtnNext(); });
  if (Button* back = ViewParts::Find<Button>(object(), "btnBack")) back->onClick.AddListener([this] { BtnBack(); });
}

std::vector<UIGameOver::ScoreData> UIGameOver::Ranking() {
  std::vector<ScoreData> list;
  if (const IPlayerRecords* records = IPlayerRecords::Current())
    for (const IPlayerRecords::Score& entry : records->LastResults()) list.push_back({entry.name, entry.score});
  // Scores 3, 7, 7 become 7, 7, 3, with the two sevens in the order they came.
  std::stable_sort(list.begin(), list.end(), [](const ScoreData& a, const ScoreData& b) { return a.rank > b.rank; });
  return list;
}

void UIGameOver::Start() {
  if (!IMatchView::Current()) return;  // the match is gone: the resource's texts stay
  std::vector<ScoreData> list = Ranking();
  const User* self = IPlayerRecords::Self();
  if (result) result->text = Place(list, self ? self->name : std::string(), self != nullptr);
  for (size_t k = 0; k < 2; ++k) {
    // With a single result the second row is blanked, which also clears whatever text the resource
    // had there.
    bool has = k < list.size();
    if (name[k]) name[k]->text = has ? list[k].name : "";
    if (txtScore[k]) txtScore[k]->text = has ? PointsText(list[k].rank) : "";
  }
}

std::string UIGameOver::Place(const std::vector<ScoreData>& list, const std::string& self, bool loggedIn) {
  if (!loggedIn) return "";
  // For Ann 7, Bob 3, Cy 0, Bob is at p = 1 and gets "No.2", while Cy gets the RankNone text.
  // Equal scores do not share a place: two players with 7 are "No.1" and "No.2".
  for (size_t p = 0; p < list.size(); ++p) {
    if (list[p].name != self) continue;
    // A place is earned by points: a player who scored nothing has none, alone or not.
    if (list[p].rank <= 0) return ViewText::Get("RankNone");
    return "No." + std::to_string(p + 1);
  }
  return "";
}

std::string UIGameOver::PointsText(int32_t points) {
  const std::string text = ViewText::Get("PointsUnit");
  try {
    // The format comes from the string table, so it can be checked only at run time, hence the
    // catch. A text of "{}分" with 7 points gives "7分".
    return fmt::format(fmt::runtime(text), points);
  } catch (const fmt::format_error&) {
    // A table text that does not take the number: the number alone.
    return std::to_string(points);
  }
}

void UIGameOver::BtnNext() {
  const User* self = IPlayerRecords::Self();
  if (!self) {
    Log::Err("next match: {0}", "nobody is logged in");
    return;
  }
  ISessionCommands::Get().JoinRoom(self->name);
}

void UIGameOver::BtnBack() { SceneManager::LoadScene("MainScene"); }
