#pragma once
// Components made by name, for templates and scenes. Every library lists its components in
// one function called at start-up (RegisterEngineComponents, RegisterGameComponents), each a
// line such as
//   ComponentRegistry::Add<UIMsgbox>("UIMsgbox");
// so nothing depends on the linker keeping a file for a static object's sake.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Component;

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  // Returns true so that it can initialise a static; a second registration of a name
  // replaces the first.
  static bool Add(const std::string& name, Factory factory);
  // The same for a default-constructed T.
  template <class T>
  static bool Add(const std::string& name) {
    return Add(name, [] { return std::unique_ptr<Component>(new T()); });
  }
  // Null for a name nobody registered.
  static std::unique_ptr<Component> Create(std::string_view name);
  static bool Has(std::string_view name);
};
