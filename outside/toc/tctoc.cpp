/*
 * Shows a database's table of contents as a tree that reads the children of an entry when it is
 * opened, with icons for marked records and a separate display for the path to the selection.
 * ShowTree sets the shared pointers, creates the navigator and adds the roots; opening an item
 * then leads to LoadChildren. The look-ups share the one navigator, toc_, which has a current
 * position, so code that makes or opens items must not rely on that position afterwards. Selection
 * changes send the path to the status display, and a click on a marker changes the marked set and
 * then redraws the markers.
 */
#include "outside/toc/tctoc.h"

#include <vector>

#include "outside/cext/cerecset.h"
#include "wrap/database.h"
#include "wrap/marked.h"

namespace {

// Bitmap indexes (the constructor's order).
constexpr int cMARKER_RECORD = 0;
constexpr int cMARKER_PART = 1;
constexpr int cMARKER_RECORD_MARKED = 2;
constexpr int cMARKER_PART_MARKED = 3;
// The state bitmaps must follow the four markers in the numeric order of the states, since a state
// of 1 picks bitmap 5.
constexpr int cSTATE_ICONS = 4;  // + the item's state

// Icon slots of a row.
constexpr unsigned cSLOT_STATE = 0;
constexpr unsigned cSLOT_MARKER = 1;

constexpr const char* cPATH_SEPARATOR = " : ";

// The row's text: the entry's title, else its level's name put into the
// options' text ("%s" stands for the name; without one the name follows
// the text), else the field it stands for.
std::string EntryText(core_TOCEntry& entry, const char* form) {
    if (!entry.GetText().IsEmpty())
        return entry.GetText().GetPtr();
    if (!entry.GetSingularName().IsEmpty()) {
        const std::string name = entry.GetSingularName().GetPtr();
        // A missing form counts as empty, which leaves the name alone as the text. Only the first
        // "%s" is replaced, by plain text search, so other percent signs in the form do no harm.
        std::string text = form ? form : "";
        const std::size_t at = text.find("%s");
        return at == std::string::npos ? text + name : text.replace(at, 2, name);
    }
    return entry.GetField().IsEmpty() ? std::string() : std::string(entry.GetField().GetPtr());
}

}  // namespace

// ---- status -----------------------------------------------------------------------

tcContentsStatus::tcContentsStatus(tdDevice& device, const tdFont& font)
    : tdTextDisplay(device, font) {
    SetMode(0);
}

// A truncation_ of 0 keeps the parts whole. The dots come on top of the limit: with a limit of 10,
// a part of 12 characters becomes 10 plus 3.
void tcContentsStatus::SetPath(const std::vector<std::string>& parts) {
    text_.clear();
    for (std::string part : parts) {
        if (truncation_ && part.size() > truncation_)
            part = part.substr(0, truncation_) + "...";
        text_ += (text_.empty() ? "" : cPATH_SEPARATOR) + part;
    }
    // The path is inserted by GetTextAtEnd, not here, so text_ and pending_ must be set before the
    // display is reset and loaded.
    pending_ = 1;
    Reset(0);
    LoadText();
}

void tcContentsStatus::GetTextAtEnd() {
    pending_ = 0;
    InsertText(text_.data(), (unsigned)text_.size(), 0);
}

// ---- items ------------------------------------------------------------------------

tcTocTreeItem::tcTocTreeItem(tcTocTreeList& tree, const core_TOCEntry& entry)
    : tdTreeItem(std::string(), entry.HasAChild()), tree_(tree), entry_(entry) {
    // Set in the body because the text depends on entry_ and on the tree's options, which must
    // therefore be in place before items are made.
    SetText(EntryText(entry_, tree.options_ ? tree.options_->GetString(0) : nullptr));
}

// Works out the answer once and keeps it in record_item_, where a negative value means not yet
// known. The first call may move the tree's navigator through FirstChildType, so callers must not
// be holding a position in it.
int tcTocTreeItem::IsRecordItem() {
    if (record_item_ >= 0)
        return record_item_;
    if (entry_.GetType() == TOC_TYPE_LOWER) {
        record_item_ = 1;
    } else if (entry_.GetType() != TOC_TYPE_UPPER || entry_.GetTOCData().record <= 0) {
        record_item_ = 0;
    } else if (!entry_.HasAChild()) {
        record_item_ = 1;  // a record under its heading
    } else {
        // A heading with children stands for a record when they are the
        // record's parts.
        record_item_ = tree_.FirstChildType(entry_) == TOC_TYPE_LOWER;
    }
    return record_item_;
}

