// The fake server's answers about open databases: open and close, the
// database information and tags, index steps and scroll windows, searches,
// record pages and hits.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/fakeneb/responder.h"

namespace fakeneb {

namespace {

// Decides whether a script value goes out as a number. An optional minus and digits pass, up to
// ten characters in all, so "-12" passes while "+5", "-" and the empty string do not. An
// eleven-digit string stays text, which keeps its spelling; a short one such as "007" is later
// sent as 7.
bool Digits(const std::string& s) {
    if (s.empty() || s.size() > 10)
        return false;
    for (size_t i = s[0] == '-' ? 1 : 0; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return s != "-";
}

// Appends one item to the record, so the item count follows the number of calls whatever the value
// is. A null pointer means the script has no such item and still takes its place as a no-value
// item; an empty string is a value and goes out as text. The conversion is done in long long
// because ten digits can exceed 32 bits.
void AddItem(Record& record, const std::string* value) {
    if (value == nullptr)
        record.NoValue2();
    else if (Digits(*value))
        record.Num(std::strtoll(value->c_str(), nullptr, 10));
    else
        record.Text(*value);
}

// The fallback stands in only for a keyword the request left out. A keyword that is there but not
// numeric gives 0 through atoi. With the default fallback a missing database handle becomes 0,
// which DbItems refuses.
int IntOf(const std::string* value, int fallback = 0) {
    return value != nullptr ? std::atoi(value->c_str()) : fallback;
}

// A missing keyword and an empty one look the same to the callers. Where the difference matters,
// they test the pointer from Find instead, as PermutedStep does for TERM.
std::string TextOf(const std::string* value) {
    return value != nullptr ? *value : "";
}

// Both forms of an info keyword: the client may write either.
bool Is(const std::string& asked, const char* shortForm, const char* longForm) {
    return asked == shortForm || asked == longForm;
}

// The first entry whose key is not below the term.
size_t LowerBound(const std::vector<IndexEntry>& entries, const std::string& term) {
    // Binary search, so the entries must already be in ascending order of their collate text. With
    // collates A, C, E the term D gives 2; a term above them all gives entries.size(), which
    // callers must check before indexing.
    auto it =
        std::lower_bound(entries.begin(), entries.end(), term,
                         [](const IndexEntry& e, const std::string& t) { return e.collate < t; });
    return static_cast<size_t>(it - entries.begin());
}

}  // namespace

// A handle is the database's place in the script counted from 1, as the open request (263) hands
// it out. No open state is kept: a handle in range works before an open and after a close. The
// pointer leads into script_, so it holds only while the script's database list stays unchanged.
const std::vector<std::pair<std::string, std::string>>* Responder::DbItems(int handle) const {
    if (handle < 1 || handle > static_cast<int>(script_.databases.size()))
        return nullptr;
    return &script_.databases[static_cast<size_t>(handle - 1)];
}

// Goes from the handle to the database's items, and from the value of its first DBID item to the
// content stored under that id. Null covers three cases alike: a handle out of range, no DBID
// item, and an id without content. Callers answer error 12 or an empty list for it.
const FakeDatabase* Responder::Content(int handle) const {
    const auto* items = DbItems(handle);
    if (items == nullptr)
        return nullptr;
    for (const auto& item : *items) {
        if (item.first != "DBID")
            continue;
        auto it = script_.content.find(item.second);
        return it != script_.content.end() ? &it->second : nullptr;
    }
    return nullptr;
}

// Works out a window [from, to) over the index entries of one field and pattern, then turns it
// into records. PO "F" and "L" take the first and last page and ignore the term; any other
// position starts from the term, in the direction given by DC.
std::vector<Output> Responder::IndexStep(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no index");
    const auto& entries =
        db->Entries(TextOf(body.Find({"FLDABBREV", "FA"})), TextOf(body.Find({"PATTERN", "PT"})));
    const std::string position = TextOf(body.Find({"POSITION", "PO"}));
    const bool backward = TextOf(body.Find({"DIRECTION", "DC"})) == "P";
    const size_t page = static_cast<size_t>(script_.pageSize);
    // The window is half open, so from == to is an empty page. The flag more tells whether entries
    // remain on the side the client is moving to: after the window going forward, before it going
    // backward or from the end.
    size_t from = 0, to = 0;
    bool more = false;
    if (position == "F") {
        to = std::min(page, entries.size());
        more = to < entries.size();
    } else if (position == "L") {
        to = entries.size();
        from = to > page ? to - page : 0;
        more = from > 0;
    } else {
        // Going forward, the page starts at the first entry not below the term, so the term itself
        // comes first when it exists. Going backward, it is the last entry of the page. With
        // entries A to E, a page size of 2 and the term D, backward gives at = 3, to = 4, from =
        // 2: the entries C and D, with more set.
        const std::string term = TextOf(body.Find({"TERM", "TM"}));
        size_t at = LowerBound(entries, term);
        if (backward) {
            // Up to the term itself: the client steps back from it.
            to = at < entries.size() && entries[at].collate == term ? at + 1 : at;
            // The comparison comes before the subtraction because both are unsigned: with to = 1
            // and a page of 5, to - page would wrap to a huge index instead of stopping at 0.
            from = to > page ? to - page : 0;
            more = from > 0;
        } else {
            from = at;
            to = std::min(at + page, entries.size());
            more = to < entries.size();
        }
    }
    std::vector<Record> records;
    for (size_t i = from; i < to; ++i) {
        const IndexEntry& e = entries[i];
        Record r;
        // One item per keyword asked for, in the order of the request, since the items carry no
        // names in the record. An unknown keyword gets an empty text, so that the items after it
        // keep their places.
        for (const std::string& want : body.info) {
            if (Is(want, "TM", "TERM"))
                r.Text(e.term);
            else if (Is(want, "FA", "FLDABBREV"))
                r.Text(e.field);
            else if (Is(want, "CO", "COLLATE"))
                r.Text(e.collate);
            else if (Is(want, "NH", "NHITS"))
                r.Num(e.hits);
            else if (Is(want, "NR", "NRECS"))
                r.Num(e.records);
            else
                r.Text("");
        }
        records.push_back(r);
    }
    ReplyOptions options;
    if (more)
        options.lastFlags = 0x10;
    return Messages(header, records, options);
}

// Answers with a sample of the index spread evenly over its whole length, each record holding an
// entry's term and its collate text. RANGE limits how many entries come back and is 100 when the
// request leaves it out.
std::vector<Output> Responder::MapTerms(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no index");
    const std::string index = TextOf(body.Find({"INDEX", "IX"}));
    std::vector<IndexEntry> words;
    // Taking only rotation 1 puts a word into the list once, however many rotations it has. The
    // word serves as both term and collate text here.
    if (index == "*P") {
        // The permuted term list's words (the pattern names the client's
        // position there: the window is the whole list).
        for (const PermutedEntry& e : db->Permuted())
            if (e.rotation == 1)
                words.push_back({e.word, "", e.word, 0, 0});
    }
    const auto& entries =
        index == "*P" ? words : db->Entries(index, TextOf(body.Find({"PATTERNS", "PT"})));
    size_t range = static_cast<size_t>(IntOf(body.Find({"RANGE", "RA"}), 100));
    size_t n = std::min(range, entries.size());
    std::vector<Record> records;
    for (size_t i = 0; i < n; ++i) {
        // Spreads n picks over the list: 10 entries and a range of 4 give the indexes 0, 2, 5 and
        // 7. As n is never above the entry count, no entry is picked twice, and an empty list
        // never reaches the division because the loop does not run.
        const IndexEntry& e = entries[i * entries.size() / n];
        records.push_back(Record().Text(e.term).Text(e.collate));
    }
    return Messages(header, records);
}

// Request 281: a page of the permuted term list from a position (first,
// last, next or previous word, or a word and rotation), or the rotation of
// one term of a word (TM with MT 1). The word goes only on the first record
// of each word in a message.
std::vector<Output> Responder::PermutedStep(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no thesaurus");
    // The positions below are found by counting the entries that come before a point, and a count
    // is a valid index only if the list is ordered by word and then by rotation. The request's
    // word is upper-cased and compared with the entries as they stand.
    const std::vector<PermutedEntry> entries = db->Permuted();
    const std::string position = TextOf(body.Find({"POSITION", "PO"}));
    const std::string word = Upper(TextOf(body.Find({"WORD", "WD"})));
    const int rotation = IntOf(body.Find({"RELTERM", "RT"}));
    const bool backward = TextOf(body.Find({"DIRECTION", "DC"})) == "P";
    // The mere presence of TERM, even empty, selects the lookup instead of a page. Each match is
    // answered with its rotation number alone, and no match gives a reply without records, not an
    // error.
    if (body.Find({"TERM", "TM"}) != nullptr) {
        const std::string term = Upper(TextOf(body.Find({"TERM", "TM"})));
        std::vector<Record> records;
        for (const PermutedEntry& e : entries)
            if (e.word == word && e.term == term)
                records.push_back(Record().Num(e.rotation));
        return Messages(header, records);
    }
    // Order by word first and rotation second, the same order the list has to be in. It lets
    // position "G" count the entries ahead of the wanted word and rotation.
    auto before = [](const PermutedEntry& e, const std::string& w, int r) {
        return e.word < w || (e.word == w && e.rotation < r);
    };
    const size_t page = static_cast<size_t>(script_.pageSize);
    // With rotations A1, A2, B1, B2, C1 and the word B, "N" gives 4 (C1, past all of B), "P" gives
    // 2 (B1) and "G" with rotation 2 gives 3 (B2). A position that matches none of the branches,
    // such as "F", leaves 0, the start of the list.
    size_t at = 0;
    if (position == "N")
        at = static_cast<size_t>(
            std::count_if(entries.begin(), entries.end(),
                          [&](const PermutedEntry& e) { return e.word <= word; }));
    else if (position == "P")
        at = static_cast<size_t>(std::count_if(
            entries.begin(), entries.end(), [&](const PermutedEntry& e) { return e.word < word; }));
    else if (position == "L")
        at = entries.size();
    else if (position == "G")
        at = static_cast<size_t>(
            std::count_if(entries.begin(), entries.end(),
                          [&](const PermutedEntry& e) { return before(e, word, rotation); }));
    // Forward, the page runs from at onwards. Backward, it ends just before at, so "P" yields the
    // entries ahead of the word and "L" the end of the list.
    size_t from = at, to = at;
    bool more = false;
    if (backward) {
        // Up to the wanted entry itself when it exists.
        if (position == "G" && at < entries.size() && entries[at].word == word &&
            entries[at].rotation == rotation)
            ++to;
        // In the example above, backward from B2 with a page of 2 gives to = 4 and from = 2, so B1
        // and B2 go out and more is set for the two A entries.
        from = to > page ? to - page : 0;
        more = from > 0;
    } else {
        to = std::min(from + page, entries.size());
        more = to < entries.size();
    }
    std::vector<Record> records;
    for (size_t i = from; i < to; ++i) {
        const PermutedEntry& e = entries[i];
        Record r;
        // For the word item, i == from is tested first: it makes the page's first record name its
        // word even when the page starts in the middle of one, and it keeps entries[i - 1] from
        // being read at index 0. The collate item carries the word on every record.
        for (const std::string& want : body.info) {
            if (Is(want, "WD", "WORD"))
                r.Text(i == from || entries[i - 1].word != e.word ? e.word : "");
            else if (Is(want, "NT", "NTERMS"))
                r.Num(e.rotations);
            else if (Is(want, "RT", "RELTERM"))
                r.Num(e.rotation);
            else if (Is(want, "TM", "TERM") || Is(want, "ST", "SEARCHTERM"))
                r.Text(e.term);
            else if (Is(want, "CO", "COLLATE"))
                r.Text(e.word);
            else
                r.Text("");
        }
        records.push_back(r);
    }
    ReplyOptions options;
    if (more)
        options.lastFlags = 0x10;
    return Messages(header, records, options);
}

// Request 283: a page of the tree that holds the key (its first component):
// its first or last places, or the places from the key on (backward: up to
// the key). A key that names no place answers error 12.
std::vector<Output> Responder::TreeStep(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no tree");
    const std::string key = Upper(TextOf(body.Find({"KEY", "KY"})));
    const std::string position = TextOf(body.Find({"POSITION", "PO"}));
    const bool backward = TextOf(body.Find({"DIRECTION", "DC"})) == "P";
    // The tree is the part of the key before its first dot: "C04.588" belongs to "C04". A key
    // without a dot is its own tree, because find then returns npos and substr takes the whole
    // text.
    const std::string tree = key.substr(0, key.find('.'));
    std::vector<std::pair<std::string, std::string>> places;  // of the key's tree, in order
    // Rows need a number and a term; shorter ones are passed over. Both sides are upper-cased for
    // the comparison, but the places keep the script's own spelling, which is what the client gets
    // back.
    for (const auto& row : db->treeNodes)
        if (row.size() >= 2 && Upper(row[0]).substr(0, Upper(row[0]).find('.')) == tree)
            places.emplace_back(row[0], row[1]);
    // Orders the places by their number as plain text, then by term. The dot sorts below digits
    // and letters, so "C04" comes before "C04.588", and that before "C041". Components compare as
    // text too: "C04.10" comes before "C04.9".
    std::sort(places.begin(), places.end());
    size_t at = 0;
    // A linear search, since the places are sorted in the script's spelling while the key is
    // upper-cased. When nothing matches, at ends up equal to places.size(), which the next check
    // uses for position "G".
    while (at < places.size() && Upper(places[at].first) != key)
        ++at;
    if (places.empty() || (position == "G" && at == places.size()))
        return ErrorNotice(header, 12, "no such key");
    const size_t page = static_cast<size_t>(script_.pageSize);
    // Sets the window in one of three ways. In the second branch the assignment to to runs first
    // and its result is compared with the page size: 7 places, a page of 5 and "L" give to = 7 and
    // from = 2; backward from at = 3 gives to = 4 and from = 0.
    size_t from = 0, to = places.size();
    if (position == "F")
        to = std::min(page, places.size());
    else if (position == "L" || backward)
        from = (to = position == "L" ? places.size() : at + 1) > page ? to - page : 0;
    else
        to = std::min((from = at) + page, places.size());
    std::vector<Record> records;
    for (size_t i = from; i < to; ++i) {
        const std::string& number = places[i].first;
        Record r;
        // The level is the number of dots in the place's number, so the root of a tree has level 0
        // and "C04.588" has level 1. Unknown keywords get an empty text to keep the items in step
        // with the request.
        for (const std::string& want : body.info) {
            if (Is(want, "KY", "KEY") || Is(want, "CO", "COLLATE"))
                r.Text(number);
            else if (Is(want, "TM", "TERM"))
                r.Text(places[i].second);
            else if (Is(want, "LV", "LEVEL"))
                r.Num(static_cast<long long>(std::count(number.begin(), number.end(), '.')));
            else
                r.Text("");
        }
        records.push_back(r);
    }
    ReplyOptions options;
    // The condition reads as (backward or "L") ? from > 0 : to < places.size(), because || binds
    // tighter than the conditional. The flag thus tells of places left in the direction of travel.
    if (backward || position == "L" ? from > 0 : to < places.size())
        options.lastFlags = 0x10;
    return Messages(header, records, options);
}

// Turns "1.10.2" into {1, 10, 2}. Comparing such paths orders entries by number, with 2 before 10,
// which comparing the texts would not do. An empty text gives an empty path, and a part that is
// not a number gives 0.
std::vector<int> TocPathOf(const std::string& text) {
    std::vector<int> path;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '.'))
        path.push_back(std::atoi(part.c_str()));
    return path;
}

