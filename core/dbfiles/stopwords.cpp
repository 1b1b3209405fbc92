// Stopword lists of local databases (see stopwords.h).
#include "core/dbfiles/stopwords.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/sabtree.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/sarray.h"
#include "core/runtime/util.h"

namespace {

// Builds stopword lists as sorted string arrays and hands them to a string-array B-tree view. One
// path decodes the offsets and texts of a feature file image, checking each range before it is
// read. The other gathers words from configuration items, puts a field prefix before those of a
// single field, and sorts the result. In both, the view takes over the local array, so it is not
// destroyed here after the handover.
constexpr u32 kOffsetsAt = 50;

u32 LE16(const u8* b) {
    return static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8);
}

// Reads the stopwords of the image into words; false when the area is
// damaged.
bool ReadOldStopwords(const u8* image, u32 size, bool packed, SArray_t* words) {
    // An empty image is a valid empty list; 1 to 49 bytes cannot hold the header and count as
    // damage.
    if (size < kOffsetsAt) {
        return size == 0;
    }
    u32 w = LE16(image + 38);
    u32 e = image[40];
    u32 g = image[43];
    // A word needs its own offset and the next one, so fewer than 2 offsets mean no words.
    if (w < 2) {
        return true;
    }
    // With w = 3, e = 1 and g = 0 the texts begin at 50 + 2 * (3 + 6) = 68.
    u32 texts = kOffsetsAt + 2 * (w + 6 * e + 3 * g);
    if (kOffsetsAt + 2 * w > size || texts > size) {
        return false;
    }
    std::vector<char> word;
    for (u32 i = 0; i + 1 < w; ++i) {
        u32 from = LE16(image + kOffsetsAt + 2 * i);
        u32 to = LE16(image + kOffsetsAt + 2 * (i + 1));
        u32 span = to - from;
        // Testing to < from also rejects a span that wrapped around, before it is used as a
        // length.
        if (to < from || texts + to > size || (packed && span % 2 != 0)) {
            return false;
        }
        // Two packed bytes expand to three characters. A span of 4 gets 6 + 4 + 1 = 11 zeroed
        // bytes, enough for either form and its terminator.
        word.assign(span / 2 * 3 + span + 1, '\0');
        if (packed) {
            decompress2to3(word.data(), image + texts + from, span);
        } else {
            UCD_compress3to2(word.data(), image + texts + from, span);
        }
        SArraySet(words, i, word.data());
    }
    return true;
}

int CompareSlots(const void* a, const void* b) {
    return SArrayQcompare(a, b);
}

}  // namespace

mmHandle LocalStopwordsCreate(ConfigObject_t* config, mmHandle featureImage) {
    bool packed = true;
    if (config) {
        ConfigActivate(config);
        // Without the item, or without a configuration, the texts count as packed.
        packed = ConfigGetNumericValue(config, CFG_56_CODED_KEYS, 1) == 1;
        ConfigDeActivate(config);
    }
    SArray_t words;
    SArrayPtrCreate(&words);
    if (featureImage) {
        u32 size = mmGetSize(featureImage);
        std::vector<u8> image(size);
        if (size) {
            mmGet(image.data(), featureImage, 0, size);
        }
        SArrayActivate(&words);
        bool good = ReadOldStopwords(image.data(), size, packed, &words);
        SArrayDeActivate(&words);
        if (!good) {
            KV_CORRUPT(ERR_INDEX_PAGE, "stopword area", "the stopword list of the feature file");
            // Words read before the damage was found are dropped as well, so the view gets an
            // empty list and not a partial one.
            SArrayDestroy(&words);
            SArrayPtrCreate(&words);
        }
    }
    return SArrayBtreeCreate(&words, nullptr);
}

mmHandle LocalNewStopwordsCreate(ConfigObject_t* config) {
    SArray_t words;
    SArrayPtrCreate(&words);
    SArrayActivate(&words);
    u32 n = 0;
    if (config) {
        ConfigActivate(config);
        const void* value = nullptr;
        u32 length = 0;
        for (const char* tag = ConfigFirstItem(config, &value, &length); tag;
             tag = ConfigNextItem(config, &value, &length)) {
            const char* dot = std::strchr(tag, '.');
            if (std::strncmp(tag, CFG_59_STOPWORDS, 3) != 0 || !dot || !value) {
                continue;
            }
            const char* field = dot + 1;
            bool all = ut_stricmp(field, "all") == 0;
            const char* text = static_cast<const char*>(value);
            // Words end at a NUL or at the end of the value, and empty runs are skipped. The 7
            // bytes "the", NUL, "of", NUL give two words, at 0 and 4.
            for (u32 at = 0; at < length;) {
                u32 end = at;
                while (end < length && text[end] != '\0') {
                    ++end;
                }
                if (end > at) {
                    std::string word(text + at, end - at);
                    // With tag ":59.TI" the word "of" is stored as "TI.@of"; with ":59.ALL" it is
                    // stored as "of".
                    SArraySet(&words, n++,
                              all ? word.c_str() : (std::string(field) + ".@" + word).c_str());
                }
                at = end + 1;
            }
        }
        ConfigDeActivate(config);
    }
    // The view searches its keys by binary search, so the list is sorted
    // whatever order the items gave.
    SArrayQsort(&words, n, CompareSlots);
    SArrayDeActivate(&words);
    return SArrayBtreeCreate(&words, nullptr);
}
