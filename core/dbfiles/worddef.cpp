// Field word definitions: the blob built from a database's configuration,
// its parser, the built-in definition of older databases, and the two
// format predicates.
#include "core/dbfiles/worddef.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"

namespace {

// Packs a field's configured charsets, languages, marks and numbers into one contiguous blob, and
// later turns that blob into linked records without a second allocation. The writer leaves zeroed,
// aligned gaps where the parser constructs its records, so both sides must walk the same order of
// bytes and padding. The parsed records point into the blob and are usable only while it stays in
// place. Databases without a blob get a built-in definition: its names and counts are filled
// first, its pointers linked afterwards, and its numbers set per field on request.
constexpr u32 kBlobCategory = 21;
// The same limit serves for the charset and language counts, which are also stored in a single
// byte.
constexpr u32 kMaxValue = 255;  // a value's length must fit its length byte
constexpr u32 kListElementMax = 13;
// The stricter of the two record alignments, used for both kinds so that writer and parser pad
// alike. Padding is computed on blob offsets, so the records are aligned only if the blob's start
// is.
constexpr size_t kRecordAlign = alignof(WordDefLanguage_t) > alignof(WordDefCharset_t)
                                    ? alignof(WordDefLanguage_t)
                                    : alignof(WordDefCharset_t);

const char kStars[] =
    "\n*****************************************************************************";

// The built-in marks: a decimal byte count, NUL, then the NUL-terminated marks.
const char kDefaultEndMarks[] = "2\0-";        // "2", NUL, "-", NUL
const char kDefaultBreakMarks[] = "4\0-\0\0";  // "4", NUL, "-", NUL, NUL, NUL
// The decimal count covers the bytes after its own NUL, the literal's closing NUL included: ". ",
// "; " and "? " take 3 bytes each with their NULs and ".) " takes 4, which makes 13.
const char kDefaultSentenceEnds[] = "13\0. \0; \0? \0.) ";
const char kDefaultWordSeparators[] = "11\0 \0(\0)\0/\0, ";

// Answers max when no NUL lies within the first max bytes, so text without a terminator is never
// read past its known length.
size_t BoundedLength(const char* s, size_t max) {
    const void* nul = std::memchr(s, 0, max);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : max;
}

// ---- building ----------------------------------------------------------------------

struct BlobWriter {
    // Grows while it is written, so positions are kept as offsets; the finished bytes are copied
    // to a handle at the end.
    std::vector<u8> bytes;
    bool failed = false;