// How many levels a table-of-contents answer spans: "P3" gives 3. "P", "P0", an empty type and any
// type not starting with P give 1, so the caller's loop over levels always runs for the path's own
// level.
int TocLevelsOf(const std::string& responseType) {
    return responseType.size() > 1 && responseType[0] == 'P'
               ? std::max(1, std::atoi(responseType.c_str() + 1))
               : 1;
}

namespace {

// The field number of a field text: "#n" n, anything else 1.
int FieldNumberOf(const std::string& field) {
    return !field.empty() && field[0] == '#' ? std::atoi(field.c_str() + 1) : 1;
}

}  // namespace

// Request 279: entries of the table of contents. PO "I": the entries beside
// the path (its parent's children; TT "P<n>" adds the n - 1 ancestor levels
// above, in path order); PO "A": the record entries from the one at or
// before the record and field (DC "P": up to it), a page of them. An
// unknown path or a record before every record entry answers error 12.
std::vector<Output> Responder::ReadToc(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no table of contents");
    // A parsed path beside the script row it came from. The row pointer leads into the database's
    // list, and the page below holds pointers into entries, so entries must not be added to or
    // reordered once the sort is done.
    struct Entry {
        std::vector<int> path;
        const std::vector<std::string>* row;
    };
    std::vector<Entry> entries;
    // Columns 0 to 4 are read further on without another check (path, kind, text, record, field),
    // so a shorter row must be dropped here.
    for (const auto& row : db->tocEntries)
        if (row.size() >= 5)
            entries.push_back(Entry{TocPathOf(row[0]), &row});
    // Vectors compare element by element and a prefix comes first, so a parent stands directly
    // before its descendants: 2, 2.1, 2.1.1, 2.2, 3. The "I" answer relies on this for its path
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    // Counts direct children only: the path must be exactly one longer and start with the given
    // one. The length test has to come first, because equal reads path.size() elements of the
    // entry's path.
    auto children = [&](const std::vector<int>& path) {
        int n = 0;
        for (const Entry& e : entries)
            if (e.path.size() == path.size() + 1 &&
                std::equal(path.begin(), path.end(), e.path.begin()))
                ++n;
        return n;
    };
    std::vector<const Entry*> page;
    const std::string position = TextOf(body.Find({"POSITION", "PO"}));
    const std::string type = TextOf(body.Find({"TOCRESPTYPE", "TT"}));
    if (position == "A") {
        const int record = IntOf(body.Find({"ABSREC", "AR"}));
        const int field = FieldNumberOf(TextOf(body.Find({"FLDABBREV", "FA"})));
        // Only rows of kind "R" take part in the search by record. They are ordered by record and
        // then field number; the stable sort leaves entries for the same record and field in path
        // order.
        std::vector<const Entry*> records;
        for (const Entry& e : entries)
            if ((*e.row)[1] == "R")
                records.push_back(&e);
        std::stable_sort(records.begin(), records.end(), [](const Entry* a, const Entry* b) {
            const int ra = std::atoi((*a->row)[3].c_str()), rb = std::atoi((*b->row)[3].c_str());
            return ra != rb ? ra < rb : FieldNumberOf((*a->row)[4]) < FieldNumberOf((*b->row)[4]);
        });
        // The size of the list serves as "none found". With entries at record 3 field 1, record 3
        // field 4 and record 8 field 1, a request for record 5 ends on the second one, the last
        // that does not lie beyond it.
        size_t at = records.size();  // the last at or before the record and field
        for (size_t i = 0; i < records.size(); ++i) {
            const int r = std::atoi((*records[i]->row)[3].c_str());
            const int f = FieldNumberOf((*records[i]->row)[4]);
            if (r < record || (r == record && f <= field))
                at = i;
        }
        if (at == records.size())
            return ErrorNotice(header, 12, "no such record");
        const size_t size = static_cast<size_t>(script_.pageSize);
        // Both directions include the entry found. Forward it opens the page; backward it closes
        // it: at = 6 with a page of 5 gives to = 7 and from = 2.
        size_t from = at, to = std::min(at + size, records.size());
        if (TextOf(body.Find({"DIRECTION", "DC"})) == "P") {
            to = at + 1;
            from = to > size ? to - size : 0;
        }
        page.assign(records.begin() + static_cast<long>(from),
                    records.begin() + static_cast<long>(to));
    } else {
        // The named entry itself must exist, although the answer holds its whole sibling group. An
        // empty TOCINDEX gives an empty path, which no entry with a path can match.
        std::vector<int> path = TocPathOf(TextOf(body.Find({"TOCINDEX", "TX"})));
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const Entry& e) { return e.path == path; }))
            return ErrorNotice(header, 12, "no such entry");
        const int levels = TocLevelsOf(type);
        // Each step up compares one component less. For the path 2.3.1 and "P2", depth 3 takes
        // every 2.3.x and depth 2 every 2.x. An entry has one length and so fits one depth at
        // most, which rules out duplicates, and walking the entries in the outer loop keeps path
        // order. The bound on path.size() stops at the top level.
        for (const Entry& e : entries) {
            for (int up = 0; up < levels && static_cast<size_t>(up) < path.size(); ++up) {
                const size_t depth = path.size() - static_cast<size_t>(up);
                if (e.path.size() == depth &&
                    std::equal(path.begin(), path.begin() + static_cast<long>(depth) - 1,
                               e.path.begin()))
                    page.push_back(&e);
            }
        }
    }
    std::vector<Record> records;
    for (const Entry* e : page) {
        const std::vector<std::string>& row = *e->row;
        Record r;
        // "TX" is the short form of two keywords, the entry's text and its index. The first "TX"
        // of a request is answered with the text and later ones with the index; the long forms are
        // unambiguous and leave the counter alone. It starts again at 0 for each entry, so all
        // records get the same layout.
        int texts = 0;
        for (const std::string& want : body.info) {
            if (Is(want, "HY", "HIERARCHY"))
                r.Text(row[1]);
            else if (Is(want, "LV", "LEVEL"))
                r.Num(static_cast<long long>(e->path.size()));
            else if (want == "TX" ? texts++ == 0 : want == "ENTRYTEXT")
                r.Text(row[2]);
            else if (want == "TX" || want == "TOCINDEX")
                r.Text(row[0]);
            else if (Is(want, "MO", "MORE"))
                r.Num(children(e->path) > 0 ? 1 : 0);
            else if (Is(want, "RT", "RELTERM"))
                r.Num(e->path.back());
            else if (Is(want, "AR", "ABSREC"))
                r.Num(std::atoi(row[3].c_str()));
            else if (Is(want, "FA", "FLDABBREV"))
                r.Text(row[4]);
            else if (Is(want, "NT", "NTERMS"))
                r.Num(children(e->path));
            else
                r.Text("");
        }
        records.push_back(r);
    }
    return Paged(header, records);
}

