// The hotlink helper: parsing, cross-reference rewriting, database lookup,
// search context, data types.
#include "core/localdb/hotlink.h"

#include <cstring>
#include <string>

#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handle.h"
#include "core/search/localse.h"

namespace {

constexpr u8 kEsc = 0x1B;
constexpr u32 kPrivateCategory = 3;
constexpr u32 kTextCategory = 9;
constexpr u32 kMaxDigits = 32;
// A code's position in this string is the type number ut_HLGetHotlinkType answers, and the order
// is the priority when a text holds several codes. Reordering it changes both.
constexpr char kTypeCodes[] = "XYGZxRrA";
// The order must follow the HL_ keyword numbers: HParse compares an index into this table with
// HL_SEARCH or HL_GOTO and uses the same index for the text part it stores.
constexpr const char* kKeywords[HL_KEYWORDS] = {"SEARCH(", "BOS(", "LITERAL(", "SHOW(", "GOTO("};

// A hotlink text: every read is bounded by n.
struct View {
    // Not owned: the bytes must outlive the view.
    const u8* p;
    u32 n;
};

// A null text gives an empty view whatever the length says, so the readers below need no null
// check.
View MakeView(const char* text, u32 length) {
    return {reinterpret_cast<const u8*>(text ? text : ""), text ? length : 0};
}

bool IsDigit(u8 c) {
    return c >= '0' && c <= '9';
}

// The offset just after ESC code, or -1. Escaped bytes (ESC ESC, ESC "8")
// never start a code.
i64 FindCode(View v, u8 code) {
    for (u32 i = 0; i + 1 < v.n;) {
        if (v.p[i] != kEsc) {
            ++i;
            continue;
        }
        const u8 c = v.p[i + 1];
        if (c == code && c != kEsc && c != '8')
            return i + 2;
        // Both bytes of the pair are passed at once. In ESC ESC X the first two go together and X
        // is plain text; a step of one byte would take the second ESC with X as a code.
        i += 2;
    }
    return -1;
}

// The offset of the next ESC at or after from, or n.
u32 NextEsc(View v, u32 from) {
    // An escaped byte begins with ESC too, so a field cut with this ends there as well.
    for (u32 i = from; i < v.n; ++i) {
        if (v.p[i] == kEsc)
            return i;
    }
    return v.n;
}

// Reads up to kMaxDigits decimal digits at *at (moving it on); the value
// saturates at 0xFFFFFFFF. found tells whether there was a digit.
u32 ReadNumber(View v, u32* at, bool* found = nullptr) {
    u64 value = 0;
    u32 digits = 0;
    // Digits after the 32nd stay unread, so a caller that expects a comma next finds a digit and
    // refuses the text.
    while (*at < v.n && IsDigit(v.p[*at]) && digits < kMaxDigits) {
        value = value * 10 + (v.p[*at] - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits: 4294967296
        // becomes 4294967295, and further digits leave it there.
        if (value > 0xFFFFFFFFull)
            value = 0xFFFFFFFFull;
        ++*at;
        ++digits;
    }
    if (found)
        *found = digits > 0;
    return static_cast<u32>(value);
}

std::string Slice(View v, u32 from, u32 to) {
    if (from >= v.n || to <= from)
        return std::string();
    if (to > v.n)
        to = v.n;
    return std::string(reinterpret_cast<const char*>(v.p + from), to - from);
}

// The offset after the type code, or -1.
i64 TypeCodeEnd(View v) {
    // The codes are tried by priority, not by place: with ESC A first in the text and ESC G later,
    // the offset after G is answered.
    for (const char* c = kTypeCodes; *c; ++c) {
        i64 at = FindCode(v, static_cast<u8>(*c));
        if (at >= 0)
            return at;
    }
    return -1;
}

// The keyword that begins at the offset, or HL_KEYWORDS.
u32 KeywordAt(View v, u32 at) {
    for (u32 k = 0; k < HL_KEYWORDS; ++k) {
        const u32 len = static_cast<u32>(std::strlen(kKeywords[k]));
        // The test of at against n comes first, since the unsigned n - at would wrap for an offset
        // past the end.
        if (at <= v.n && v.n - at >= len && std::memcmp(v.p + at, kKeywords[k], len) == 0)
            return k;
    }
    return HL_KEYWORDS;
}

// The bounds of the action list: [start, end); false when there is none.
bool ActionList(View v, u32* start, u32* end) {
    i64 code = TypeCodeEnd(v);
    if (code < 0)
        return false;
    u32 at = static_cast<u32>(code);
    bool found = false;
    // The number counts the bytes after its comma. In "9,BOS(2,#7)" start is the B and end lies 9
    // bytes on, just past the closing bracket.
    const u32 total = ReadNumber(v, &at, &found);
    if (!found || at >= v.n || v.p[at] != ',')
        return false;
    *start = at + 1;
    // Summed in 64 bits because a saturated total would wrap a 32-bit offset to a small one; a
    // total past the hotlink is cut to its end.
    const u64 limit = static_cast<u64>(*start) + total;
    *end = limit > v.n ? v.n : static_cast<u32>(limit);
    return true;
}

// Finds the item of the keyword: its text offset and length (cut at the end
// of the hotlink). The walk stops at an item of no known keyword and at the
// list's total length.
bool FindItem(View v, u32 keyword, u32* textAt, u32* textLength) {
    u32 at = 0, end = 0;
    if (!ActionList(v, &at, &end))
        return false;
    while (at < end) {
        const u32 k = KeywordAt(v, at);
        if (k == HL_KEYWORDS)
            return false;
        u32 q = at + static_cast<u32>(std::strlen(kKeywords[k]));
        bool found = false;
        const u32 n = ReadNumber(v, &q, &found);
        if (!found || q >= v.n || v.p[q] != ',')
            return false;
        const u32 text = q + 1;
        // The first item of a keyword wins. Since q is below n, text is at most n and the
        // subtraction cannot wrap.
        if (k == keyword) {
            *textAt = text;
            *textLength = n > v.n - text ? v.n - text : n;
            return true;
        }
        // The item's own count moves the walk, so its text may contain brackets or keywords. For
        // "BOS(2,#7)" at offset 0 the text begins at 6 and the next item at 6 + 2 + 1 = 9.
        const u64 next = static_cast<u64>(text) + n + 1;  // past the text and its ")"
        if (next >= end)
            return false;
        at = static_cast<u32>(next);
    }
    return false;
}

// The handle belongs to the caller. A NUL is added after the text but is not part of the lengths
// reported, and NULs inside the text are kept.
mmHandle TextHandle(const std::string& text) {
    mmHandle h = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, kTextCategory, 0);
    std::memcpy(mmLock(h), text.c_str(), text.size() + 1);
    return h;
}

// The digits of a text (a number written into generated text keeps only
// its digits).
std::string DigitsOf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (IsDigit(static_cast<u8>(c)))
            out += c;
    }
    // Never empty, so every number written into generated text can be read back by ReadNumber.
    return out.empty() ? std::string("0") : out;
}

