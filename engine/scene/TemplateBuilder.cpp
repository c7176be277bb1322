/*
 * Turns template and scene JSON into live object trees in three passes. Builder::Make creates
 * objects and components recursively and notes each component's fields and each active flag;
 * LoadFieldsThenApplyActiveFlags then lets the components read and hides what is to be hidden; the
 * caller finally wakes the trees. The order matters, since a component may refer to an object that
 * is made after it. Destroys are deferred throughout, so waking code cannot remove objects the
 * build still walks.
 */
#include "engine/scene/TemplateBuilder.h"

#include <map>
#include <vector>

#include "base/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/TemplateFields.h"

using nlohmann::json;

namespace {
constexpr int kMaxDepth = 32;  // nested templates: a cycle stops here instead of recursing forever

// A component waiting for its fields. The JSON is pointed to, not copied, so the definition given
// to the build and the cached templates used in it must stay in place until the fields are read;
// clearing the Resources cache before that would leave the pointer dangling.
struct PendingLoad {
  Component* component;
  const json* fields;
  Object* object;
  std::string context;
};

// Reads a position or scale. A single number fills all three axes, so 2 gives (2, 2, 2); two
// numbers keep the z already in out, so [3, 4] over (1, 1, 1) gives (3, 4, 1). Every entry is
// checked before out is written, so a bad value leaves it unchanged.
bool ReadVector(const json& v, Vector3& out) {
  if (v.is_number()) {
    float s = v.get<float>();
    out = {s, s, s};
    return true;
  }
  if (!v.is_array() || v.size() < 2 || v.size() > 3) return false;
  for (auto& item : v)
    if (!item.is_number()) return false;
  out = {v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : out.z};
  return true;
}

class Builder {
 public:
  std::vector<PendingLoad> pending;
  // Active flags as written, the last one per object winning (a use of a template may
  // show what the template hides). Applied once every field is read: making an object
  // active wakes it, and nothing may wake before its fields are in.
  std::map<Object*, bool> activeFlags;

  // Every component reads its fields, then the active flags are applied; nothing is awake
  // yet. Every object starts active, so only the ones to hide need a call.
  void LoadFieldsThenApplyActiveFlags() {
    for (auto& p : pending) {
      // Caught for each component on its own, so one with bad fields does not keep the others from
      // reading theirs. It stays on its object, with whatever it had set by then.
      try {
        p.component->Load(TemplateFields(*p.fields, p.object, p.context));
      } catch (const std::exception& e) {
        Log::Error("Template {0}: a component of {1} could not read its fields: {2}", p.context, p.object->name(),
                   e.what());
      }
    }
    for (auto& [object, active] : activeFlags)
      if (!active) object->SetActive(false);
  }

  // Makes one entry with everything below it. Null comes back only before an object was created
  // for the entry, so a refused entry leaves nothing to clean up and its siblings are still built.
  Object* Make(const json& def, Object* parent, const std::string& context, int depth) {
    if (!def.is_object()) {
      Log::Error("Template {0}: an object entry is not a JSON object", context);
      return nullptr;
    }
    if (depth > kMaxDepth) {
      Log::Error("Template {0}: templates nested too deep (a cycle?)", context);
      return nullptr;
    }
    Object* obj = nullptr;
    if (auto t = def.find("template"); t != def.end()) {
      if (!t->is_string()) {
        Log::Error("Template {0}: \"template\" is not a path", context);
        return nullptr;
      }
      std::string path = t->get<std::string>();
      const json* inner = Resources::Load(path);
      if (!inner) {
        Log::Error("LoadResource null:{0}", path);
        return nullptr;
      }
      // The inner template is built and applied completely before the fields beside "template" are
      // applied to the same object. That is how they override its name and transform, and why
      // added children come after the template's own.
      obj = Make(*inner, parent, path, depth + 1);
      if (!obj) return nullptr;
    } else {
      std::string name = "Object";
      // Read ahead of Apply, which goes through the keys in sorted order and reaches "name" late,
      // so that error lines about children and components already show the right name.
      if (auto n = def.find("name"); n != def.end() && n->is_string()) name = n->get<std::string>();
      obj = Object::Create(name, parent);
    }
    Apply(def, obj, context);
    return obj;
  }

