#include "sim/World.h"

#include "sim/BoxFactory.h"
#include "sim/Config.h"
#include "players/IGameRule.h"
#include "sim/JStone.h"
#include "sim/NullRender.h"
#include "players/PlayerBox.h"
#include "players/GameRuleStop.h"
#include "sim/Wrap32.h"

World::World(const jproto::RoomInfoNotify& roomInfoNotify, IMatchHost& host, std::unique_ptr<IRender<Box>> render_)
    : World(std::make_unique<GameRuleStop>(roomInfoNotify), host, std::move(render_)) {
  // The room's own rule: match time, red lights and ranks. It keeps a reference to the room
  // information, which the caller keeps alive longer than the world.
}

World::World(std::unique_ptr<IGameRule> rule_, IMatchHost& host, std::unique_ptr<IRender<Box>> render_)
    : render(render_ ? std::move(render_) : std::make_unique<NullRender>()), matchHost(host) {
  // SetWorld starts the rule's clock and returns the rule itself.
  rule = std::move(rule_);
  rule->SetWorld(this);
}

World::~World() = default;

void World::Update(float stepTime) {
  // The frame count comes from outside (a relay stream, a replay file): past the int range it
  // wraps as two's complement instead of overflowing.
  updateIdx = Wrap32::Add(updateIdx, 1);
  for (auto& p : playerList) {
    static_cast<PlayerBox&>(*p).flagMap.clear();
  }
  BoxListLoop(playerList);
  BoxListLoop(staticBoxList);
  // Integration of every box, in the combined order taken once, dead or not yet removed.
  for (Box* box : alllist()) {
    box->HandleMove(stepTime);
  }
  rule->Upt();
}

void World::BoxListLoop(std::vector<std::unique_ptr<Box>>& list) {
  // The length is read again before every item: hooks may append bullets to the static list.
  for (size_t i = 0; i < list.size();) {
    Box* box = list[i].get();
    if (box->isDie) {
      retired.push_back(std::move(list[i]));
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    box->PreUpt();
    box->Upt();
    box->LaterUpt();
    if (!box->isStatic) {
      box->a = box->a + g;
      // Against every enabled box of the combined order as it stands now; the box's own
      // enable does not matter. Nothing appends while resolving, so indices are stable.
      for (size_t j = 0; j < staticBoxList.size(); ++j) {
        Box* other = staticBoxList[j].get();
        if (other != box && other->enable) box->HandleHit(*other);
      }
      for (size_t j = 0; j < playerList.size(); ++j) {
        Box* other = playerList[j].get();
        if (other != box && other->enable) box->HandleHit(*other);
      }
    }
    ++i;
  }
}

Box* World::AddStaticBox(std::unique_ptr<Box> box) {
  Box* added = box.get();
  staticBoxList.push_back(std::move(box));
  IRender<Box>* bridge = render.get();
  matchHost.AddAction([bridge, added] { bridge->AddBox(added); });
  return added;
}

void World::AddStaticBox(const JStone& jstone) {
  if (jstone.data.boxType == BOX_TYPE::birthPoint) {
    birthPos = jstone.pos;
    return;
  }
  std::unique_ptr<Box> box = BoxFactory::BuildBox(jstone, *this);
  if (!box) return;
  box->Init();
  AddStaticBox(std::move(box));
}

PlayerBox* World::AddPlayerBox(int id) {
  auto player = std::make_unique<PlayerBox>(id, birthPos, 0.3f, 0.4f, false, *this, STONE_DATA{});
  PlayerBox* added = player.get();
  added->Init();
  playerList.push_back(std::move(player));
  render->AddBox(added);
  return added;
}

bool World::CheckOutside(Vector2 p) const {
  return p.x < Config::GAME_WORLD_SIZE_X_MIN || p.x > Config::GAME_WORLD_SIZE_X_MAX ||
         p.y > Config::GAME_WORLD_SIZE_Y_MAX || p.y < Config::GAME_WORLD_SIZE_Y_MIN;
}

std::vector<Box*> World::alllist() const {
  std::vector<Box*> all;
  all.reserve(staticBoxList.size() + playerList.size());
  for (auto& b : staticBoxList) all.push_back(b.get());
  for (auto& b : playerList) all.push_back(b.get());
  return all;
}

PlayerBox* World::Player(int id) const {
  if (id < 0 || id >= PlayerCount()) return nullptr;
  return static_cast<PlayerBox*>(playerList[static_cast<size_t>(id)].get());
}
