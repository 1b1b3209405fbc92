// The primitives library: the allocator, geometry values and lists.
#pragma once

#include "outside/prim/pralloc.h"
#include "outside/prim/prgeom.h"
#include "outside/prim/prlist.h"
