#include "sim/WorldDigest.h"

#include <bit>
#include <charconv>
#include <typeinfo>

#include "players/AtkDataMgr.h"
#include "players/GameRuleStop.h"
#include "players/IGameRule.h"
#include "players/PlayerBox.h"
#include "players/PlayerBoxData.h"
#include "players/PlayerStateBeCatch.h"
#include "players/PlayerStateMgr.h"
#include "players/PlayerStateThrow.h"
#include "players/PlayerSubStateCatch.h"
#include "players/PlayerSubStateMgr.h"
#include "sim/BoxRandomItem.h"
#include "sim/BoxShooter.h"
#include "sim/Broadcaster.h"
#include "sim/BulletBox.h"
#include "sim/LsnMover.h"
#include "sim/TransportBox.h"
#include "sim/TriggerFlash.h"
#include "sim/World.h"

namespace {

using Section = WorldDigest::Section;

// Each field is marked with whether the dump prints it: the dump's lines are exactly the
// marked fields, in the order visited.
constexpr bool kDumped = true;
constexpr bool kDigestOnly = false;

int IdOf(const PlayerBox* p) { return p ? p->id : -1; }

// The box as the class its kind builds, or null when it is of another class.
template <class T>
const T* As(const Box& box) {
  return typeid(box) == typeid(T) ? static_cast<const T*>(&box) : nullptr;
}

// The walk. `Sink` gets Begin(section, tag, index, kindValue, kindName) for every record, a
// call per field (Int, Float, Name) and End() after the record's last field.
template <class Sink>
void Visit(const World& w, Sink& s) {
  s.Begin(Section::step, "step", -1, 0, {});
  s.Int(w.updateIdx, kDumped);
  s.Int(w.rule->GetFrameCount(), kDumped);
  s.Int(static_cast<int64_t>(w.staticBoxList.size()), kDigestOnly);
  s.Int(w.PlayerCount(), kDigestOnly);
  s.Float(w.g.x, kDigestOnly);
  s.Float(w.g.y, kDigestOnly);
  s.Float(w.birthPos.x, kDigestOnly);
  s.Float(w.birthPos.y, kDigestOnly);
  s.End();

  int i = 0;
  w.ForEachBox([&](const Box& box) {
    s.Begin(Section::boxes, "b", i, static_cast<int32_t>(box.boxType), EnumName(box.boxType));
    s.Float(box.pos.x, kDumped);
    s.Float(box.pos.y, kDumped);
    s.Float(box.speed.x, kDumped);
    s.Float(box.speed.y, kDumped);
    s.Int(box.isDie, kDumped);
    s.Int(box.enable, kDumped);
    s.Float(box.a.x, kDigestOnly);
    s.Float(box.a.y, kDigestOnly);
    s.Float(box.rwidth, kDigestOnly);
    s.Float(box.rheight, kDigestOnly);
    s.Int(box.isStatic, kDigestOnly);
    s.Int(box.isLeft, kDigestOnly);
    s.Int(box.canPush, kDigestOnly);
    s.Int(box.hitTop, kDigestOnly);
    s.Int(box.hitBottom, kDigestOnly);
    s.Int(box.hitLeft, kDigestOnly);
    s.Int(box.hitRight, kDigestOnly);
    s.Float(box.bound.top, kDigestOnly);
    s.Float(box.bound.bottom, kDigestOnly);
    s.Float(box.bound.left, kDigestOnly);
    s.Float(box.bound.right, kDigestOnly);
    s.Int(static_cast<int32_t>(box.stoneData.boxType), kDigestOnly);
    s.Int(box.stoneData.iVal1, kDigestOnly);
    s.Int(box.stoneData.iVal2, kDigestOnly);
    s.Float(box.stoneData.vec.x, kDigestOnly);
    s.Float(box.stoneData.vec.y, kDigestOnly);
    s.Int(box.stoneData.depth, kDigestOnly);
    // The kind's own fields. The kind names the class; the class is checked as well, so that a
    // plain box given a kind by hand is never read as that kind.
    switch (box.boxType) {
      case BOX_TYPE::bullet:
        if (const auto* b = As<BulletBox>(box)) {
          s.Int(b->lifeTime, kDigestOnly);
          s.Int(IdOf(b->pCaster), kDigestOnly);
          s.Int(b->atkData ? static_cast<int32_t>(b->atkData->atkType) : -1, kDigestOnly);
          s.Int(static_cast<int64_t>(b->ignoreBoxList.size()), kDigestOnly);
        }
        break;
      case BOX_TYPE::shooter2left:
      case BOX_TYPE::shooter2right:
        if (const auto* sh = As<BoxShooter>(box)) {
          s.Int(sh->time, kDigestOnly);
          s.Int(sh->toLeft, kDigestOnly);
        }
        break;
      case BOX_TYPE::randomItem:
        if (const auto* r = As<BoxRandomItem>(box)) {
          s.Int(static_cast<int32_t>(r->atkType), kDigestOnly);
          s.Int(r->cdTime, kDigestOnly);
          s.Int(r->cdTimeMax, kDigestOnly);
        }
        break;
      case BOX_TYPE::transpot:
        if (const auto* t = As<TransportBox>(box)) s.Int(t->moveToLeft, kDigestOnly);
        break;
      case BOX_TYPE::triggerFlash:
        if (const auto* f = As<TriggerFlash>(box)) {
          s.Float(f->targetPos.x, kDigestOnly);
          s.Float(f->targetPos.y, kDigestOnly);
        }
        break;
      case BOX_TYPE::broadcaster:
        if (const auto* bc = As<Broadcaster>(box)) {
          s.Int(bc->isBroadcast, kDigestOnly);
          s.Int(bc->isBroadcast_new, kDigestOnly);
          s.Int(bc->iVal, kDigestOnly);
        }
        break;
      case BOX_TYPE::lsnmover:
        if (const auto* m = As<LsnMover>(box)) {
          s.Float(m->initPos.x, kDigestOnly);
          s.Float(m->initPos.y, kDigestOnly);
          s.Int(m->iSign, kDigestOnly);
          s.Int(m->isMove, kDigestOnly);
          s.Float(m->target.x, kDigestOnly);
          s.Float(m->target.y, kDigestOnly);
          s.Int(m->timesMax, kDigestOnly);
          s.Float(m->times, kDigestOnly);
        }
        break;
      default: break;
    }
    s.End();
    ++i;
    return true;
  });

  for (int id = 0; id < w.PlayerCount(); ++id) {
    const PlayerBox& p = *w.Player(id);
    s.Begin(Section::players, "p", p.id, 0, {});
    s.Name(static_cast<int32_t>(p.MainState()), EnumName(p.MainState()), kDumped);
    s.Name(static_cast<int32_t>(p.SubState()), EnumName(p.SubState()), kDumped);
    s.Int(p.rank, kDumped);
    s.Int(p.data->hp, kDumped);
    s.Int(p.isLeft, kDumped);
    s.Int(p.data->hpMax, kDigestOnly);
    s.Int(p.data->atkData ? static_cast<int32_t>(p.data->atkData->atkType) : -1, kDigestOnly);
    s.Int(p.isStand, kDigestOnly);
    s.Int(IdOf(p.catcher), kDigestOnly);
    s.Float(p.catchOffset.x, kDigestOnly);
    s.Float(p.catchOffset.y, kDigestOnly);
    s.Int(p.mask.b, kDigestOnly);
    s.Float(p.addSpeed, kDigestOnly);
    s.Float(p.speedmax, kDigestOnly);
    s.Float(p.speedMaxOffset, kDigestOnly);
    s.Int(static_cast<int64_t>(p.flagMap.size()), kDigestOnly);
    for (const auto& [kind, on] : p.flagMap) {  // an ordered map: the same order everywhere
      s.Int(static_cast<int32_t>(kind), kDigestOnly);
      s.Int(on, kDigestOnly);
    }
    // The states that keep something between steps.
    const auto& states = p.stateMgr->stateDict;
    if (auto it = states.find(PlayerStateType::beCatch); it != states.end()) {
      const auto& c = static_cast<const PlayerStateBeCatch&>(*it->second);
      s.Int(c.isLeft, kDigestOnly);
      s.Float(c.speed.x, kDigestOnly);
      s.Float(c.speed.y, kDigestOnly);
    }
    if (auto it = states.find(PlayerStateType::throwing); it != states.end())
      s.Int(static_cast<const PlayerStateThrow&>(*it->second).ignoreFrameCount, kDigestOnly);
    const auto& subStates = p.subStateMgr->stateDict;
    if (auto it = subStates.find(PlayerSubStateType::catchOther); it != subStates.end())
      s.Int(IdOf(static_cast<const PlayerSubStateCatch&>(*it->second).catchPlayer), kDigestOnly);
    s.End();
  }

  s.Begin(Section::rule, "rule", -1, 0, {});
  if (auto* rule = dynamic_cast<const GameRuleStop*>(w.rule.get())) {
    s.Int(rule->frameCount, kDigestOnly);
    s.Int(rule->isOver, kDigestOnly);
    s.Int(rule->nextRedFrame, kDigestOnly);
    s.Int(rule->random.idx, kDigestOnly);
    s.Int(rule->iVal1, kDigestOnly);
    s.Int(rule->iVal2, kDigestOnly);
  } else {
    s.Int(w.rule->GetFrameCount(), kDigestOnly);
  }
  s.End();

  for (const auto& [type, record] : w.context().atkData.dataDict) {
    const ATK_DATA& d = *record;
    s.Begin(Section::attack, "atk", static_cast<int32_t>(type), 0, {});
    s.Int(static_cast<int32_t>(d.atkType), kDigestOnly);
    s.Int(d.cdTimeMax, kDigestOnly);
    s.Int(d.curCdTime, kDigestOnly);
    s.Int(d.hurtVal, kDigestOnly);
    s.Int(d.bulletCount, kDigestOnly);
    s.Int(d.bulletCountMax, kDigestOnly);
    s.Int(d.bulletLiftTime, kDigestOnly);
    s.Int(d.bulletCountCdTime, kDigestOnly);
    s.Int(d.bulletCountCdTimeMax, kDigestOnly);
    s.Int(d.speed, kDigestOnly);
    s.End();
  }
}

// Every field as a 32-bit word; two words make a 64-bit word, which goes into one of four
// lanes in turn (FNV-1a style: xor, then multiply by the prime), so that the multiplies of a
// long world do not wait on one another. Each section keeps its own lanes: a section's hash
// depends on its own fields only. The digest hashes the sections' hashes.
class HashSink {
 public:
  static constexpr uint64_t kBasis = 14695981039346656037ull;
  static constexpr uint64_t kPrime = 1099511628211ull;

