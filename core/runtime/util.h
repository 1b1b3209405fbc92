// Small string, search and sort utilities of the core.
//
// Case-insensitive means that both characters are upper-cased with the
// core's own case folding (CharToUpper, core/runtime/collate.h) before they
// are compared; bytes are taken as unsigned. None of these functions sets an
// error code.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// ---- case-insensitive comparisons ------------------------------------------

// 1 when c is below 128 and one of blank, tab, line feed, vertical tab, form
// feed, carriage return; else 0.
int ut_isspace(int c);

// The number of leading positions (at most n) at which a and b are equal
// case-insensitively.
u32 ut_memicmp_len(const void* a, const void* b, u32 n);

// 0 when n is 0 or the first n bytes are equal case-insensitively; else the
// difference of the upper-cased bytes at the first unequal position (a's
// minus b's). NUL bytes compare like any other.
int ut_memicmp(const void* a, const void* b, u32 n);

// Walks both strings while both have a character and the characters are
// equal case-insensitively; answers the difference of the upper-cased bytes
// where it stopped (a's minus b's).
int ut_stricmp(const char* a, const char* b);

// The same comparison as ut_stricmp.
int GenericStrCompare(const char* a, const char* b);

// As ut_stricmp over at most n characters; 0 when n is 0.
int ut_strnicmp(const char* a, const char* b, u32 n);

// ---- string editing --------------------------------------------------------

// Reverses the string in place; answers it.
char* ut_strrev(char* s);

// Upper-cases every character in place (core case folding); answers 0.
int ut_ucase_str(char* s);

// Upper-cases only the letters a to z in place; answers s.
char* ut_ucase_ascii(char* s);

// Copies src with its NUL into dst, lower-casing (mode -1), unchanged (mode 0)
// or upper-casing (mode 1); any other mode copies nothing. Overlapping
// strings are copied correctly. Answers dst.
char* ut_strcpycase(char* dst, const char* src, int mode);

// Takes length characters at src, drops their leading and trailing blanks
// and copies what remains (at most dstSize - 1 characters) and a NUL into
// dst. Answers the characters copied. Length 0 gives an empty dst and 0;
// dstSize 0 writes nothing.
u32 ut_strtrimcpy(char* dst, u32 dstSize, const char* src, u32 length);

// The address of the first occurrence of the pattern lying wholly within the
// data, or null (also for an empty pattern longer than the data).
const void* ut_memsearch(const void* data, const void* pattern, u32 dataLength, u32 patternLength);

// Skips blanks and commas at the start of list, copies the following element
// (up to the next blank, comma or end) into dst cut to maximum characters and
// terminates it (dst holds maximum + 1 bytes). Answers the offset in list
// just past the element, from which the next call continues.
u32 GetFromDelimittedList(char* dst, const char* list, u32 maximum);

// With a handle: resizes it and appends a comma and the text (at most 98
// characters of it); without (null): a new single block (category 9) holding
// the text. Answers the handle, which may have moved. The handle holds a
// NUL-terminated string.
mmHandle AppendField(mmHandle text, const char* add);

// The same without the comma and without the length limit.
mmHandle AppendHandle(mmHandle text, const char* add);

// The value of a hexadecimal digit (either case), or -1 for any other
// character.
int HexDigitValue(char c);

// Copies length bytes of src into dst resolving C escapes: \a \b \f \n \r \t
// \v; \x with up to two hex digits (0 when none follows); one to three octal
// digits; a backslash before any other character gives that character. A
// backslash that is the last byte is copied as it is. Values are kept in 8
// bits. dst holds length bytes. Answers the bytes written.
u32 ProcessCEscapes(char* dst, const char* src, u32 length);

// Copies at most n characters of src (stopping at its NUL) into dst, putting
// a backslash before each of \ * - $ @ [ ] , : ^ " ' # ?; a backslash followed
// by Q is copied as the same two characters. dst holds 2n + 1 bytes. Answers
// the output length.
u32 ut_escape_query(const char* src, char* dst, u32 n);

// ---- volume-qualified paths ------------------------------------------------

