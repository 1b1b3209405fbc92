// The chunk walks that AND and NOT of two words share: a term child that
// reads one list directly is read straight out of its decoded chunk, its
// place kept in a pointer, and put back on the posting the walk stopped at
// (snode_and.cpp, snode_not.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/search/snode_multi_internal.h"
#include "core/search/snode_term_internal.h"

// A chunk posting's position (TermChunkPosition) from one load: the
// field, sub-unit and word bytes lie little-endian after the record.
inline u32 ChunkRunPosition(const InvertPosting_t& p) {
    static_assert(offsetof(InvertPosting_t, field) == 4 && offsetof(InvertPosting_t, sub) == 6 &&
                      offsetof(InvertPosting_t, word) == 7,
                  "a posting's position bytes follow its record");
    u16 subWord;  // sub | word << 8
    std::memcpy(&subWord, reinterpret_cast<const unsigned char*>(&p) + 6, sizeof subWord);
    return u32{p.field} << 16 | __builtin_bswap16(subWord);
}

// Where a term child reading one list directly stands on the posting of
// its decoded chunk that comes before the decoder's (as every inline step
// and skip within the chunk leaves it): that posting, from which the chunk
// shows the child's postings one after another. Null otherwise (the first
// posting of a chunk, the end of the list).
inline const InvertPosting_t* ChunkStand(const SNode_t* node, const InvertObject_t& one) {
    const u32 next = one.chunk.next;
    if (next < 2 || next > one.chunk.count)
        return nullptr;
    const InvertPosting_t* const q = one.chunk.postings + next - 2;
    u64 decoder = 0;
    u64 shown = 0;
    std::memcpy(&decoder, &one.record, sizeof decoder);
    std::memcpy(&shown, q + 1, sizeof shown);
    if (decoder != shown || q->record != node->current.record ||
        ChunkRunPosition(*q) != node->current.position)
        return nullptr;
    return q;
}

// Puts a child that stood on the chunk posting from (ChunkStand) on the
// posting q of the same chunk, or past the chunk's end, every posting
// before q passed: inline while the decoder's posting after q lies in the
// chunk, by the term's steps otherwise.
inline void ChunkStandOn(SNode_t* node, InvertObject_t& one, const InvertPosting_t* from,
                         const InvertPosting_t* q) {
    if (q == from)
        return;
    if (q + 1 < one.chunk.postings + one.chunk.count) {
        node->current = {q->record, ChunkRunPosition(*q)};
        InvertSetPosting(&one, q[1]);
        one.chunk.next = static_cast<u32>(q + 2 - one.chunk.postings);
        return;
    }
    TermPassVisible(node, static_cast<u32>(q - from));
}

// The first posting from q on whose record is at least the record (end
// when none is): a few steps, then a binary search.
inline const InvertPosting_t* ChunkSkip(const InvertPosting_t* q, const InvertPosting_t* end,
                                        u32 record) {
    const InvertPosting_t* const near = end - q > 16 ? q + 16 : end;
    // Four at a time while the fourth is still before the record (a
    // frequent word passes several postings between shared records).
    while (near - q >= 4 && q[3].record < record)
        q += 4;
    while (q < near && q->record < record)
        ++q;
    if (q < near || q == end)
        return q;
    return std::lower_bound(q, end, record,
                            [](const InvertPosting_t& p, u32 r) { return p.record < r; });
}

// Whether the chunk ending at end shows where the record's postings end:
// its last posting lies past the record.
inline bool ChunkShowsEnd(const InvertPosting_t* end, u32 record) {
    return end[-1].record != record;
}

// The end of the record's postings from q on, where the chunk shows it
// (ChunkShowsEnd): no look at the chunk's end is needed.
inline const InvertPosting_t* ChunkRecordEnd(const InvertPosting_t* q, u32 record) {
    while (q->record == record)
        ++q;
    return q;
}