  void Begin(Section section, std::string_view, int index, int32_t kind, std::string_view) {
    cur = &lanes[static_cast<int>(section)];
    Word(static_cast<uint32_t>(index));
    Word(static_cast<uint32_t>(kind));
  }
  void Int(int64_t v, bool) { Word(static_cast<uint32_t>(v)); }
  void Float(float v, bool) { Word(std::bit_cast<uint32_t>(v)); }
  void Name(int32_t v, std::string_view, bool) { Word(static_cast<uint32_t>(v)); }
  void End() {}

  WorldDigest::Value Finish() {
    WorldDigest::Value value;
    uint64_t all = kBasis;
    for (int sec = 0; sec < WorldDigest::kSections; ++sec) {
      Lanes& l = lanes[sec];
      if (l.half) Mix(l, static_cast<uint64_t>(l.pending) << 32);
      // The count of 32-bit words tells a record that ends in a zero from one that ends early.
      uint64_t h = kBasis ^ l.words;
      for (uint64_t lane : l.lane) h = (h ^ lane) * kPrime;
      // A last stir, so that a change in any lane reaches every bit.
      h ^= h >> 33;
      h *= 0xff51afd7ed558ccdull;
      h ^= h >> 33;
      value.sections[static_cast<size_t>(sec)] = h;
      all = (all ^ h) * kPrime;
    }
    value.digest = all;
    return value;
  }