// Resolves a volume name to the volume's name as the volume table knows it,
// copying it into resolved (resolvedSize bytes, NUL-terminated); answers 1,
// or 0 when the volume is unknown. It must leave the current volume as it
// found it. The volume table installs its resolver; without one every volume
// is unknown.
using UtVolumeResolver = int (*)(const char* volume, char* resolved, u32 resolvedSize);
void ut_set_volume_resolver(UtVolumeResolver resolver);  // null removes it

// Removes the volume resolver (the module's only process-wide state).
void UtilResetForTests();

// Splits "volume:directory\file" (a leading "0:" is dropped). With a colon the
// text before the first colon is the volume; a non-empty one is resolved and
// its resolved name goes to volume (an unknown volume answers 0); without a
// colon (or with an empty volume name) volume is left as the caller set it. directory receives the
// rest up to and including its last backslash or slash (empty when none), file what follows. Each
// output is cut to its size - 1 characters and terminated. Answers 1, or 0 for an unknown volume.
int ut_split_volpath(const char* path, char* volume, u32 volumeSize, char* directory,
                     u32 directorySize, char* file, u32 fileSize);

// ---- pattern matching ------------------------------------------------------

// Matches text against a pattern: "*" any run of characters, a run of k "?"
// from 0 to k characters, "$" exactly one character, "[a,b,...]" one of the
// alternatives (each may hold wildcards) followed by the rest, "\" takes the
// next character literally. With fold non-zero, two characters below 128
// also match when they share a key-alphabet class (CharKeyClass). A pattern
// of 128 or more characters matches nothing. Runs in time proportional to
// pattern length times text length. Answers 1 or 0.
int PatternMatch(const char* pattern, const char* text, int fold);

// The same, comparing characters case-insensitively, and with the backslash
// as an ordinary character.
int PatternIMatch(const char* pattern, const char* text);

// ---- searching and sorting -------------------------------------------------

// Compare functions are called as compare(key or element, element) and
// answer negative, 0 or positive as the first sorts before, equal to or
// after the second.
using UtCompareFn = int (*)(const void* a, const void* b);

// Binary search over elements first .. first + count - 1 of base (element 0
// at base). On a hit *found = 1 and the answer is the first of the equal
// elements, never below first; otherwise *found = 0 and the answer is the
// index at which the key would be inserted (first + count when it sorts after
// every element). Count 0 answers first with *found = 0 without a compare.
// found may be null.
u32 ut_bsearch(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
               UtCompareFn compare, int* found);

// Binary search returning the address of an element equal to the key, or
// null.
const void* ut_bsearch_ptr(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
                           UtCompareFn compare);

// Linear search over sorted elements: the first equal element (*found 1) or
// the first element greater than the key (*found 0); first + count with
// *found 0 when the key is greater than all.
u32 ut_lsearch(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
               UtCompareFn compare, int* found);

// Linear search over unsorted elements: the first equal element (*found 1),
// else first + count (*found 0).
u32 ut_search(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
              UtCompareFn compare, int* found);

// Sorts count elements of base in place (quicksort; a range already in order
// is left untouched; the stack depth stays logarithmic). Equal elements keep
// no particular order. Fewer than 2 elements are left alone. Re-entrant: a
// compare function may sort something else.
void ut_qsort(void* base, u32 elemSize, u32 count, UtCompareFn compare);

// The same quicksort over elements reached through an accessor instead of
// memory, for containers whose elements do not lie in one piece. get copies
// element i into buffer; put copies buffer into element i. Compare receives
// pointers to such copies. Elements lo .. lo + count - 1 are sorted.
struct UtSortAccess {
    void* context;
    u32 elemSize;
    void (*get)(void* context, u32 index, void* buffer);
    void (*put)(void* context, u32 index, const void* buffer);
};
void ut_qsort_access(const UtSortAccess& access, u32 lo, u32 count, UtCompareFn compare);

// Removes every element that compares equal (0) to the element kept before
// it, closing the gaps; answers the new count.
u32 ut_dedupe(void* base, u32 elemSize, u32 count, UtCompareFn compare);