// ---- searches and record pages ---------------------------------------------------------

namespace {

// A longer field is cut at this size and its row says MORE; the client fetches the rest by asking
// again with a higher STARTOFFSET.
constexpr size_t kDataChunk = 200;   // DA bytes per reply record
constexpr size_t kPageBudget = 880;  // record bytes per page message

// The record's fields under a field list ("*F" or empty: all).
std::vector<const FieldText*> FieldsOf(const FakeDatabase& db, int record,
                                       const std::string& list) {
    // The pointers lead into the database's records and come in the record's own order, not in the
    // order of the list. A record number out of range gives no fields, the same as a record
    // without any listed field.
    std::vector<const FieldText*> out;
    if (record < 1 || record > static_cast<int>(db.records.size()))
        return out;
    // Commas at both ends let a name be searched with its commas: "TI,AB" becomes ",TI,AB,", in
    // which ",TI," is found but ",T," is not. Without them a name could match inside a longer one.
    std::string wanted = "," + Upper(list) + ",";
    bool all = list.empty() || Upper(list) == "*F";
    for (const FieldText& f : db.records[static_cast<size_t>(record - 1)])
        if (all || wanted.find("," + f.name + ",") != std::string::npos)
            out.push_back(&f);
    return out;
}

// A stopword is never a hit, even when it is among the search terms. The comparison is exact, so
// the caller has to bring the word into the spelling of the terms; FieldData upper-cases it first.
bool IsTerm(const FakeDatabase& db, const std::vector<std::string>& terms, const std::string& w) {
    return !db.IsStopword(w) && std::find(terms.begin(), terms.end(), w) != terms.end();
}

// The field's text, its hits between ESC H and ESC h when marked; the
// number of hits in *hits.
std::string FieldData(const FakeDatabase& db, const FieldText& f,
                      const std::vector<std::string>& terms, bool mark, int* hits) {
    // Splits the text into runs of letters and digits and copies everything between them
    // unchanged. For the term CAT, "Cat nap" becomes ESC H, "Cat", ESC h, " nap": the test is on
    // the upper-cased word, the output keeps the original. Hits are counted with or without
    // marking, which HitFields uses to get the number alone.
    std::string out;
    *hits = 0;
    for (size_t i = 0; i < f.text.size();) {
        // The cast matters for bytes above 127: with a signed char they would be negative, and
        // isalnum is defined only for unsigned char values and EOF.
        if (!std::isalnum(static_cast<unsigned char>(f.text[i]))) {
            out.push_back(f.text[i++]);
            continue;
        }
        size_t j = i;
        while (j < f.text.size() && std::isalnum(static_cast<unsigned char>(f.text[j])))
            ++j;
        std::string word = f.text.substr(i, j - i);
        bool hit = IsTerm(db, terms, Upper(word));
        *hits += hit ? 1 : 0;
        out += hit && mark ? "\x1bH" + word + "\x1bh" : word;
        i = j;
    }
    return out;
}

// What a page request reads: a dictionary term's records, or the last search.
SearchAnswer SourceOf(const FakeDatabase& db, const Body& body, const Connection& connection,
                      int handle) {
    // "TI:cat" searches for "cat" in the field TI; without a colon the whole word is searched with
    // an empty field. Such a request runs its own search and leaves the connection's last one as
    // it was.
    const std::string* word = body.Find({"VX$DICTWORD", "VX$DW"});
    if (word != nullptr) {
        size_t colon = word->find(':');
        if (colon == std::string::npos)
            return db.Search(*word, "");
        return db.Search(word->substr(colon + 1), word->substr(0, colon));
    }
    // The stored search counts only for the database it was run on. With another handle the answer
    // is empty, so a page by absolute record still works, but with rank 0, no hits and nothing
    // marked.
    if (connection.searchHandle == handle)
        return connection.search;
    return SearchAnswer{};
}

size_t RecordSize(const Record& r) {
    return r.Items().size() + 4;
}

}  // namespace

