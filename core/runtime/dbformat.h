// Format predicates of a database's configuration: which generation of
// files a database's items describe.
#pragma once

#include "core/runtime/config.h"

// 1 when the text of "L34" (default "") sorts before "I4" byte by byte.
int DBIsPreI4Format(ConfigObject_t* config);

// 1 when the numeric value of "L23" (default 0) is 5.
int DBIsL23Five(ConfigObject_t* config);
