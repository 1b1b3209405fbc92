// Dictionary patterns and keys: turning a typed term into the form in which
// the index stores its keys, and testing index entries against it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dict_internal.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/collate.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"

namespace {

// Turns a typed term into the key that index entries are tested against, plus a lookup text that
// says where to start in the B-tree. DCBuildKey does this over the term index and DCBuildFieldKey
// over the field index, or hands several fields to a merge. Both normalise the text, translate it
// when an environment is present, then adjust dots by probing the index, so the state's current
// index must be set before that last step. DCMatchEntry later reads the finished key and sets the
// state's status for the current entry. The two picture functions convert numbers between typed
// and index form.
constexpr u32 kNormalizedMax = 194;
constexpr u32 kClassAlpha = 0, kClassNumeric = 1, kClassAlnum = 2, kClassUnknown = 3;

// The test for zero matters because strchr would also find the terminating NUL. The backslash is
// left out: NormalizeKey handles it before asking here.
bool IsSpecial(char c) {
    return c != 0 && std::strchr("/*?$[],:^", c) != nullptr;
}

// The ten characters that cut a key into runs for the translation.
bool IsKeySpecial(char c) {
    return c != 0 && std::strchr("\\/*?$[],:^", c) != nullptr;
}

// Characters that end the literal prefix of a key. "]" and "," are absent because they have a
// pattern meaning only after a "[", which has already stopped the scan.
bool IsStop(char c) {
    return c == '*' || c == '?' || c == '$' || c == '[' || c == ':' || c == '^';
}

// Bounded copy: at most size - 1 characters and a NUL.
void CopyText(char* out, const char* text, u32 size) {
    // The size must be at least 1, since the NUL is written even when nothing fits.
    u32 n = 0;
    while (text[n] && n + 1 < size) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// Entries and bounds must be compared in the order in which the index is sorted: collating order
// when codedFlag is set, plain byte order otherwise. A mismatch would make DCMatchEntry report
// "before" and "after" wrongly.
int Compare(const LocalDCState_t* s, const char* a, const char* b) {
    return s->codedFlag ? CmpOrderCompare(a, b) : std::strcmp(a, b);
}

int CompareN(const LocalDCState_t* s, const char* a, const char* b, u32 n) {
    return s->codedFlag ? CmpOrderNCompare(a, b, n) : std::strncmp(a, b, n);
}

const char* const kClassNames[] = {"alpha", "numeric", "alphanumeric", "unknown"};

// The word class of a term: from the class table of an old database, else
// from the database's character classes (field given: the field's set).
u32 WordClass(const LocalDCState_t* s, const char* term, const char* field) {
    if (!s->classTable) {
        return CTEWordClass(s->config, term, static_cast<u32>(std::strlen(term)), field,
                            DC_SPECIAL_CHARS);
    }
    // Bit 0 of a class word marks a letter and bit 1 a digit, so "A12" is alphanumeric, "12"
    // numeric, and a term with neither is unknown.
    bool alpha = false, digit = false;
    const u32* table = static_cast<const u32*>(mmLock(s->classTable));
    for (const char* p = term; *p; ++p) {
        const u8 c = static_cast<u8>(*p);
        alpha |= (table[c] & 1) != 0;
        digit |= (table[c] & 2) != 0;
    }
    if (alpha) {
        return digit ? kClassAlnum : kClassAlpha;
    }
    return digit ? kClassNumeric : kClassUnknown;
}

// Makes the environment current for a field ("" for all fields) and a word
// class.
void SelectForWord(LocalDCState_t* s, const char* field, u32 wordClass) {
    char selection[64];
    // A class outside the name table falls back to "unknown" rather than indexing past its end.
    std::snprintf(selection, sizeof selection, "f=%s,t=%s", field,
                  kClassNames[wordClass < 4 ? wordClass : kClassUnknown]);
    CTESelect(s->translation, selection);
}

// Turns the text into key form (the key building of a dictionary without a
// translation environment, in part): letters to their upper-case base letter, digits
// and the key characters kept, blanks and other characters dropped, the
// pattern characters kept.
void NormalizeKey(LocalDCState_t* s, const char* text, char* key, const FieldInfo_t* field,
                  u32 wordClass) {
    const u8* order = s->collation ? s->collation : CmpOrderGetPtr();
    // Letters are recognised by collation value: the 26 values from that of "A" on stand for A to
    // Z. A lower-case or accented character that shares the value of "E" therefore becomes "E".
    const u8 valueA = order[static_cast<u8>('A')];
    // Dots: text, or a decimal point.
    bool dotsAreText = true;
    bool decimalPoint = false;
    // With a field, the text starts with its five-digit number, so the search for dots begins
    // behind it. One dot among non-letters is a decimal point if the picture has one: "12.5"
    // qualifies, "1.2.3" and "A.5" stay text. A dot under a picture without a point clears
    // pictureFlag, which turns off picture handling in the later steps too; this happens before
    // the translation exit below, so it holds on both paths.
    if (field) {
        const char* rest = std::strlen(text) > 5 ? text + 5 : "";
        const char* dot = std::strchr(rest, '.');
        if (dot) {
            bool second = std::strchr(dot + 1, '.') != nullptr;
            bool letter = false;
            for (const char* p = rest; *p; ++p) {
                letter |= CharIsAlpha(static_cast<u8>(*p));
            }
            if (second || letter || !std::strchr(s->picture, '.')) {
                if (!std::strchr(s->picture, '.')) {
                    s->pictureFlag = 0;
                }
            } else {
                dotsAreText = false;
                decimalPoint = s->pictureFlag != 0;
            }
        }
    }
    if (s->translation) {
        // The environment's tables do the rest (DCTranslateKey).
        CopyText(key, text, (kNormalizedMax + 1 < s->keySize ? kNormalizedMax + 1 : s->keySize));
        return;
    }
    // In a field posted as numeric only, hyphens in a numeric term are dropped, so "12-34" becomes
    // "1234".
    bool dropHyphen = field && wordClass == kClassNumeric &&
                      (field->flags & FIELD_NUMERIC_POSTED) && !(field->flags & FIELD_ALPHA_POSTED);
    u32 n = 0;
    int brackets = 0;
    auto put = [&](char c) {
        // Characters beyond the limit are dropped silently; the second test keeps room for the
        // NUL.
        if (n < kNormalizedMax && n + 1 < s->keySize) {
            key[n++] = c;
        }
    };
    auto keptAsText = [&](u8 c) -> bool {
        // A collation value of 0 marks a character that is not part of key text. Dots and hyphens
        // depend on what was decided above for this term.
        const u8 v = order[c];
        if (v == 0) {
            return false;
        }
        if (c == '.') {
            return dotsAreText;
        }
        if (c == '-') {
            return !dropHyphen;
        }
        return true;
    };
    for (const char* p = text; *p; ++p) {
        const u8 c = static_cast<u8>(*p);
        const u8 v = order[c];
        if (c == '\\') {
            const u8 next = static_cast<u8>(p[1]);
            // A backslash at the very end has nothing to escape and ends the key.
            if (next == 0) {
                break;
            }
            ++p;
            if (!keptAsText(next) || IsSpecial(static_cast<char>(next))) {
                continue;  // an escaped pattern character disappears
            }
            const u8 nv = order[next];
            put(nv >= valueA && nv <= valueA + 25 ? static_cast<char>('A' + (nv - valueA))
                                                  : static_cast<char>(next));
            continue;
        }
        // Order of the tests: letters are folded first, then a decimal point is handled, then
        // ordinary key characters are kept. Only what is left is looked at as a pattern character.
        if (v != 0 && v >= valueA && v <= valueA + 25) {
            put(static_cast<char>('A' + (v - valueA)));
        } else if (c == '.' && !dotsAreText) {
            if (decimalPoint) {
                put('.');
            }
        } else if (v != 0 && keptAsText(c)) {
            put(static_cast<char>(c));
        } else if (IsSpecial(static_cast<char>(c))) {
            if (c == '[') {
                ++brackets;
            } else if (c == ']' && brackets > 0) {
                --brackets;
            }
            // A comma that reaches this test separates alternatives inside brackets and is dropped
            // elsewhere: "[A,B]" keeps it, while "SMITH,J" becomes "SMITHJ".
            if (c != ',' || brackets > 0) {
                put(static_cast<char>(c));
            }
        }
    }
    key[n] = 0;
}

// Two texts joined, cut to the buffer.
void Join(char* out, u32 size, const char* a, const char* b) {
    CopyText(out, a, size);
    const u32 n = static_cast<u32>(std::strlen(out));
    CopyText(out + n, b, size - n);
}

// Only the open-ended wildcards count here; "$" and "[" do not keep DotSteps from removing dots.
bool HasWildcard(const char* key) {
    return std::strchr(key, '?') || std::strchr(key, '*');
}

// Works in place: the write position never passes the read position.
void RemoveDots(char* key) {
    char* out = key;
    for (const char* p = key; *p; ++p) {
        if (*p != '.') {
            *out++ = *p;
        }
    }
    *out = 0;
}

// Looks the key up in the current index and answers whether it was found. The probe works on a
// buffer of lookup size that is copied back whatever the answer, so the key may differ afterwards
// and callers must measure its length again.
bool Probe(LocalDCState_t* s, char* key) {
    char buffer[DC_LOOKUP_SIZE] = {};
    CopyText(buffer, key, sizeof buffer);
    const int found =
        StndBtreeProbe(s->current, buffer, static_cast<u32>(std::strlen(buffer)), nullptr);
    CopyText(key, buffer, s->keySize);
    return found != 0;
}

// The dot steps and the long-key probe shared by both key builders.
void DotSteps(LocalDCState_t* s, bool alwaysRemove) {
    u32 length = static_cast<u32>(std::strlen(s->key));
    if (length > 0 && s->key[length - 1] == '.' && !Probe(s, s->key)) {
        length = static_cast<u32>(std::strlen(s->key));
        if (length > 0 && s->key[length - 1] == '.') {
            s->key[length - 1] = 0;
        }
    }
    if (std::strchr(s->key, '.') && !Probe(s, s->key) && (alwaysRemove || !HasWildcard(s->key))) {
        RemoveDots(s->key);
    }
    // The answer is ignored here; the call matters only for what the probe leaves in the key.
    if (std::strlen(s->key) >= 80) {
        Probe(s, s->key);
    }
}

void FiveDigits(char* out, u32 number) {
    // The modulus keeps the number to five digits, so the buffer needs exactly six bytes. The
    // leading zeros make field numbers sort as text in numeric order.
    std::snprintf(out, 6, "%05u", static_cast<unsigned>(number % 100000));
}

// The range parts of a key: the text after the literal prefix.
bool IsRangeAfterPrefix(const char* key, u32 prefixLength) {
    // An excluded lower bound puts "^" before the colon, so both "A:B" and "A^:B" are ranges.
    const char* p = key + prefixLength;
    if (*p == '^') {
        ++p;
    }
    return *p == ':';
}

// Literal prefix length in the raw key (escapes counted).
u32 RawPrefixLength(const char* key) {
    // Counts in the raw key, so the result can index it; DCLiteralPrefix gives the same prefix
    // with escapes removed. For "AB\*C*" the raw length is 5, while the literal prefix "AB*C" has
    // 4 characters.
    u32 i = 0;
    while (key[i]) {
        if (key[i] == '\\' && key[i + 1]) {
            i += 2;
            continue;
        }
        if (IsStop(key[i])) {
            break;
        }
        ++i;
    }
    return i;
}

// Text that does not fit the picture, such as a bound with letters, is passed on unchanged instead
// of failing the whole key.
void ConvertByPicture(LocalDCState_t* s, const char* digits, char* out, u32 size) {
    char converted[DC_LOOKUP_SIZE];
    if (s->picture[0] && DCPictureToIndex(converted, digits, s->picture)) {
        CopyText(out, converted, size);
    } else {
        CopyText(out, digits, size);
    }
}

// The key through the translation environment: runs between the pattern
// characters are translated ("fli"), a pattern character the translation
// produces is escaped, and the pattern characters are kept. A range's ":"
// stays only in a field with a numeric picture; elsewhere it becomes 0x01,
// which no entry holds and the entry test does not take for a range. With
// the field flag the field numbers (the key's and the upper bound's) are
// kept as they are. Answers the length written.
u32 TranslateKey(char* out, u32 size, const char* key, bool fieldFlag, bool pictureFlag) {
    u32 n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) {
            out[n++] = c;
        }
    };
    const u32 length = static_cast<u32>(std::strlen(key));
    u32 i = 0;
    if (fieldFlag) {
        // With an empty lower bound the key reads "00024:00024..." and 11 characters are kept:
        // five digits, the colon, five digits. A "^" behind the colon makes it 12.
        u32 kept = 5;
        if (pictureFlag && length > 5 && key[5] == ':') {
            kept = (length > 6 && key[6] == '^') ? 12 : 11;
        }
        for (; i < kept && i < length; ++i) {
            put(key[i]);
        }
    }
    char run[DC_KEY_CAPACITY];
    u32 runLength = 0;
    // Translates the run collected so far. An escape removed by the loop below is restored here:
    // "\*" puts a bare "*" into the run, and if it comes out as "*" it is escaped again, so it
    // cannot turn into a wildcard.
    auto flush = [&]() {
        if (runLength == 0) {
            return;
        }
        run[runLength] = 0;
        char translated[DC_KEY_CAPACITY];
        CTETranslate(translated, sizeof translated, run, "fli");
        for (const char* t = translated; *t; ++t) {
            if (IsKeySpecial(*t)) {
                put('\\');
            }
            put(*t);
        }
        runLength = 0;
    };
    while (i < length) {
        const char c = key[i];
        if (!IsKeySpecial(c)) {
            if (runLength + 1 < sizeof run) {
                run[runLength++] = c;
            }
            ++i;
            continue;
        }
        // The run must be written before the pattern character that ends it, or the output would
        // change order.
        flush();
        if (c == '\\') {
            // The next character belongs to the next run, whatever it is.
            if (i + 1 < length && runLength + 1 < sizeof run) {
                run[runLength++] = key[i + 1];
            }
            i += 2;
            continue;
        }
        if (c == ':') {
            put(fieldFlag && pictureFlag ? ':' : '\x01');
            ++i;
            // Copies a "^" that excludes the upper bound, but stops at a backslash, which the main
            // loop must see as an escape.
            while (i < length && IsKeySpecial(key[i]) && key[i] != '\\') {
                put(key[i++]);
            }
            // FieldKeyParts put the field number in front of the upper bound; translating its
            // digits could make the bound point at another field.
            if (fieldFlag) {
                for (u32 k = 0; k < 5 && i < length; ++k) {
                    put(key[i++]);
                }
            }
            continue;
        }
        put(c);
        ++i;
    }
    flush();
    out[n] = 0;
    return n;
}

