#include "ui/UIPing.h"

#include <fmt/format.h>

#include "base/ThreadMgr.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Routines.h"
#include "engine/ui/Text.h"
#include "net/CmdCommon.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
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
  const std::string& addr = ConfigSettings::GAME_SVR_ADDR;
  if (!addr.empty()) {
    // The result comes on the network context; the label is touched on the main thread
    // only, and not at all once the view is gone.
    MainThreadPoster post;
    if (GameMain* root = GameMain::current()) {
      post = root->Poster();
    } else {
      post = [](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); };
    }
    // The callbacks hold this handle instead of a raw pointer, and it is resolved only inside the
    // posted function.
    Handle<UIPing> self(this);
    CmdCommon::Ping(addr, ConfigSettings::PING_PORT, [self, post](float ms) {
      post([self, ms] {
        if (UIPing* view = self.get()) view->Show(ms);
      });
    });
  }
  // Scheduled even when the address is empty, so an address set later is picked up by a following
  // probe.
  Routines::Delay(this, kPeriod, [this] { Probe(); });
}

void UIPing::Show(float ms) {
  if (lbPing) lbPing->text = Format(ThreadMgr::instance().GetThreadCount(), ms);
}
