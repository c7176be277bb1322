/*
 * Enabled drawables sit in one shared vector and each remembers its own index, so leaving needs no
 * search but shuffles the order.
 */
#include "engine/render/Drawable.h"

namespace {
std::vector<Drawable*>& Registry() {
  static std::vector<Drawable*> registry;
  return registry;
}
unsigned long changes = 0;
}  // namespace

Drawable::~Drawable() { Unregister(); }

void Drawable::OnEnable() { Register(); }
void Drawable::OnDisable() { Unregister(); }

const std::vector<Drawable*>& Drawable::Registered() { return Registry(); }
unsigned long Drawable::RegistryChanges() { return changes; }

void Drawable::Register() {
  if (slot_ >= 0) return;
  auto& r = Registry();
  slot_ = static_cast<std::ptrdiff_t>(r.size());
  r.push_back(this);
  ++changes;
}

void Drawable::Unregister() {
  if (slot_ < 0) return;
  auto& r = Registry();
  // The last one takes the free place; the renderer puts them in tree order again.
  Drawable* last = r.back();
  r[static_cast<std::size_t>(slot_)] = last;
  // If this drawable is itself the last entry, this rewrites its own index, so the reset to -1 has
  // to come afterwards.
  last->slot_ = slot_;
  r.pop_back();
  slot_ = -1;
  ++changes;
}
