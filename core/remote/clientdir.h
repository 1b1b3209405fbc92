// The directory of the core library, where the client configuration file
// "nebclnt.cfg" lives when the caller names no directory.
#pragma once

#include "core/runtime/kvtypes.h"

// Writes the directory with its trailing separator into out (size bytes);
// answers false when it cannot be found.
bool KRSLibraryDirectory(char* out, u32 size);
