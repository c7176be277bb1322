// Fuzz target: scene and template JSON as the engine reads them, on one engine made once (no
// window, no backend: building a tree needs neither). Each input is written as a scene file
// and loaded through the scene reader; what the reader refuses is built as a template
// instead. Components read every kind of field through a registered probe, nested templates
// (a cycle among them) come from a folder of the target's own. Whatever the input, a refused
// scene builds nothing, a template builds one root or none, and destroying the scene leaves
// no object and no live component behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TemplateBuilder.h"
#include "engine/scene/TemplateFields.h"
#include "tests/fuzz/FuzzInputs.h"

namespace fs = std::filesystem;

namespace {

class Probe : public Component {
 public:
  void Load(const TemplateFields& f) override {
    f.Int("count", 0);
    f.Number("ratio", 0);
    f.Bool("on", false);
    f.Text("title");
    f.ColorValue("tint", Color::white());
    f.Vec2("size", {});
    f.Vec3("at", {});
    f.Enum("kind", {"move", "idle", "jump"}, 0);
    f.TextList("sprites");
    other_ = f.RefComponent<Probe>("other");
    f.Ref("me");
    for (auto& item : f.List("records")) item.Int("n", 0);
    dieOnWake_ = f.Bool("die", false);
  }
  // Destroying itself or a neighbour while the tree wakes: it must go after the build.
  void Awake() override {
    if (dieOnWake_) Object::Destroy(object());
    else if (other_ && other_ != this) Object::Destroy(other_->object());
  }

 private:
  Probe* other_ = nullptr;
  bool dieOnWake_ = false;
};

struct Setup {
  fs::path root;
  Setup() {
    FuzzInputs::Quiet();
    root = fs::temp_directory_path() / ("bp-fuzz-template-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    auto write = [&](const char* name, const char* text) { std::ofstream(root / name) << text; };
    write("loop.json", R"({"template": "loop", "name": "again"})");
    write("a.json", R"({"name": "a", "children": [{"template": "b"}]})");
    write("b.json", R"({"name": "b", "components": [{"type": "Probe", "me": "a", "other": "b"}]})");
    write("broken.json", R"({"name": )");
    Resources::SetRoot(root);
    ComponentRegistry::Add<Probe>("Probe");
    new Engine();  // kept for the whole run: the roots live in it
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  Engine& engine = Engine::Get();
  {
    std::ofstream out(setup.root / "scenes" / "fuzz.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (!SceneManager::LoadScene("fuzz")) {
    FuzzInputs::Check(engine.roots().empty());
    const auto def = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!def.is_discarded()) {
      Object* root = TemplateBuilder::Build(def, nullptr, "fuzz", true);
      FuzzInputs::Check(engine.roots().size() <= 1);
      if (root) FuzzInputs::Check(root->parent() == nullptr);
    }
  }
  engine.DestroySceneRoots();
  engine.FlushDestroyed();
  FuzzInputs::Check(engine.roots().empty());
  FuzzInputs::Check(std::all_of(engine.components().begin(), engine.components().end(),
                                [](const Component* c) { return c == nullptr; }));
  return 0;
}
