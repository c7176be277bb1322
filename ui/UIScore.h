#pragma once
// The match HUD: two ranking rows (the players who reached the goal first on top) and the
// remaining match time. Rows are rebuilt when a player enters, leaves or scores; the time
// is refreshed every frame, except while the host catches up with the relay, and stops when
// the match is over (the results view is up). A row's name is drawn in its player's colour;
// its value is the place in which the player reached the goal ("—" before that), under the
// column's label.
//
// Template children: name0 name1 score0 score1 textTime (text labels), scoreHeader (the
// column's label, from the string table's "HudRankHeader").
#include <string>
#include <vector>

#include "ui/UIBase.h"

class IMatchView;
class Text;

class UIScore : public UIBase {
 public:
  struct ScoreData {
    std::string name;
    int32_t score = 0;
    int slot = -1;  // the player's slot, for its colour
  };

  Text* name[2] = {nullptr, nullptr};
  Text* score[2] = {nullptr, nullptr};
  Text* textTime = nullptr;
  Text* scoreHeader = nullptr;
  // The match the view was set with; read only while it is the current match.
  IMatchView* match = nullptr;

  void OnAwake() override;
  void OnDestroy() override;
  void Update() override;

  void Set(IMatchView* match);
  void OnScore();
  void UpdateTime();

  // The rows to show: the players who scored by their place (first first), then the others;
  // ties keep player order.
  static std::vector<ScoreData> Rank(std::vector<ScoreData> rows);
  // A row's value: the place, or "—" for a player who has not reached the goal.
  static std::string PlaceText(int32_t rank);
  // Remaining frames as total minutes and seconds ("01:15"; "60:00" for an hour); a
  // negative count (a debug match runs past its end) shows "00:00".
  static std::string FormatTime(int frames);

 private:
  // The match set, while it is the current one; null once it has gone.
  IMatchView* Match() const;
};
