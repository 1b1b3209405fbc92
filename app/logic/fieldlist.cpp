/*
 * Turns field tables into the flat row list of a dialog and translates between selected rows and
 * comma lists of names. Build runs AddPass over the session table and then the member tables;
 * Admit decides by pass and list kind, so a row's place depends on the pass that let it in. Field
 * rows pack their table index and group into data, and later lookups rely on that packing and on a
 * header standing directly above its group's rows. Row numbers and headers_ describe the last
 * Build only, so selections do not carry over to a new one.
 */
#include "app/logic/fieldlist.h"

#include <algorithm>
#include <cstring>

#include "app/logic/members.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/mm.h"

namespace {

constexpr u32 kShowListFlag = 0x1;
constexpr u32 kPrintListFlag = 0x2;
constexpr u32 kDownloadListFlag = 0x4;
constexpr u32 kSortListFlag = 0x8;
constexpr u32 kSearchableFlag = 0x10;
constexpr u32 kPickListFlag = 0x20;
constexpr u32 kFieldSearchFlag = 0x40;
constexpr u32 kUniversalFlag = 0x400;
constexpr u32 kHiddenFlag = 0x1000;
constexpr u32 kGroupHeadingFlag = 0x40000;
constexpr std::size_t kMaxRowText = 511;
constexpr int kMaxIndent = 5;

bool Is(const FieldInfo_t& f, const char* name) {
    return std::strcmp(f.shortName, name) == 0;
}
bool IsOutputPseudo(const FieldInfo_t& f) {
    return Is(f, "*A") || Is(f, "*H") || Is(f, "*M");
}
bool IsHoldingsPseudo(const FieldInfo_t& f) {
    return Is(f, "*LHM") || Is(f, "*LHC");
}

// Fields of type 2 take their members from customMembers, the others from members. A zero handle
// means that the field is not a set.
mmHandle MemberHandle(const FieldInfo_t& f) {
    return f.fieldType == 2 ? f.customMembers : f.members;
}

std::string HandleText(mmHandle handle) {
    if (!handle)
        return "";
    std::string text(static_cast<const char*>(mmLock(handle)));
    mmUnlock(handle);
    return text;
}

// Empty items are dropped: "TI,,AB" gives TI and AB, and an empty text gives no items. The loop
// ends because start is moved one past the comma, or one past the end of the text after the last
// item.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

}  // namespace

uiFieldListModel::uiFieldListModel(uiFieldListSource& source, uiFieldListKind kind)
    : source_(source), kind_(kind) {}

// ---- admitting fields ---------------------------------------------------------

bool uiFieldListModel::PassRule(const FieldInfo_t& f, int pass) {
    // Passes 1 and 2 fill the universal group, passes 3 and 4 a member's group. Passes 2 and 3
    // take field sets that are not headings; passes 1 and 4 take single fields and headings, so no
    // field enters the same group twice. Pass 0 is judged by Admit alone.
    if (pass == 0)
        return false;
    if ((pass == 1 || pass == 2) && !(f.flags & kUniversalFlag))
        return false;
    bool set = MemberHandle(f) != 0;
    bool heading = (f.flags & kGroupHeadingFlag) != 0;
    if (pass == 2 || pass == 3)
        return set && !heading;
    // The second pass of a group: single fields and group headings.
    if (set && !heading)
        return false;
    // The holdings pseudo fields are listed only when the session reports a nonzero holdings
    // number.
    return !IsHoldingsPseudo(f) || source_.SessionInfoNumber(CFG_BANG27_HOLDINGS) != 0;
}

// Looks the field up by short name in each member's table, since a universal row will be searched
// in all of them. A member where the name does not yield exactly one field has no say; one that
// has the field but cannot search it vetoes the row. focusTest additionally demands the field
// search flag.
bool uiFieldListModel::AllMembersAgree(const FieldInfo_t& field, bool focusTest) {
    std::string name = field.shortName;
    for (unsigned m = 0; m < source_.MemberCount(); ++m) {
        uiFieldSet set(source_.MemberTable(m));
        set.SetFieldSet(name.c_str());
        if (set.GetCount() != 1)
            continue;
        const FieldInfo_t* f = set.GetField(0);
        bool ok = f && (f->flags & kSearchableFlag) && f->indexType == 2 &&
                  !(f->flags & kHiddenFlag) && (!focusTest || (f->flags & kFieldSearchFlag));
        set.SetFieldSet(nullptr);
        if (!ok)
            return false;
    }
    return true;
}

