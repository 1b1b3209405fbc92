// The memory manager's settings: the section MM of the program's settings
// file read into the core's configuration before its memory manager starts,
// each number held within its range. A malformed or out-of-range value is
// shown to the user in a warning naming the key, the section, the text read
// and the range, and the nearest value in range is used.
#pragma once

#include <windows.h>

#include "core/runtime/config.h"

// Fills config with the items "MM.<key>" of the section MM of iniFile.
// messages and messageId name the string that formats the warning (with the
// arguments key, section, text, minimum, maximum, as %s %s %s %ld %ld).
void vxMMTagFileLoad(ConfigObject_t* config, const char* iniFile, HINSTANCE messages,
                     int messageId);

// The number of section/key held within minimum..maximum; the default
// (unchecked) when the key is absent or empty. A text that is not all
// decimal digits, or that has more than nine of them, is warned about.
long vxGetPrivateProfileLong(const char* section, const char* key, long dflt, const char* iniFile,
                             long minimum, long maximum, HINSTANCE messages, int messageId);
