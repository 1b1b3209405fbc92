// Reports of damaged files: the one function every check that finds a file
// damaged goes through. A breakpoint on CorruptionFound stops at each of them.
//
// What the user sees says where: the code's text takes one "%s", filled with
// the place, "page 3 of C:\DB\X.D", "offset 1200 of C:\DB\X.INV" or the file
// name alone ("The inverted file is damaged: offset 1200 of C:\DB\X.INV.").
// What the debug log says (through NativeDebug, while CoreDebug is on) also
// names the check that fired and the source line that holds it:
//
//     Corrupt: child past the end of the file (btree.cpp:201): error 0126 at page 7 of C:\DB\X.D
//
// The codes stay those of each reader; only codes whose text takes the place
// as its one "%s" may be reported here.
//
// Data from files never ends the process: a report only records the error,
// and the first pending error still wins (see error.h). Our own invariants
// are not damage: they use KV_ASSERT_EQ and its kin (error.h).
#pragma once

#include <cstddef>

#include "core/runtime/kvtypes.h"

// Units of a place.
inline constexpr const char* CORRUPT_PAGE = "page";
inline constexpr const char* CORRUPT_OFFSET = "offset";

// Records code with the place as its message argument and writes the check,
// the source line and the place to the debug log. file may be null (no name
// known); unit null gives the file alone, else "<unit> <at> of <file>". A
// report never shows the place of an earlier one: while no error is pending
// the message is made afresh even when the same code was shown before.
// Answers false, so that a check can `return KV_CORRUPT_AT(...)`.
bool CorruptionFound(u32 code, const char* check, const char* file, const char* unit, u64 at,
                     const char* source, int line);

// The place text as a report writes it, cut to size (with its NUL).
void CorruptPlace(char* out, size_t size, const char* file, const char* unit, u64 at);

// A damaged file at a page or offset, and a damaged file as a whole.
#define KV_CORRUPT_AT(code, check, file, unit, at) \
    CorruptionFound((code), (check), (file), (unit), (at), __FILE__, __LINE__)
#define KV_CORRUPT(code, check, file) \
    CorruptionFound((code), (check), (file), nullptr, 0, __FILE__, __LINE__)