// Expects hidden_ to be set for this field already. Each list kind treats pass 0 (the session's
// own rows) separately, and leaves the choice between sets and single fields to PassRule.
bool uiFieldListModel::Admit(const FieldInfo_t& f, int pass) {
    bool universal = pass == 1 || pass == 2;
    bool memberGroup = pass == 3 || pass == 4;
    switch (kind_) {
        case uiFieldListKind::kShow:
        case uiFieldListKind::kPrint:
        case uiFieldListKind::kDownload: {
            if (pass == 0)
                return IsOutputPseudo(f);
            u32 flag = kind_ == uiFieldListKind::kShow    ? kShowListFlag
                       : kind_ == uiFieldListKind::kPrint ? kPrintListFlag
                                                          : kDownloadListFlag;
            // The output pseudo fields were listed in pass 0, so they are refused here to keep
            // them from appearing again in a group.
            return !IsOutputPseudo(f) && !hidden_ && (f.flags & flag) && PassRule(f, pass);
        }
        case uiFieldListKind::kPick:
            if (pass == 0 || hidden_ || !(f.flags & kPickListFlag) || Is(f, "*F"))
                return false;
            // *DEF is offered only under a member database, not in the universal group.
            if (Is(f, "*DEF") && !memberGroup)
                return false;
            return PassRule(f, pass);
        case uiFieldListKind::kFieldSearch:
            // This kind and the restriction list test the field's own hidden flag, not hidden_, so
            // a field below a hidden depth-0 field can still be admitted.
            if (pass == 0 || !(f.flags & kFieldSearchFlag) || !(f.flags & kSearchableFlag) ||
                f.indexType != 2 || (f.flags & kHiddenFlag) || !PassRule(f, pass))
                return false;
            return !universal || AllMembersAgree(f, true);
        case uiFieldListKind::kRestriction:
            if (pass == 0)
                return Is(f, "*F");
            if (Is(f, "*F") || !(f.flags & kSearchableFlag) ||
                (f.indexType != 2 && f.indexType != 3) || (f.flags & kHiddenFlag) ||
                Is(f, "*DEF") || !PassRule(f, pass))
                return false;
            // Index type 3 passes the test above, but AllMembersAgree accepts only type 2, so a
            // type 3 field in a member's table keeps the name out of the universal group.
            return !universal || AllMembersAgree(f, false);
        case uiFieldListKind::kSort:
            // Sort fields come only from the session's table. With several databases the group
            // headers therefore stay without rows and are dropped at the end of Build.
            if (pass != 0)
                return false;
            if (!(f.flags & kSortListFlag) || hidden_ || MemberHandle(f) || Is(f, "*H"))
                return false;
            return !IsHoldingsPseudo(f) || source_.SessionInfoNumber(CFG_BANG27_HOLDINGS) != 0;
    }
    return false;
}

// ---- building the rows ------------------------------------------------------------

std::string uiFieldListModel::MemberListText(const FieldInfo_t& f, unsigned group) {
    mmHandle handle = MemberHandle(f);
    if (!handle || (f.flags & kGroupHeadingFlag) || Is(f, "*A"))
        return "";
    // In the universal group the member list of CITN is left out unless the field is of type 2.
    if (group == kGroupUniversal && Is(f, "CITN") && f.fieldType != 2)
        return "";
    std::string list;
    for (const std::string& name : SplitCommas(HandleText(handle))) {
        if (!list.empty())
            list += ',';
        // The pseudo names are shown by their language texts; the row's short name keeps the raw
        // form, which name lookups compare with.
        if (name == "*H")
            list += source_.Text(kMsgHitDisplay);
        else if (name == "*M")
            list += source_.Text(kMsgMarkedDisplay);
        else
            list += name;
    }
    return " (" + list + ")";
}