std::vector<Output> Responder::DoSearch(const Header& header, const Body& body,
                                        Connection& connection) {
    // A long statement arrives in pieces that are collected on the connection. While MORE is not 0
    // the request gets no reply at all; the piece without it completes the statement and runs the
    // search.
    connection.statement += TextOf(body.Find({"SEARCHREQ", "SR"}));
    if (IntOf(body.Find({"MORE", "MO"})) != 0)
        return {};  // the statement goes on in the next request
    std::string statement;
    // The swap empties the connection's statement before anything below can return, so that after
    // an error the next search does not start with leftovers of this one.
    statement.swap(connection.statement);
    const int handle = IntOf(body.Find({"DBHANDLE", "DH"}));
    const FakeDatabase* db = Content(handle);
    if (db == nullptr)
        return ErrorNotice(header, 12, "database not open");
    // Reduces the statement to a single term by dropping all but letters and digits: a quoted word
    // with a closing semicolon becomes the bare word, and two words run together into one.
    std::string term;
    for (char c : statement)
        if (std::isalnum(static_cast<unsigned char>(c)))
            term.push_back(c);
    // Result and handle are stored together, because SourceOf uses the one only if the other
    // matches. Later page and hit requests read this result until the next search replaces it.
    connection.search = db->Search(term, "");
    connection.searchHandle = handle;
    std::vector<Output> out;
    // Progress messages go out ahead of the answer, under the id of the request. Dividing by notes
    // + 1 keeps them below completion: 3 notes for 8 records say 25, 50 and 75 percent with 2, 4
    // and 6 records.
    const int notes = script_.progressNotes;
    for (int i = 1; i <= notes; ++i) {
        int records = static_cast<int>(connection.search.records.size()) * i / (notes + 1);
        std::string note =
            "PC=" + std::to_string(100 * i / (notes + 1)) + ";NR=" + std::to_string(records) + ";";
        out.push_back(Output{EncodeText(275, header.id, 0, note)});
    }
    Record r;
    for (const std::string& want : body.info) {
        if (Is(want, "NH", "NHITS"))
            r.Num(connection.search.hits);
        else if (Is(want, "NR", "NRECS"))
            r.Num(static_cast<int>(connection.search.records.size()));
        else
            r.Num(0);
    }
    for (Output& o : Messages(header, {r}))
        out.push_back(std::move(o));
    return out;
}

