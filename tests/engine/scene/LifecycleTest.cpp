// The order of the life-cycle hooks, including objects made and destroyed inside a frame.
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/scene/Time.h"
#include "tests/engine/EngineFixture.h"

namespace {
// The shared log that Recorder appends to. It outlives a single test, so the fixture empties it in
// SetUp, and tests clear it again wherever only the next stretch of hooks should be compared.
std::vector<std::string> calls;

class Recorder : public Component {
 public:
  // Left empty, the object's name is used. Two recorders on one object need tags to be told apart.
  std::string tag;
  // Runs after "Update" has been logged, so whatever it sets off shows up behind that line, as in
  // "a.Update", "born.Awake".
  std::function<void()> onUpdate;
  std::function<void()> onStart;

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override {
    Note("Start");
    if (onStart) onStart();
  }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // The tag is read at the moment of the call, so setting it later changes only the lines that
  // follow: first "o.Awake", then "set-between.Start".
  void Note(const char* hook) { calls.push_back((tag.empty() ? object()->name() : tag) + "." + hook); }
};

// On an active object, AddComponent wakes the component before it returns, so Awake and OnEnable
// are already in the log when the caller gets the pointer.
Recorder* Make(const std::string& name, Object* parent = nullptr) {
  return Object::Create(name, parent)->AddComponent<Recorder>();
}

// Destroys its parent as soon as it wakes: the engine must not walk a tree that is gone.
class DestroyParentOnAwake : public Component {
 public:
  // The parent's tree includes the object this component sits on, so the request covers the very
  // component that is waking.
  void Awake() override { Object::Destroy(object()->parent()); }
  void OnEnable() override { calls.push_back("enabled after the destroy request"); }
};

class LifecycleTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    calls.clear();
  }
};
}  // namespace

TEST_F(LifecycleTest, HooksRunInOrderAcrossFrames) {
  Make("a");
  Make("b");
  // Each Make finishes its own pair of hooks before the next begins. Start is absent because no
  // frame has run.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  calls.clear();
  FrameLoop::RunFrame(0.02f);  // exactly one fixed step
  // A phase goes through both objects before the next phase begins, so the lines are grouped by
  // hook and not by object.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update",
                                             "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedAtRunTimeAwakesAtOnceAndStartsBeforeItsFirstUpdate) {
  Object* o = Object::Create("o");
  Recorder* r = o->AddComponent<Recorder>();
  EXPECT_EQ(calls, (std::vector<std::string>{"o.Awake", "o.OnEnable"}));
  r->tag = "set-between";  // fields set between Awake and Start are seen by Start
  calls.clear();
  // A frame of 0.001 s is shorter than the fixed step of 0.02 s, which keeps FixedUpdate out of
  // the expected list.
  Frames(1, 0.001f);
  EXPECT_EQ(calls, (std::vector<std::string>{"set-between.Start", "set-between.Update", "set-between.LateUpdate"}));
}

