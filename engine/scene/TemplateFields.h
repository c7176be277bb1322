#pragma once
// The fields of one component as a template or scene writes them, read by the component's
// Load. Every reader takes a default: a missing field gives it silently, a field of the
// wrong kind gives it with one error line naming the template, the object and the field.
//
// Kinds: numbers, texts, bools, colours ("#rrggbb", "#rrggbbaa" or [r, g, b, a] in 0 ... 1),
// vectors ([x, y] or [x, y, z]), enum members by name (or their integer value), lists of
// texts (sprite paths), lists of records (each read with its own TemplateFields), and
// references to objects of the same tree by relative path ("panel/btnYes", ".." for the
// parent, "." for the object itself).
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/render/Color.h"
#include "engine/scene/Object.h"
#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"

class TemplateFields {
 public:
  TemplateFields(const nlohmann::json& fields, Object* self, std::string context);

  bool Has(std::string_view key) const;
  float Number(std::string_view key, float fallback) const;
  int Int(std::string_view key, int fallback) const;
  bool Bool(std::string_view key, bool fallback) const;
  std::string Text(std::string_view key, const std::string& fallback = {}) const;
  Color ColorValue(std::string_view key, Color fallback) const;
  Vector2 Vec2(std::string_view key, Vector2 fallback) const;
  Vector3 Vec3(std::string_view key, Vector3 fallback) const;
  // The index of the member named in the field among names, or the integer written.
  int Enum(std::string_view key, std::initializer_list<std::string_view> names, int fallback) const;
  // The same with the game's own name lookup (for instance an enum's FromName).
  int Enum(std::string_view key, const std::function<std::optional<int>(std::string_view)>& byName, int fallback) const;
  std::vector<std::string> TextList(std::string_view key) const;
  std::vector<TemplateFields> List(std::string_view key) const;

  Object* Ref(std::string_view key) const;
  template <class T>
  T* RefComponent(std::string_view key) const {
    Object* o = Ref(key);
    if (!o) return nullptr;
    T* c = o->GetComponent<T>();
    if (!c) Error(key, "names an object without the component asked for");
    return c;
  }

  Object* self() const { return self_; }
  const nlohmann::json& raw() const { return fields_; }

 private:
  const nlohmann::json* Get(std::string_view key) const;
  void Error(std::string_view key, std::string_view what) const;

  const nlohmann::json& fields_;
  Object* self_;
  std::string context_;
};
