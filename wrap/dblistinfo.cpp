/*
 * Reads what one database entry says about itself (code, set, dates, server) and decides whether a
 * URL selection names it. Contains walks the decoded parts of a selection, collects id patterns, a
 * set and dates, and hands them to FindDbid and FindSet; a set text that does not name the entry's
 * set may go on to FindSetBySearch, which opens the database through the entry's list. Dates are
 * compared as seconds from ConvertVXDate. The entry's code is cached, so whatever rebinds the
 * object to another entry must empty that cache.
 */
#include "wrap/dblistinfo.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/util.h"
#include "wrap/dblist.h"
#include "wrap/sanctuary.h"
#include "wrap/search.h"
#include "wrap/vxurl.h"

namespace {

// One pointer shared by the whole program and not owned here: SetCurrent replaces it without
// deleting, so the object must outlive its time as the current one. Null means there is no server
// connection.
core_RemoteConnectionAccess* remote_connection = nullptr;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number written by the digits of text[from, from + n); 0 when a
// character there is no digit or lies past the text.
unsigned Digits(const char* text, unsigned size, unsigned from, unsigned n) {
    unsigned value = 0;
    for (unsigned i = from; i < from + n; ++i) {
        // Stops with the digits read so far, so "7x" read over two characters gives 7.
        if (i >= size || !IsDigit(text[i]))
            return value;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// Days from 1 January 1970 to the date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. For 1 January 1970 that gives year 1969, era 4, yoe 369, doy 306
    // and doe 135080; 4 * 146097 + 135080 is 719468, and taking off 719468 leaves day 0.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are shifted by 399 first; year -1 falls in
    // era -1 with yoe 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

int SameLetter(char a, char b) {
    // The casts matter where char is signed: a character above 127 would otherwise reach
    // CharToUpper as a negative number.
    return CharToUpper(static_cast<unsigned char>(a)) == CharToUpper(static_cast<unsigned char>(b));
}

char Upper(char c) {
    return static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
}

// One pattern of FindDbid against the code (see the header's table).
int MatchOnePattern(const char* pattern, unsigned length, const char* code) {
    // Walks the pattern and the code side by side and at the same time writes a simpler pattern
    // into match. Without a "*" the walk alone decides; with one, the checks made before the star
    // must hold and PatternIMatch then decides on the rewritten pattern.
    const unsigned size = static_cast<unsigned>(std::strlen(code));
    char match[256];
    unsigned out = 0;
    unsigned at = 0;  // characters of the code consumed
    bool star = false;
    bool ok = true;
    // Checks one character of the code unless a "*" came before.
    auto check = [&](bool good) {
        // Behind a "*" the position in the code is unknown, so failed checks no longer count; a
        // "#" there is only passed on as "$".
        if (!star && !good)
            ok = false;
        ++at;
    };
    // Past the end of the code this gives a zero character, which fails the digit test.
    auto codeChar = [&]() -> char { return at < size ? code[at] : '\0'; };
    // Leaves room for the terminator: at most 254 characters are written, and the pattern beyond
    // that is not looked at.
    for (unsigned i = 0; i < length && out + 2 < sizeof match; ++i) {
        const char c = pattern[i];
        if (c == '#') {
            check(IsDigit(codeChar()));
            match[out++] = '$';
        } else if (c == '@') {
            check(CharIsAlpha(static_cast<unsigned char>(codeChar())) != 0);
            // The three-character forms "\:c" (a letter) and "\:d" (a digit) have to be tried
            // before the plain escape, which would take the ":" as a literal.
            match[out++] = '$';
        } else if (c == '\\' && i + 2 < length && pattern[i + 1] == ':' &&
                   (pattern[i + 2] == 'c' || pattern[i + 2] == 'd')) {
            const char x = codeChar();
            check(pattern[i + 2] == 'c' ? CharIsAlpha(static_cast<unsigned char>(x)) != 0
                                        : IsDigit(x));
            match[out++] = '$';
            i += 2;
        } else if (c == '\\' && i + 1 < length) {
            // The escaped character is compared as itself, so "\#" asks for a "#" in the code. A
            // backslash that ends the pattern falls to the last branch and is a literal too.
            const char x = pattern[++i];
            check(at < size && SameLetter(codeChar(), x));
            match[out++] = Upper(x);
        } else if (c == '$' || c == '.') {
            check(true);
            match[out++] = '$';
        } else if (c == '*') {
            star = true;
            match[out++] = '*';
        } else if (c == '?') {
            check(true);
            match[out++] = '?';
        } else if (c == '^') {
            // consumes nothing
        } else {
            check(at < size && SameLetter(codeChar(), c));
            match[out++] = Upper(c);
        }
    }
    match[out] = '\0';
    if (!ok)
        return 0;
    // The whole code must be used up: "AB##" matches "AB95" but not "AB951", and "AB$" fails on
    // "AB" because at reaches 3 while the size is 2.
    if (!star)
        return at == size ? 1 : 0;
    return PatternIMatch(match, code) ? 1 : 0;
}

// The begin and end dates an "R" body writes ("begin-end" or "begin:end";
// without a separator, a begin with an open end).
void ReadRange(const prString& body, long long& begin, long long& end) {
    // A "-" is looked for first, and ":" only when there is none. "1995-1996" runs from the start
    // of 1995 to the start of 1996, as a bare year converts to its 1 January; "1995-" has an open
    // end.
    unsigned split = body.Index('-');
    if (split == prString::npos)
        split = body.Index(':');
    if (split == prString::npos) {
        begin = core_DBListInfo::ConvertVXDate(body.GetPtr());
        end = core_DBListInfo::kOpenEnd;
        return;
    }
    prString first(body.GetPtr(), static_cast<int>(split));
    begin = core_DBListInfo::ConvertVXDate(first.GetPtr());
    const char* rest = body.GetPtr() + split + 1;
    end = *rest ? core_DBListInfo::ConvertVXDate(rest) : core_DBListInfo::kOpenEnd;
}

void AppendListElement(prString& list, const prString& element) {
    if (!list.IsEmpty())
        list += ",";
    list += element;
}

}  // namespace

// ---- the remote connection --------------------------------------------------------------

core_RemoteConnectionAccess* core_RemoteConnectionAccess::Current() {
    return remote_connection;
}

void core_RemoteConnectionAccess::SetCurrent(core_RemoteConnectionAccess* connection) {
    remote_connection = connection;
}

// ---- construction ---------------------------------------------------------------------------

core_DBListInfo::core_DBListInfo(const core_DBListInfo& source)
    : core_Config(source), list_(source.list_), code_(source.code_) {}

// The copy keeps pointing at the same list, which neither object owns.
core_DBListInfo& core_DBListInfo::operator=(const core_DBListInfo& source) {
    if (this != &source) {
        core_Config::operator=(source);
        list_ = source.list_;
        code_ = source.code_;
    }
    return *this;
}

void core_DBListInfo::SetConfig(const ConfigObjectHandle& handle) {
    // The cached code belongs to the former entry; left in place, GetId would go on answering with
    // it.
    code_.DestroyBuffer();
    core_Config::SetConfig(handle);
}

void core_DBListInfo::SetConfig(ConfigObject_t* object, int owns) {
    code_.DestroyBuffer();
    core_Config::SetConfig(object, owns);
}

void core_DBListInfo::SetDatabaseList(core_DBList* list) {
    list_ = list;
    code_.DestroyBuffer();
}

// ---- items ------------------------------------------------------------------------------------

prString core_DBListInfo::Text(const char* tag) const {
    return prString((*this)[tag]);
}

const char* core_DBListInfo::GetId() {
    // Read on first use and kept. The pointer handed out leads into code_, so it does not survive
    // a rebinding of the object; callers that need the code longer copy it.
    if (code_.IsEmpty())
        code_ = Text(CFG_L01_CODE);
    return code_.GetPtr();
}

unsigned long core_DBListInfo::GetServerConnection() const {
    const char* value = (*this)[CFG_SERVER_CONNECTION];
    const unsigned length = GetItemLength(CFG_SERVER_CONNECTION);
    // The item is a binary number of four bytes, not text. A shorter or absent item counts as 0,
    // meaning no server; memcpy reads it whatever its alignment.
    if (!value || length == CONFIG_NO_ITEM || length < 4)
        return 0;
    u32 number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}

int core_DBListInfo::IsHideFromDBList() {
    const char first = GetId()[0];
    return first == '#' || first == '/';
}

int core_DBListInfo::IsUpdate() {
    // The item's presence is enough, whatever its value. Without it the fourth character of the
    // code decides: "ABC95" is an update, "ABCD" is not. The length test keeps code[3] inside the
    // text.
    if (GetItemLength(CFG_52_UPDATE) != CONFIG_NO_ITEM)
        return 1;
    const char* code = GetId();
    return std::strlen(code) >= 4 && IsDigit(code[3]) ? 1 : 0;
}

int core_DBListInfo::HasSGML() {
    // The answer is stored as an item of the entry itself, so a later call returns here without
    // looking at the kind again.
    if (GetItemLength(CFG_HAS_SGML) != CONFIG_NO_ITEM)
        return static_cast<int>(GetItem(CFG_HAS_SGML, 0ul));
    const int answer = GetItem(CFG_L23_KIND, 0ul) == SGMLDatabase ? 1 : 0;
    StoreItem(CFG_HAS_SGML, static_cast<unsigned long>(answer));
    return answer;
}

// ---- dates ------------------------------------------------------------------------------------

prString core_DBListInfo::GetBeginDateText() const {
    const char* value = (*this)[CFG_L17_DATE_RANGE];
    const unsigned length = GetItemLength(CFG_L17_DATE_RANGE);
    if (!value || length == CONFIG_NO_ITEM)
        return prString();
    // The item holds the begin date, a zero and the end date. The length bounds the scan, as the
    // item need not end in a zero.
    return prString(value, static_cast<int>(strnlen(value, length)));
}

prString core_DBListInfo::GetEndDateText() const {
    const char* value = (*this)[CFG_L17_DATE_RANGE];
    const unsigned length = GetItemLength(CFG_L17_DATE_RANGE);
    if (!value || length == CONFIG_NO_ITEM)
        return prString();
    // For "1990", a zero and "1995" (9 bytes) begin is 4, and the end date is the 4 bytes from
    // offset 5. With nothing behind the first zero there is no end date.
    const unsigned begin = static_cast<unsigned>(strnlen(value, length));
    if (begin + 1 >= length)
        return prString();
    const char* end = value + begin + 1;
    return prString(end, static_cast<int>(strnlen(end, length - begin - 1)));
}

void core_DBListInfo::GetDatesCovered(unsigned which, unsigned& day, unsigned& month,
                                      unsigned& year) const {
    const prString text = which == 0 ? GetBeginDateText() : GetEndDateText();
    const unsigned size = text.GetSize();
    // A part is read only when the text is long enough to hold it in full: "199506" gives year
    // 1995, month 6 and day 0, where 0 means not given.
    year = size > 3 ? Digits(text.GetPtr(), size, 0, 4) : 0;
    month = size > 5 ? Digits(text.GetPtr(), size, 4, 2) : 0;
    day = size > 7 ? Digits(text.GetPtr(), size, 6, 2) : 0;
}

void core_DBListInfo::GetDatesCovered(unsigned which, prString& text) const {
    unsigned day = 0, month = 0, year = 0;
    GetDatesCovered(which, day, month, year);
    char buffer[32] = "";
    int used = 0;
    const unsigned parts[3] = {year, month, day};
    const char* formats[3] = {"%04u", "%02u", "%02u"};
    // Parts that are 0 are left out together with their slash, so 1995, 6, 0 reads "1995/06". A
    // full date takes 10 characters, well within the buffer.
    for (int i = 0; i < 3; ++i) {
        if (parts[i] == 0)
            continue;
        if (used > 0)
            buffer[used++] = '/';
        used += std::snprintf(buffer + used, sizeof buffer - static_cast<unsigned>(used),
                              formats[i], parts[i]);
    }
    text = prString(buffer);
}

void core_DBListInfo::GetDatesCovered(prString& text) const {
    GetDatesCovered(0, text);
    // Without a begin date the text stays empty, even if there is an end. Equal dates are written
    // once: "1995", not "1995-1995".
    if (text.IsEmpty())
        return;
    prString end;
    GetDatesCovered(1, end);
    if (!end.IsEmpty() && end != text) {
        text += "-";
        text += end;
    }
}

long long core_DBListInfo::GetBeginDate() const {
    return ConvertVXDate(GetBeginDateText().GetPtr());
}

long long core_DBListInfo::GetEndDate() const {
    const prString end = GetEndDateText();
    return end.IsEmpty() ? 0 : ConvertVXDate(end.GetPtr());
}

long long core_DBListInfo::ConvertVXDate(const char* date) {
    if (!date)
        return 0;
    // The text is read as year, month, day, hour, minute and second without separators. The year
    // needs its four digits, otherwise the result is 0; later parts may be left off.
    const unsigned size = static_cast<unsigned>(strnlen(date, 64));
    if (size < 4)
        return 0;
    for (unsigned i = 0; i < 4; ++i) {
        if (!IsDigit(date[i]))
            return 0;
    }
    // Each part counts only when the one before it was present.
    unsigned parts[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
    // The first part missing ends the reading and the rest keep their defaults, the first of the
    // month or year at midnight. "197001020130" gives day 1, hour 1 and minute 30: 86400 + 3600 +
    // 1800 = 91800.
    for (unsigned i = 0; i < 5; ++i) {
        const unsigned at = 4 + 2 * i;
        if (at >= size || !IsDigit(date[at]))
            break;
        parts[i] = Digits(date, size, at, 2);
    }
    // A month or day out of range counts as 1. The day is not held against the length of the
    // month, so 31 February 1995 comes out as 3 March.
    const unsigned month = parts[0] >= 1 && parts[0] <= 12 ? parts[0] : 1;
    const unsigned day = parts[1] >= 1 && parts[1] <= 31 ? parts[1] : 1;
    const long long days = DaysFromCivil(Digits(date, size, 0, 4), month, day);
    return days * 86400 + parts[2] * 3600ll + parts[3] * 60ll + parts[4];
}

// ---- the remote connection's view -----------------------------------------------------------

const char* core_DBListInfo::GetTransportName() const {
    core_RemoteConnectionAccess* remote = core_RemoteConnectionAccess::Current();
    return remote ? remote->TransportName() : nullptr;
}

void core_DBListInfo::GetServerInfo(ServerInfo& info) const {
    core_RemoteConnectionAccess* remote = core_RemoteConnectionAccess::Current();
    if (!remote)
        return;
    const unsigned long n = GetServerConnection();
    // Servers are numbered from 1. On this return, as without a connection, info is left
    // untouched, so the caller has to preset it.
    if (n == 0 || n > remote->ServerCount())
        return;
    remote->ServerInfo(static_cast<unsigned>(n), info);
}

// ---- matching -----------------------------------------------------------------------------------

int core_DBListInfo::Contains(core_DBListInfo& other) {
    if (Text(CFG_L07_FAMILY) != other.Text(CFG_L07_FAMILY))
        return 0;
    const bool dated = GetItemLength(CFG_L17_DATE_RANGE) != CONFIG_NO_ITEM;
    const bool otherDated = other.GetItemLength(CFG_L17_DATE_RANGE) != CONFIG_NO_ITEM;
    // Without dates on both sides there is no range to compare, and only the same code counts as
    // contained.
    if (!dated || !otherDated)
        return prString(GetId()) == prString(other.GetId()) ? 1 : 0;
    // An empty end counts as the begin date.
    const long long begin = GetBeginDate();
    const long long end = GetEndDateText().IsEmpty() ? begin : GetEndDate();
    const long long otherBegin = other.GetBeginDate();
    const long long otherEnd = other.GetEndDateText().IsEmpty() ? otherBegin : other.GetEndDate();
    // The other range must lie wholly inside: 1990 to 1995 contains 1991 to 1993 but not 1994 to
    // 1996.
    return begin <= otherBegin && end >= otherEnd ? 1 : 0;
}

int core_DBListInfo::FindDbid(const prString& patterns) {
    const char* code = GetId();
    unsigned at = 0;
    prString pattern;
    // One matching pattern is enough; the patterns are alternatives.
    while (patterns.NextSubstring(at, ",", pattern)) {
        if (MatchOnePattern(pattern.GetPtr(), pattern.GetSize(), code))
            return 1;
    }
    return 0;
}

int core_DBListInfo::FindSet(const prString& sets, long long first, long long second) {
    const prString setId = Text(CFG_L07_FAMILY);
    if (setId.IsEmpty())
        return 0;
    const char* text = sets.GetPtr();
    const unsigned size = sets.GetSize();
    bool found = false;
    // Looks for the set as a whole element, not as part of a longer one. For "05" in "105,05" the
    // hit at 1 is turned down, as a "1" stands before it, and the hit at 4 is taken.
    for (unsigned at = sets.Index(setId); at != prString::npos && !found;
         at = sets.Index(setId, at + 1)) {
        const unsigned behind = at + setId.GetSize();
        const bool startsElement = at == 0 || text[at - 1] == ',' || text[at - 1] == ' ';
        const bool endsElement = behind == size || text[behind] == ',' || text[behind] == ' ';
        found = startsElement && endsElement;
    }
    // The dates play no part once the text is handed on as a search.
    if (!found)
        return FindSetBySearch(sets);
    if (first == 0 && second == 0)
        return 1;
    // A selection with dates cannot match an entry that has none.
    if (GetItemLength(CFG_L17_DATE_RANGE) == CONFIG_NO_ITEM)
        return 0;
    const long long begin = GetBeginDate();
    long long end = GetEndDate();
    if (end == 0)
        end = begin;
    // For a range, first is its end and second its begin, so this asks whether the two ranges
    // overlap: 1995 to 1996 meets an entry of 1990 to 1995, because 1990 <= 1996 and 1995 <= 1995.
    return begin <= first && second <= end ? 1 : 0;
}

int core_DBListInfo::FindSetBySearch(const prString& sets) {
    // A set text holding a double quote is the engine form of a search: the
    // database matches when the search finds records in it. Only databases
    // of the user's own list, shared through the sanctuary, are asked.
    if (!core_DatabaseSanctuary::Sharer || !list_ || sets.Index('"') == prString::npos)
        return 0;
    // Copied because CreateDB calls GetDbInfo, which may rebind this very object and empty the
    // code GetId points at.
    const prString code(GetId());
    core_Database* database = list_->CreateDB(code.GetPtr());
    if (!database)
        return 0;
    // Checked in for the time of the search. The inner block ends the search object before the
    // database is checked out again, and from then on the pointer is not used.
    database->ShareCheckIn();
    unsigned long found = 0;
    {
        core_Search search(database, prString(), sets);
        found = search.CountRecords();
    }
    database->ShareCheckOut();
    // kNone is excluded explicitly because, as an unsigned value, it could pass for a count above
    // 0.
    return found != core_RecordArray::kNone && found > 0 ? 1 : 0;
}

int core_DBListInfo::Contains(const char* urlId) {
    core_DecodeVXUrl url(urlId);
    prString patterns, sets;
    long long first = 0, second = 0;
    for (;;) {
        const int more = url.NextPart();
        // A separator and the end of the text both close a group of parts, so the last group is
        // tested here too. Groups are alternatives, and inside one either an id or the set is
        // enough.
        if (!more || url.GetCodeId() == core_DecodeVXUrl::Separator) {
            if (!patterns.IsEmpty() && FindDbid(patterns))
                return 1;
            if (!sets.IsEmpty() && FindSet(sets, first, second))
                return 1;
            if (!more)
                return 0;
            // Nothing may carry over into the next group, or its set would be tested with the
            // dates of this one.
            patterns.DestroyBuffer();
            sets.DestroyBuffer();
            first = second = 0;
            continue;
        }
        switch (url.GetCodeId()) {
            case core_DecodeVXUrl::Id:
                // Ids add up to a pattern list, whereas a second set or date replaces the first.
                AppendListElement(patterns, url.GetBody());
                break;
            case core_DecodeVXUrl::Set:
                sets = url.GetBody();
                break;
            case core_DecodeVXUrl::Date:
                first = ConvertVXDate(url.GetBody().GetPtr());
                break;
            case core_DecodeVXUrl::Range:
                // The range's begin goes into second and its end into first, the order the overlap
                // test in FindSet expects.
                ReadRange(url.GetBody(), second, first);
                break;
            default:
                break;
        }
    }
}

void core_DBListInfo::ParseURLId(const char* urlId, prString& sets, long long& first,
                                 long long& second, prString& ids) {
    // Cleared first, so parts the text lacks come out empty or 0. Unlike Contains, this does not
    // stop or reset at separators: the parts of the whole text end up together.
    sets.DestroyBuffer();
    ids.DestroyBuffer();
    first = second = 0;
    core_DecodeVXUrl url(urlId);
    while (url.NextPart()) {
        switch (url.GetCodeId()) {
            case core_DecodeVXUrl::Date:
                first = ConvertVXDate(url.GetBody().GetPtr());
                break;
            case core_DecodeVXUrl::Id:
                AppendListElement(ids, url.GetBody());
                break;
            case core_DecodeVXUrl::Range:
                ReadRange(url.GetBody(), second, first);
                break;
            case core_DecodeVXUrl::Set:
                sets = url.GetBody();
                break;
            default:
                break;
        }
    }
}

prString core_DBListInfo::BuildURLId(const prString& setId, const prString& dateRange,
                                     const prString& databaseId) {
    core_DecodeVXUrl url;
    if (!setId.IsEmpty())
        url.AddPart(core_DecodeVXUrl::Set, setId);
    // The database id takes precedence, and a date range given with it is ignored.
    if (!databaseId.IsEmpty()) {
        url.AddPart(core_DecodeVXUrl::Id, databaseId);
    } else if (!dateRange.IsEmpty()) {
        // A ":" or "-" makes it a range part: "1995-1996" is written as a range, "1995" as a date.
        const bool range =
            dateRange.Index(':') != prString::npos || dateRange.Index('-') != prString::npos;
        url.AddPart(range ? core_DecodeVXUrl::Range : core_DecodeVXUrl::Date, dateRange);
    }
    return url.GetVXUrl();
}

prString core_DBListInfo::GetURLId() {
    // A dated entry is named by its set and begin date, an undated one by its set and code.
    const bool dated = GetItemLength(CFG_L17_DATE_RANGE) != CONFIG_NO_ITEM;
    return BuildURLId(Text(CFG_L07_FAMILY), GetBeginDateText(),
                      dated ? prString() : prString(GetId()));
}
