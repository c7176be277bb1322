/*
 * Registers the view's component; it adds no behaviour to its base class.
 */
#include "ui/UIOutOfSync.h"

#include "engine/scene/ComponentRegistry.h"

BP_REGISTER_COMPONENT(UIOutOfSync);
