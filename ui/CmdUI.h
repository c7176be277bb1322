#pragma once
// Screen actions in one call. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bus/BusEvents.h"
#include "bus/PktType.h"
#include "net/WaitData.h"
#include "session/StringTable.h"

class UIMsgbox;

class CmdUI {
 public:
  // Opens (or reuses) the message box with `msg`, an OK action and no No button or title.
  // Null when the box cannot be made (its resource is missing).
  static UIMsgbox* ShowMsgbox(const std::string& msg, std::function<void()> okCallback);
  // The same with the string table's text for `key`, its placeholders filled from `args`.
  template <class... Args>
  static UIMsgbox* ShowMsgboxByStringKey(std::string_view key, std::function<void()> okCallback, Args&&... args) {
    return ShowMsgbox(StringTable::Format(key, std::forward<Args>(args)...), std::move(okCallback));
  }

  // The string table's text for `key` (its placeholders filled from `args`), in the
  // current language: the views' one way to their texts.
  template <class... Args>
  static std::string Text(std::string_view key, Args&&... args) {
    return StringTable::Format(key, std::forward<Args>(args)...);
  }
  // The key of a text the table holds (in either language); none for another text.
  static std::optional<std::string> TextKeyOf(std::string_view text) { return StringTable::KeyOf(text); }

  // The waiting view until an answer: each opens the view with a new 30-second wait
  // without a time-out action.
  // ... the no-argument event `msg`;
  template <class E>
  static void WaittingForMsg(E msg) {
    auto wait = std::make_shared<WaitData>();
    wait->WaittingForMsg(msg);
    wait->Show();
  }
  // ... the event `msg` carrying one T;
  template <class T, class E>
  static void WaittingForMsg(E msg) {
    auto wait = std::make_shared<WaitData>();
    wait->template WaittingForMsg<T>(msg);
    wait->Show();
  }
  // ... a packet of `pktType` decoded and handled;
  static void WaittingForPkt(PKT_TYPE pktType) {
    auto wait = std::make_shared<WaitData>();
    wait->WaittingForPkt(pktType);
    wait->Show();
  }
  // ... the next lobby packet of any type.
  static void WaittingForRecvPkt() { WaittingForMsg(PKT_EVENT::RECV_PKT); }
};
