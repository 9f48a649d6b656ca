// The 3D vector lives with the engine's other maths types.
#pragma once

#include "engine/core/Vector3.h"
