// The primitives library: the allocator, geometry values, lists, strings,
// handles, number ranges and the environment base class.
#pragma once

#include "outside/prim/pralloc.h"
#include "outside/prim/prenv.h"
#include "outside/prim/prgeom.h"
#include "outside/prim/prhandle.h"
#include "outside/prim/prlist.h"
#include "outside/prim/prrange.h"
#include "outside/prim/prstring.h"
