// The primitives library: the allocator, geometry values, lists, strings,
// handles, number ranges and the environment base class.
#pragma once

#include "prim/pralloc.h"
#include "prim/prenv.h"
#include "prim/prgeom.h"
#include "prim/prhandle.h"
#include "prim/prlist.h"
#include "prim/prrange.h"
#include "prim/prstring.h"