// ---- tree -------------------------------------------------------------------------

tcTocTreeList::tcTocTreeList(tdDevice& device, const tdFont& font,
                             std::unique_ptr<tdBitmap> bitmaps[cBITMAPS])
    : tdTreeList(device, font) {
    // The bitmaps are moved out of the caller's array, and their order there becomes the index
    // that the cMARKER and cSTATE_ICONS constants refer to.
    for (unsigned i = 0; i < cBITMAPS; ++i)
        AddBitmap(std::move(bitmaps[i]));
}

tcTocTreeList::~tcTocTreeList() = default;

std::string tcTocTreeList::GetDatabaseText() {
    // The name may be null, which a std::string cannot be built from.
    const char* title = database_ ? database_->GetDatabaseInfo().GetName() : nullptr;
    return title ? title : "";
}

// Forgets the database and the marked set without deleting them; options_ and the status display
// stay attached.
void tcTocTreeList::Reset() {
    tdTreeList::Reset();
    toc_.reset();
    database_ = nullptr;
    marked_ = nullptr;
    if (status_)
        status_->SetPath({});
}

std::unique_ptr<tcTocTreeItem> tcTocTreeList::NewItem(const core_TOCEntry& entry) {
    auto item = std::make_unique<tcTocTreeItem>(*this, entry);
    item->SetIcon(cSLOT_STATE, cSTATE_ICONS + item->GetState());
    SetMarker(*item);
    return item;
}

// An icon of -1 leaves the marker slot without a bitmap. With no marked set the item gets its
// unmarked icon.
void tcTocTreeList::SetMarker(tcTocTreeItem& item) {
    if (!item.IsRecordItem()) {
        item.SetIcon(cSLOT_MARKER, -1);
        return;
    }
    const bool part = item.GetTocEntry()->GetType() == TOC_TYPE_LOWER;
    core_MarkedText* marks = marked_ ? marked_->GetMarkedText() : nullptr;
    const bool marked = marks && marks->IsMarked(*item.GetTocEntry()) != MarkedNot;
    item.SetIcon(cSLOT_MARKER, marked ? (part ? cMARKER_PART_MARKED : cMARKER_RECORD_MARKED)
                                      : (part ? cMARKER_PART : cMARKER_RECORD));
}

// Leaves the navigator among the entry's children and does not restore its position.
int tcTocTreeList::FirstChildType(const core_TOCEntry& entry) {
    if (!toc_)
        return 0;
    toc_->Skipto(entry);
    return toc_->Child().GetType();
}

// Returns 0 when there is no database or its contents are empty. With levels 0 the roots stay
// closed, though reaching the given entry may still open its ancestors.
int tcTocTreeList::ShowTree(core_Database* database, ceMarkedRecordSet* marked, tcOptions* options,
                            core_TOCEntry* entry, int levels) {
    // Must come before the assignments, as it clears database_ and marked_.
    Reset();
    database_ = database;
    marked_ = marked;
    options_ = options;
    if (!database_)
        return 0;
    toc_ = std::make_unique<core_TableOfContents>(database_);
    core_TOCEntry& top = toc_->Top();
    if (top.GetType() == 0)
        return 0;
    // The roots are copied first, because NewItem may move the navigator while it looks up a
    // marker.
    std::vector<std::unique_ptr<core_TOCEntry>> roots;
    const unsigned count = toc_->Count();
    for (unsigned i = 0; i < count; ++i) {
        core_TOCEntry& root = toc_->Skipto(i);
        if (root.GetType() == 0)
            break;
        roots.push_back(std::make_unique<core_TOCEntry>(root));
    }
    for (auto& root : roots)
        AddRoot(NewItem(*root));
    for (unsigned i = 0; levels > 0 && i < CountRoots(); ++i)
        OpenLevels(*GetRoot(i), levels);
    // An entry that is absent or cannot be found falls back to the first row.
    if (!entry || entry->GetType() == 0 || !MoveToEntry(entry))
        Select(IsEmpty() ? cNONE : 0);
    return 1;
}

// With levels 2 this opens the item and its children, but not its grandchildren. An item that does
// not open ends its branch.
void tcTocTreeList::OpenLevels(tdTreeItem& item, int levels) {
    if (levels <= 0 || !OpenItem(&item))
        return;
    for (unsigned i = 0; i < item.CountChildren(); ++i)
        OpenLevels(*item.GetChild(i), levels - 1);
}

