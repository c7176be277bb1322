#pragma once
// The results view, opened by the match host when the lobby's results arrive. It lists the
// two best room players with their scores as the server counted them and the local player's
// place, and offers the next match or the way back to the main menu.
//
// The place ("No.1") is shown only to a player who scored: "—" for one with no points. The
// points carry their unit ("7分"), under the column's label.
//
// Children found by name: result (the place), name0 name1 txtScore0 txtScore1 (the rows),
// ptsHeader (the points column's label), btnNext btnBack (buttons).
#include <string>
#include <vector>

#include "ui/UIBase.h"

class Button;
class Text;

class UIGameOver : public UIBase {
 public:
  struct ScoreData {
    std::string name;
    int32_t rank = 0;  // the player's score
  };

  Text* result = nullptr;
  Text* name[2] = {nullptr, nullptr};
  Text* txtScore[2] = {nullptr, nullptr};

  void OnAwake() override;
  // First frame: fills the rows from the room's last results.
  void Start() override;

  // Joins the next match; without a user record it logs and does nothing.
  void BtnNext();
  void BtnBack();

  // The room players of the results, best first; equal scores keep the server's order.
  static std::vector<ScoreData> Ranking();
  // The local player's place in `list`: "No." and the place when they scored, "—" when they
  // did not, empty when they are not listed or nobody is logged in.
  static std::string Place(const std::vector<ScoreData>& list, const std::string& self, bool loggedIn);
  // Points with their unit.
  static std::string PointsText(int32_t points);
};
