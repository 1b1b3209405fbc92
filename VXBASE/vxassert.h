// Precondition reports of the window classes: a broken precondition is handed
// to the core's assertion service with the module's name, and the operation
// goes on.
#pragma once

#include "core/runtime/error.h"

#define VX_ASSERT(cond, text, module) \
    ((cond) ? (void)0 : (void)NativeAssert(text, module, __LINE__))