 private:
  void Apply(const json& def, Object* obj, const std::string& context) {
    // Sorted key order also puts "children" before "components", so the components of children are
    // queued, and later read their fields, before those of their parent.
    for (auto& [key, value] : def.items()) {
      if (key == "name") {
        if (value.is_string()) obj->SetName(value.get<std::string>());
        else BadField(context, obj, key);
      } else if (key == "active") {
        if (value.is_boolean()) activeFlags[obj] = value.get<bool>();
        else BadField(context, obj, key);
      } else if (key == "position") {
        if (!ReadVector(value, obj->localPosition)) BadField(context, obj, key);
      } else if (key == "scale") {
        if (!ReadVector(value, obj->localScale)) BadField(context, obj, key);
      } else if (key == "rotation") {
        if (value.is_number()) obj->localRotation = value.get<float>();
        else BadField(context, obj, key);
      } else if (key == "components") {
        if (!value.is_array()) {
          BadField(context, obj, key);
          continue;
        }
        for (auto& comp : value) AddComponent(comp, obj, context);
      } else if (key == "children") {
        if (!value.is_array()) {
          BadField(context, obj, key);
          continue;
        }
        for (auto& child : value) Make(child, obj, context, 0);
      } else if (key != "template" && key != "comment") {
        // "template" was dealt with in Make and "comment" is free for notes; another unlisted key
        // is reported, which brings typing errors to light.
        Log::Error("Template {0}: object {1} has an unknown field {2}", context, obj->name(), key);
      }
    }
  }

  void AddComponent(const json& def, Object* obj, const std::string& context) {
    auto type = def.is_object() ? def.find("type") : def.end();
    if (!def.is_object() || type == def.end() || !type->is_string()) {
      Log::Error("Template {0}: a component of {1} has no type", context, obj->name());
      return;
    }
    std::unique_ptr<Component> made = ComponentRegistry::Create(type->get<std::string>());
    if (!made) {
      Log::Error("Template {0}: unknown component {1} on {2}", context, type->get<std::string>(), obj->name());
      return;
    }
    Component* raw = obj->AddComponent(std::move(made), false);
    // Only queued here, because objects that its fields refer to may not exist yet.
    pending.push_back({raw, &def, obj, context});
  }

  static void BadField(const std::string& context, Object* obj, const std::string& key) {
    Log::Error("Template {0}: field {1} of {2} has the wrong kind", context, key, obj->name());
  }
};
}  // namespace

Object* TemplateBuilder::Build(const json& def, Object* parent, const std::string& context, bool resetTransform) {
  // Declared outside the block, so it is asked only after the deferred destroys have run. If the
  // root destroyed itself on waking, the caller gets null and not a dangling pointer.
  Handle<Object> alive;
  {
    Engine::DeferDestroy defer;  // a component that destroys itself on waking goes after the build
    Builder builder;
    Object* root = builder.Make(def, parent, context, 0);
    if (!root) return nullptr;
    // Has to follow Make, which writes the root's transform from the file, and come before the
    // wake, so that Awake sees the final values.
    if (resetTransform) {
      root->localPosition = {0, 0, 0};
      root->localScale = Vector3::one();
      root->localRotation = 0.0f;
    }
    builder.LoadFieldsThenApplyActiveFlags();
    alive = Handle<Object>(root);
    root->WakeTree();
  }
  return alive.get();
}

void TemplateBuilder::BuildRoots(const json& defs, const std::string& context) {
  Engine::DeferDestroy defer;
  Builder builder;
  // Handles, because waking one root may run code that does away with a later one; that root is
  // then skipped.
  std::vector<Handle<Object>> roots;
  for (auto& def : defs)
    if (Object* root = builder.Make(def, nullptr, context, 0)) roots.emplace_back(root);
  builder.LoadFieldsThenApplyActiveFlags();
  for (auto& root : roots)
    if (Object* r = root.get()) r->WakeTree();
}
