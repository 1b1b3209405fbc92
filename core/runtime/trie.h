// Rewrite tries: the one character-translation engine of the core.
//
// A trie is built from a short rule text (held in a configuration item) and
// rewrites single bytes, ranges of bytes and multi-byte sequences into bytes
// or strings, deletes bytes, copies escaped bytes unchanged, and can strip
// given leading and trailing texts. The translation tables of a database's
// environment, the marks of the word breaker and the client character
// transformations are all tries.
//
// Rule text, in this order (blanks between tokens are skipped):
//   [p1,p2,...]   optional prefix list: texts stripped from the start of the
//                 input (repeatedly, while it begins with one of them)
//   rules         separated by ","; each a left side, an operator and, for
//                 some operators, a right side
//   "codes"       optional quoted list: each byte translates to itself
//   [s1,s2,...]   optional suffix list: one text stripped from the end
//
// A code is two hexadecimal digits ("41"), or characters between single
// quotes ('a', 'ab'), taken as they stand. Codes written together without a
// blank form a sequence ("4142" is A then B). A left side is a list of up to
// 32 elements separated by blanks: a code, a range of two codes joined by ":"
// ("41:5A"), or a sequence (then no range is allowed in that rule).
//
//   left = right   a byte becomes the right side (up to 31 codes: one byte,
//                  or the whole right side as a string); a range with a
//                  one-code right side is shifted ("41:5A=61" lower-cases);
//                  a sequence becomes the right side
//   left > code    every byte of the left side (ranges included) becomes it
//   left -         the byte (every byte of a range, or the sequence) is
//                  deleted
//   left #         escape: the byte is dropped and the next input byte is
//                  copied unchanged
// A rule that fits none of these adds nothing.
//
// Translation takes the longest sequence that starts at each input byte; a
// sequence that is not completed leaves its first byte to its own rule (so
// with "4142=58" a lone "A" stays "A"). A trie whose rules only turn single
// bytes into single bytes is a plain 256-byte substitution table.
//
// Ownership: a trie is malloc'd, read-only once built, and counted: a new
// trie has no holders (count 0); TrieAddRef adds one, TrieDestroy drops one
// and frees the trie when no other holder remains.
#pragma once

#include "core/runtime/kvtypes.h"

struct Trie;

// Builds a trie from the rule text (null counts as ""). Answers null when
// memory cannot be had, or when the built levels do not add up (a fault of
// the builder, reported on the standard output).
Trie* TrieCreate(const char* rules);

// Translates the NUL-terminated input into out, which holds n bytes: at most
// n - 1 bytes and a NUL are written. Answers out. n == 0 writes nothing. The
// input is never changed (suffixes are cut on a length).
char* TrieTranslate(const Trie* trie, char* out, const char* input, u32 n);

// The same over the first inputLength bytes of input (NUL bytes included).
// Answers the number of bytes written before the NUL.
u32 TrieTranslateN(const Trie* trie, char* out, u32 n, const char* input, u32 inputLength);

// Drops one holder; frees the trie when the count was 0 or 1. Null is
// ignored.
void TrieDestroy(Trie* trie);

// Adds one holder (a trie shared by several databases).
void TrieAddRef(Trie* trie);

// The number of holders, whether the trie is a plain substitution table,
// and its size in bytes (the size word that the translation environment keeps
// beside each table).
u32 TrieRefCount(const Trie* trie);
bool TrieIsSimple(const Trie* trie);
u32 TrieSize(const Trie* trie);