int tcTocTreeList::LoadChildren(tdTreeItem& item) {
    if (!toc_)
        return 0;
    // The cast holds because the roots and children added here all come from NewItem.
    auto& parent = static_cast<tcTocTreeItem&>(item);
    toc_->Skipto(*parent.GetTocEntry());
    // Child moves the navigator down a level, so Count and Skipto by index below refer to the
    // children.
    if (toc_->Child().GetType() == 0)
        return 0;
    // The children are copied before items are made: a marker's look-up
    // may move the navigator.
    std::vector<std::unique_ptr<core_TOCEntry>> children;
    const unsigned count = toc_->Count();
    for (unsigned i = 0; i < count; ++i) {
        core_TOCEntry& child = toc_->Skipto(i);
        if (child.GetType() == 0)
            break;
        children.push_back(std::make_unique<core_TOCEntry>(child));
    }
    for (auto& child : children)
        item.AddChild(NewItem(*child));
    return !children.empty();
}

void tcTocTreeList::StateChanged(tdTreeItem& item) {
    item.SetIcon(cSLOT_STATE, cSTATE_ICONS + item.GetState());
    RedrawRow(RowOf(&item));
}

// Climbs from the entry to its root noting positions, then walks down the tree by them. Positions
// 2, 0, 1 mean the third root, its first child, then that one's second child.
int tcTocTreeList::MoveToEntry(core_TOCEntry* entry) {
    if (!entry || !toc_ || entry->GetType() == 0)
        return 0;
    // The entry's position on each level, from the outermost.
    std::vector<int> positions;
    core_TOCEntry* at = &toc_->Skipto(*entry);
    // The guard ends the climb after 64 levels even if no parent of type 0 turns up.
    for (unsigned guard = 0; at->GetType() != 0 && guard < 64; ++guard) {
        positions.insert(positions.begin(), at->GetPosition());
        at = &toc_->Parent();
    }
    if (positions.empty())
        return 0;
    tdTreeItem* item = GetRoot((unsigned)positions[0]);
    for (size_t level = 1; item && level < positions.size(); ++level) {
        // Opening comes before GetChild because the children may not be loaded yet. It may also
        // move the navigator, which is why the positions were gathered beforehand.
        OpenItem(item);
        item = item->GetChild((unsigned)positions[level]);
    }
    if (!item)
        return 0;
    SelectItem(item);
    return 1;
}

void tcTocTreeList::RedrawMarkerIcons() {
    // Each icon is worked out afresh from the marked set, not toggled.
    for (unsigned row = 0; row < CountRows(); ++row) {
        SetMarker(*static_cast<tcTocTreeItem*>(GetRow(row)));
        RedrawRow(row);
    }
}

void tcTocTreeList::SetStatus(tcContentsStatus* status) {
    status_ = status;
    ShowSelectedPath();
}

void tcTocTreeList::SelectionsChanged() {
    ShowSelectedPath();
}

// The path from the tree's root to the selected entry.
void tcTocTreeList::ShowSelectedPath() {
    if (!status_)
        return;
    std::vector<std::string> texts;
    // Climbing meets the innermost item first, so each text goes in front. With no selection the
    // path is empty.
    for (tdTreeItem* item = GetSelectedItem(); item; item = item->GetParent())
        texts.insert(texts.begin(), item->GetText());
    status_->SetPath(texts);
}

// Returns 1 when the click is used up and 0 when it should count as an ordinary click on the row.
int tcTocTreeList::IconClicked(unsigned row, unsigned slot) {
    auto* item = static_cast<tcTocTreeItem*>(GetRow(row));
    if (!item)
        return 0;
    if (slot == cSLOT_MARKER && item->IsRecordItem() && marked_) {
        core_MarkedText* marks = marked_->GetMarkedText();
        if (marks->IsMarked(*item->GetTocEntry()) != MarkedNot)
            marks->UnMark(*item->GetTocEntry());
        else
            marks->Mark(*item->GetTocEntry(), 0);
        marked_->Refresh();
        RedrawMarkerIcons();
        MarksChanged();
        return 1;
    }
    if (slot == cSLOT_STATE && item->GetState() != tdTreeItem::cLEAF) {
        const bool selected = GetSelected() == item;
        // The 0 closes this item alone, so branches open inside it are open again next time.
        if (item->GetState() == tdTreeItem::cOPEN)
            CloseItem(item, 0);
        else
            OpenItem(item);
        Select(RowOf(item));
        // Selecting a row that is already selected is no change and gives no notice, so the notice
        // is given here.
        if (selected)
            SelectionsChanged();
        return 1;
    }
    return 0;
}
