#pragma once
// The "out of sync" mark: a small label in a corner of the match screen, opened when the
// lobby reports that this client's world went apart from the room's. It takes no touches
// and stays until the match scene ends.
#include "ui/UIBase.h"

class UIOutOfSync : public UIBase {};