// Fills one page with rows, a row being one field (or a piece of one) of one record. PO "R" walks
// the records of the search or dictionary word by rank; other positions read a single record by
// its absolute number. The page ends at the record limit or the byte budget, whichever comes
// first.
std::vector<Output> Responder::ReadData(const Header& header, const Body& body,
                                        Connection& connection) {
    const int handle = IntOf(body.Find({"DBHANDLE", "DH"}));
    const FakeDatabase* db = Content(handle);
    if (db == nullptr)
        return ErrorNotice(header, 12, "database not open");
    const SearchAnswer source = SourceOf(*db, body, connection, handle);
    const std::string list = TextOf(body.Find({"FLDLIST", "FL"}));
    const std::string markup = TextOf(body.Find({"MARKUPLEVEL", "ML"}));
    const bool mark = markup.find('H') != std::string::npos;
    const std::string position = TextOf(body.Find({"POSITION", "PO"}));
    const bool byHit = position == "R";
    // Without a position: the record whose hits came back last.
    int wanted = byHit              ? IntOf(body.Find({"RELREC", "RR"}))
                 : position.empty() ? connection.hitsRecord
                                    : IntOf(body.Find({"ABSREC", "AR"}));
    if (position == "L") {
        // A hotlink: the record it leads to, or its own text.
        const std::string link = TextOf(body.Find({"VX$HOTLINK", "VX$HL"}));
        const std::string* target = nullptr;
        for (const auto& h : db->hotlinks)
            if (h.first == link)
                target = &h.second;
        if (target == nullptr)
            return ErrorNotice(header, 12, "no such hotlink");
        if (!target->empty() && (*target)[0] == '=')
            return LinkTextPage(header, body, target->substr(1), kDataChunk);
        wanted = std::atoi(target->c_str());
    }
    // At least one record is tried even if the request says 0. For fields, 0 means no limit.
    const int maxRecords = std::max(1, IntOf(body.Find({"MAXDBRECS", "MD"}), 1));
    const int maxFields = IntOf(body.Find({"MAXFLDS", "MF"}), 0);
    const std::string* byName = body.Find({"FLDABBREV", "FA"});
    // The starting field and offset apply to the first record of the page only; the records after
    // it begin at field 1, offset 0.
    int field = IntOf(body.Find({"RELFLD", "RF"}), 1);
    size_t offset = static_cast<size_t>(IntOf(body.Find({"STARTOFFSET", "SO"})));
    // The length of the sequence being walked: the hits of the source for "R", otherwise all
    // records of the database. The bounds check on n and the final flag both measure against it.
    const int total =
        byHit ? static_cast<int>(source.records.size()) : static_cast<int>(db->records.size());

    std::vector<Record> records;
    size_t used = 0;
    bool full = false;
    // The last position whose rows are all on the page. It starts one before the wanted record, so
    // a page that gets no further still counts that record as outstanding.
    int last = wanted - 1;
    for (int k = 0; k < maxRecords && !full; ++k) {
        int n = wanted + k;  // 1-based in the positioning's sequence
        if (n < 1 || n > total || (!byHit && k > 0))
            break;
        int record = byHit ? source.records[static_cast<size_t>(n - 1)].first : n;
        // Rank and hits are looked up for absolute reads too, so a record opened by number shows
        // its place in the last search. Both stay 0 when the record is not among its results.
        int rank = 0, recordHits = 0;
        for (size_t i = 0; i < source.records.size(); ++i)
            if (source.records[i].first == record) {
                rank = static_cast<int>(i) + 1;
                recordHits = source.records[i].second;
            }
        auto fields = FieldsOf(*db, record, list);
        const int count = static_cast<int>(fields.size());
        int from = k == 0 ? field : 1;
        // A field name takes precedence over the field number. It is looked for among the listed
        // fields only, so a field that the record has but the list leaves out answers error 12.
        if (k == 0 && byName != nullptr) {
            from = 0;
            for (int i = 0; i < count; ++i)
                if (fields[static_cast<size_t>(i)]->name == Upper(*byName))
                    from = i + 1;
            if (from == 0)
                return ErrorNotice(header, 12, "no such field");
        }
        // Field number 0 asks for the last field. This has to come after the lookup by name, where
        // 0 means not found.
        if (from == 0)
            from = count;
        // Without this row a record with nothing to show would vanish from the page, and the
        // client could not tell it from a record that was never reached.
        if (count == 0) {
            // A record with no field in the list: one row of no field.
            Record r;
            for (const std::string& want : body.info) {
                if (Is(want, "AR", "ABSREC"))
                    r.Num(record);
                else if (Is(want, "RR", "RELREC"))
                    r.Num(rank);
                else if (Is(want, "RH", "RHITS"))
                    r.Num(recordHits);
                else if (Is(want, "FA", "FLDABBREV") || Is(want, "FY", "FLDTYPE"))
                    r.Text("");
                else if (Is(want, "DA", "DATA"))
                    r.Bin(Bytes());
                else if (Is(want, "HU", "HLUSAGE"))
                    r.Num(1);
                else
                    r.Num(0);
            }
            if (used + RecordSize(r) > kPageBudget && !records.empty())
                break;
            used += RecordSize(r);
            records.push_back(r);
            last = n;
            continue;
        }
        // Counts the rows of this record, not of the page, so the field limit starts afresh with
        // each record and the first row of each can be told apart.
        int sent = 0;
        for (int f = from; f >= 1 && f <= count; ++f) {
            if (maxFields > 0 && sent == maxFields)
                break;
            int hits = 0;
            std::string data =
                FieldData(*db, *fields[static_cast<size_t>(f - 1)], source.terms, mark, &hits);
            // The offset counts bytes of the marked text, hit marks included, so a client must
            // keep the same markup while it reads on. Limiting it to data.size() matters because
            // substr throws beyond the end. A field of 450 bytes comes as 200 at offset 0, 200 at
            // 200 and 50 at 400, the last without MORE.
            size_t at = k == 0 && f == from ? std::min(offset, data.size()) : 0;
            std::string chunk = data.substr(at, kDataChunk);
            bool more = at + chunk.size() < data.size();
            Record r;
            // The absolute number stands only on a record's first row and is 0 on the rest, which
            // marks where a new record starts within the page. Rank and hit count are repeated on
            // every row.
            for (const std::string& want : body.info) {
                if (Is(want, "AR", "ABSREC"))
                    r.Num(sent == 0 ? record : 0);
                else if (Is(want, "RR", "RELREC"))
                    r.Num(rank);
                else if (Is(want, "RH", "RHITS"))
                    r.Num(recordHits);
                else if (Is(want, "NF", "NFLDS"))
                    r.Num(count);
                else if (Is(want, "FA", "FLDABBREV"))
                    r.Text(fields[static_cast<size_t>(f - 1)]->name);
                else if (Is(want, "RF", "RELFLD"))
                    r.Num(f);
                else if (Is(want, "FH", "FHITS"))
                    r.Num(hits);
                else if (Is(want, "SO", "STARTOFFSET"))
                    r.Num(static_cast<int>(at));
                else if (Is(want, "MO", "MORE"))
                    r.Num(more ? 1 : 0);
                else if (Is(want, "DA", "DATA"))
                    r.Bin(Bytes(chunk.begin(), chunk.end()));
                else if (Is(want, "HU", "HLUSAGE"))
                    r.Num(1);
                else if (Is(want, "FY", "FLDTYPE"))
                    r.Text("T");
                else
                    r.Num(0);
            }
            // The size is checked before the row is added, so the page stays within the budget.
            // The first row is exempt: a row too big for the budget would otherwise never be sent,
            // and the client would ask for it forever.
            if (used + RecordSize(r) > kPageBudget && !records.empty()) {
                full = true;
                break;
            }
            used += RecordSize(r);
            records.push_back(r);
            ++sent;
        }
        // A record cut off by the byte budget does not count as finished; one that stopped at the
        // field limit does.
        if (!full)
            last = n;
    }
    ReplyOptions options;
    // If the only record of a sequence is cut by the budget, last stays 0 with total 1, and the
    // flag is set. A page without records never carries it.
    if (last < total && !records.empty())
        options.lastFlags = 0x10;
    return Messages(header, records, options);
}