// Adds one row per admitted field of the table, in table order. The caller passes the same Level
// to both passes of a group, so the second continues from the indent state of the first.
void uiFieldListModel::AddPass(FieldTableObject_t* table, int pass, unsigned group, Level& level) {
    if (!table)
        return;
    uiFieldSet set(table);
    set.SetFieldSet(nullptr);
    bool topHidden = false;
    for (unsigned i = 0; i < set.GetCount(); ++i) {
        const FieldInfo_t* p = set.GetField(i);
        if (!p)
            break;
        FieldInfo_t f = *p;
        // A hidden field of depth 0 hides the deeper fields below it.
        bool ownHidden = (f.flags & kHiddenFlag) != 0;
        if (f.displayLevel == 0)
            topHidden = ownHidden;
        // Must be worked out before Admit, which reads hidden_, and for refused fields too,
        // because a refused depth-0 field still decides about the deeper ones after it.
        hidden_ = ownHidden || (f.displayLevel > 0 && topHidden);
        if (!Admit(f, pass))
            continue;
        uiFieldRow row;
        row.shortName = f.shortName;
        row.longName = f.longName;
        row.hasLongName = f.longName[0] != 0;
        // The display name describes a field only where it differs from
        // its short name (the table fills it in with the short name).
        if (std::strcmp(f.displayName, f.shortName) != 0)
            row.description = f.displayName;
        row.hiddenFlag = (f.flags & kHiddenFlag) != 0;
        row.text = row.hasLongName ? row.longName : row.shortName;
        if (!row.description.empty())
            row.text += " - " + row.description;
        row.text += MemberListText(f, group);
        // A text of 600 characters becomes its first 508 plus three dots, exactly 511; one of 511
        // is left whole.
        if (row.text.size() > kMaxRowText)
            row.text = row.text.substr(0, kMaxRowText - 3) + "...";
        // Field index 3 in the universal group (254) gives 0x3FE01: 3 from bit 16 up, 0xFE in bits
        // 8 to 15, and bit 0 for a field. SearchesRanges uses the index to find the field in the
        // table again, so it must count table positions, not rows.
        row.data = i << 16 | group << 8 | 1;
        if ((pass == 3 || pass == 4) && f.shortName[0] != '*')
            row.data |= 4;
        // With several databases open this bit is set on every field row, set or not.
        if (MemberHandle(f) || multi_)
            row.data |= 2;
        // Depth below a heading that lists members raises the indent;
        // climbing back out lowers it again.
        if (level.afterHeading && static_cast<int>(f.displayLevel) > level.level)
            ++level.level;
        else if (f.displayLevel < level.previousDepth && level.level > 0)
            --level.level;
        // Only admitted fields reach this point, so depth is compared between neighbouring rows of
        // the list. A heading with members at depth 0, then fields at depths 1, 1 and 0, gives
        // levels 0, 1, 1, 0; a row changes the level by one step at most.
        level.previousDepth = f.displayLevel;
        level.afterHeading = (f.flags & kGroupHeadingFlag) && MemberHandle(f);
        row.indent = pass == 0 ? 0 : std::min(kMaxIndent, level.level + (multi_ ? 1 : 0));
        rows_.push_back(std::move(row));
    }
    // Leaves no hidden state behind for the next pass.
    hidden_ = false;
}

// The order of the passes is the order on screen: session rows, the universal group, then the
// members, with sets above single fields in each group. Rows of one group therefore lie together,
// which the range searches and header lookups depend on.
void uiFieldListModel::Build() {
    rows_.clear();
    headers_.clear();
    // Set before any pass runs, since AddPass uses it for the indent and the data bits.
    multi_ = source_.MemberCount() > 1;
    FieldTableObject_t* session = source_.SessionTable();
    Level sessionLevel;
    AddPass(session, 0, kGroupSession, sessionLevel);
    if (multi_) {
        uiFieldRow header;
        header.kind = 2;
        header.text = source_.Text(kMsgUniversalGroup);
        header.headerGroup = kGroupUniversal;
        // A header's data stays 0, so IsField is false and the selection texts skip it.
        rows_.push_back(header);
        Level universal;
        AddPass(session, 2, kGroupUniversal, universal);
        AddPass(session, 1, kGroupUniversal, universal);
    }
    // Member numbers stop below 254, because 254 and 255 stand for the universal and session
    // groups in the same eight bits.
    for (unsigned m = 0; m < source_.MemberCount() && m < kGroupUniversal; ++m) {
        if (multi_) {
            uiFieldRow header;
            header.kind = 2;
            header.text = GetGroupHeader(m);
            header.headerGroup = m;
            rows_.push_back(header);
        }
        Level level;
        AddPass(source_.MemberTable(m), 3, m, level);
        AddPass(source_.MemberTable(m), 4, m, level);
    }
    if (multi_)
        DropEmptyHeaders();
}

// A header is empty when it is the last row or another header follows it. Header, field, header,
// header, field loses the middle header; the rest are renumbered and headers_ becomes 2, 0. The
// indexes are collected only after the removal, as they would be off otherwise.
void uiFieldListModel::DropEmptyHeaders() {
    std::vector<uiFieldRow> kept;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        bool empty = rows_[i].kind == 2 && (i + 1 == rows_.size() || rows_[i + 1].kind == 2);
        if (!empty)
            kept.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(kept);
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (rows_[i].kind == 2)
            headers_.push_back(static_cast<unsigned>(i));
}

// ---- texts of a selection ----------------------------------------------------------

