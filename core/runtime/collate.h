// Character classes, case folding, collation and key packing.
//
// This module holds the core's own character tables. Every core module takes
// character classes and case folding from here, never from the C library's
// locale, so the same bytes give the same keys on every platform. Bytes are
// code page 437: besides ASCII, the accented letters 128-154 and 160-165
// (ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü á í ó ú ñ Ñ) are
// letters; the pairs that code page 437 has in both cases fold into each
// other (ç/Ç, ü/Ü, é/É, ä/Ä, å/Å, æ/Æ, ö/Ö, ñ/Ñ); the others have no upper
// case and stay as they are.
//
// Index keys are stored packed, three characters in 16 bits, over a key
// alphabet of 40 symbols:
//     0 blank, 1 ".", 2 "-", 3-28 "A"-"Z", 29-38 "0"-"9", 39 "@"
// A packed word holds s1 * 1600 + s2 * 40 + s3 and is stored big-endian, so a
// byte comparison of two packed keys orders them by their symbols.
//
// The collation table gives every byte its symbol number. One table exists
// per process; it starts with the contents below and changes only through
// CmpOrderSet. It serves both as the packing alphabet and as the collation
// order of the CmpOrder comparisons:
//     every byte not listed   0 (sorts and packs as a blank)
//     "."  1    "-"  2    "A"-"Z" and "a"-"z"  3-28    "0"-"9"  29-38   "@" 39
//     128-167  the symbol of the accented letter's base letter (155-159: 0)
//     168-255  0
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"

// ---- character classes and case folding ------------------------------------
// Each takes a byte value; a plain (possibly signed) char may be passed as it
// is: only its low 8 bits count. These tables are fixed: CmpOrderSet does not
// change them.

bool CharIsAlpha(int c);   // ASCII and code page 437 letters
bool CharIsDigit(int c);   // "0"-"9"
bool CharIsAlnum(int c);   // letter or digit
bool CharIsXDigit(int c);  // "0"-"9", "a"-"f", "A"-"F"
bool CharIsSpace(int c);   // blank, tab, line feed, vertical tab, form feed, CR
bool CharIsUpper(int c);   // an upper-case letter
bool CharIsLower(int c);   // a lower-case letter
bool CharIsPunct(int c);   // printable ASCII that is neither letter, digit nor blank
int CharToUpper(int c);    // the upper-case form (0-255); others unchanged
int CharToLower(int c);    // the lower-case form (0-255); others unchanged

// The class of a character below 128 in the key alphabet, as the pattern
// matcher's fold mode compares them: each letter (either case) and each of
// the digits, ".", "-" and "@" is a class of its own (its upper-case byte);
// every other character below 128 belongs to one common class (0). Bytes from
// 128 up answer -1 (they have no fold class).
int CharKeyClass(int c);

// ---- the collation table ---------------------------------------------------

constexpr u32 CMP_ORDER_SIZE = 256;

// The key alphabet as a decoding string: symbol n is KEY_ALPHABET[n].
constexpr const char* KEY_ALPHABET = " .-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@";
constexpr u32 KEY_SYMBOLS = 40;

// Copies 256 bytes over the live collation table. This changes the order of
// the comparisons and the packing of new keys, so it must match the table
// with which stored keys were packed.
void CmpOrderSet(const u8* table);

// Copies the live table to out (256 bytes), then sets bytes 97-122 ("a"-"z")
// of the copy to 0. Answers 0.
int CmpOrderGet(u8* out);

// The live table (256 bytes), for readers that index it directly.
const u8* CmpOrderGetPtr();

// Puts the initial table back (the table is process-wide).
void CmpOrderResetForTests();

// ---- comparisons by collation value ----------------------------------------

// Compares two NUL-terminated strings by the collation value of each byte:
// at the first position whose values differ, value(a) - value(b); when one
// string ends first: 0 when both end together, 1 when a is longer, -1 when b
// is. Characters of equal value ("a" and "A", "é" and "E", any two of value 0)
// compare equal.
int CmpOrderCompare(const char* a, const char* b);

// The same over at most n characters (0 when n characters compared equal).
int CmpOrderNCompare(const char* a, const char* b, u32 n);

// CmpOrderCompare of the strings held in two memory handles, given as
// pointers to the handles (elements of an array of string handles), for
// sorting such arrays.
int CmpOrderQcompare(const void* slotA, const void* slotB);

// CmpOrderCompare of a plain string (the key) and the string held in a
// handle (given as a pointer to the handle), for binary searches over such
// arrays.
int CmpOrderBcompare(const void* key, const void* slot);

// Writes for each character of text its collation value plus 1 (so no output
// byte is 0); writes no terminating NUL. out holds strlen(text) bytes.
// Answers 0.
int CmpConvertWord(void* out, const char* text);

// Copies text with its NUL into out; answers its length plus 1.
int CmpCopyWord(void* out, const char* text);

// ---- key packing -----------------------------------------------------------

// The packing functions share one type, so that a reader can hold either the
// packed pair or the uncoded pair (UCD_) by pointer.
using KeyCodecFn = u32 (*)(void* out, const void* in, u32 length);

// Packs length characters of text into out, three characters per big-endian
// word of their collation values; a last group of one or two characters is
// padded with blanks. Characters outside the alphabet pack as blanks,
// lower-case letters as upper-case ones. Answers the bytes written:
// 2 * ceil(length / 3).
u32 compress3to2(void* out, const void* text, u32 length);

// Unpacks length bytes of packed words into three characters each by the key
// alphabet, writes a NUL and removes trailing blanks; answers the characters
// kept. out holds length / 2 * 3 + 1 bytes. A word of 64000 or more (outside
// the key format) unpacks its out-of-range symbols as blanks.
// An odd length means a damaged key (it comes from a file): the error
// COLLATE_ERR_BAD_KEY is set, out receives an empty string and the answer is
// 0.
u32 decompress2to3(void* out, const void* data, u32 length);

// Error code set by decompress2to3 for a key of odd length.
//   COLLATE_ERR_BAD_KEY

// Stand-ins for the packing pair where keys are stored uncoded: copy length
// bytes to out, add a NUL, answer length. (One function under two names.)
u32 UCD_compress3to2(void* out, const void* in, u32 length);
u32 UCD_decompress2to3(void* out, const void* in, u32 length);

// ---- term keys -------------------------------------------------------------

// Turns a term into the form that is packed: letters and digits upper-cased;
// a blank, "-" or "." kept only after a letter or digit; everything else
// dropped; trailing blanks removed; every blank becomes "-". A result without
// any "-" gets one appended (an empty result becomes "-"), and the answer
// points at that "-"; otherwise the answer points at the terminating NUL.
// out holds strlen(text) + 2 bytes.
char* Cmp3To2Normalize(char* out, const char* text);

// Compares two terms: commas are skipped; a blank equals a hyphen; letters
// compare case-insensitively. Answers the difference of the upper-cased
// bytes where they part (a's minus b's), 0 when equal.
int TermCompare(const char* a, const char* b);

// Writes the hyphenated key form of a term (blanks and "-" become one "-",
// brackets and parentheses dropped, a trailing "(+n)" cut; commas written as
// blanks after a digit in comma mode, else treated like "]"). Answers the
// length written before the NUL. out holds strlen(term) + 2 bytes.
u32 TermNormalize(char* out, const char* term, int commaMode);
