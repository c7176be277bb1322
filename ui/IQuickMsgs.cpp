/*
 * Forwards to one installed object it does not own. Before installation Messages is empty, not
 * kCount long, so check its size before indexing.
 */
#include "ui/IQuickMsgs.h"

namespace {
IQuickMsgs* installed = nullptr;
}  // namespace

IQuickMsgs* IQuickMsgs::Current() { return installed; }

void IQuickMsgs::Install(IQuickMsgs* msgs) { installed = msgs; }

const std::vector<std::string>& IQuickMsgs::Messages() {
  static const std::vector<std::string> none;
  return installed ? installed->List() : none;
}

void IQuickMsgs::Change(size_t i, const std::string& msg) {
  if (installed) installed->Set(i, msg);
}
