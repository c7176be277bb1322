#pragma once
// Screen actions in one call. Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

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
};
