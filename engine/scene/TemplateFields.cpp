/*
 * Gives a component typed access to its JSON fields while a template is built. The readers share
 * one pattern: Get finds the value, a missing one yields the fallback (or null, or an empty list)
 * without a word, and one of the wrong kind is logged through Error and treated as missing. A
 * damaged field therefore costs only its own value. List hands out further readers for nested
 * entries, with the same object and context.
 */
#include "engine/scene/TemplateFields.h"

#include "base/Log.h"

using nlohmann::json;

TemplateFields::TemplateFields(const json& fields, Object* self, std::string context)
    : fields_(fields), self_(self), context_(std::move(context)) {}

const json* TemplateFields::Get(std::string_view key) const {
  if (!fields_.is_object()) return nullptr;
  auto it = fields_.find(key);
  // An explicit null counts as missing, so a file can write null to ask for the fallback, and Has
  // returns false for it.
  if (it == fields_.end() || it->is_null()) return nullptr;
  return &*it;
}

void TemplateFields::Error(std::string_view key, std::string_view what) const {
  // The object may be null here, so its name is replaced by a question mark.
  Log::Error("Template {0}: field {1} of {2} {3}", context_, key, self_ ? self_->name() : "?", what);
}

bool TemplateFields::Has(std::string_view key) const { return Get(key) != nullptr; }

float TemplateFields::Number(std::string_view key, float fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  if (!v->is_number()) {
    Error(key, "is not a number");
    return fallback;
  }
  return v->get<float>();
}

int TemplateFields::Int(std::string_view key, int fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  if (!v->is_number()) {
    Error(key, "is not a number");
    return fallback;
  }
  // A fraction is cut off toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
  if (v->is_number_float()) return static_cast<int>(v->get<double>());
  return v->get<int>();
}

bool TemplateFields::Bool(std::string_view key, bool fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  if (!v->is_boolean()) {
    Error(key, "is not true or false");
    return fallback;
  }
  return v->get<bool>();
}

std::string TemplateFields::Text(std::string_view key, const std::string& fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  if (!v->is_string()) {
    Error(key, "is not a text");
    return fallback;
  }
  return v->get<std::string>();
}

Color TemplateFields::ColorValue(std::string_view key, Color fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  if (v->is_string()) {
    // Text that is no valid colour falls through to the shared error at the end, as does an array
    // of the wrong length or with an entry that is no number.
    if (auto c = Color::FromHex(v->get<std::string>())) return *c;
  } else if (v->is_array() && (v->size() == 3 || v->size() == 4)) {
    // Alpha starts at 1, so three numbers give an opaque colour: [1, 0.5, 0] becomes (1, 0.5, 0,
    // 1). Channels are taken as written, with no scaling from 0-255.
    float ch[4] = {1, 1, 1, 1};
    bool ok = true;
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_number()) ok = false;
      else ch[i] = (*v)[i].get<float>();
    }
    if (ok) return {ch[0], ch[1], ch[2], ch[3]};
  }
  Error(key, "is not a colour");
  return fallback;
}

Vector2 TemplateFields::Vec2(std::string_view key, Vector2 fallback) const {
  // Goes through Vec3 for its checks and error line, so three numbers are accepted too and the
  // third is ignored.
  Vector3 v = Vec3(key, {fallback.x, fallback.y, 0});
  return {v.x, v.y};
}

Vector3 TemplateFields::Vec3(std::string_view key, Vector3 fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  if (v->is_array() && (v->size() == 2 || v->size() == 3)) {
    // With two numbers z comes from the fallback: [1, 2] with a fallback of (0, 0, 5) gives (1, 2,
    // 5). A single number is refused here, unlike in the transform fields of a template.
    float ch[3] = {0, 0, fallback.z};
    bool ok = true;
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_number()) ok = false;
      else ch[i] = (*v)[i].get<float>();
    }
    if (ok) return {ch[0], ch[1], ch[2]};
  }
  Error(key, "is not a vector");
  return fallback;
}

// The result is the position in names, so their order must match the values the caller expects:
// with {"Left", "Center", "Right"}, "Right" gives 2. Names must match exactly, including case.
int TemplateFields::Enum(std::string_view key, std::initializer_list<std::string_view> names, int fallback) const {
  return Enum(
      key,
      [&names](std::string_view name) -> std::optional<int> {
        int i = 0;
        for (std::string_view n : names) {
          if (n == name) return i;
          ++i;
        }
        return std::nullopt;
      },
      fallback);
}

int TemplateFields::Enum(std::string_view key, const std::function<std::optional<int>(std::string_view)>& byName,
                         int fallback) const {
  const json* v = Get(key);
  if (!v) return fallback;
  // An integer is returned as it stands, without asking byName.
  if (v->is_number_integer()) return v->get<int>();
  if (v->is_string()) {
    if (auto i = byName(v->get<std::string>())) return *i;
    Error(key, "names no member of its kind");
    return fallback;
  }
  Error(key, "is not a member name");
  return fallback;
}

// Entries that are no text are reported and left out, so later ones move up: ["a", 3, "b"] gives
// "a" and "b".
std::vector<std::string> TemplateFields::TextList(std::string_view key) const {
  std::vector<std::string> out;
  const json* v = Get(key);
  if (!v) return out;
  if (!v->is_array()) {
    Error(key, "is not a list");
    return out;
  }
  for (auto& item : *v) {
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
    } else {
      Error(key, "holds an entry that is not a text");
    }
  }
  return out;
}

std::vector<TemplateFields> TemplateFields::List(std::string_view key) const {
  std::vector<TemplateFields> out;
  const json* v = Get(key);
  if (!v) return out;
  if (!v->is_array()) {
    Error(key, "is not a list");
    return out;
  }
  // Each entry gets a reader, so positions match the file. One that is no JSON object reads as
  // having no fields, because Get checks for that.
  for (auto& item : *v) out.emplace_back(item, self_, context_);
  return out;
}

// Looks the path up from the object that owns the component, so it can succeed only once the tree
// is made; reading fields after all objects exist ensures that. An absent key gives null silently,
// a path that finds nothing gives null with an error.
Object* TemplateFields::Ref(std::string_view key) const {
  const json* v = Get(key);
  if (!v) return nullptr;
  if (!v->is_string()) {
    Error(key, "is not a path");
    return nullptr;
  }
  std::string path = v->get<std::string>();
  Object* found = self_ ? self_->Find(path) : nullptr;
  if (!found) Error(key, fmt::format("names {0}, which is not in the tree", path));
  return found;
}