// The count covers the text alone, without the closing bracket, which is what FindItem expects
// when it steps over an item: "#7" under "BOS(" gives "BOS(2,#7)".
std::string Item(const char* keyword, const std::string& text) {
    return std::string(keyword) + std::to_string(text.size()) + "," + text + ")";
}

// Builds an action hotlink that HParse can read from one that carries bare numbers. G is preferred
// to A, and A to X; database code and covered text are carried over. ESC G 7 becomes ESC M "1;"
// ESC G "9,BOS(2,#7)", set between the opening and closing codes.
std::string RewriteCrossReference(View v) {
    const std::string esc(1, static_cast<char>(kEsc));
    std::string out = esc + "\xF0" + esc + "L" + esc + "D";
    i64 d = FindCode(v, 'D');
    if (d >= 0)
        out += Slice(v, static_cast<u32>(d), NextEsc(v, static_cast<u32>(d)));
    out += esc + "M";
    i64 g = FindCode(v, 'G');
    i64 a = g >= 0 ? -1 : FindCode(v, 'A');
    i64 x = FindCode(v, 'X');
    if (g >= 0 || a >= 0) {
        const u32 at = static_cast<u32>(g >= 0 ? g : a);
        const std::string n = DigitsOf(Slice(v, at, NextEsc(v, at)));
        const std::string list = Item("BOS(", "#" + n);
        out += "1;" + esc + "G" + std::to_string(list.size()) + "," + list;
        // An A link is written with the G code, and this keeps it distinguishable: HParse stores
        // qNumber 0 instead of its default 3.
        if (a >= 0)
            out += esc + "Q0";
    } else if (x >= 0) {
        const u32 at = static_cast<u32>(x);
        const std::string numbers = Slice(v, at, NextEsc(v, at));
        // Fields after the fifth are dropped, the third is read but not used, and missing ones
        // become "0". "12,3,4,5,6" gives the search RECORDS(ALL,"12"), 17 bytes long, and the GOTO
        // text "3,5,6"; both items together make 41 bytes, so the list is introduced by "41,".
        std::string part[5];
        u32 k = 0;
        for (char c : numbers) {
            if (c == ',') {
                if (++k >= 5)
                    break;
            } else {
                part[k] += c;
            }
        }
        for (std::string& p : part)
            p = DigitsOf(p);
        const std::string search = "RECORDS(ALL,\"" + part[0] + "\")";
        const std::string go = part[1] + "," + part[3] + "," + part[4];
        const std::string list = Item("SEARCH(", search) + Item("GOTO(", go);
        out += "2;" + esc + "X" + std::to_string(list.size()) + "," + list;
    }
    i64 p = FindCode(v, 'P');
    i64 l = FindCode(v, 'l');
    if (p >= 0) {
        // FindCode answers the offset after the two code bytes, so stepping back 2 copies ESC P
        // along with its text, and stops before an ESC l, because one is appended below in any
        // case.
        const u32 from = static_cast<u32>(p) - 2;
        const u32 to = l > p ? static_cast<u32>(l) - 2 : v.n;
        out += Slice(v, from, to);
    }
    out += esc + "l" + esc + "\xFF";
    return out;
}

