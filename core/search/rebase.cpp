// Hit navigation over a record extractor.
#include "core/search/rebase.h"

#include <vector>

namespace {

constexpr u8 kEsc = 0x1B;
constexpr u32 kChunk = 4096;

// The level comes from GetMarkupLevel when the extractor has that call and from its markupLevel
// field otherwise. The flag is or-ed in, so a level of 1 is passed on as 9.
u32 MoveFlags(RecordExtractorObject_t* re) {
    return (re->GetMarkupLevel ? re->GetMarkupLevel(re) : re->markupLevel) | RE_MOVE_FLAG;
}

// The hit marks of the selected field, read through the record pipe.
u32 HitsInCurrentField(RecordExtractorObject_t* re) {
    PipeObject_t* pipe = re->recordPipe;
    if (!pipe || !pipe->Read)
        return 0;
    // The text is gathered whole before it is counted, because a mark may straddle two reads: with
    // an ESC in byte 4095 and its H in byte 4096, counting chunk by chunk would miss the hit.
    std::vector<char> text;
    char buffer[kChunk];
    u32 position = 0;
    while (text.size() < RE_NAVIGATION_READ_LIMIT) {
        u32 got = pipe->Read(pipe, static_cast<i32>(position), buffer, kChunk);
        if (got == 0)
            break;
        // A reported length above the buffer's size is cut, so the insert stays inside the buffer.
        if (got > kChunk)
            got = kChunk;
        text.insert(text.end(), buffer, buffer + got);
        position += got;
    }
    return CookedTextCountHits(text.data(), static_cast<u32>(text.size()));
}

// MoveField for extractors without their own: direction 0 tests the field
// at the index, +1 / -1 walk from it; found receives the hits of the field
// that passes.
FieldInfo_t* MoveByText(RecordExtractorObject_t* re, int direction, int* index, int* found) {
    if (found)
        *found = 0;
    if (!re->CountFields || !re->Skipto)
        return nullptr;
    const u32 count = re->CountFields(re);
    // Signed and wider than the count, so that a backward walk can reach -1 and end the loop.
    i64 at = index ? *index : 0;
    if (count == 0 || at < 0 || at >= static_cast<i64>(count))
        return nullptr;
    const int step = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    // A walk passes over its starting field: from index 2 with step 1, field 3 is the first one
    // tested.
    if (step != 0)
        at += step;
    for (; at >= 0 && at < static_cast<i64>(count); at += step) {
        FieldInfo_t* field = re->Skipto(re, static_cast<u32>(at));
        // Skipto has to come first, as the hits are counted in the field it selected.
        const u32 hits = field ? HitsInCurrentField(re) : 0;
        if (hits > 0) {
            // Written only on success; a walk that finds nothing leaves the caller's index as it
            // was.
            if (index)
                *index = static_cast<int>(at);
            if (found)
                *found = static_cast<int>(hits);
            return field;
        }
        if (step == 0)
            break;
    }
    return nullptr;
}

FieldInfo_t* Move(RecordExtractorObject_t* re, int direction, int* index, int* found) {
    if (found)
        *found = 0;
    if (re->SkiptoTagged)
        return re->SkiptoTagged(re, direction, RE_HIT_MARK, MoveFlags(re), index, found);
    return MoveByText(re, direction, index, found);
}

FieldInfo_t* Select(RecordExtractorObject_t* re, u32 index) {
    return re->Skipto ? re->Skipto(re, index) : nullptr;
}

}  // namespace

u32 CookedTextCountHits(const char* text, u32 length) {
    u32 hits = 0;
    if (!text)
        return 0;
    for (u32 i = 0; i + 1 < length; ++i) {
        if (static_cast<u8>(text[i]) != kEsc)
            continue;
        if (text[i + 1] == 'H')
            ++hits;
        // ESC ESC H therefore counts no hit: the first ESC takes the second as its code byte, and
        // the H is then plain text.
        ++i;  // the code byte is never an ESC of its own
    }
    return hits;
}

FieldInfo_t* RecordExtractorLast(RecordExtractorObject_t* re, int* index) {
    const u32 count = re->CountFields ? re->CountFields(re) : 0;
    if (index)
        *index = count > 0 ? static_cast<int>(count - 1) : 0;
    if (count == 0)
        return nullptr;
    return Select(re, count - 1);
}

FieldInfo_t* RecordExtractorFirstHit(RecordExtractorObject_t* re, int* index) {
    int at = 0;
    // A local position stands in for a missing index, since the moves need a starting field.
    int* where = index ? index : &at;
    *where = 0;
    if (!Select(re, 0))
        return nullptr;
    int found = 0;
    FieldInfo_t* field = Move(re, 0, where, &found);
    if (field && found > 0)
        return field;
    return Move(re, 1, where, nullptr);
}

FieldInfo_t* RecordExtractorLastHit(RecordExtractorObject_t* re, int* index) {
    int at = 0;
    int* where = index ? index : &at;
    // Leaves the last field's number in the position, so with five fields the test is on field 4
    // and a walk by text goes on from 3.
    if (!RecordExtractorLast(re, where))
        return nullptr;
    int found = 0;
    FieldInfo_t* field = Move(re, 0, where, &found);
    if (field && found > 0)
        return field;
    return Move(re, -1, where, nullptr);
}

FieldInfo_t* RecordExtractorNextHit(RecordExtractorObject_t* re, int* index) {
    int at = 0;
    int* where = index ? index : &at;
    if (*where < 0 || !Select(re, static_cast<u32>(*where)))
        return nullptr;
    return Move(re, 1, where, nullptr);
}

FieldInfo_t* RecordExtractorPreviousHit(RecordExtractorObject_t* re, int* index) {
    int at = 0;
    int* where = index ? index : &at;
    if (*where < 0 || !Select(re, static_cast<u32>(*where)))
        return nullptr;
    return Move(re, -1, where, nullptr);
}