TEST_F(LifecycleTest, ObjectsMadeAndDestroyedDuringAFrame) {
  Recorder* a = Make("a");
  Recorder* doomed = Make("doomed");
  Make("c");
  // The raw pointer dangles once the object is gone; the handle can still be asked.
  Handle<Recorder> doomedHandle(doomed);
  Frames(1, 0.001f);  // starts everyone
  calls.clear();
  // The callback runs again in the last frame, when doomed points to freed memory. The flag makes
  // it return before touching that pointer.
  bool once = true;
  a->onUpdate = [&] {
    if (!once) return;
    once = false;
    Make("born");  // made during Update: awake now, started next frame
    // Inside a frame the request only marks the object: OnDisable and OnDestroy follow after the
    // last LateUpdate.
    Object::Destroy(doomed->object());
  };
  Frames(1, 0.001f);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Update", "born.Awake", "born.OnEnable",
                                             // doomed gets no Update once asked to go; c goes on
                                             "c.Update", "a.LateUpdate", "c.LateUpdate", "doomed.OnDisable",
                                             "doomed.OnDestroy"}));
  EXPECT_FALSE(doomedHandle);  // really gone at the end of the frame
  calls.clear();
  Frames(1, 0.001f);
  // born was added last, so it updates after a and c, although its Start comes before all the
  // updates.
  EXPECT_EQ(calls, (std::vector<std::string>{"born.Start", "a.Update", "c.Update", "born.Update", "a.LateUpdate",
                                             "c.LateUpdate", "born.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyTakesChildrenAndHandlesSeeIt) {
  Recorder* parent = Make("parent");
  Recorder* child = Make("child", parent->object());
  Handle<Object> childObject(child->object());
  Frames(1);
  calls.clear();
  Object::Destroy(parent->object());  // outside a frame: at once
  // The whole tree is disabled before the first OnDestroy, and the parent goes before the child in
  // both passes.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"parent.OnDisable", "child.OnDisable", "parent.OnDestroy", "child.OnDestroy"}));
  EXPECT_FALSE(childObject);
  Object::Destroy(nullptr);  // harmless
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivation) {
  Object* o = Object::Create("o");
  // Switched off before the component is added, so that Awake is held back rather than already
  // done.
  o->SetActive(false);
  o->AddComponent<Recorder>();
  Frames(2);
  EXPECT_TRUE(calls.empty());
  o->SetActive(true);
  Frames(1, 0.001f);
  // The log was not cleared after the activation, so this list covers both the SetActive call and
  // the frame. The two earlier frames delayed the hooks but did not lose them.
  EXPECT_EQ(calls, (std::vector<std::string>{"o.Awake", "o.OnEnable", "o.Start", "o.Update", "o.LateUpdate"}));
  calls.clear();
  Object::Create("inner", o)->AddComponent<Recorder>();
  // Drops the wake-up lines of inner, leaving just the effect of the deactivation.
  calls.clear();
  o->SetActive(false);  // disables the whole subtree
  EXPECT_EQ(calls, (std::vector<std::string>{"o.OnDisable", "inner.OnDisable"}));
  // inner keeps its own flag; it counts as inactive because its parent is.
  EXPECT_FALSE(o->Find("inner")->activeInHierarchy());
  EXPECT_TRUE(o->Find("inner")->activeSelf());
}

TEST_F(LifecycleTest, FixedStepsFollowElapsedTimeAndAreCapped) {
  // The expected counts follow from a step of 0.02 s. Two frames of 1/60 s add up to 0.033 s: one
  // step, with 0.013 s carried on. The ten second stall is cut to 1/3 s, which holds 16 steps
  // (0.32 s).
  struct Case {
    const char* name;
    std::vector<float> frames;
    int expectedSteps;
  } cases[] = {
      {"one frame of 60 Hz runs no step yet", {1.0f / 60}, 0},
      {"the remainder carries over", {1.0f / 60, 1.0f / 60}, 1},
      {"a 50 ms frame runs two steps", {0.05f}, 2},
      {"one second at 60 Hz runs fifty steps", std::vector<float>(60, 1.0f / 60), 50},
      {"a ten second stall runs no more than a third of a second", {10.0f}, 16},
      {"a frame time that is no number counts as none", {std::nanf(""), 0.02f}, 1},
  };
  for (auto& c : cases) {
    // Reset first, because the assignment alone would build the new engine while the old one still
    // lives. A new engine also starts the case without a remainder from the one before.
    engine.reset();
    engine = std::make_unique<Engine>();
    FrameLoop::SetBackend(backend.get());
    int steps = 0;
    for (float dt : c.frames) {
      FrameLoop::RunFrame(dt);
      // The count covers the latest frame alone, so it is summed: two frames of 1/60 s give 0 + 1.
      steps += FrameLoop::fixedStepsLastFrame();
    }
    EXPECT_EQ(steps, c.expectedSteps) << c.name;
  }
}

TEST_F(LifecycleTest, PostedWorkRunsOnTheMainThreadAtTheNextFrameInOrder) {
  std::vector<int> order;
  std::thread t1([&] { FrameLoop::Post([&] { order.push_back(1); }); });
  // Joining before the second thread starts fixes the order of the posts, so 1 must come before 2.
  t1.join();
  std::thread t2([&] {
    FrameLoop::Post([&] {
      order.push_back(2);
      FrameLoop::Post([&] { order.push_back(3); });  // posted while draining: same drain
    });
  });
  t2.join();
  // Both threads have ended, yet nothing has run: posting queues the work and does not call it.
  EXPECT_TRUE(order.empty());
  Frames(1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(LifecycleTest, EngineShutdownRunsHooksThenDestroysKeptObjects) {
  Recorder* kept = Make("kept");
  Object::DontDestroyOnLoad(kept->object());
  Make("scene");
  Frames(1);
  calls.clear();
  engine->AddShutdownHook([] { calls.push_back("shutdown"); });
  engine.reset();
  // The hook comes before any OnDisable or OnDestroy. For the two objects only the presence of
  // OnDestroy is checked, not which goes first.
  EXPECT_EQ(calls.front(), "shutdown");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "kept.OnDestroy"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "scene.OnDestroy"), calls.end());
  // Gives the fixture an engine again before the test body ends.
  engine = std::make_unique<Engine>();
}

TEST_F(LifecycleTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
  Recorder* a = Make("a");
  Make("b");
  a->onUpdate = [] { throw std::runtime_error("boom"); };
  Frames(1, 0.001f);
  EXPECT_TRUE(Logged("Update in a: boom"));
  // b updates after a, so its line shows that the loop went on past the throwing hook.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "b.Update"), calls.end());
  // Not only standard exceptions: nothing thrown by a hook crosses the frame loop.
  a->onUpdate = [] { throw 42; };
  Frames(1, 0.001f);
  // An int carries no message, so the log line has a fixed text in place of what().
  EXPECT_TRUE(Logged("Update in a: an exception of unknown type"));
}

TEST_F(LifecycleTest, SiblingIndexIsClampedAndRenameWorks) {
  Object* p = Object::Create("p");
  Object* a = Object::Create("a", p);
  Object::Create("b", p);
  Object::Create("c", p);
  // Three children have the indices 0 to 2, so 99 becomes 2 and, below, -5 becomes 0.
  a->SetSiblingIndex(99);
  EXPECT_EQ(p->GetChild(2), a);
  a->SetSiblingIndex(-5);
  EXPECT_EQ(p->GetChild(0), a);
  a->SetName("renamed");
  EXPECT_EQ(p->Find("renamed"), a);
  EXPECT_EQ(Object::FindInScene("renamed"), a);
}

TEST_F(LifecycleTest, DestroyInAnAwakeOutsideAFrameWaitsUntilTheWakingIsDone) {
  Object* parent = Object::Create("parent");
  Object* child = Object::Create("child", parent);
  Make("sibling", parent);
  Handle<Object> parentHandle(parent);
  calls.clear();
  // The result is not kept: the new component, child and parent are all destroyed before the call
  // returns.
  child->AddComponent<DestroyParentOnAwake>();
  EXPECT_FALSE(parentHandle);  // gone once AddComponent returned
  // OnEnable still ran, so the destruction waited for the whole wake-up and not just for Awake.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"enabled after the destroy request", "sibling.OnDisable", "sibling.OnDestroy"}));
}

TEST_F(LifecycleTest, AComponentDestroyedAloneLeavesItsObjectAndTheUpdateList) {
  Object* o = Object::Create("o");
  Recorder* doomed = o->AddComponent<Recorder>();
  doomed->tag = "doomed";
  Recorder* kept = o->AddComponent<Recorder>();
  kept->tag = "kept";
  Handle<Recorder> doomedHandle(doomed);
  Frames(1, 0.001f);
  calls.clear();
  kept->onUpdate = [&] {
    // The callback runs again in later frames. By then the handle yields null, so nothing is
    // destroyed twice.
    if (Recorder* d = doomedHandle.get()) Component::Destroy(d);
  };
  Frames(1, 0.001f);  // destroyed at the end of this frame
  EXPECT_FALSE(doomedHandle);
  EXPECT_EQ(o->GetComponent<Recorder>(), kept);
  calls.clear();
  Frames(2, 0.001f);  // the update list no longer holds it
  EXPECT_EQ(calls, (std::vector<std::string>{"kept.Update", "kept.LateUpdate", "kept.Update", "kept.LateUpdate"}));
  Component::Destroy(kept);  // outside a frame: at once
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  // One more frame with no component left on the object; getting through it is the check.
  Frames(1, 0.001f);
}

TEST_F(LifecycleTest, ACloneUnderItsOwnOriginalCopiesTheTreeOnce) {
  Object* original = Object::Create("original");
  Make("child", original);
  calls.clear();
  // The copy is placed inside the tree being copied, so the original gains a child through the
  // cloning itself.
  Object* copy = Object::Clone(original, original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), original);
  // The original holds "child" and the copy, the copy holds "child" alone. Had the walk followed
  // its own output, the copy would contain a further copy.
  ASSERT_EQ(original->childCount(), 2);
  ASSERT_EQ(copy->childCount(), 1);
  EXPECT_EQ(copy->GetChild(0)->name(), "child");
  EXPECT_EQ(copy->GetChild(0)->childCount(), 0);
}