// The field part of the key building: lookup text, ranges, browsing.
// Answers true when the key became the browsing form (every entry of the
// field), whose lookup text only chooses where browsing starts.
bool FieldKeyParts(LocalDCState_t* s, char* lookup, u32 wordClass) {
    char number[6];
    FiveDigits(number, s->fieldNumber);
    const u32 prefixLength = RawPrefixLength(s->key);
    char prefix[DC_LOOKUP_SIZE];
    DCLiteralPrefix(s->key, prefix, sizeof prefix);
    // Lays the typed number into the picture: for field 24 with picture "000000.00", "12.5" gives
    // "000012.50" and the prefix "00024000012.50". A prefix of five characters is the field number
    // alone and has nothing to convert.
    if (s->pictureFlag && wordClass == kClassNumeric && std::strlen(prefix) > 5) {
        char converted[DC_LOOKUP_SIZE];
        ConvertByPicture(s, prefix + 5, converted, sizeof converted);
        Join(prefix, sizeof prefix, number, converted);
    }
    CopyText(lookup, prefix, DC_LOOKUP_SIZE);
    if (IsRangeAfterPrefix(s->key, prefixLength)) {
        const char* p = s->key + prefixLength;
        const bool lowerExclusive = *p == '^';
        p += lowerExclusive ? 2 : 1;
        const bool upperExclusive = *p == '^';
        if (upperExclusive) {
            ++p;
        }
        char upper[DC_LOOKUP_SIZE];
        if (*p == 0) {
            // An open upper bound becomes the next field's number: for field 24 the bound is
            // "00025", which lies behind the keys beginning with "00024" and before the terms of
            // field 25.
            FiveDigits(upper, s->fieldNumber + 1);
        } else {
            char bound[DC_LOOKUP_SIZE];
            if (s->picture[0]) {
                ConvertByPicture(s, p, bound, sizeof bound);
            } else {
                CopyText(bound, p, sizeof bound);
            }
            Join(upper, sizeof upper, number, bound);
        }
        // Room for two lookup texts, two "^", the colon and the NUL. With the picture above and a
        // numeric term, "5:10" in field 24 becomes "00024000005.00:00024000010.00"; DotSteps takes
        // the points out later.
        char rebuilt[DC_LOOKUP_SIZE * 2 + 4];
        std::snprintf(rebuilt, sizeof rebuilt, "%s%s:%s%s", prefix, lowerExclusive ? "^" : "",
                      upperExclusive ? "^" : "", upper);
        CopyText(s->key, rebuilt, s->keySize);
        return false;
    }
    if (DCIsLiteral(s->key)) {
        if (s->browse) {
            // The key now accepts each entry of the field, and the typed term survives only in
            // lookup. The caller must therefore not rebuild lookup from the key.
            std::snprintf(s->key, s->keySize, "%s*", number);
            return true;
        }
        bool digitsOnly = true;
        for (const char* q = s->key; *q; ++q) {
            digitsOnly &= CharIsDigit(static_cast<u8>(*q)) || (*q == '.' && s->pictureFlag);
        }
        // A searched number must have the full width of the picture to equal a stored key. If the
        // conversion fails, the key stays as typed.
        if (digitsOnly && std::strlen(s->key) > 5) {
            char converted[DC_LOOKUP_SIZE];
            if (DCPictureToIndex(converted, s->key + 5, s->picture)) {
                char rebuilt[DC_LOOKUP_SIZE];
                Join(rebuilt, sizeof rebuilt, number, converted);
                CopyText(s->key, rebuilt, s->keySize);
            }
        }
    }
    return false;
}

}  // namespace

