/*
 * Maps component names to factories; lookups first make sure the engine's own are in.
 */
#include "engine/scene/ComponentRegistry.h"

#include <map>

#include "engine/scene/Component.h"
#include "engine/scene/EngineComponents.h"

namespace {
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Table() {
  // Built on first use, because registrations run during static initialisation, in no fixed order
  // between files.
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> table;
  return table;
}

void EnsureEngineComponents() {
  // Runs once; Add must not call this, or the initialisation would re-enter itself.
  static const bool done = [] {
    RegisterEngineComponents();
    return true;
  }();
  (void)done;
}
}  // namespace

bool ComponentRegistry::Add(const std::string& name, Factory factory) {
  Table()[name] = std::move(factory);
  return true;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
  EnsureEngineComponents();
  auto it = Table().find(name);
  if (it == Table().end()) return nullptr;
  return it->second();
}

bool ComponentRegistry::Has(std::string_view name) {
  EnsureEngineComponents();
  return Table().find(name) != Table().end();
}