// ---- the helper ------------------------------------------------------------------

HotlinkHelperPrivate_t* P(HotlinkHelperObject_t* h) {
    // Goes through the handle and not privateData, so the methods work without HActivate; they
    // need the block that HDestroy frees.
    return static_cast<HotlinkHelperPrivate_t*>(mmLock(h->privateHandle));
}

// Returns the private block to its state before a parse. The handles must be freed before the
// memset wipes them. The context kept by HSaveContext goes too, so an HParse between saving and
// restoring loses it. The block must hold zeros or valid handles on entry.
void ClearParts(HotlinkHelperPrivate_t* p) {
    for (HotlinkTextPart_t& t : p->texts) {
        if (t.handle)
            mmFree(t.handle);
    }
    if (p->savedStatement)
        mmFree(p->savedStatement);
    RERecordRelease(&p->savedRecord);
    std::memset(p, 0, sizeof *p);
    RERecordInit(&p->savedRecord);
    p->type = HL_TYPE_NONE;
    // -1 stands for no mark number; the values here remain when the hotlink lacks the matching
    // code.
    p->markNumber = -1;
    p->qNumber = 3;
    p->actionKind = 4;
    p->form = HL_FORM_NONE;
}

// Fills the rest of dst with NULs and always leaves at least one: with size 5, "ABCDEF" becomes
// "ABCD". The size must not be 0.
void CopyCut(char* dst, u32 size, const std::string& text) {
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

void HActivate(HotlinkHelperObject_t* h) {
    if (CoreFirstActivation(&h->activations))
        h->privateData = P(h);
}

void HDeActivate(HotlinkHelperObject_t* h) {
    // A call without a matching HActivate is ignored, so the count cannot fall below zero.
    if (h->activations > 0 && CoreLastDeactivation(&h->activations))
        h->privateData = nullptr;
}

void HDestroy(HotlinkHelperObject_t* h) {
    // Makes a second call harmless. The object itself stays with its owner; only the private block
    // and what it holds are freed.
    if (!h->privateHandle)
        return;
    ClearParts(P(h));
    mmFree(h->privateHandle);
    h->privateHandle = nullptr;
    h->privateData = nullptr;
}

void HParse(HotlinkHelperObject_t* h, const char* hotlink, u32 length) {
    HotlinkHelperPrivate_t* p = P(h);
    ClearParts(p);
    View in = MakeView(hotlink, length);
    // Declared outside the branch because the view points into it until the end of the parse.
    std::string rewritten;
    if (ut_HLIsCrossReference(hotlink, length)) {
        rewritten = RewriteCrossReference(in);
        in = MakeView(rewritten.data(), static_cast<u32>(rewritten.size()));
        p->form = HL_FORM_REWRITTEN;
    } else {
        p->form = HL_FORM_ACTION;
    }
    const View v = in;
    i64 d = FindCode(v, 'D');
    if (d >= 0)
        CopyCut(p->databaseCode, HL_CODE_SIZE,
                Slice(v, static_cast<u32>(d), NextEsc(v, static_cast<u32>(d))));
    // The set name runs to "(" and the range to ")"; an ESC or the end of the text closes either.
    // "NAME(1990-1995)" gives set name "NAME" and range "1990-1995", which RangeFits compares
    // later.
    i64 e = FindCode(v, 'E');
    if (e >= 0) {
        u32 at = static_cast<u32>(e);
        u32 end = at;
        while (end < v.n && v.p[end] != kEsc && v.p[end] != '(')
            ++end;
        CopyCut(p->setName, HL_SET_SIZE, Slice(v, at, end));
        if (end < v.n && v.p[end] == '(') {
            u32 close = end + 1;
            while (close < v.n && v.p[close] != ')' && v.p[close] != kEsc)
                ++close;
            CopyCut(p->range, HL_RANGE_SIZE, Slice(v, end + 1, close));
        }
    }
    i64 q = FindCode(v, 'Q');
    if (q >= 0) {
        u32 at = static_cast<u32>(q);
        bool found = false;
        u32 n = ReadNumber(v, &at, &found);
        if (found)
            p->qNumber = static_cast<i32>(n);
    }
    p->type = ut_HLGetHotlinkType(reinterpret_cast<const char*>(v.p), v.n);
    if (p->type <= HL_TYPE_G) {
        u32 start = 0, end = 0;
        p->actionKind = 4;
        // Only the first item decides the kind. An empty list is left out, since the bytes at
        // start would then lie outside it.
        if (ActionList(v, &start, &end) && start < end) {
            u32 k = KeywordAt(v, start);
            if (k == HL_SEARCH)
                p->actionKind = 0;
            else if (k == HL_BOS || k == HL_LITERAL)
                p->actionKind = 1;
        }
    }
    i64 m = FindCode(v, 'M');
    if (m >= 0) {
        u32 at = static_cast<u32>(m);
        bool found = false;
        u32 n = ReadNumber(v, &at, &found);
        // The number counts only when a semicolon follows; otherwise markNumber stays -1.
        if (found && at < v.n && v.p[at] == ';')
            p->markNumber = static_cast<i32>(n);
    }
    // Overrides the kind taken from the action list, so it must come after that step.
    if (p->markNumber == 42)
        p->actionKind = 3;
    for (u32 k = 0; k < HL_KEYWORDS; ++k) {
        u32 at = 0, len = 0;
        if (!FindItem(v, k, &at, &len))
            continue;
        std::string text = Slice(v, at, at + len);
        // The size check keeps a single quote character from being taken as both the opening and
        // the closing one.
        if (k == HL_SHOW && text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        p->texts[k].handle = TextHandle(text);
        p->texts[k].length = static_cast<u32>(text.size());
        if (k == HL_GOTO) {
            View g = MakeView(text.data(), static_cast<u32>(text.size()));
            u32 pos = 0;
            bool ok = true;
            for (u32 i = 0; i < 3 && ok; ++i) {
                bool found = false;
                p->gotoNumbers[i] = ReadNumber(g, &pos, &found);
                // Reading stops at the first number or comma that is missing, and the rest stay 0:
                // "3,5" gives 3, 5, 0. gotoFound is set all the same, as it tells that the item
                // was there.
                ok = found && (i == 2 || (pos < g.n && g.p[pos++] == ','));
            }
            p->gotoFound = 1;
        }
    }
    i64 c = FindCode(v, 'P');
    if (c >= 0) {
        u32 at = static_cast<u32>(c);
        if (at + 1 < v.n && v.p[at] == kEsc && v.p[at + 1] == 0xFF)
            at += 2;
        u32 end = at;
        while (end < v.n && !(v.p[end] == kEsc && end + 1 < v.n && v.p[end + 1] == 0xF0))
            ++end;
        // The part is stored even when the text is empty, so the getter answers an empty string
        // for a bare ESC P and null when there is no ESC P.
        std::string covered = Slice(v, at, end);
        p->texts[HL_TEXT_COVERED].handle = TextHandle(covered);
        p->texts[HL_TEXT_COVERED].length = static_cast<u32>(covered.size());
    }
}

// An empty field is answered as null with length 0. The pointer leads into the private block and
// holds until the next HParse or HDestroy.
const char* Field(const char* text, int* length) {
    const u32 n = static_cast<u32>(std::strlen(text));
    if (length)
        *length = static_cast<int>(n);
    return n ? text : nullptr;
}

const char* HGetDatabaseCode(HotlinkHelperObject_t* h, int* length) {
    return Field(P(h)->databaseCode, length);
}
const char* HGetSetName(HotlinkHelperObject_t* h, int* length) {
    return Field(P(h)->setName, length);
}
const char* HGetRange(HotlinkHelperObject_t* h, int* length) {
    return Field(P(h)->range, length);
}
i32 HGetType(HotlinkHelperObject_t* h) {
    return P(h)->type;
}
int HGetMarkNumber(HotlinkHelperObject_t* h) {
    return P(h)->markNumber;
}
int HGetQNumber(HotlinkHelperObject_t* h) {
    return P(h)->qNumber;
}
// 0 when the list starts with SEARCH, 1 for BOS or LITERAL, 3 for mark number 42, and 4 for the
// rest.
int HGetActionKind(HotlinkHelperObject_t* h) {
    return P(h)->actionKind;
}
int HGetForm(HotlinkHelperObject_t* h) {
    return P(h)->form;
}

// Each out pointer may be null. The result tells whether there was a GOTO item; without one the
// numbers are 0.
int HGetGoto(HotlinkHelperObject_t* h, int* first, int* second, int* third) {
    HotlinkHelperPrivate_t* p = P(h);
    if (first)
        *first = static_cast<int>(p->gotoNumbers[0]);
    if (second)
        *second = static_cast<int>(p->gotoNumbers[1]);
    if (third)
        *third = static_cast<int>(p->gotoNumbers[2]);
    return p->gotoFound;
}

// Null means the hotlink has no such item, while an empty item gives an empty string. The text
// stays owned by the helper and is freed by the next HParse or HDestroy.
const char* TextOf(HotlinkHelperObject_t* h, u32 which, int* length) {
    HotlinkTextPart_t& t = P(h)->texts[which];
    if (length)
        *length = t.handle ? static_cast<int>(t.length) : 0;
    if (!t.handle)
        return nullptr;
    t.locked = 1;  // locking is free; the flag is kept for callers that read it
    return static_cast<const char*>(mmLock(t.handle));
}

const char* HGetSearchText(HotlinkHelperObject_t* h, int* length) {
    return TextOf(h, HL_TEXT_SEARCH, length);
}
const char* HGetBOSText(HotlinkHelperObject_t* h, int* length) {
    return TextOf(h, HL_TEXT_BOS, length);
}
const char* HGetLiteralText(HotlinkHelperObject_t* h, int* length) {
    return TextOf(h, HL_TEXT_LITERAL, length);
}
const char* HGetShowText(HotlinkHelperObject_t* h, int* length) {
    return TextOf(h, HL_TEXT_SHOW, length);
}
const char* HGetGotoText(HotlinkHelperObject_t* h, int* length) {
    return TextOf(h, HL_TEXT_GOTO, length);
}
const char* HGetCoveredText(HotlinkHelperObject_t* h, int* length) {
    return TextOf(h, HL_TEXT_COVERED, length);
}

// ---- finding the addressed database ------------------------------------------------

std::string Item(ConfigObject_t* config, const char* tag, u32 size) {
    // The whole buffer is returned, NULs included, because the date range item holds two strings
    // one behind the other; CString takes single strings out of it.
    std::string buffer(size, '\0');
    ConfigGetItem(config, tag, buffer.data(), size);
    return buffer;
}

std::string CString(const std::string& s, size_t from = 0) {
    // A start past the end is allowed: RangeFits asks for the second string even when the first
    // one fills the buffer.
    if (from >= s.size())
        return std::string();
    size_t nul = s.find('\0', from);
    return s.substr(from, nul == std::string::npos ? std::string::npos : nul - from);
}

// Compares as text, not as numbers or dates. The link's range is "low-high", or one value that
// serves as both; anything from a second hyphen on is ignored.
bool RangeFits(const std::string& range, const std::string& l17) {
    size_t hyphen = range.find('-');
    std::string hlLow = range.substr(0, hyphen);
    std::string hlHigh = hlLow;
    if (hyphen != std::string::npos) {
        size_t next = range.find('-', hyphen + 1);
        hlHigh = range.substr(hyphen + 1,
                              next == std::string::npos ? std::string::npos : next - hyphen - 1);
    }
    std::string eLow = CString(l17);
    std::string eHigh = CString(l17, eLow.size() + 1);
    if (hlLow.empty() && hlHigh.empty() && eLow.empty() && eHigh.empty())
        return true;
    // Missing ends are filled from the other side, and later fills may use earlier ones, so the
    // order counts. For "-1995" against 1985 to 2000 the low end becomes 2000, which passes the
    // low test and leaves the high end to decide.
    if (hlLow.empty())
        hlLow = eHigh;
    if (eLow.empty())
        eLow = hlHigh;
    if (hlHigh.empty())
        hlHigh = eLow;
    if (eHigh.empty())
        eHigh = hlLow;
    // A real range may begin before the database does: "1980-1995" against 1985 to 2000 is raised
    // to 1985 and fits. The single value "1980" is not raised and fails.
    if (hlLow < eLow && hlLow != hlHigh)
        hlLow = eLow;
    // Padding with nines lets a short high end cover everything that begins with it: a database
    // ending in "1995" takes in "199506", which plain text order would put after it.
    while (hlHigh.size() < 36)
        hlHigh += '9';
    while (eHigh.size() < 36)
        eHigh += '9';
    return eLow <= hlLow && eHigh >= hlHigh;
}

// Compares one database's settings with the hotlink's target.
bool Matches(HotlinkHelperPrivate_t* p, ConfigObject_t* config) {
    ConfigActivate(config);
    const std::string code = CString(Item(config, CFG_L01_CODE, 17));
    const std::string family = CString(Item(config, CFG_L07_FAMILY, 9));
    const bool hasRange = ConfigGetItem(config, CFG_L17_DATE_RANGE, nullptr, 0) != nullptr;
    const std::string l17 = Item(config, CFG_L17_DATE_RANGE, 36);
    ConfigDeActivate(config);
    // An equal code settles it. Otherwise the set name must equal the family, and the range is
    // tested only when both the link and the database have one. The comparisons respect case.
    if (p->databaseCode[0] && code == p->databaseCode)
        return true;
    if (!p->setName[0] || family != p->setName)
        return false;
    if (!p->range[0] || !hasRange)
        return true;
    return RangeFits(p->range, l17);
}

int HFindGroupMember(HotlinkHelperObject_t* h, VirtualDatabase_t* group) {
    HotlinkHelperPrivate_t* p = P(h);
    if ((!p->databaseCode[0] && !p->setName[0]) || !group)
        return -1;
    group->Activate(group);
    int found = -1;
    const u32 n = group->CountMembers(group);
    // The loop ends through its condition and not a break, so the matching member is deactivated
    // too. The lowest matching index is answered, or -1.
    for (u32 i = 0; i < n && found < 0; ++i) {
        VirtualDatabase_t* member = group->GetMember(group, i);
        if (!member)
            continue;
        member->Activate(member);
        if (member->config && Matches(p, member->config))
            found = static_cast<int>(i);
        member->DeActivate(member);
    }
    group->DeActivate(group);
    return found;
}

int HFindListEntry(HotlinkHelperObject_t* h, DBList_t* list) {
    HotlinkHelperPrivate_t* p = P(h);
    if ((!p->databaseCode[0] && !p->setName[0]) || !list)
        return -1;
    list->Activate(list);
    int found = -1;
    const u32 n = list->Count(list);
    for (u32 i = 0; i < n && found < 0; ++i) {
        // Matches activates and deactivates the configuration itself, so only the list has to be
        // active here.
        ConfigObject_t* config = list->GetInfo(list, i);
        if (config && Matches(p, config))
            found = static_cast<int>(i);
    }
    list->DeActivate(list);
    return found;
}

// ---- search context ---------------------------------------------------------------

constexpr u32 kStatementStep = 1024;
// A statement that does not fit below this size is not saved, and HRestoreContext then leaves the
// search as it is.
constexpr u32 kStatementLimit = 1u << 20;

void HSaveContext(HotlinkHelperObject_t* h, VirtualDatabase_t* db) {
    HotlinkHelperPrivate_t* p = P(h);
    if (!db)
        return;
    db->Activate(db);
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    if (p->savedStatement)
        mmFree(p->savedStatement);
    p->savedStatement = nullptr;
    RERecordRelease(&p->savedRecord);
    RERecordInit(&p->savedRecord);
    if (se) {
        se->Activate(se);
        for (u32 size = kStatementStep; size <= kStatementLimit; size += kStatementStep) {
            mmHandle buffer = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, kTextCategory, 0);
            auto* text = static_cast<char*>(mmLock(buffer));
            std::memset(text, 0, size);
            se->GetSearch(se, text, size);
            // The buffer was zeroed, so a NUL in the byte before the last shows that the statement
            // ended early enough. With 1024 bytes, 1022 characters are accepted, while 1023 could
            // be a cut text and are fetched again with 2048.
            if (text[size - 2] == '\0') {
                p->savedStatement = buffer;
                break;
            }
            mmFree(buffer);
        }
        se->DeActivate(se);
    }
    if (re) {
        re->Activate(re);
        re->GetRERecord(re, &p->savedRecord, "*A");
        p->savedMarkup = re->GetMarkupLevel(re);
        re->DeActivate(re);
        p->savedValid = 1;
    }
    db->DeActivate(db);
}

void HRestoreContext(HotlinkHelperObject_t* h, VirtualDatabase_t* db) {
    HotlinkHelperPrivate_t* p = P(h);
    if (!db)
        return;
    db->Activate(db);
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    const char* statement =
        p->savedStatement ? static_cast<const char*>(mmLock(p->savedStatement)) : nullptr;
    // The search is set and counted before the extractor is positioned below. The saved parts are
    // not used up, so the same context can be restored more than once.
    if (se && statement && statement[0]) {
        se->Activate(se);
        se->SetSearch(se, statement);
        HitCount_t counts{};
        se->CheckInProgress(se);
        se->CountHits(se, &counts, 1, 0);
        se->CheckOutProgress(se);
        se->DeActivate(se);
    }
    if (re && p->savedValid) {
        re->Activate(re);
        re->PositionRE(re, &p->savedRecord);
        re->SetMarkupLevel(re, p->savedMarkup);
        re->DeActivate(re);
    }
    db->DeActivate(db);
}

// Filled by position, so the order must follow the members of HotlinkHelperObject_t. Many getters
// share a signature, and swapping two of them would still compile.
constexpr HotlinkHelperObject_t kTemplate = {
    HActivate,        HDeActivate,
    HDestroy,         HParse,
    HGetDatabaseCode, HGetSetName,
    HGetRange,        HGetType,
    HGetMarkNumber,   HGetQNumber,
    HGetActionKind,   HGetGoto,
    HGetSearchText,   HGetBOSText,
    HGetLiteralText,  HGetShowText,
    HGetGotoText,     HGetCoveredText,
    HFindGroupMember, HFindListEntry,
    HSaveContext,     HRestoreContext,
    HGetForm,         nullptr,
    nullptr,          0,
};

}  // namespace