    void Byte(u32 v) { bytes.push_back(static_cast<u8>(v)); }
    void Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    // Stored in the machine's own byte order and without alignment; the parser copies the four
    // bytes back the same way.
    void Number(u32 v) {
        u8 raw[4];
        std::memcpy(raw, &v, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    // Zero padding to the records' alignment, then room for count records.
    void Placeholders(u32 count, size_t recordSize) {
        // The padding is written even when count is 0, and the parser skips it in that case too.
        // With an alignment of 8, a size of 13 grows to 16 before the records.
        while (bytes.size() % kRecordAlign)
            bytes.push_back(0);
        bytes.insert(bytes.end(), count * recordSize, 0);
    }
    // The item's value without its final byte, behind its length byte.
    void Value(ConfigObject_t* config, const std::string& tag) {
        u32 length = ConfigGetItemLength(config, tag.c_str());
        const char* value = ConfigGetItem(config, tag.c_str(), nullptr, 0);
        // A missing item and one holding nothing but its final byte both end up as a single zero
        // length byte, so the parser cannot tell them apart.
        if (length == CONFIG_NO_ITEM || length == 0 || !value) {
            Byte(0);
            return;
        }
        // A length of 256 still fits, as 255 is stored. Beyond that nothing is written and the
        // bytes are out of step, which is harmless only because the builder discards the whole
        // blob once failed is set.
        if (length - 1 > kMaxValue) {
            failed = true;
            return;
        }
        Byte(length - 1);
        bytes.insert(bytes.end(), value, value + length - 1);
    }
};

// Joins the parts with dots and leaves out empty trailing ones: "X", "AB", "eng", "0" gives
// "X.AB.eng.0", while "X", "AB" gives "X.AB".
std::string Tag(const char* a, const std::string& b, const std::string& c = {},
                const std::string& d = {}) {
    std::string t = std::string(a) + "." + b;
    if (!c.empty())
        t += "." + c;
    if (!d.empty())
        t += "." + d;
    return t;
}

// The elements of a comma list item, blanks around them dropped.
std::vector<std::string> CommaList(ConfigObject_t* config, const std::string& tag) {
    std::vector<std::string> out;
    const char* v = ConfigGetStringValue(config, tag.c_str(), nullptr);
    if (!v)
        return out;
    u32 length = ConfigGetItemLength(config, tag.c_str());
    std::string s(v, BoundedLength(v, length));
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        // Without this, start would become npos + 1, which wraps to 0, and the loop would begin
        // again. With it, the last element moves start one past the end and the loop stops.
        if (comma == std::string::npos)
            comma = s.size();
        std::string e = s.substr(start, comma - start);
        size_t b = e.find_first_not_of(" \t");
        size_t x = e.find_last_not_of(" \t");
        // An element of blanks alone is dropped, so "a, ,b" yields two elements.
        if (b != std::string::npos)
            out.push_back(e.substr(b, x - b + 1));
        start = comma + 1;
    }
    return out;
}

// The field's own item wins as soon as it exists, even when it is empty; the "all" item is read
// only when there is none.
std::vector<std::string> ListOrAll(ConfigObject_t* config, const char* item, const char* field) {
    std::string own = Tag(item, field);
    if (ConfigGetItemLength(config, own.c_str()) != CONFIG_NO_ITEM)
        return CommaList(config, own);
    return CommaList(config, Tag(item, "all"));
}

// Looks for an exact, case-sensitive match among the list's elements; a missing list counts as no
// match.
bool InElementList(ConfigObject_t* config, const char* tag, const char* name) {
    const char* list = ConfigGetStringValue(config, tag, nullptr);
    if (!list)
        return false;
    std::string text(list, BoundedLength(list, ConfigGetItemLength(config, tag)));
    char element[kListElementMax + 1];
    u32 offset = 0;
    while (offset < text.size()) {
        u32 step = GetFromDelimittedList(element, text.c_str() + offset, kListElementMax);
        // A step of 0 would leave the offset where it is and the loop would never end.
        if (step == 0)
            break;
        offset += step;
        if (element[0] && std::strcmp(element, name) == 0)
            return true;
    }
    return false;
}

// A count item capped at the records' three marks (with the debug lines).
u32 MarkCount(ConfigObject_t* config, const std::string& tag, const char* complaint) {
    i32 v = ConfigGetNumericValue(config, tag.c_str(), 0);
    if (v < 0)
        return 0;
    // The cap keeps the stored count within what ParseLanguage accepts; a larger one would make it
    // reject the whole blob.
    if (v > static_cast<i32>(WORDDEF_MAX_MARKS)) {
        NativeDebug("%s", kStars);
        NativeDebug("%s", complaint);
        NativeDebug("%s", kStars);
        return WORDDEF_MAX_MARKS;
    }
    return static_cast<u32>(v);
}

// Writes the variable part of one language in exactly the order ParseLanguage reads it. A change
// to the order or to a field's width has to be made in both.
void WriteLanguage(BlobWriter& w, ConfigObject_t* config, const std::string& field,
                   const std::string& language) {
    w.Text(language);
    u32 e = MarkCount(config, Tag(CFG_N14_END_MARKS, field, language),
                      "\n******************************* TOO MANY EOBPT "
                      "******************************");
    w.Byte(e);
    for (u32 i = 0; i < e; ++i)
        w.Value(config, Tag(CFG_N09_MARK, field, language, std::to_string(i)));
    u32 b = MarkCount(config, Tag(CFG_N13_BREAK_MARKS, field, language),
                      "\n**************************** TOO MANY BPDELIMITER "
                      "***************************");
    w.Byte(b);
    for (u32 i = 0; i < b; ++i)
        w.Value(config, Tag(CFG_N09_MARK, field, language, std::to_string(i)));
    w.Value(config, Tag(CFG_N10_SENTENCE_ENDS, field, language));
    w.Value(config, Tag(CFG_N11_WORD_SEPARATORS, field, language));
    // The L block goes first, then the G block, 12 numbers each, so 96 bytes close every language.
    for (int selector = 0; selector < 2; ++selector) {
        u32 numbers[12] = {};
        FieldWordNumbersRead(config, field.c_str(), language.c_str(), selector, numbers);
        for (u32 n : numbers)
            w.Number(n);
    }
}

// ---- parsing -------------------------------------------------------------------------

struct BlobReader {
    u8* base;
    u32 size;
    u32 at = 0;
    // Once false it stays false: later reads return 0 or null and do not advance, so callers may
    // read several items and check once at the end.
    bool ok = true;

