#pragma once
// Builds object trees from template and scene JSON:
//   {"name": "dialog", "active": true, "position": [x, y, z], "scale": [x, y, z] or s,
//    "rotation": degrees,
//    "components": [{"type": "Text", "text": "OK", ...}, ...],
//    "children": [ ...objects... ]}
// An object may instead be {"template": "ui/Other", ...}: that template's tree, with the
// name, active flag and transform written beside it replacing the template's, and its
// "components" and "children" added. All objects and components are made first, then
// every component reads its fields (so references to any object of the tree resolve),
// then the tree wakes (Awake, OnEnable).
#include <string>

#include <nlohmann/json.hpp>

class Object;

class TemplateBuilder {
 public:
  // context names the file in error lines. resetTransform gives the root unit scale, no
  // rotation and the parent's origin before anything wakes. Null on a missing template.
  static Object* Build(const nlohmann::json& def, Object* parent, const std::string& context, bool resetTransform);
  // A scene's roots: all objects of all roots are made, then all read their fields, then
  // all wake, so an Awake finds every object of the scene.
  static void BuildRoots(const nlohmann::json& defs, const std::string& context);
};
