#pragma once
// Scenes: assets/scenes/<Name>.json lists the root objects of a scene,
//   {"objects": [ ...objects as templates write them... ]}.
// Loading replaces every root of the current scene; roots kept with DontDestroyOnLoad stay.
// A synchronous load called inside a frame takes effect at the end of that frame (so no
// object disappears under a running Update), one called from a hook that engine code runs
// outside a frame (an Awake while a template wakes) at the end of the next frame; an
// asynchronous load at the end of a later frame. A scene that cannot be read is reported and the current scene stays.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Object;

struct AsyncOperation {
  bool isDone = false;
  float progress = 0.0f;
  bool failed = false;
};

class SceneManager {
 public:
  static const std::string& activeSceneName();

  // False (with an error line) when the scene cannot be read.
  static bool LoadScene(const std::string& name);
  // Null (with an error line) when the scene cannot be read.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Starts on an empty scene of that name.
  static void StartEmptyScene(const std::string& name);

  // Called after a scene's objects are made and awake.
  static int AddLoadedListener(std::function<void(const std::string& name)> listener);
  static void RemoveLoadedListener(int handle);

  // The topmost active object of that name: views of the kept roots and later roots are
  // searched before earlier ones, and within a tree later siblings (drawn above) first.
  static Object* FindObject(std::string_view name);

  // Frame loop side.
  static void ProcessPending();
  static void Reset();
};
