#pragma once
// The room chat's quick messages as the chat views show and edit them, in place of the
// session's chat manager, which implements it and installs itself when it starts (ChatMgr).
// Main thread only.
#include <cstddef>
#include <string>
#include <vector>

class IQuickMsgs {
 public:
  // The number of quick messages (the editor's fields, the selector's options).
  static constexpr int kCount = 4;

  // The installed messages, or null before the session installs them.
  static IQuickMsgs* Current();
  static void Install(IQuickMsgs* msgs);
  // The installed messages' list (none before they are installed), and Set on them (nothing
  // before).
  static const std::vector<std::string>& Messages();
  static void Change(size_t i, const std::string& msg);

  // kCount entries, each possibly empty.
  virtual const std::vector<std::string>& List() const = 0;
  // Replaces message i (below kCount) in the list and in the settings; the caller saves the
  // settings.
  virtual void Set(size_t i, const std::string& msg) = 0;

 protected:
  ~IQuickMsgs() = default;
};
