#include "ui/IQuickMsgs.h"

namespace {
IQuickMsgs* installed = nullptr;
}  // namespace

IQuickMsgs* IQuickMsgs::Current() { return installed; }

void IQuickMsgs::Install(IQuickMsgs* msgs) { installed = msgs; }