std::string uiFieldListModel::GetRowMember(unsigned data) {
    // Bits 8 to 15 hold the group, as AddPass packed them.
    unsigned group = (data >> 8) & 0xFF;
    if (!multi_ || group >= kGroupUniversal || group >= source_.MemberCount())
        return "";
    return source_.MemberName(group);
}

std::string uiFieldListModel::Qualified(const std::string& name, unsigned data) {
    std::string member = GetRowMember(data);
    return member.empty() ? name : name + ":" + member;
}

// The universal and session groups share the session's table, as does a group number beyond the
// open members.
FieldTableObject_t* uiFieldListModel::GroupTable(unsigned group) {
    if (group < kGroupUniversal && group < source_.MemberCount())
        return source_.MemberTable(group);
    return source_.SessionTable();
}

// Headers and rows out of range answer false; the field is read from the table anew, not from the
// row.
bool uiFieldListModel::SearchesRanges(unsigned row) {
    if (row >= rows_.size() || !rows_[row].IsField())
        return false;
    FieldTableObject_t* table = GroupTable(rows_[row].Group());
    const FieldInfo_t* info = table ? table->Skipto(table, rows_[row].FieldIndex()) : nullptr;
    return info && (info->flags & FIELD_RANGE_SEARCHABLE) != 0;
}

std::string uiFieldListModel::GetGroupHeader(unsigned group) {
    if (group == kGroupUniversal)
        return source_.Text(kMsgUniversalGroup);
    if (group >= kGroupUniversal || group >= source_.MemberCount())
        return "";
    return source_.MemberTitle(group) + " (" + source_.MemberName(group) + "):";
}

std::string uiFieldListModel::GetSelectionText(const std::vector<unsigned>& selection, int mode) {
    // Sorting and removing duplicates makes the text follow row order, whatever order the rows
    // were picked in.
    std::vector<unsigned> sorted = selection;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    std::string runNames;
    unsigned runGroup = 0, runData = 0;
    bool holdings = source_.SessionInfoNumber(CFG_BANG27_HOLDINGS) != 0;
    // Expands the collected names of one group in mode 3. The names are resolved in that group's
    // own table and each resulting name is qualified with its member, so a run must be flushed
    // before runGroup and runData move on to another group.
    auto flushRun = [&] {
        if (runNames.empty())
            return;
        uiFieldSet set(GroupTable(runGroup));
        for (const std::string& name :
             SplitNulList(set.GetFieldList(runNames.c_str(), holdings, '\0')))
            AppendListItem(text, Qualified(name, runData).c_str(), ',');
        runNames.clear();
    };
    for (unsigned index : sorted) {
        if (index >= rows_.size() || !rows_[index].IsField())
            continue;
        const uiFieldRow& row = rows_[index];
        // With rows 2 and 3 in member 0 and row 7 in member 1, the names of 2 and 3 are expanded
        // together when 7 is reached, and those of 7 after the loop.
        if (mode == 3) {
            if (!runNames.empty() && row.Group() != runGroup)
                flushRun();
            runGroup = row.Group();
            runData = row.data;
            AppendListItem(runNames, row.shortName.c_str(), ',');
            continue;
        }
        std::string name;
        if (mode == 0)
            name = row.longName;
        else if (mode == 1)
            name = row.shortName;
        else
            name = row.hasLongName ? row.longName : row.shortName;
        // A field with neither name is represented by its description, without a member suffix.
        if (mode == 2 && name.empty())
            AppendListItem(text, row.description.c_str(), ',');
        else
            AppendListItem(text, Qualified(name, row.data).c_str(), ',');
    }
    // Writes out the last run; in the other modes nothing was collected and this does nothing.
    flushRun();
    return text;
}

// For one field row this builds, for example, "Title:NAME - description", leaving out the parts
// that are empty. Several rows, a header or a bad index fall back to the list text, which has
// descriptions only for nameless fields.
std::string uiFieldListModel::GetLabel(const std::vector<unsigned>& selected) {
    if (selected.size() != 1 || selected[0] >= rows_.size() || !rows_[selected[0]].IsField())
        return GetSelectionText(selected, 2);
    const uiFieldRow& row = rows_[selected[0]];
    std::string label = row.hasLongName ? row.longName : row.shortName;
    std::string member = GetRowMember(row.data);
    if (!member.empty())
        label += ":" + member;
    if (!row.description.empty())
        label += (label.empty() ? "" : " - ") + row.description;
    return label;
}

// ---- rows from a text ----------------------------------------------------------------

