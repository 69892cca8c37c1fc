// How the engine's abstract suite parts combine the concrete parts: the
// common skeleton's any, each and process (common/SelectionSuites.h).
#pragma once

#include "common/SelectionSuites.h"