    bool Need(u32 n) {
        // Since at never exceeds size, the subtraction cannot wrap, whereas at + n could overflow
        // for a large n.
        if (!ok || n > size - at)
            ok = false;
        return ok;
    }
    u32 Byte() { return Need(1) ? base[at++] : 0; }
    // A value behind its length byte: the pointer (null when empty) and,
    // when asked, its length (0 when empty).
    const char* Value(u32* length = nullptr) {
        u32 n = Byte();
        if (length)
            *length = 0;
        if (!Need(n))
            return nullptr;
        // The pointer goes straight into the blob and has no terminator of its own, so it must be
        // used together with the length.
        const char* v = n ? reinterpret_cast<const char*>(base + at) : nullptr;
        at += n;
        if (length)
            *length = n;
        return v;
    }
    // A NUL-terminated name of at most room - 1 characters.
    void Name(char* out, u32 room) {
        if (!ok)
            return;
        const void* nul = std::memchr(base + at, 0, size - at);
        u32 n = nul ? static_cast<u32>(static_cast<const u8*>(nul) - (base + at)) : size;
        // The name must leave room for its NUL in out. The builder refuses longer names
        // beforehand, so this guards against a blob with other contents.
        if (!nul || n >= room) {
            ok = false;
            return;
        }
        std::memcpy(out, base + at, n);
        out[n] = 0;
        at += n + 1;
    }
    // Skips the writer's padding and hands out the gap itself as storage. The product stays small
    // because counts come from a single byte.
    void* Placeholders(u32 count, size_t recordSize) {
        while (ok && at % kRecordAlign) {
            if (!Need(1))
                break;
            ++at;
        }
        if (!Need(static_cast<u32>(count * recordSize)))
            return nullptr;
        void* p = base + at;
        at += static_cast<u32>(count * recordSize);
        return p;
    }
    u32 Number() {
        if (!Need(4))
            return 0;
        u32 v;
        std::memcpy(&v, base + at, 4);
        at += 4;
        return v;
    }
};

// Fills one record from the running position. The two count checks must come before their loops,
// because the marks go into arrays of WORDDEF_MAX_MARKS elements; short data shows up only in the
// final ok.
bool ParseLanguage(BlobReader& r, WordDefLanguage_t* lang) {
    r.Name(lang->name, sizeof lang->name);
    lang->endMarkCount = r.Byte();
    if (lang->endMarkCount > WORDDEF_MAX_MARKS)
        return false;
    for (u32 i = 0; i < lang->endMarkCount; ++i)
        lang->endMarks[i] = r.Value(&lang->endMarkLengths[i]);
    lang->breakMarkCount = r.Byte();
    if (lang->breakMarkCount > WORDDEF_MAX_MARKS)
        return false;
    for (u32 i = 0; i < lang->breakMarkCount; ++i)
        lang->breakMarks[i] = r.Value(&lang->breakMarkLengths[i]);
    lang->sentenceEnds = r.Value(&lang->sentenceEndsLength);
    lang->wordSeparators = r.Value(&lang->wordSeparatorsLength);
    for (u32& n : lang->lNumbers)
        n = r.Number();
    for (u32& n : lang->gNumbers)
        n = r.Number();
    return r.ok;
}

// Clears the whole array first and copies at most size - 1 bytes, so the result is terminated and
// a longer value is cut.
void CopyName(char* out, u32 size, const char* value) {
    std::memset(out, 0, size);
    std::memcpy(out, value, strnlen(value, size - 1));
}

}  // namespace

// ---- building and parsing -----------------------------------------------------------

void FieldWordNumbersRead(ConfigObject_t* config, const char* shortName, const char* language,
                          int selector, u32 out[12]) {
    // Another selector leaves out untouched, so the caller's initial values stand.
    if (selector != 0 && selector != 1)
        return;
    for (u32 k = 1; k <= 12; ++k) {
        char tag[64];
        // For k = 1, selector 0, field "AB" and language "eng" the item is "F01L.AB.eng"; one that
        // is absent gives 0.
        std::snprintf(tag, sizeof tag, "F%02u%c.%s.%s", k, selector == 0 ? 'L' : 'G', shortName,
                      language);
        out[WordDefNumberIndex(k)] = static_cast<u32>(ConfigGetNumericValue(config, tag, 0));
    }
}

// Returns a new handle that is not kept here. Null arguments give null without an error, while
// settings that do not fit the format give null with ERR_WORD_RULES_DAMAGED.
mmHandle FieldWordDefinitionBuild(ConfigObject_t* config, const FieldInfo_t* record) {
    if (!config || !record)
        return nullptr;
    std::string field(record->shortName,
                      BoundedLength(record->shortName, sizeof record->shortName));
    ConfigActivate(config);
    BlobWriter w;
    w.bytes.reserve(613);
    w.Value(config, Tag(CFG_D60_WORD_DATA, field));
    // The comparison results are stored as one byte each, 0 or 1.
    w.Byte(InElementList(config, CFG_D62_EXPANSION_FIELDS, field.c_str()) ||
           InElementList(config, CFG_D67_EXPANSION_FIELDS2, field.c_str()));
    // Only the presence of the item counts here, not its contents.
    w.Byte(ConfigGetItemLength(config, Tag(CFG_59_STOPWORDS, field).c_str()) != CONFIG_NO_ITEM);
    std::vector<std::string> charsets = ListOrAll(config, CFG_C00_CHARSETS, field.c_str());
    std::vector<std::string> languages = ListOrAll(config, CFG_N03_LANGUAGES, field.c_str());
    // Checked before anything depending on the lists is written: counts must fit one byte, and
    // names must be shorter than their arrays to leave room for the NUL.
    bool fits = charsets.size() <= kMaxValue && languages.size() <= kMaxValue;
    for (const auto& c : charsets)
        fits = fits && c.size() < WORDDEF_CHARSET_NAME_SIZE;
    for (const auto& l : languages)
        fits = fits && l.size() < WORDDEF_LANGUAGE_NAME_SIZE;
    if (fits) {
        w.Byte(static_cast<u32>(charsets.size()));
        // All charset records lie together ahead of the first name, so the parser can index them
        // as an array; the language records of each charset follow the same pattern.
        w.Placeholders(static_cast<u32>(charsets.size()), sizeof(WordDefCharset_t));
        for (const auto& c : charsets) {
            w.Text(c);
            w.Byte(static_cast<u32>(languages.size()));
            w.Placeholders(static_cast<u32>(languages.size()), sizeof(WordDefLanguage_t));
            // The languages do not depend on the charset, so the full list is repeated under each
            // one: 2 charsets and 3 languages give 6 language bodies.
            for (const auto& l : languages)
                WriteLanguage(w, config, field, l);
        }
    }
    // Comes before the error check so that the activation above is balanced on the failing path
    // too.
    ConfigDeActivate(config);
    if (!fits || w.failed || w.bytes.size() > 0x7FFFFFFF) {
        SetError(ERR_WORD_RULES_DAMAGED);
        return nullptr;
    }
    mmHandle h = mmAlloc(static_cast<u32>(w.bytes.size()), MM_SINGLE, kBlobCategory, 0);
    std::memcpy(h, w.bytes.data(), w.bytes.size());
    return h;
}

namespace {

// Fills the header and the records in place; false when the blob does not
// hold what it says (the header is then zeroed).
bool ParseBlob(mmHandle blob, WordDefHeader_t* header) {
    std::memset(header, 0, sizeof *header);
    if (!blob)
        return false;
    BlobReader r{static_cast<u8*>(blob), mmGetSize(blob)};
    // Parsing works on a local header that is copied out only on success, which keeps the caller's
    // header zeroed after a failure.
    WordDefHeader_t h{};
    u32 d60Length = 0;
    const char* d60 = r.Value(&d60Length);
    h.d60Length = d60 ? d60Length : 0;
    h.d60 = d60;
    h.expansionFlag = r.Byte();
    h.ownStopwordFlag = r.Byte();
    h.charsetCount = r.Byte();
    h.charsets =
        static_cast<WordDefCharset_t*>(r.Placeholders(h.charsetCount, sizeof(WordDefCharset_t)));
    // On a failed read the records pointer may be null, so ok is tested before each record is
    // constructed.
    for (u32 c = 0; r.ok && c < h.charsetCount; ++c) {
        // The record is constructed inside the blob, so parsing modifies it. Parsing the same blob
        // again rebuilds the records in the same gaps and leaves the text around them alone.
        WordDefCharset_t* cs = new (&h.charsets[c]) WordDefCharset_t{};
        r.Name(cs->name, sizeof cs->name);
        cs->languageCount = r.Byte();
        cs->languages = static_cast<WordDefLanguage_t*>(
            r.Placeholders(cs->languageCount, sizeof(WordDefLanguage_t)));
        for (u32 l = 0; r.ok && l < cs->languageCount; ++l) {
            WordDefLanguage_t* lang = new (&cs->languages[l]) WordDefLanguage_t{};
            if (!ParseLanguage(r, lang))
                r.ok = false;
        }
    }
    if (!r.ok)
        return false;
    *header = h;
    return true;
}

}  // namespace

// An answer of 0 means either a blob that did not parse or a valid one without charsets.
u32 FieldWordDefinitionParse(mmHandle blob, WordDefHeader_t* header) {
    if (!header)
        return 0;
    return ParseBlob(blob, header) ? header->charsetCount : 0;
}

// ---- the table's current field --------------------------------------------------------

void WordDefBuildDefault(FieldTablePrivate* p, ConfigObject_t* config) {
    // Only the first two characters are compared, so a value that merely starts with "PC" is
    // replaced as well. Since "PC" is also the default, missing items lead to "pc-437" and "eng".
    const char* charset = ConfigGetStringValue(config, CFG_C00_ALL, "PC");
    const char* language = ConfigGetStringValue(config, CFG_N03_ALL, "PC");
    CopyName(p->defaultCharset.name, sizeof p->defaultCharset.name,
             std::strncmp(charset, "PC", 2) == 0 ? "pc-437" : charset);
    CopyName(p->defaultLanguage.name, sizeof p->defaultLanguage.name,
             std::strncmp(language, "PC", 2) == 0 ? "eng" : language);
    WordDefLanguage_t& l = p->defaultLanguage;
    l.endMarkCount = 1;
    l.breakMarkCount = 1;
    std::memset(l.lNumbers, 0, sizeof l.lNumbers);
    std::memset(l.gNumbers, 0, sizeof l.gNumbers);
}

// Supplies the pointers that WordDefBuildDefault leaves out, while the mark counts come from
// there. Some of them point into p itself, so they hold only as long as p stays at its address.
void WordDefLinkDefault(FieldTablePrivate* p) {
    if (!p->defaultDefinition)
        return;
    WordDefLanguage_t& l = p->defaultLanguage;
    l.endMarks[0] = kDefaultEndMarks;
    l.endMarkLengths[0] = sizeof kDefaultEndMarks;
    l.breakMarks[0] = kDefaultBreakMarks;
    l.breakMarkLengths[0] = sizeof kDefaultBreakMarks;
    l.sentenceEnds = kDefaultSentenceEnds;
    l.sentenceEndsLength = sizeof kDefaultSentenceEnds;
    l.wordSeparators = kDefaultWordSeparators;
    l.wordSeparatorsLength = sizeof kDefaultWordSeparators;
    p->defaultCharset.languageCount = 1;
    p->defaultCharset.languages = &p->defaultLanguage;
    // No D60 value, both flags off and a single charset.
    p->defaultHeader = WordDefHeader_t{0, nullptr, 0, 0, 1, &p->defaultCharset};
}

// Mode 1 answers the built-in definition tuned to the current field; other modes parse the current
// blob. Both headers live in the table's private data and are reused by later calls, so a caller
// must not expect an earlier result to stay unchanged.
WordDefHeader_t* GenericGetFieldWordInfo(FieldTableObject_t* table, int mode) {
    FieldTablePrivate* p = FieldTablePriv(table);
    if (!p || !p->recordA)
        return nullptr;
    if (mode == 1) {
        const FieldInfo_t* f = p->recordA;
        bool alpha = (f->flags & FIELD_ALPHA_POSTED) != 0;
        bool numeric = (f->flags & FIELD_NUMERIC_POSTED) != 0;
        // Switches F02, F06 and F10 of a block by the field's posting bits.
        auto adjust = [&](u32* block) {
            if (alpha)
                block[WordDefNumberIndex(2)] = 1;
            if (numeric)
                block[WordDefNumberIndex(6)] = 1;
            if (alpha && numeric)
                block[WordDefNumberIndex(10)] = 1;
            // Without posting bits the data type decides: ordinary data switches on all three
            // numbers, numeric data only F06, and other types change nothing.
            if (!alpha && !numeric) {
                if (f->dataType == FIELD_DATA_ORDINARY) {
                    block[WordDefNumberIndex(2)] = block[WordDefNumberIndex(6)] =
                        block[WordDefNumberIndex(10)] = 1;
                } else if (f->dataType == FIELD_DATA_NUMERIC) {
                    block[WordDefNumberIndex(6)] = 1;
                }
            }
        };
        WordDefLanguage_t& l = p->defaultLanguage;
        // Index type 2 uses the L numbers, types 1 and 3 the G numbers. The block not in use is
        // zeroed, and with another type both are.
        if (f->indexType == 2)
            adjust(l.lNumbers);
        else
            std::memset(l.lNumbers, 0, sizeof l.lNumbers);
        if (f->indexType == 1 || f->indexType == 3)
            adjust(l.gNumbers);
        else
            std::memset(l.gNumbers, 0, sizeof l.gNumbers);
        return &p->defaultHeader;
    }
    if (!p->currentBlob)
        return nullptr;
    // Set before parsing because the header will point into the current blob; it stays set even if
    // the parse fails.
    p->blobLocked = 1;
    return ParseBlob(p->currentBlob, &p->parsedHeader) ? &p->parsedHeader : nullptr;
}