// The common way out for answers with records. Type and id are taken from the request's header,
// which ties the reply to its request, and the encoded messages are moved, not copied, into the
// output list in order.
std::vector<Output> Messages(const Header& header, const std::vector<Record>& records,
                             const ReplyOptions& options) {
    std::vector<Output> out;
    for (Bytes& m : EncodeReply(header.type, header.id, records, options))
        out.push_back(Output{std::move(m)});
    return out;
}

std::vector<Output> LinkTextPage(const Header& header, const Body& body, const std::string& text,
                                 size_t limit) {
    // An offset past the end is brought back to the text's length, giving an empty chunk with MORE
    // 0 instead of an exception from substr. With a limit of 200, a text of 450 bytes read at
    // offset 200 returns 200 bytes and MORE 1.
    const size_t at =
        std::min(text.size(), static_cast<size_t>(IntOf(body.Find({"STARTOFFSET", "SO"}))));
    const std::string chunk = text.substr(at, limit);
    Record r;
    for (const std::string& want : body.info) {
        if (Is(want, "NF", "NFLDS") || Is(want, "RF", "RELFLD"))
            r.Num(1);
        else if (Is(want, "FA", "FLDABBREV") || Is(want, "FY", "FLDTYPE"))
            r.Text("");
        else if (Is(want, "SO", "STARTOFFSET"))
            r.Num(static_cast<int>(at));
        else if (Is(want, "MO", "MORE"))
            r.Num(at + chunk.size() < text.size() ? 1 : 0);
        else if (Is(want, "DA", "DATA"))
            r.Bin(Bytes(chunk.begin(), chunk.end()));
        else
            r.Num(0);  // no record
    }
    return Messages(header, {r});
}

