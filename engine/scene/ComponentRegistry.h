#pragma once
// Components made by name, for templates and scenes. Each component class joins in one
// line in its .cpp:
//   BP_REGISTER_COMPONENT(UIMsgbox);
// A static library whose components are named only in templates must be linked whole
// (CMake: $<LINK_LIBRARY:WHOLE_ARCHIVE,lib>), or the linker drops the registering file.
// The engine's own components are registered explicitly and need nothing of the sort.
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
  // Null for a name nobody registered.
  static std::unique_ptr<Component> Create(std::string_view name);
  static bool Has(std::string_view name);
};

#define BP_REGISTER_COMPONENT(Class)                                     \
  [[maybe_unused]] static const bool bpRegistered##Class =               \
      ComponentRegistry::Add(#Class, [] { return std::unique_ptr<Component>(new Class()); })