 private:
  struct Lanes {
    uint64_t lane[4] = {kBasis, kBasis ^ 1, kBasis ^ 2, kBasis ^ 3};
    uint64_t words = 0;
    unsigned next = 0;
    uint32_t pending = 0;
    bool half = false;
  };

  void Word(uint32_t v) {
    Lanes& l = *cur;
    ++l.words;
    if (!l.half) {
      l.pending = v;
      l.half = true;
      return;
    }
    l.half = false;
    Mix(l, (static_cast<uint64_t>(l.pending) << 32) | v);
  }
  static void Mix(Lanes& l, uint64_t w) {
    uint64_t& lane = l.lane[l.next];
    lane = (lane ^ w) * kPrime;
    l.next = (l.next + 1) & 3u;
  }

  Lanes lanes[WorldDigest::kSections];
  Lanes* cur = &lanes[0];
};

// The dump's text: "step", "b" and "p" records, their marked fields; floats as the 8 hex
// digits of their bit pattern, so that equal text means equal bits.
class DumpSink {
 public:
  explicit DumpSink(std::string& out_) : out(out_) {}

  void Begin(Section section, std::string_view tag, int index, int32_t kind, std::string_view kindName) {
    on = section == Section::step || section == Section::boxes || section == Section::players;
    if (!on) return;
    out += tag;
    if (section == Section::step) return;
    Number(index);
    if (section != Section::boxes) return;
    if (kindName.empty()) {
      Number(kind);
    } else {
      out += ' ';
      out += kindName;
    }
  }
  void Int(int64_t v, bool dumped) {
    if (on && dumped) Number(v);
  }
  void Float(float v, bool dumped) {
    if (!on || !dumped) return;
    static constexpr char kHex[] = "0123456789abcdef";
    uint32_t bits = std::bit_cast<uint32_t>(v);
    char text[9];
    text[0] = ' ';
    for (int d = 0; d < 8; ++d) text[1 + d] = kHex[(bits >> (28 - 4 * d)) & 0xfu];
    out.append(text, 9);
  }
  void Name(int32_t, std::string_view name, bool dumped) {
    if (!on || !dumped) return;
    out += ' ';
    out += name;
  }
  void End() {
    if (on) out += '\n';
  }

 private:
  void Number(int64_t v) {
    char text[24];
    text[0] = ' ';
    auto [end, ec] = std::to_chars(text + 1, text + sizeof text, v);
    out.append(text, static_cast<size_t>(end - text));
  }

  std::string& out;
  bool on = false;
};

}  // namespace

WorldDigest::Value WorldDigest::Compute(const World& world) {
  HashSink sink;
  Visit(world, sink);
  return sink.Finish();
}

void WorldDigest::AppendDump(const World& world, std::string& out) {
  DumpSink sink(out);
  Visit(world, sink);
}

std::string_view WorldDigest::SectionName(int section) {
  static constexpr std::string_view kNames[kSections] = {"step", "boxes", "players", "rule", "attack"};
  if (section < 0 || section >= kSections) return {};
  return kNames[section];
}
