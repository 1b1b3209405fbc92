// Pieces shared by the modules of the thesaurus family.
#pragma once

#include <cstring>

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"

// A required setting of a thesaurus file is missing (its tag is named).
//   ERR_SETTING_MISSING
// A thesaurus file cannot be opened (its path is named).
//   ERR_OPEN_FILE
// A thesaurus file is damaged (its path is named).
//   THES_ERR_DAMAGED

// The current subheading text that makes IsTerm probe the precomputed
// entry of the items without a subheading.
constexpr const char* kThesWithoutSubheadings = "WITHOUT SUBHEADINGS";

// Copies at most size - 1 bytes of text (null: nothing) and a NUL.
inline void ThesCopy(char* out, u32 size, const char* text) {
    if (!out || size == 0)
        return;
    u32 n = 0;
    if (text)
        for (; text[n] && n + 1 < size; ++n)
            out[n] = text[n];
    out[n] = 0;
}

// The same for n bytes that need not be terminated.
inline void ThesCopyN(char* out, u32 size, const char* text, u32 n) {
    if (!out || size == 0)
        return;
    const u32 take = n < size - 1 ? n : size - 1;
    if (take)
        std::memcpy(out, text, take);
    out[take] = 0;
}

// The text of a configuration item (the configuration active), or null
// when it is absent or empty.
inline const char* ThesSetting(ConfigObject_t* config, const char* tag) {
    return ConfigGetStringValue(config, tag, nullptr);
}
