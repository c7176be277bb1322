/*
 * Files each reported digest under its frame and finds the slots that differ from the majority.
 * Add fills the rows of open_, and Compare judges and closes them. They share outOfSync_, which
 * Compare sets and nothing clears: a marked slot loses its vote at once, also for the later frames
 * of the same Compare call.
 */
#include "server/lobby/DigestComparer.h"

#include <fmt/format.h>

DigestComparer::DigestComparer(int playerCount, int interval)
    : playerCount_(playerCount),
      interval_(interval),
      outOfSync_(static_cast<size_t>(playerCount), false),
      lastFrame_(static_cast<size_t>(playerCount), 0) {}

bool DigestComparer::OutOfSync(int slot) const {
  return slot >= 0 && slot < playerCount_ && outOfSync_[static_cast<size_t>(slot)];
}

std::optional<std::string> DigestComparer::Add(const Report& r, int32_t framesSent) {
  // Must come first, since the modulo below would divide by zero.
  if (interval_ <= 0) return "digests are off in this room";
  if (r.slot < 0 || r.slot >= playerCount_) return fmt::format("no slot {}", r.slot);
  if (r.frame < 1 || r.frame % interval_ != 0)
    return fmt::format("frame {} is no multiple of the interval {}", r.frame, interval_);
  if (r.frame > framesSent) return fmt::format("frame {} is beyond the {} frames sent", r.frame, framesSent);
  int32_t& last = lastFrame_[static_cast<size_t>(r.slot)];
  // Steps strictly forward per slot, so a slot can never replace a digest it has already given.
  if (r.frame <= last) return fmt::format("frame {} is not after frame {}, reported before", r.frame, last);
  last = r.frame;
  reports_.push_back(r);
  // A slot out of sync no longer votes, and a frame past the window is no longer compared.
  if (OutOfSync(r.slot) || r.frame + kCompareWindow < framesSent) return std::nullopt;
  Frame& f = open_[r.frame];
  if (f.digests.empty()) f.digests.resize(static_cast<size_t>(playerCount_));
  f.digests[static_cast<size_t>(r.slot)] = r.digest;
  return std::nullopt;
}

std::vector<DigestComparer::Mark> DigestComparer::Compare(const std::vector<bool>& connected, int32_t framesSent) {
  std::vector<Mark> marks;
  auto mark = [&](int slot, int32_t frame, uint64_t digest, uint64_t majority) {
    outOfSync_[static_cast<size_t>(slot)] = true;
    marks.push_back({slot, frame, digest, majority});
  };
  for (auto it = open_.begin(); it != open_.end();) {
    const int32_t frame = it->first;
    Frame& f = it->second;
    // Rebuilt for each frame, because mark() may have taken a slot's vote in the frame before.
    std::vector<int> voters, reported;
    for (int s = 0; s < playerCount_; ++s) {
      if (s >= static_cast<int>(connected.size()) || !connected[static_cast<size_t>(s)] || OutOfSync(s)) continue;
      voters.push_back(s);
      if (f.digests[static_cast<size_t>(s)]) reported.push_back(s);
    }
    if (!f.majority) {
      for (int s : reported) {
        const uint64_t d = *f.digests[static_cast<size_t>(s)];
        size_t same = 0;
        for (int o : reported) same += *f.digests[static_cast<size_t>(o)] == d;
        // Silent voters count too. With 4 voters, digests A, A, B give no majority yet (4 > 4
        // fails); a fourth A makes one and B is marked, while a fourth B leaves 2 against 2 and
        // marks all four.
        if (2 * same > voters.size()) {
          f.majority = d;
          break;
        }
      }
    }
    // Also true when nobody votes any more: the frame is then closed without marks.
    const bool complete = reported.size() == voters.size();
    if (f.majority) {
      for (int s : reported) {
        const uint64_t d = *f.digests[static_cast<size_t>(s)];
        if (d != *f.majority) mark(s, frame, d, *f.majority);
      }
    } else if (complete) {
      // Everyone who votes has reported and no digest has more than half: nobody can be
      // believed, so every reporter is marked.
      for (int s : reported) mark(s, frame, *f.digests[static_cast<size_t>(s)], 0);
    }
    // A frame that grows old without a majority and with reports still absent marks nobody. Frame
    // 600 is kept at 900 frames sent and dropped at 901.
    if (complete || frame + kCompareWindow < framesSent) {
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
  return marks;
}

std::string DigestComparer::RecordText(uint32_t roomUid) const {
  std::string text = fmt::format(
      "# room {}: world digests every {} frames as the clients reported them\n"
      "# frame slot digest [step boxes players rule attack]\n",
      roomUid, interval_);
  // A line has 3 columns, or 8 when the report carried sections.
  for (const Report& r : reports_) {
    text += fmt::format("{} {} {:016x}", r.frame, r.slot, r.digest);
    if (r.hasSections)
      for (uint64_t s : r.sections) text += fmt::format(" {:016x}", s);
    text += '\n';
  }
  return text;
}
