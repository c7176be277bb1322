/*
 * Turns chat notifications into lines that cross the view. OnChatNotify formats a message, and
 * Show cleans it, picks a lane and fills a Msg taken from the pool or newly cloned from the model.
 * Update then moves the lines and returns the finished ones to the pool. OnAwake must run before
 * Show or Update, because it sizes the lanes that both index.
 */
#include "ui/UIBarrage.h"

#include <fmt/format.h>

#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/scene/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "session/ConfigSettings.h"
#include "ui/ViewParts.h"
#include "view/ViewSound.h"

UIBarrage::Msg::Msg(Object* modelObj, Object* parent) {
  Object* copy = Object::Clone(modelObj, parent);
  copy->SetActive(true);
  rTrans = copy->GetComponent<RectTransform>();
  text = copy->GetComponent<Text>();
}

void UIBarrage::Msg::SetContent(const std::string& content, float ready) {
  // A pooled line comes back with die set and old counters, so each of them is reset here.
  die = false;
  if (text) text->text = content;
  flyTime = 0.0f;
  readyTime = ready;
  pos_x = kRightEdge;
  width = text ? text->preferredWidth() : 0.0f;
  // The path runs from kRightEdge to -width, so longer lines fly faster: a width of 480 makes 2400
  // units to cover in BARRAGE_FLY_TIME. The minus sign sends it left.
  speed = (width + kRightEdge) / -static_cast<float>(ConfigSettings::BARRAGE_FLY_TIME);
}

void UIBarrage::Msg::Upt(float pos_y) {
  if (die) return;
  const float dt = Time::deltaTime();
  if (readyTime > 0.0f) {
    readyTime -= dt;
    return;
  }
  pos_x += dt * speed;
  if (rTrans) rTrans->SetAnchoredPosition({pos_x, pos_y});
  flyTime += dt;
  if (flyTime > time) die = true;
}

void UIBarrage::OnAwake() {
  model = object()->FindDeep("model");
  if (!model) Log::Err("view {0}: no part {1}", object()->name(), "model");
  msgListArray.clear();
  msgListArray.resize(kLaneCount);
  JMsg::instance().ListenMsg(ChatEvent::CHAT_NOTIFY, this, &UIBarrage::OnChatNotify);
  listening = true;
}

void UIBarrage::OnDestroy() {
  if (listening) {
    JMsg::instance().RemoveMsg(ChatEvent::CHAT_NOTIFY, this, &UIBarrage::OnChatNotify);
    listening = false;
  }
  UIBase::OnDestroy();
}

void UIBarrage::OnChatNotify(const jproto::ChatNotify& chatNotify) {
  // Server text is an argument, never the pattern.
  Show(fmt::format("{0}:{1}", chatNotify.sender(), chatNotify.msg()));
}

std::string UIBarrage::CleanText(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  size_t chars = 0;
  for (size_t i = 0; i < raw.size();) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    size_t len = 1;
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    // Clips a sequence cut off by the end of the string, so a length of 2 below guarantees that
    // raw[i + 1] exists.
    if (i + len > raw.size()) len = raw.size() - i;
    if (chars == kMaxChars) break;
    if (len == 1 && (c < 0x20 || c == 0x7F)) {
      out += ' ';
    } else if (len == 2 && c == 0xC2 && static_cast<unsigned char>(raw[i + 1]) < 0xA0) {
      out += ' ';  // the C1 controls
    } else {
      out.append(raw, i, len);
    }
    i += len;
    ++chars;
  }
  return out;
}

int UIBarrage::GetEmptyList() const {
  for (int i = 0; i < kLaneCount; ++i)
    if (msgListArray[i].empty()) return i;
  // No lane is empty from here on, so back() is valid, and it is the newest line because Show
  // appends.
  int best = 0;
  for (int i = 1; i < kLaneCount; ++i)
    if (msgListArray[i].back()->flyTime > msgListArray[best].back()->flyTime) best = i;
  return best;
}

void UIBarrage::Show(const std::string& str) {
  if (!model) return;
  const int lane = GetEmptyList();
  std::unique_ptr<Msg> msg;
  if (!msgPool.empty()) {
    msg = std::move(msgPool.front());
    msgPool.pop_front();
  } else {
    msg = std::make_unique<Msg>(model, object());
  }
  msg->SetContent(CleanText(str), 0.0f);
  msgListArray[lane].push_back(std::move(msg));
  ViewSound::Play("chatPop");
}

float UIBarrage::LaneY(int lane) { return kTopLaneY - kLaneStep * static_cast<float>(lane); }

void UIBarrage::Update() {
  for (int i = 0; i < kLaneCount; ++i) {
    const float pos_y = LaneY(i);
    auto& lane = msgListArray[i];
    for (auto& m : lane) m->Upt(pos_y);
    for (auto it = lane.begin(); it != lane.end();) {
      if ((*it)->die) {
        // Ownership moves to the pool first; erase then drops only the emptied pointer and yields
        // the next iterator.
        msgPool.push_back(std::move(*it));
        it = lane.erase(it);
      } else {
        ++it;
      }
    }
  }
}

size_t UIBarrage::LineCount() const {
  size_t n = msgPool.size();
  for (auto& lane : msgListArray) n += lane.size();
  return n;
}
