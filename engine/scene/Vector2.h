#pragma once
// The engine and the simulation share one plain 2D vector, so that positions pass between
// them without conversion and a program that links both has one Vector2.
#include "sim/Vector2.h"
