// The screen-plane vector lives with the engine's other maths types.
#pragma once

#include "engine/core/Vector2.h"