std::vector<unsigned> uiFieldListModel::FindInRange(const std::string& name, unsigned first,
                                                    unsigned last) {
    std::vector<unsigned> found;
    // The output lists hold these two above all headers, outside any member's range, so the search
    // is widened to start at the top row.
    if (name == "*H" || name == "*M")
        first = 0;
    for (unsigned i = first; i <= last && i < rows_.size(); ++i)
        if (rows_[i].IsField() && rows_[i].shortName == name && !rows_[i].hiddenFlag)
            found.push_back(i);
    return found;
}

// Finds the rows between the member's header and the next header, both ends included: headers at
// rows 5 and 9 give 6 to 8. False when the member has no header, which is also the case after its
// empty header was dropped.
bool uiFieldListModel::RangeOfMember(const std::string& member, unsigned& first, unsigned& last) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const uiFieldRow& row = rows_[i];
        if (row.kind != 2 || row.headerGroup >= kGroupUniversal ||
            source_.MemberName(row.headerGroup) != member)
            continue;
        first = static_cast<unsigned>(i + 1);
        last = first;
        while (last < rows_.size() && rows_[last].kind != 2)
            ++last;
        if (last == first)
            return false;
        --last;
        return true;
    }
    return false;
}

// Each token is looked up on its own. "name:member" searches that member's rows only; a plain name
// searches all rows with one database, and the rows of every member with several.
std::vector<unsigned> uiFieldListModel::SelectFromText(const char* text) {
    std::vector<unsigned> selection;
    if (!text || rows_.empty())
        return selection;
    // Safe from wrapping only because an empty list has returned above.
    const unsigned lastRow = static_cast<unsigned>(rows_.size() - 1);
    auto take = [&](const std::vector<unsigned>& found) {
        selection.insert(selection.end(), found.begin(), found.end());
    };
    for (const std::string& token : SplitCommas(text)) {
        std::size_t colon = token.find(':');
        std::string name = token.substr(0, colon);
        if (colon != std::string::npos) {
            std::string member = token.substr(colon + 1);
            unsigned first = 0, last = 0;
            if (!multi_) {
                // With one database there are no headers to search by, so the qualifier is just
                // compared with the sole member's name.
                if (source_.MemberCount() == 1 && source_.MemberName(0) == member)
                    take(FindInRange(name, 0, lastRow));
            } else if (RangeOfMember(member, first, last)) {
                take(FindInRange(name, first, last));
            }
            continue;
        }
        if (!multi_) {
            take(FindInRange(name, 0, lastRow));
            continue;
        }
        if (search_all_groups_) {
            // Without any member header, all rows count as standing above the first one.
            unsigned firstMember = lastRow + 1;
            for (unsigned i = 0; i <= lastRow; ++i)
                if (rows_[i].kind == 2 && rows_[i].headerGroup < kGroupUniversal) {
                    firstMember = i;
                    break;
                }
            // Tries the session and universal rows first and takes only the first match there; the
            // members are searched only if nothing is found. The test on firstMember keeps the
            // unsigned subtraction from wrapping.
            if (firstMember > 0) {
                std::vector<unsigned> above = FindInRange(name, 0, firstMember - 1);
                if (!above.empty()) {
                    selection.push_back(above.front());
                    continue;
                }
            }
        }
        for (unsigned m = 0; m < source_.MemberCount(); ++m) {
            unsigned first = 0, last = 0;
            if (RangeOfMember(source_.MemberName(m), first, last))
                take(FindInRange(name, first, last));
        }
    }
    // *H and *M are found again for each member searched, and a name may occur twice in the text,
    // so duplicates have to go.
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    return selection;
}

// Header indexes are appended after the given selection, which keeps its order; the result is not
// sorted. Session rows stand above every header and so add none.
std::vector<unsigned> uiFieldListModel::AddGroupHeaders(
    const std::vector<unsigned>& selected) const {
    std::vector<unsigned> out = selected;
    if (!multi_)
        return out;
    std::vector<unsigned> sorted = selected;
    std::sort(sorted.begin(), sorted.end());
    // No eight-bit group number equals 0x100, so the first field row always starts a run.
    unsigned lastGroup = 0x100;
    for (unsigned index : sorted) {
        if (index >= rows_.size() || !rows_[index].IsField())
            continue;
        unsigned group = rows_[index].Group();
        if (group == lastGroup)
            continue;
        lastGroup = group;
        // With headers_ 9, 5, 1, row 7 passes over 9 and takes 5.
        for (unsigned h : headers_)  // last first: the first one above the row is its own
            if (h < index) {
                out.push_back(h);
                break;
            }
    }
    return out;
}
