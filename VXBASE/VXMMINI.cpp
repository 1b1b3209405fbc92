#include "VXBASE/VXMMINI.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct MMKey {
    const char* key;
    long dflt;  // -1: nothing is stored when the key is absent
    long minimum;
    long maximum;
};

// In the order in which they are read.
constexpr MMKey kKeys[] = {
    {"DEBUG_LEVEL", 0, 0, 65535},
    {"VM_REQUIRED", 2048000, 2048000, 20480000},
    {"VM_DESIRED", 20480000, 2048000, 104857600},
    {"VM_LEAVE", 2048000, 1024000, 20480000},
    {"FAR_REQUIRED", 2048000, 1024000, 20480000},
    {"FAR_DESIRED", 20480000, 1024000, 20480000},
    {"FAR_LEAVE", 1000000, 1024000, 20480000},
    {"NEAR_REQUIRED", 16384, 8192, 64000},
    {"NEAR_DESIRED", 64000, 8192, 64000},
    {"NEAR_LEAVE", 1024, 1024, 64000},
    {"LEAVE_IDLE", 1024000, 0, 20480000},
    {"PAGE_AVERAGE", -1, 2048, 32768},
    {"STASH_BYTES", -1, 50000, 500000},
    {"STASH_PAGES", -1, 5, 50},
};

// Numbers of more digits than this are out of every range.
constexpr std::size_t kMaxDigits = 9;
// The page average the memory manager is given for every valid setting.
constexpr long kPageAverage = 2048;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void Warn(const char* section, const char* key, const char* text, long minimum, long maximum,
          const char* iniFile, HINSTANCE messages, int messageId) {
    char format[81] = "";
    if (::LoadStringA(messages, static_cast<UINT>(messageId), format, sizeof format) <= 0)
        std::strcpy(format, "%s in [%s]: \"%s\" is not in %ld..%ld.");
    char message[256];
    // The format is the language library's; the result is bounded.
    std::snprintf(message, sizeof message, format, key, section, text, minimum, maximum);
    ::MessageBoxA(nullptr, message, iniFile, MB_ICONWARNING);
}

}  // namespace

long vxGetPrivateProfileLong(const char* section, const char* key, long dflt, const char* iniFile,
                             long minimum, long maximum, HINSTANCE messages, int messageId) {
    // Read with room to spare, so that a number too long for its range is
    // seen as such instead of being cut to fit.
    char text[32] = "";
    ::GetPrivateProfileStringA(section, key, "", text, sizeof text, iniFile);
    if (!text[0])
        return dflt;
    std::size_t length = std::strlen(text);
    bool digits = true;
    for (std::size_t i = 0; i < length; ++i)
        digits = digits && IsDigit(text[i]);
    long value = dflt;
    if (digits) {
        if (length > kMaxDigits) {
            value = maximum;  // beyond nine digits: above every maximum
        } else {
            value = std::atol(text);
            if (value >= minimum && value <= maximum)
                return value;
        }
    }
    Warn(section, key, text, minimum, maximum, iniFile, messages, messageId);
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

void vxMMTagFileLoad(ConfigObject_t* config, const char* iniFile, HINSTANCE messages,
                     int messageId) {
    for (const MMKey& k : kKeys) {
        long v = vxGetPrivateProfileLong("MM", k.key, k.dflt, iniFile, k.minimum, k.maximum,
                                         messages, messageId);
        if (v == -1)
            continue;
        char tag[64];
        std::snprintf(tag, sizeof tag, "MM.%s", k.key);
        ConfigStoreNumericValue(config, tag, static_cast<u32>(v));
    }
    char spill[2] = "";
    ::GetPrivateProfileStringA("MM", "SPILL_DEVICE", "", spill, sizeof spill, iniFile);
    ConfigStoreItem(config, "MM.SPILL_DEVICE", spill, 1);
    ConfigStoreNumericValue(config, "MM.PAGE_AVERAGE", static_cast<u32>(kPageAverage));
}