// Copies up to the first unescaped stop character and removes the backslashes, so the result can
// be compared directly with index keys. Text beyond size - 1 characters is cut.
void DCLiteralPrefix(const char* key, char* out, u32 size) {
    u32 n = 0;
    for (const char* p = key; *p && n + 1 < size; ++p) {
        if (*p == '\\' && p[1]) {
            out[n++] = *++p;
            continue;
        }
        if (IsStop(*p)) {
            break;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

int DCIsLiteral(const char* key) {
    // Uses the raw length so that an escaped "*" or ":" does not count as a pattern.
    return key[RawPrefixLength(key)] == 0;
}

// Classifies the current entry so that a scan knows whether to step on or stop. "Before" and
// "after" are given only where the sort order proves them; an entry that fails the pattern inside
// the possible stretch is "rejected", and DCLookupAndMatch steps over it.
void DCMatchEntry(LocalDCState_t* s) {
    if (!s->entry.present) {
        s->status = DC_STATUS_REJECTED;
        return;
    }
    const char* e = s->entry.key;
    const char* k = s->key;
    const char* colon = std::strchr(k, ':');
    if (colon) {
        char lower[DC_KEY_CAPACITY];
        u32 lowerLength = 0;
        while (k[lowerLength] && k[lowerLength] != ':' && k[lowerLength] != '^') {
            ++lowerLength;
        }
        std::memcpy(lower, k, lowerLength);
        lower[lowerLength] = 0;
        const char* upper = k + lowerLength;
        // Skips the colon and the "^" on either side of it, so upper starts at the bound's own
        // text.
        while (*upper == ':' || *upper == '^') {
            ++upper;
        }
        if (Compare(s, lower, e) > 0) {
            s->status = DC_STATUS_BEFORE;
            return;
        }
        // An empty upper bound is open, so nothing lies after it.
        if (*upper && Compare(s, upper, e) < 0) {
            s->status = DC_STATUS_AFTER;
            return;
        }
        // An entry equal to an excluded bound is rejected, not "before" or "after". With "A^:C",
        // entry "A" is rejected, "B" and "C" are accepted, and "CA" lies after the range.
        const bool excludeLower = colon > k && colon[-1] == '^';
        const bool excludeUpper = colon[1] == '^';
        if ((excludeLower && Compare(s, lower, e) == 0) ||
            (excludeUpper && Compare(s, upper, e) == 0)) {
            s->status = DC_STATUS_REJECTED;
            return;
        }
        s->status = DC_STATUS_OK;
        return;
    }
    if (s->mode == DC_MODE_NONE) {
        s->status = DC_STATUS_REJECTED;
        return;
    }
    // An empty key matches nothing; it then passes as a literal below and gives "after", which
    // ends a scan.
    if (k[0] && PatternMatch(k, e, s->codedFlag ? 1 : 0)) {
        s->status = DC_STATUS_OK;
        return;
    }
    char prefix[DC_KEY_CAPACITY];
    DCLiteralPrefix(k, prefix, sizeof prefix);
    if (DCIsLiteral(k)) {
        // One term: an entry before it lies before the range (so that a
        // step back from the term and forward again finds it).
        s->status = Compare(s, prefix, e) > 0 ? DC_STATUS_BEFORE : DC_STATUS_AFTER;
        return;
    }
    // Only the literal prefix can place an entry. For "AB*C", "AA" lies before, "ABD" is rejected
    // and "AC" lies after, where the scan can stop. With no prefix, as in "*C", the entries that
    // fail are all rejected and the scan has to read on.
    const u32 n = static_cast<u32>(std::strlen(prefix));
    const int c = n == 0 ? 0 : CompareN(s, prefix, e, n);
    s->status = c > 0 ? DC_STATUS_BEFORE : (c < 0 ? DC_STATUS_AFTER : DC_STATUS_REJECTED);
}

void DCBuildKey(LocalDCState_t* s, const char* term, char* lookup) {
    s->mode = DC_MODE_ALL;
    s->current = &s->termIndex;
    s->expansionFlag = 0;
    // The class only chooses the translation (without a field, normalising
    // does not use it).
    const u32 wordClass = s->translation ? WordClass(s, term, nullptr) : kClassUnknown;
    if (s->translation) {
        SelectForWord(s, "", wordClass);
        // Normalised into a separate buffer because TranslateKey reads its input while it writes
        // the key, and the translation may lengthen the text.
        char copied[DC_KEY_CAPACITY];
        NormalizeKey(s, term, copied, nullptr, wordClass);
        TranslateKey(s->key, s->keySize, copied, false, false);
    } else {
        NormalizeKey(s, term, s->key, nullptr, wordClass);
    }
    DotSteps(s, false);
    // Taken after DotSteps, which may have changed the key.
    DCLiteralPrefix(s->key, lookup, DC_LOOKUP_SIZE);
    if (DCIsLiteral(s->key)) {
        // When browsing, the term remains in lookup as the starting point while the key accepts
        // everything. When searching, the key is the term itself with its escapes removed.
        if (s->browse) {
            CopyText(s->key, "*", s->keySize);
        } else {
            CopyText(s->key, lookup, s->keySize);
        }
    }
}

// Chooses between the term index, one field's keys and a merge, by the index types of the fields
// found. Types 2 and 3 have entries in the field index; type 1, and type 3 when searching, need
// the term index as well. The table is activated here, and each way out after that deactivates it.
// An answer of 0 or -1 leaves mode, key and current index as they were.
i32 DCBuildFieldKey(DCObject_t* dc, const char* term, const char* fields, char* lookup,
                    bool merge) {
    LocalDCState_t* s = DCState(dc);
    FieldTableObject_t* table = s->fieldTable;
    if (!table) {
        return 0;
    }
    // Before the field index (or a merge's copy of it) is first read.
    DCExpectFieldKeys(s);
    table->Activate(table);
    const u32 found = table->Lookup(table, fields, 1);
    if (found == 0) {
        table->DeActivate(table);
        return 0;
    }
    u32 ownIndex = 0;
    bool remembered = false;
    FieldInfo_t field{};
    for (u32 i = 0; i < found; ++i) {
        const FieldInfo_t* f = table->Skipto(table, i);
        if (!f) {
            continue;
        }
        if (f->indexType == 2 || f->indexType == 3) {
            if (ownIndex++ == 0) {
                field = *f;
            }
        }
        // A member made for a merge has fieldCopy set and skips the term index for type 3;
        // otherwise it would ask for a merge again.
        if (f->indexType == 1 || (f->indexType == 3 && !s->browse && !s->fieldCopy)) {
            remembered = true;
        }
    }
    // None of the fields has an index of its own, so the term index is used as for a pattern over
    // all fields.
    if (ownIndex == 0) {
        table->DeActivate(table);
        DCBuildKey(s, term, lookup);
        return static_cast<i32>(found);
    }
    // One type 2 field goes on to the single-field key. One type 3 field does so only when
    // browsing or in a merge's copy; in a plain search it counts as remembered and leads to a
    // merge with the term index.
    if (ownIndex > 1 || remembered) {
        if (!merge) {
            table->DeActivate(table);
            return -1;
        }
        // One member per field with an index of its own, and one over the
        // term index for the free-text fields.
        std::vector<std::string> names;
        for (u32 i = 0; i < found; ++i) {
            const FieldInfo_t* f = table->Skipto(table, i);
            if (f && (f->indexType == 2 || f->indexType == 3)) {
                // The names are copied while the table is still active, so the list given to
                // DCMergeFields does not depend on the table's records.
                names.emplace_back(f->shortName);
            }
        }
        table->DeActivate(table);
        std::vector<const char*> list;
        for (const std::string& name : names) {
            list.push_back(name.c_str());
        }
        DCMergeFields(dc, list.data(), static_cast<u32>(list.size()), remembered);
        return static_cast<i32>(found);
    }
    // The single-field key.
    s->expansionFlag = 0;
    if (!s->classTableFlag) {
        u32 index = 0;
        // The loop is there for its side effect: Skipto moves the table to the chosen field, since
        // GenericGetFieldWordInfo is given the table but no index.
        for (; index < found; ++index) {
            const FieldInfo_t* f = table->Skipto(table, index);
            if (f && std::strcmp(f->shortName, field.shortName) == 0) {
                break;
            }
        }
        const WordDefHeader_t* words =
            GenericGetFieldWordInfo(table, DBIsPreI4Format(s->config) ? 1 : 0);
        if (words) {
            s->expansionFlag = words->expansionFlag;
        }
    }
    table->DeActivate(table);
    s->mode = DC_MODE_FIELD;
    s->current = &s->fieldIndex;
    s->fieldNumber = field.firstNumber;
    CopyText(s->fieldName, field.shortName, sizeof s->fieldName);
    s->fieldShortNumber = static_cast<u16>(field.firstNumber);
    s->pictureFlag = field.text4[0] != 0;
    // Cleared first so that a picture from an earlier pattern cannot affect this field; several
    // later steps test the picture text and not the flag.
    s->picture[0] = 0;
    if (s->pictureFlag) {
        CopyText(s->picture, field.text4, sizeof s->picture);
    }
    char text[DC_LOOKUP_SIZE];
    char number[6];
    FiveDigits(number, s->fieldNumber);
    std::snprintf(text, sizeof text, "%s%s", number, term);
    // The class is taken from the bare term; the field number's digits in front would make "SMITH"
    // look alphanumeric.
    u32 wordClass = WordClass(s, term, field.shortName);
    // A number with a wildcard is incomplete and must not be filled up by the picture: as numeric,
    // the prefix of "12*" would become "000012.00" instead of staying "12".
    if (s->pictureFlag && wordClass == kClassNumeric &&
        (std::strchr(term, '*') || std::strchr(term, '?'))) {
        wordClass = kClassUnknown;
    }
    if (s->translation) {
        // Must come before the translations below, which use the selected environment.
        SelectForWord(s, field.shortName, wordClass);
    }
    NormalizeKey(s, text, s->key, &field, wordClass);
    const bool browsing = FieldKeyParts(s, lookup, wordClass);
    if (s->translation) {
        char parts[DC_KEY_CAPACITY];
        CopyText(parts, s->key, sizeof parts);
        TranslateKey(s->key, s->keySize, parts, true, s->pictureFlag != 0);
        // TranslateKey handled only the key. When browsing, the key is just the field number and
        // "*", so the typed term in lookup needs its own translation, again without the number.
        if (std::strlen(lookup) > 5) {
            char rest[93];
            CopyText(rest, lookup + 5, sizeof rest);
            char translated[DC_LOOKUP_SIZE];
            CTETranslate(translated, sizeof translated, rest, "fli");
            CopyText(lookup + 5, translated, DC_LOOKUP_SIZE - 5);
        }
    }
    DotSteps(s, true);
    // For a search the lookup text follows the finished key, including what DotSteps did to it.
    // For browsing it still holds the typed term, and a numeric field only loses the decimal
    // point, as the stored digits have none.
    if (!browsing) {
        DCLiteralPrefix(s->key, lookup, DC_LOOKUP_SIZE);
    } else if (s->pictureFlag) {
        RemoveDots(lookup);
    }
    return static_cast<i32>(found);
}

// Needs an output buffer of DC_LOOKUP_SIZE bytes. An empty text or one with anything but digits
// and dots fails; without a picture the text is copied unchanged.
int DCPictureToIndex(char* out, const char* typed, const char* picture) {
    if (!typed || !*typed) {
        return 0;
    }
    if (!picture || !*picture) {
        CopyText(out, typed, DC_LOOKUP_SIZE);
        return 1;
    }
    for (const char* p = typed; *p; ++p) {
        if (!CharIsDigit(static_cast<u8>(*p)) && *p != '.') {
            return 0;
        }
    }
    const u32 pictureLength = static_cast<u32>(std::strlen(picture));
    if (pictureLength + 1 > DC_LOOKUP_SIZE) {
        return 0;
    }
    // The picture itself supplies the padding: positions that no typed digit overwrites keep its
    // zeros. In "000000.00", "7" gives "000007.00" and "12.5" gives "000012.50".
    std::memcpy(out, picture, pictureLength + 1);
    const char* pictureDot = std::strchr(picture, '.');
    const u32 integerEnd = pictureDot ? static_cast<u32>(pictureDot - picture) : pictureLength;
    const char* typedDot = std::strchr(typed, '.');
    const u32 typedInteger =
        typedDot ? static_cast<u32>(typedDot - typed) : static_cast<u32>(std::strlen(typed));
    // Integer digits right-aligned before the picture's point.
    i32 at = static_cast<i32>(integerEnd) - 1;
    for (i32 i = static_cast<i32>(typedInteger) - 1; i >= 0 && at >= 0; --i, --at) {
        out[at] = typed[i];
    }
    // Fraction digits in order after it.
    if (typedDot && pictureDot) {
        u32 position = integerEnd + 1;
        // Fraction digits beyond the picture's places are cut off, and without a point in the
        // picture the fraction is left out.
        for (const char* p = typedDot + 1; *p && position < pictureLength; ++p) {
            if (*p == '.') {
                continue;
            }
            out[position++] = *p;
        }
    }
    return 1;
}

// Reverses the index form by walking picture and stored digits together: with "000000.00",
// "00001250" gives "12.50". The stored text is expected at full width without a point. Text that
// is empty, longer than 12 characters, or holds anything but digits and dots fails.
int DCIndexToPicture(char* out, const char* stored, const char* picture) {
    const u32 length = static_cast<u32>(std::strlen(stored));
    if (!CharIsDigit(static_cast<u8>(stored[0])) || length > 12) {
        return 0;
    }
    for (const char* p = stored; *p; ++p) {
        if (!CharIsDigit(static_cast<u8>(*p)) && *p != '.') {
            return 0;
        }
    }
    u32 si = 0, pi = 0, n = 0;
    // Leading positions where both have "0" are skipped, within the
    // integer part.
    while (picture[pi] == '0' && stored[si] == '0') {
        ++pi;
        ++si;
    }
    // With nothing but zeros left, or nothing at all, the answer is a plain "0" without decimals.
    bool allZero = true;
    for (u32 k = si; stored[k]; ++k) {
        allZero &= stored[k] == '0';
    }
    if (allZero) {
        std::strcpy(out, "0");
        return 1;
    }
    // The integer part was skipped completely, so one zero is put before the point: "00000050"
    // gives "0.50" and not ".50".
    if (picture[pi] == '.') {
        out[n++] = '0';
    }
    for (; picture[pi] && picture[pi] != '.'; ++pi) {
        if (picture[pi] == '0') {
            // When the stored digits run out, the remaining positions are filled with zeros.
            out[n++] = stored[si] ? stored[si++] : '0';
        }
    }
    if (picture[pi] == '.') {
        out[n++] = '.';
        for (++pi; picture[pi]; ++pi) {
            if (picture[pi] == '0') {
                out[n++] = stored[si] ? stored[si++] : '0';
            }
        }
    }
    out[n] = 0;
    return 1;
}
