#include "ui/UIPing.h"

#include <fmt/format.h>

#include "base/ThreadMgr.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Routines.h"
#include "engine/ui/Text.h"
#include "ui/ISessionCommands.h"
#include "ui/ViewParts.h"

std::string UIPing::Format(int threads, float ms) {
  if (ms < 0) return fmt::format("{0} ???ms", threads);
  return fmt::format("{0} {1:.1f}ms", threads, ms);
}

void UIPing::OnAwake() {
  lbPing = ViewParts::Find<Text>(object(), "lbPing");
  Probe();
}

void UIPing::Probe() {
  // The label is touched on the main thread only, and not at all once the view is gone.
  Handle<UIPing> self(this);
  ISessionCommands::Get().PingLobby([self](float ms) {
    if (UIPing* view = self.get()) view->Show(ms);
  });
  Routines::Delay(this, kPeriod, [this] { Probe(); });
}

void UIPing::Show(float ms) {
  if (lbPing) lbPing->text = Format(ThreadMgr::instance().GetThreadCount(), ms);
}
