#pragma once
// The barrage: every chat line the lobby relays flies from the right edge of the view to the
// left in one of five lanes (rows at y = 320, 240, 160, 80, 0 from the middle-left anchor:
// below the HUD's rows, its timer and the red-light warning, above the touch pad), drawn
// with a dark outline so that a line reads over the level and over a player.
// Finished lines go to a pool and are reused with their labels, so a busy chat makes no new
// labels once the pool has grown to the most lines that were in flight at once.
//
// Children found by name: model (an inactive label anchored and pivoted at left-middle,
// which every line copies).
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/wire/proto/chatDataType.pb.h"
#include "ui/UIBase.h"

class Object;
class RectTransform;
class Text;

class UIBarrage : public UIBase {
 public:
  static constexpr int kLaneCount = 5;
  static constexpr float kRightEdge = 1920.0f;
  // Longer lines are cut (at a character boundary) before they are shown.
  static constexpr size_t kMaxChars = 200;
  static constexpr float kTopLaneY = 320.0f;
  static constexpr float kLaneStep = 80.0f;
  // The centre line of a lane, from the middle-left anchor.
  static float LaneY(int lane);

  class Msg {
   public:
    Msg(Object* model, Object* parent);

    bool die = true;
    RectTransform* rTrans = nullptr;
    Text* text = nullptr;
    float pos_x = kRightEdge;
    float width = 0.0f;
    static constexpr float time = 10.0f;
    float speed = -10.0f;
    float flyTime = 0.0f;
    float readyTime = 0.0f;

    void SetContent(const std::string& content, float readyTime);
    void Upt(float pos_y);
    bool CanAppend() const { return pos_x + width < kRightEdge; }
  };

  Object* model = nullptr;
  std::deque<std::unique_ptr<Msg>> msgPool;
  std::vector<std::vector<std::unique_ptr<Msg>>> msgListArray;

  void OnAwake() override;
  void OnDestroy() override;
  void Update() override;

  void Show(const std::string& str);
  void OnChatNotify(const jproto::ChatNotify& chatNotify);
  // The lane for a new line: the first empty one, else the one whose newest line has flown
  // longest (the lower lane on a tie).
  int GetEmptyList() const;

  // Labels made so far (the pool's size plus the lines in flight).
  size_t LineCount() const;

  // Control characters become spaces; the text is cut after kMaxChars characters.
  static std::string CleanText(const std::string& raw);

 private:
  bool listening = false;
};
