#pragma once
// The engine's hub: it owns the roots of the object tree (the current scene's and the ones
// kept across scene changes), knows every living component in the order it was made (the
// update order), and carries out deferred destruction. One engine exists at a time; game
// code reaches it through the static calls of Object, SceneManager, FrameLoop and friends.
//
// Destroying the engine is the program's real quit: shutdown hooks run first (threads are
// stopped there), then every object, persistent ones included, gets OnDisable and OnDestroy.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Object;
class Component;

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Get();
  static Engine* Current();

  // Roots in draw order: the scene's first, then the kept ones, so that what survives a
  // scene change stays drawn above the next scene's views.
  std::vector<Object*> RootsInDrawOrder() const;
  std::vector<std::unique_ptr<Object>>& roots() { return roots_; }

  // The update list; destroyed components leave holes (null) until the next compaction.
  const std::vector<Component*>& components() const { return components_; }
  void Register(Component* component);
  void Unregister(Component* component);

  void RequestDestroy(Object* object);
  void RequestDestroy(Component* component);
  // Carries out every pending destruction (also those requested by OnDestroy hooks).
  void FlushDestroyed();
  // Destroys the scene's roots at once (scene change); kept roots stay.
  void DestroySceneRoots();

  // True while a frame runs: destruction and synchronous scene loads wait for its end.
  bool inFrame = false;

  // Outside a frame Destroy acts at once, except while hooks run from engine code (a
  // template waking, an object activated): then it waits until that code is done, so no
  // object disappears under a walk of the tree.
  class DeferDestroy {
   public:
    DeferDestroy();
    ~DeferDestroy();
    DeferDestroy(const DeferDestroy&) = delete;
    DeferDestroy& operator=(const DeferDestroy&) = delete;
  };

  // True while hooks run from engine code outside a frame (see DeferDestroy).
  bool deferring() const { return deferDepth_ > 0; }

  // Runs, last added first, when the engine shuts down, before any object is destroyed.
  void AddShutdownHook(std::function<void()> hook);

 private:
  void DestroyNow(Object* object);
  void Compact();

  std::vector<std::unique_ptr<Object>> roots_;
  std::vector<Component*> components_;
  int holes_ = 0;
  std::vector<Object*> pendingObjects_;
  std::vector<Component*> pendingComponents_;
  std::vector<std::function<void()>> shutdownHooks_;
  bool shuttingDown_ = false;
  int deferDepth_ = 0;
};
