#pragma once
// A component that draws. While it is enabled on an object active in the tree it is
// registered with the renderer (OnEnable / OnDisable; a subclass that overrides them calls
// these too), and at every frame the renderer asks it, in tree order, to write its quads into
// the frame's DrawList (see DrawList.h for an example). Nothing else is asked of it: no
// drawing calls, no own culling or batching. A drawable that writes nothing draws nothing.
//
// ctx.onCanvas tells whether the object is below a canvas (screen-space UI, painted above
// the world in tree order) or in the world (painted by Quad::order, through the main camera;
// world drawables are asked only while there is a camera).
#include <cstddef>
#include <vector>

#include "engine/scene/Component.h"

class DrawList;
struct DrawContext;

class Drawable : public Component {
 public:
  Drawable() = default;
  ~Drawable() override;

  virtual void Emit(DrawList& list, const DrawContext& ctx) = 0;

  void OnEnable() override;
  void OnDisable() override;

  // The registered drawables, for the renderer. `changes` counts registrations and
  // departures, so a cached tree order knows when to look again.
  static const std::vector<Drawable*>& Registered();
  static unsigned long RegistryChanges();

 protected:
  Drawable(const Drawable& other) : Component(other) {}

 private:
  friend class FrameRenderer;
  void Register();
  void Unregister();

  std::ptrdiff_t slot_ = -1;  // index in the registry, -1 when not registered
  // Set by the renderer when it orders the registry: place in the tree, and below a canvas.
  long treeOrder_ = 0;
  bool onCanvas_ = false;
};
