// The keyed state machine: when entry and exit actions run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "players/StateMgr.h"

namespace {

// Drives a three-state machine whose states log each entry, update and exit into one shared trace,
// so the tests can compare the exact order of calls. Machine registers the states in its
// constructor, and a test then sets the default state before it asks for changes. Tests of later
// changes clear the trace after that first entry. The states hold the trace by reference, so each
// test declares it before the machine.
enum class Key { a, b, c };
using Trace = std::vector<std::string>;

struct Data {
  std::function<void()> onUpdate;
};

class TraceState : public IState<Data> {
 public:
  TraceState(std::string n, Trace& t) : name(std::move(n)), trace(t) {}
  void OnEnter() override { trace.push_back("enter " + name); }
  void Update(Data& d) override {
    trace.push_back("update " + name);
    if (d.onUpdate) {
      // The callback is taken out and cleared before it runs, so it fires in one update only: the
      // second Update in the last test logs just "update c".
      auto f = std::move(d.onUpdate);
      d.onUpdate = nullptr;
      f();
      trace.push_back("after " + name);
    }
  }
  void OnExit() override { trace.push_back("exit " + name); }
  std::string name;
  Trace& trace;
};

class Machine : public StateMgr<Key, TraceState, Data> {
 public:
  explicit Machine(Trace& t) {
    RegState(Key::a, std::make_unique<TraceState>("a", t));
    RegState(Key::b, std::make_unique<TraceState>("b", t));
    RegState(Key::c, std::make_unique<TraceState>("c", t));
  }
  bool OnChangeState(Key k) override { return k != vetoed; }
  // The enumerators run from 0 to 2, so -1 equals none of them and nothing is vetoed until a test
  // sets a real key.
  Key vetoed = static_cast<Key>(-1);
};

TEST(StateMgrTest, DefaultStateIsEnteredWithoutAnExit) {
  Trace t;
  Machine m(t);
  m.SetDefaultState(Key::b);
  EXPECT_EQ(t, (Trace{"enter b"}));
  EXPECT_EQ(m.currStateType, Key::b);
}

TEST(StateMgrTest, ChangingToTheCurrentStateDoesNothing) {
  Trace t;
  Machine m(t);
  m.SetDefaultState(Key::a);
  t.clear();
  m.ChangeState(Key::a);
  EXPECT_TRUE(t.empty());
}

TEST(StateMgrTest, AVetoKeepsTheCurrentState) {
  Trace t;
  Machine m(t);
  m.SetDefaultState(Key::a);
  m.vetoed = Key::b;
  t.clear();
  m.ChangeState(Key::b);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(m.currStateType, Key::a);
}

TEST(StateMgrTest, ChangesInsideAnUpdateApplyAtOnceAndTheUpdateGoesOn) {
  Trace t;
  Machine m(t);
  m.SetDefaultState(Key::a);
  t.clear();
  Data d;
  d.onUpdate = [&] {
    m.ChangeState(Key::b);
    m.ChangeState(Key::c);
  };
  m.Update(d);
  EXPECT_EQ(t, (Trace{"update a", "exit a", "enter b", "exit b", "enter c", "after a"}));
  EXPECT_EQ(m.currStateType, Key::c);
  t.clear();
  m.Update(d);
  EXPECT_EQ(t, (Trace{"update c"})) << "the new state runs first at the next update";
}

}  // namespace
