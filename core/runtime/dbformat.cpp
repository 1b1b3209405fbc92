// Format predicates of a database's configuration (see dbformat.h).
#include "core/runtime/dbformat.h"

#include <cstring>
#include <string>

#include "core/runtime/cfgitems.h"

int DBIsPreI4Format(ConfigObject_t* config) {
    const char* v = ConfigGetStringValue(config, CFG_L34_FORMAT_VERSION, "");
    u32 length = ConfigGetItemLength(config, CFG_L34_FORMAT_VERSION);
    std::string text;
    if (length != CONFIG_NO_ITEM) {
        // The stored text need not end within its length.
        const void* nul = std::memchr(v, 0, length);
        text.assign(v, nul ? static_cast<const char*>(nul) - v : length);
    }
    return std::strcmp(text.c_str(), "I4") < 0 ? 1 : 0;
}

int DBIsL23Five(ConfigObject_t* config) {
    return ConfigGetNumericValue(config, CFG_L23_KIND, 0) == 5 ? 1 : 0;
}
