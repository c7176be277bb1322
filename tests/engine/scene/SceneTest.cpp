// Scene changes: replacement of the scene's roots, kept objects, asynchronous loads, a
// scene that cannot be read, and finding objects by name across scene and kept views.
#include <filesystem>

#include <sys/stat.h>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/TempDir.h"

namespace {
int keeperDestroyed = 0;

Object* seenFromAwake = nullptr;

class KeepAcrossScenes : public Component {
 public:
  // A scene's objects all exist before the first Awake: "firstOnly" is a later root.
  void Awake() override {
    seenFromAwake = Object::FindInScene("firstOnly");
    Object::DontDestroyOnLoad(object());
  }
  void OnDestroy() override { ++keeperDestroyed; }
};
[[maybe_unused]] const bool registeredKeepAcrossScenes = ComponentRegistry::Add<KeepAcrossScenes>("KeepAcrossScenes");

class SceneTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    keeperDestroyed = 0;
  }
};

// Loads a scene from inside a frame, as game code does.
class LoadOnUpdate : public Component {
 public:
  std::string scene;
  bool async = false;
  std::shared_ptr<AsyncOperation> op;
  void Update() override {
    if (scene.empty()) return;
    if (async) op = SceneManager::LoadSceneAsync(scene);
    else SceneManager::LoadScene(scene);
    scene.clear();
  }
};

// Loads a scene as soon as it wakes, as a start-up component that redirects may do.
class LoadOnAwake : public Component {
 public:
  void Awake() override { SceneManager::LoadScene("Second"); }
  void OnEnable() override { enabledAfterAwake = true; }
  bool enabledAfterAwake = false;
};
}  // namespace

TEST_F(SceneTest, LoadReplacesTheSceneAndKeptObjectsStay) {
  ASSERT_TRUE(SceneManager::LoadScene("First"));
  EXPECT_EQ(SceneManager::activeSceneName(), "First");
  EXPECT_NE(seenFromAwake, nullptr);
  Handle<Object> keeper(Object::FindInScene("keeper"));
  Handle<Object> firstOnly(Object::FindInScene("firstOnly"));
  ASSERT_TRUE(keeper);
  ASSERT_TRUE(firstOnly);
  ASSERT_TRUE(Object::FindInScene("sceneLabel"));

  ASSERT_TRUE(SceneManager::LoadScene("Second"));
  EXPECT_EQ(SceneManager::activeSceneName(), "Second");
  EXPECT_FALSE(firstOnly);
  EXPECT_TRUE(keeper);
  EXPECT_EQ(keeperDestroyed, 0);
  EXPECT_EQ(Object::FindInScene("sceneLabel"), nullptr);
  EXPECT_NE(Object::FindInScene("secondOnly"), nullptr);
  // Kept roots are drawn after (above) the scene's.
  auto order = engine->RootsInDrawOrder();
  EXPECT_EQ(order.back(), keeper.get());
}

TEST_F(SceneTest, LoadsInsideAFrameWaitForItsEnd) {
  struct Case {
    const char* name;
    bool async;
    int framesUntilReplaced;
  } cases[] = {{"synchronous: at the end of the same frame", false, 1}, {"asynchronous: at a later frame", true, 2}};
  for (auto& c : cases) {
    SceneManager::LoadScene("First");
    auto* loader = Object::Create("loader")->AddComponent<LoadOnUpdate>();
    Object::DontDestroyOnLoad(loader->object());
    loader->scene = "Second";
    loader->async = c.async;
    int frames = 0;
    while (SceneManager::activeSceneName() != "Second" && frames < 10) {
      Frames(1);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesUntilReplaced) << c.name;
    if (c.async) {
      ASSERT_TRUE(loader->op) << c.name;
      EXPECT_TRUE(loader->op->isDone) << c.name;
    }
    Object::Destroy(loader->object());
  }
}

TEST_F(SceneTest, ASceneThatCannotBeReadKeepsTheCurrentOne) {
  SceneManager::LoadScene("First");
  EXPECT_FALSE(SceneManager::LoadScene("Missing"));
  EXPECT_TRUE(Logged("LoadScene null:Missing"));
  EXPECT_EQ(SceneManager::LoadSceneAsync("NoList"), nullptr);
  EXPECT_TRUE(Logged("LoadScene NoList: no list of objects"));
  Frames(3);
  EXPECT_EQ(SceneManager::activeSceneName(), "First");
  EXPECT_NE(Object::FindInScene("firstOnly"), nullptr);
}

TEST_F(SceneTest, ASceneThatIsNoRegularFileIsRefusedAtOnce) {
  // A FIFO would block the read for ever, a device fill the memory.
  TempDir root;
  std::filesystem::create_directories(root / "scenes");
  ASSERT_EQ(::mkfifo((root / "scenes/Fifo.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", root / "scenes/Zero.json");
  Resources::SetRoot(root.path);
  EXPECT_FALSE(SceneManager::LoadScene("Fifo"));
  EXPECT_FALSE(SceneManager::LoadScene("Zero"));
  Resources::SetRoot(BP_ENGINE_TEST_DATA);
  EXPECT_TRUE(Logged("Resource " + root / "scenes/Fifo.json" + ": cannot be read: not a regular file"));
  EXPECT_TRUE(Logged("Resource " + root / "scenes/Zero.json" + ": cannot be read: not a regular file"));
  EXPECT_TRUE(Logged("LoadScene null:Fifo"));
}

TEST_F(SceneTest, FindObjectPrefersTheTopmost) {
  SceneManager::LoadScene("Second");
  Object* sceneDup = Object::FindInScene("dup");
  ASSERT_NE(sceneDup, nullptr);
  // A kept view drawn above the scene wins; an inactive one does not count.
  Object* overlay = Object::Create("overlay");
  Object::DontDestroyOnLoad(overlay);
  Object* above = Object::Create("dup", overlay);
  EXPECT_EQ(Object::FindInScene("dup"), above);
  above->SetActive(false);
  EXPECT_EQ(Object::FindInScene("dup"), sceneDup);
}

TEST_F(SceneTest, ALoadFromAHookOutsideAFrameWaitsUntilTheHookIsDone) {
  SceneManager::LoadScene("First");
  Object* starter = Object::Create("starter");  // a root of the current scene
  Handle<Object> alive(starter);
  // Replacing the scene inside AddComponent's Awake would free the object being woken.
  auto* loader = starter->AddComponent<LoadOnAwake>();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(loader->enabledAfterAwake);
  EXPECT_EQ(SceneManager::activeSceneName(), "First");
  Frames(1);
  EXPECT_EQ(SceneManager::activeSceneName(), "Second");
  EXPECT_FALSE(alive);
}