// ---- exported ------------------------------------------------------------------------

void HotlinkHelperPtrCreate(HotlinkHelperObject_t* h) {
    *h = kTemplate;
    h->privateHandle =
        mmAlloc(sizeof(HotlinkHelperPrivate_t), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    auto* p = static_cast<HotlinkHelperPrivate_t*>(mmLock(h->privateHandle));
    // ClearParts frees any handle it finds that is not null, so the block has to be zero before
    // its first call, which then sets the defaults that are not zero.
    std::memset(p, 0, sizeof *p);
    ClearParts(p);
    h->activations = 0;
}

i32 ut_HLGetHotlinkType(const char* hotlink, u32 length) {
    const View v = MakeView(hotlink, length);
    for (u32 i = 0; kTypeCodes[i]; ++i) {
        if (FindCode(v, static_cast<u8>(kTypeCodes[i])) >= 0)
            return static_cast<i32>(i);
    }
    return HL_TYPE_NONE;
}

int ut_HLIsCrossReference(const char* hotlink, u32 length) {
    const View v = MakeView(hotlink, length);
    i64 code = TypeCodeEnd(v);
    // Only record links and graphics are made by the cooker; another type
    // without an action list stays as it is.
    const i32 type = ut_HLGetHotlinkType(hotlink, length);
    if (code < 0 || (type != HL_TYPE_X && type != HL_TYPE_G && type != HL_TYPE_A))
        return 0;
    // Looks for a keyword after the first comma that precedes the next ESC. "9,BOS(2,#7)" has one
    // and is an action link; "12,3,4,5,6" has none, nor does a bare "7", so both are
    // cross-references.
    const u32 end = NextEsc(v, static_cast<u32>(code));
    u32 at = static_cast<u32>(code);
    while (at < end && v.p[at] != ',')
        ++at;
    at = at < end ? at + 1 : end;
    return KeywordAt(v, at) == HL_KEYWORDS ? 1 : 0;
}

mmHandle ut_HLRewriteCrossReference(const char* hotlink, u32 length, int* newLength) {
    const View v = MakeView(hotlink, length);
    // A hotlink that is no cross-reference is copied unchanged, so the caller gets a new handle to
    // free either way.
    std::string out =
        ut_HLIsCrossReference(hotlink, length) ? RewriteCrossReference(v) : Slice(v, 0, v.n);
    if (newLength)
        *newLength = static_cast<int>(out.size());
    return TextHandle(out);
}

mmHandle ut_HLGetActionText(const char* hotlink, u32 length, HotlinkKeyword keyword,
                            int* textLength) {
    const View v = MakeView(hotlink, length);
    u32 at = 0, len = 0;
    if (textLength)
        *textLength = 0;
    // Works on the text as given: a cross-reference has no items until it is rewritten, and the
    // quotes of a SHOW text stay, unlike in HParse. The caller frees the handle.
    if (keyword >= HL_KEYWORDS || !FindItem(v, keyword, &at, &len))
        return nullptr;
    if (textLength)
        *textLength = static_cast<int>(len);
    return TextHandle(Slice(v, at, at + len));
}

namespace {

void TypeValue(const std::string& item, const char* key, char* out, u32 size) {
    const size_t keyLength = std::strlen(key);
    size_t at = 0;
    while (at < item.size()) {
        // A key is matched only at the start or right after a comma, so the same letters inside a
        // value are passed over. In "FAM=TXT,FMT=ASC" the key "FMT=" is found at 8 and gives
        // "ASC". When the key is absent, out is left untouched.
        if (item.compare(at, keyLength, key) == 0) {
            size_t from = at + keyLength;
            size_t comma = item.find(',', from);
            CopyCut(
                out, size,
                item.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            return;
        }
        size_t comma = item.find(',', at);
        if (comma == std::string::npos)
            return;
        at = comma + 1;
    }
}

}  // namespace

int ut_HLGetDataTypeInfo(u32 type, ConfigObject_t* config, DataTypeInfo_t* out) {
    // Cleared first, so a return of 0 and keys that are absent both leave empty strings.
    std::memset(out, 0, sizeof *out);
    if (!config)
        return 0;
    const std::string tag = CfgTag(CFG_D61_DATA_TYPE, type);
    ConfigActivate(config);
    const char* value = ConfigGetStringValue(config, tag.c_str(), nullptr);
    // Copied while the configuration is still active; afterwards value is only tested for null.
    const std::string item = value ? value : "";
    ConfigDeActivate(config);
    if (!value)
        return 0;
    TypeValue(item, "FAM=", out->family, sizeof out->family);
    TypeValue(item, "FMT=", out->format, sizeof out->format);
    TypeValue(item, "STOR=", out->storage, sizeof out->storage);
    TypeValue(item, "CHRSET=", out->characterSet, sizeof out->characterSet);
    TypeValue(item, "LANG=", out->language, sizeof out->language);
    TypeValue(item, "VER=", out->version, sizeof out->version);
    return 1;
}

int GetDataTypeInfo(VirtualDatabase_t* database, u32 type, DataTypeInfo_t* out) {
    std::memset(out, 0, sizeof *out);
    if (!database)
        return 0;
    database->Activate(database);
    // The database stays active while its configuration is read; a database without one gives 0.
    int found = ut_HLGetDataTypeInfo(type, database->config, out);
    database->DeActivate(database);
    return found;
}