std::vector<Output> Responder::GetHits(const Header& header, const Body& body,
                                       Connection& connection) {
    const int handle = IntOf(body.Find({"DBHANDLE", "DH"}));
    const FakeDatabase* db = Content(handle);
    const int record = IntOf(body.Find({"ABSREC", "AR"}));
    if (db == nullptr || record < 1 || record > static_cast<int>(db->records.size()))
        return ErrorNotice(header, 12, "no such record");
    // An empty field name means the hits of all fields.
    const std::string field = Upper(TextOf(body.Find({"FLDABBREV", "FA"})));
    const SearchAnswer& search = connection.search;
    // Four bytes a hit: field number (1-based), sentence, word, 0.
    Bytes block;
    auto fields = FieldsOf(*db, record, "");
    // The loop runs over all the record's fields and skips unwanted ones inside, so f + 1 is the
    // field's place in the whole record even when only one field was asked for.
    for (size_t f = 0; f < fields.size(); ++f) {
        if (!field.empty() && fields[f]->name != field)
            continue;
        for (const auto& w : SplitWords(fields[f]->text))
            if (IsTerm(*db, search.terms, w.first))
                block.insert(block.end(), {static_cast<std::uint8_t>(f + 1),
                                           static_cast<std::uint8_t>(w.second.first),
                                           static_cast<std::uint8_t>(w.second.second), 0});
    }
    std::vector<Record> records;
    // Cuts the block into records of 400 bytes, that is 100 hits: 130 hits give records of 400 and
    // 120 bytes. The test on records.empty() lets the loop run once for an empty block, so a
    // record without hits is answered with one empty item. As 400 is a multiple of 4, no hit is
    // split.
    for (size_t at = 0; at < block.size() || records.empty(); at += 400)
        records.push_back(Record().Bin(
            Bytes(block.begin() + static_cast<long>(at),
                  block.begin() + static_cast<long>(std::min(block.size(), at + 400)))));
    return Messages(header, records);
}

// Lists which fields of the record at rank RELREC contain hits. The numbers count within the
// client's field list, as RELFLD does in ReadData, so they can be used to jump to a field with the
// same list. A rank out of range gives a reply without records.
std::vector<Output> Responder::HitFields(const Header& header, const Body& body,
                                         Connection& connection) {
    const int handle = IntOf(body.Find({"DBHANDLE", "DH"}));
    const FakeDatabase* db = Content(handle);
    if (db == nullptr)
        return ErrorNotice(header, 12, "database not open");
    const SearchAnswer source = SourceOf(*db, body, connection, handle);
    const int n = IntOf(body.Find({"RELREC", "RR"}));
    std::vector<Record> records;
    if (n >= 1 && n <= static_cast<int>(source.records.size())) {
        int record = source.records[static_cast<size_t>(n - 1)].first;
        auto fields = FieldsOf(*db, record, TextOf(body.Find({"FLDLIST", "FL"})));
        for (size_t f = 0; f < fields.size(); ++f) {
            int hits = 0;
            FieldData(*db, *fields[f], source.terms, false, &hits);
            if (hits > 0)
                records.push_back(Record().Num(static_cast<int>(f + 1)));
        }
    }
    return Messages(header, records);
}

std::vector<Output> Responder::Paged(const Header& header, const std::vector<Record>& records) {
    // The script can set, per request type, how many records go into one message. Types without a
    // setting take the plain route, and so does an empty list, for which the loop below would send
    // no message at all.
    auto per = script_.recordsPerMessage.find(header.type);
    if (per == script_.recordsPerMessage.end() || records.empty())
        return Messages(header, records);
    // Each message a reply of its own, flagged as followed by the next.
    std::vector<Output> out;
    // The count must be above 0, since the loop advances by it. With 2 per message, 5 records go
    // out as 2, 2 and 1, with the extra flag 1, 1 and 0.
    const size_t step = static_cast<size_t>(per->second);
    for (size_t at = 0; at < records.size(); at += step) {
        std::vector<Record> part(
            records.begin() + static_cast<std::ptrdiff_t>(at),
            records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), at + step)));
        ReplyOptions options;
        options.extraFlags = at + step < records.size() ? 1 : 0;
        for (Output& o : Messages(header, part, options))
            out.push_back(std::move(o));
    }
    return out;
}

