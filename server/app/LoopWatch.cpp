/*
 * Gives each watched context a timer chain: Watch posts the first Arm onto the context, and each
 * expiry stamps the clock and arms again. Stalled compares the stamps with the present time, so a
 * blocked loop shows by its silence alone. Stop ends the chains.
 */
#include "server/app/LoopWatch.h"

#include <asio/post.hpp>

void LoopWatch::Watch(asio::io_context& ctx, std::string name) {
  auto l = std::make_unique<Loop>();
  l->name = std::move(name);
  // Stamped before the loop has run, so a context that starts a little later is not reported as
  // stalled since time zero.
  l->stampMs = nowMs_();
  l->timer = std::make_unique<asio::steady_timer>(ctx);
  // The reference stays good when loops_ grows, because the vector moves the unique_ptrs and not
  // the Loops.
  Loop& ref = *l;
  loops_.push_back(std::move(l));
  asio::post(ctx, [this, &ref] { Arm(ref); });
}

void LoopWatch::Arm(Loop& l) {
  if (stopped_) return;
  l.stampMs = nowMs_();
  l.timer->expires_after(std::chrono::milliseconds(kStampMs));
  l.timer->async_wait([this, &l](const asio::error_code& ec) {
    if (!ec) Arm(l);
  });
}

void LoopWatch::Stop() {
  // Set before the cancels: a timer that has already expired hands its handler no error, and then
  // Arm stops on this flag.
  stopped_ = true;
  for (auto& l : loops_) {
    asio::post(l->timer->get_executor(), [t = l->timer.get()] { t->cancel(); });
  }
}

std::string LoopWatch::Stalled() const {
  const int64_t now = nowMs_();
  std::string out;
  for (const auto& l : loops_) {
    // With a stamp of 5000 the loop still counts as healthy at 6000 and is named from 6001 on.
    if (now - l->stampMs.load() > kHealthyMs) out += (out.empty() ? "" : ", ") + l->name;
  }
  return out;
}
