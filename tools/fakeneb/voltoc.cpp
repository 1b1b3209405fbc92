// The served volumes' table of contents: its level names and its entries,
// read by the database's own table of contents. The client walks the
// entries by paths of entry numbers ("0.2.5": entry 0 of the top node,
// entry 2 of its children, entry 5 of theirs), which the answers turn into
// the walk of Top, Select and Down the table of contents itself offers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/localfields.h"
#include "core/dbfiles/toc.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/search/virtualdb.h"
#include "tools/fakeneb/volserve_internal.h"

namespace fakeneb {

namespace {

using TocPath = std::vector<int>;

std::string PathText(const TocPath& path) {
    std::string text;
    for (size_t i = 0; i < path.size(); ++i)
        text += (i == 0 ? "" : ".") + std::to_string(path[i]);
    return text;
}

// One entry as the reply carries it: its path, what the table of contents
// delivered, and the number of its children.
struct TocEntry {
    TocPath path;
    TOCData_t data{};
    u32 children = 0;
};

// Makes the entry of the path current; false when the path leads nowhere.
bool WalkTo(TOCObject_t* toc, const TocPath& path) {
    TOCData_t e{};
    if (path.empty() || !toc->Top(toc, &e))
        return false;
    for (size_t k = 0; k + 1 < path.size(); ++k)
        if (!toc->Select(toc, &e, path[k]) || !toc->Down(toc, &e))
            return false;
    return toc->Select(toc, &e, path.back()) != 0;
}

// The number of children of the current entry (its data as delivered); the
// entry stays current.
u32 ChildCount(TOCObject_t* toc, const TOCData_t& current) {
    TOCData_t child{};
    if (!current.hasChildren || !toc->Down(toc, &child))
        return 0;
    const u32 count = toc->Count(toc);
    toc->Up(toc, &child);
    return count;
}

// The entries of the node that holds the path's entry (the path's
// siblings), each with its child count. The current entry stays the last
// of them.
std::vector<TocEntry> Siblings(TOCObject_t* toc, const TocPath& path) {
    std::vector<TocEntry> out;
    if (!WalkTo(toc, path))
        return out;
    const u32 count = toc->Count(toc);
    for (u32 i = 0; i < count; ++i) {
        TocEntry entry;
        if (!toc->Select(toc, &entry.data, static_cast<i32>(i)))
            break;
        entry.path = path;
        entry.path.back() = static_cast<int>(i);
        entry.children = ChildCount(toc, entry.data);
        out.push_back(entry);
    }
    return out;
}

// The path of the current entry: its own number and those of the entries
// above it (the walk up leaves the table of contents at the top).
TocPath CurrentPath(TOCObject_t* toc, const TOCData_t& current) {
    TocPath path{current.index};
    TOCData_t up{};
    while (toc->Up(toc, &up))
        path.insert(path.begin(), up.index);
    return path;
}

Record EntryRecord(const TocEntry& e, const Body& body) {
    Record r;
    bool titleSent = false;  // TX names the entry's text first, its path second
    for (const std::string& want : body.info) {
        if (Asked(want, "HIERARCHY", "HY"))
            r.Text(e.data.type == TOC_TYPE_LOWER ? "R" : "D");
        else if (Asked(want, "LEVEL", "LV"))
            r.Num(e.data.level);
        else if (want == "ENTRYTEXT" || (want == "TX" && !titleSent)) {
            r.Text(e.data.title);
            titleSent = true;
        } else if (want == "TOCINDEX" || want == "TX")
            r.Text(PathText(e.path));
        else if (Asked(want, "MORE", "MO"))
            r.Num(e.data.hasChildren ? 1 : 0);
        else if (Asked(want, "RELTERM", "RT"))
            r.Num(e.data.index);
        else if (Asked(want, "ABSREC", "AR"))
            r.Num(e.data.record);
        else if (Asked(want, "FLDABBREV", "FA")) {
            if (e.data.type == TOC_TYPE_LOWER)
                r.Text("#" + std::to_string(e.data.number));
            else
                r.NoValue2();
        } else if (Asked(want, "NTERMS", "NT"))
            r.Num(e.children);
        else
            r.Num(0);
    }
    return r;
}

}  // namespace

// The level names the volume's table of contents carries ("D51"), as many
// as asked for.
std::vector<Output> ServeTocLevels(const Header& header, const Body& body, VirtualDatabase_t* db) {
    ConfigObject_t* c = db->config;
    const u32 count = ConfigGetNumericValue(c, CFG_D50_TOC_INFO_COUNT, 0);
    const u32 length = ConfigGetItemLength(c, CFG_D51_TOC_INFO);
    const auto* names =
        reinterpret_cast<const TocInfoRecord_t*>(ConfigGetItem(c, CFG_D51_TOC_INFO, nullptr, 0));
    const long wanted = NumberOf(body, "MAXRECS", "MR", 12);
    std::vector<Record> records;
    for (u32 i = 0; names != nullptr && i < count && (i + 1) * sizeof *names <= length &&
                    static_cast<long>(i) < wanted;
         ++i) {
        TocInfoRecord_t n{};
        std::memcpy(&n, names + i, sizeof n);
        n.text1[sizeof n.text1 - 1] = n.text2[sizeof n.text2 - 1] = '\0';
        Record r;
        for (const std::string& want : body.info) {
            if (Asked(want, "HIERARCHY", "HY"))
                r.Text(n.kind == 2 ? "R" : "D");
            else if (Asked(want, "LEVEL", "LV"))
                r.Num(n.number);
            else if (Asked(want, "SLNAME", "SN"))
                r.Text(n.text1);
            else if (Asked(want, "PLNAME", "PN"))
                r.Text(n.text2);
            else if (want == "VX$CONTEXT" || want == "VX$CX")
                r.Num(n.flag);
            else
                r.Num(0);
        }
        records.push_back(std::move(r));
    }
    return Reply(header, records);
}

// By path (PO "I"): the entries beside the path, and with TT "P<n>" those
// beside each of its n - 1 ancestors too, in path order. By record (PO
// "A"): the entry the table of contents locates for the record and field.
// A path that leads nowhere or a record the table does not hold answers
// error 12.
std::vector<Output> ServeTocEntries(const Header& header, const Body& body, VirtualDatabase_t* db) {
    TOCObject_t* toc = db->toc;
    if (toc == nullptr || !toc->enabled)
        return Notice(header, 12, "no table of contents");
    ComponentActive<TOCObject_t> active(toc);
    std::vector<TocEntry> entries;
    if (ValueOf(body, "POSITION", "PO") == "A") {
        const long record = NumberOf(body, "ABSREC", "AR");
        const std::string field = ValueOf(body, "FLDABBREV", "FA");
        TocEntry e;
        if (!toc->LocateRecord(toc, nullptr, static_cast<i32>(record),
                               field.empty() ? nullptr : field.c_str(), &e.data))
            return Notice(header, 12, "ABSREC: no entry for the record");
        // Its child count, then the path (which leaves the walk at the top).
        e.children = ChildCount(toc, e.data);
        e.path = CurrentPath(toc, e.data);
        entries.push_back(e);
    } else {
        const TocPath path = TocPathOf(ValueOf(body, "TOCINDEX", "TX"));
        const int levels = TocLevelsOf(ValueOf(body, "TOCRESPTYPE", "TT"));
        for (int up = 0; up < levels && static_cast<size_t>(up) < path.size(); ++up) {
            const TocPath at(path.begin(), path.end() - up);
            std::vector<TocEntry> beside = Siblings(toc, at);
            if (beside.empty())
                return Notice(header, 12, "TOCINDEX: no entry " + PathText(at));
            entries.insert(entries.end(), beside.begin(), beside.end());
        }
        std::sort(entries.begin(), entries.end(),
                  [](const TocEntry& a, const TocEntry& b) { return a.path < b.path; });
    }
    std::vector<Record> records;
    for (const TocEntry& e : entries)
        records.push_back(EntryRecord(e, body));
    return Reply(header, records);
}

}  // namespace fakeneb