// Dispatches a request by its type number. An empty result has two meanings that only *handled
// tells apart: with true the request was dealt with and gets no answer, as for type 278 or an
// unfinished search statement; with false the type is not one of those known here.
std::vector<Output> Responder::DatabaseReply(const Header& header, const Body& body,
                                             Connection& connection, bool* handled) {
    *handled = true;
    switch (header.type) {
        case 263: {  // open
            const std::string id = TextOf(body.Find({"DBID", "DI"}));
            // The handle given out is the index plus 1, which DbItems undoes. Opening the same
            // database twice gives the same handle.
            for (size_t i = 0; i < script_.databases.size(); ++i)
                for (const auto& item : script_.databases[i])
                    if (item.first == "DBID" && item.second == id)
                        return Messages(header, {Record().Num(static_cast<int>(i + 1))});
            return ErrorNotice(header, 12, "no such database");
        }
        // Nothing is released, as an open stores nothing; the client just gets its confirmation
        // without records.
        case 264:  // close
            return Messages(header, {});
        case 265: {  // information
            const auto* items = DbItems(IntOf(body.Find({"DBHANDLE", "DH"})));
            if (items == nullptr)
                return ErrorNotice(header, 12, "database not open");
            Record r;
            // The script's items are matched by the exact keyword, without the pairs of short and
            // long forms used elsewhere. If a keyword occurs twice the later one wins, and one the
            // script lacks goes out as a no-value item.
            for (const std::string& want : body.info) {
                const std::string* value = nullptr;
                for (const auto& item : *items)
                    if (item.first == want)
                        value = &item.second;
                AddItem(r, value);
            }
            return Messages(header, {r});
        }
        case 10100: {  // tags
            // A database without content yields an empty list here, not an error. The same holds
            // for level names, field definitions, stopwords, help and subheadings below.
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            std::vector<Record> records;
            if (db != nullptr)
                for (const auto& tag : db->tags)
                    records.push_back(Record().Text(tag.first).Text(tag.second));
            ReplyOptions options;
            options.splitRecords = true;
            return Messages(header, records, options);
        }
        case 270:
            return IndexStep(header, body);
        case 271:
            return MapTerms(header, body);
        case 272:
            return DoSearch(header, body, connection);
        case 276:
            return ReadData(header, body, connection);
        case 277:
            return GetHits(header, body, connection);
        case 278:  // hits handed back: no reply
            // Remembers the record for the next page request that comes without a position, where
            // ReadData falls back on it.
            connection.hitsRecord = IntOf(body.Find({"ABSREC", "AR"}));
            return {};
        case 287:
            return HitFields(header, body, connection);
        case 281:
            return PermutedStep(header, body);
        case 283:
            return TreeStep(header, body);
        case 279:
            return ReadToc(header, body);
        case 269: {  // table-of-contents level names
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            std::vector<Record> records;
            // Rows go out whole, with their values in script order; the keywords of the request
            // are not consulted. The script must therefore list the columns as the client expects
            // them.
            if (db != nullptr)
                for (const auto& row : db->tocLevels) {
                    Record r;
                    for (const std::string& value : row)
                        AddItem(r, &value);
                    records.push_back(r);
                }
            return Paged(header, records);
        }
        case 266:    // field definitions
        case 267: {  // stopwords
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            std::vector<Record> records;
            if (db != nullptr && header.type == 266) {
                // Unlike the rows of help topics or level names, a field definition is a set of
                // named items, so the request chooses which are sent and in what order.
                for (const auto& field : db->fields) {
                    Record r;
                    for (const std::string& want : body.info) {
                        const std::string* value = nullptr;
                        for (const auto& item : field)
                            if (item.first == want)
                                value = &item.second;
                        AddItem(r, value);
                    }
                    records.push_back(r);
                }
            } else if (db != nullptr) {
                for (const std::string& w : db->stopwords)
                    records.push_back(Record().Text(w));
            }
            return Messages(header, records);
        }
        case 268:    // help topics
        case 285: {  // help keywords
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            std::vector<Record> records;
            // Topics and keywords differ only in the list they read, and the header's type picks
            // it. Rows are sent whole and may be spread over several messages by Paged.
            if (db != nullptr)
                for (const auto& row : header.type == 268 ? db->helpTopics : db->helpKeywords) {
                    Record r;
                    for (const std::string& value : row)
                        AddItem(r, &value);
                    records.push_back(r);
                }
            return Paged(header, records);
        }
        case 284: {  // subheadings of one level: "P" the first, "S" the second
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            const std::string level = TextOf(body.Find({"SHTYPE", "SY"}));
            std::vector<Record> records;
            // The level must be a single letter, because it is searched for inside the row's first
            // column: a row marked "PS" belongs to both levels. An empty level would be found in
            // every row.
            if (db != nullptr && level.size() == 1)
                for (const auto& row : db->subheadings) {
                    if (row.empty() || row[0].find(level) == std::string::npos)
                        continue;
                    Record r;
                    for (const std::string& value : row)
                        r.Text(value);
                    records.push_back(r);
                }
            return Paged(header, records);
        }
        case 282: {  // term detail: the records of the term, of the types asked
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            const std::string term = Upper(TextOf(body.Find({"TERM", "TM"})));
            const std::string types = TextOf(body.Find({"ITEMTYPE", "IT"}));
            // The first pass finds the spelling under which the term's rows are stored. A term
            // matches by its own name or through an "X" row that names it in its third column; in
            // that case the rows of the name in the first column are answered. If several rows
            // match, the last decides.
            std::string asked;  // the term's own spelling in the script
            if (db != nullptr)
                for (const auto& row : db->termRecords)
                    if (row.size() >= 3 &&
                        (Upper(row[0]) == term || (row[1] == "X" && Upper(row[2]) == term)))
                        asked = row[0];
            std::vector<Record> records;
            if (db != nullptr && !asked.empty())
                for (const auto& row : db->termRecords) {
                    // The types asked for form a string of letters, and a row passes if its own
                    // type occurs in it. Columns 0 to 6 are read without further checks, hence the
                    // minimum of seven.
                    if (row.size() < 7 || row[0] != asked ||
                        types.find(row[1]) == std::string::npos)
                        continue;
                    Record r;
                    // The record has nine counts whatever the script gives. They are read from an
                    // optional eighth column separated by blanks, and n starts at 0 each time, so
                    // "4 7" is sent as 4, 7 and seven zeros.
                    std::stringstream counts(row.size() > 7 ? row[7] : "");
                    for (int i = 0; i < 9; ++i) {
                        int n = 0;
                        counts >> n;
                        r.Num(n);
                    }
                    r.Text(row[1]).Text(row[2]).Text(row[3]);
                    r.Num(std::atoi(row[4].c_str())).Num(std::atoi(row[5].c_str())).Text(row[6]);
                    records.push_back(r);
                }
            // An unknown term and a known one without rows of the types asked for get the same
            // error.
            if (records.empty())
                return ErrorNotice(header, 12, "no such term");
            return Paged(header, records);
        }
        case 286: {  // a graphic
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            const std::string reference = TextOf(body.Find({"GRAPHICREF", "GR"}));
            if (db != nullptr)
                for (const auto& row : db->graphics) {
                    if (row.empty() || row[0] != reference)
                        continue;
                    Record r;
                    // Column 0 is the reference itself, so the data begins at 1. The request's
                    // keywords only limit how many columns are sent: with three of them, columns 1
                    // to 3 go out, whatever the keywords say.
                    for (size_t i = 1; i < row.size() && i <= body.info.size(); ++i)
                        AddItem(r, &row[i]);
                    return Messages(header, {r});
                }
            return ErrorNotice(header, 12, "no such graphic");
        }
        default:
            *handled = false;
            return {};
    }
}

}  // namespace fakeneb
