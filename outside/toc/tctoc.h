// The table of contents of a database as a tree list. Items are the
// table's entries (copies of core_TOCEntry), read through one navigator as
// far as the user opens the tree: headings (journal, volume, issue), the
// records under them, and the parts of a record. Rows show a state icon
// (open, closed, leaf) and, for entries that hold records, a marker icon
// that a click toggles in the session's marked set. The selected entry's
// path goes to the attached status display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/text/tddisplay.h"
#include "outside/text/tdoptions.h"
#include "outside/text/tdtree.h"
#include "wrap/toc.h"

class ceMarkedRecordSet;
class tcTocTreeList;

// Options of the tree; string 0 shows the level's name of entries without
// a title of their own ("%s" stands for the name; without it the name
// follows the text).
class tcOptions : public tdOptions {};

// The path of the selected entry: its levels from the outermost, joined by
// " : ", each cut to the truncation length.
class tcContentsStatus : public tdTextDisplay {
  public:
    tcContentsStatus(tdDevice& device, const tdFont& font);
    // Parts longer than this many characters end in "..." (0: no cut).
    void SetTruncation(unsigned characters) { truncation_ = characters; }
    // The levels' texts from the outermost; none shows nothing.
    void SetPath(const std::vector<std::string>& parts);
    const std::string& GetShownText() const { return text_; }

    int MoreTextAtEnd() override { return pending_; }
    void GetTextAtEnd() override;

  private:
    std::string text_;
    unsigned truncation_ = 0;
    int pending_ = 0;
};

class tcTocTreeItem : public tdTreeItem {
  public:
    tcTocTreeItem(tcTocTreeList& tree, const core_TOCEntry& entry);
    // The entry (the item's own; copy it to keep it).
    core_TOCEntry* GetTocEntry() { return &entry_; }
    // The entry shows records: a record under a heading, or a part of one.
    int IsRecordItem();

  private:
    tcTocTreeList& tree_;
    core_TOCEntry entry_;
    int record_item_ = -1;  // not yet known
};

class tcTocTreeList : public tdTreeList {
  public:
    // Bitmaps, in this order: the marker of a record unmarked, of a record
    // part unmarked, of a record marked, of a part marked; the state icons
    // open, closed and leaf.
    static constexpr unsigned cBITMAPS = 7;
    // Cursor kinds: 0 normal, 1 over a marker, 2 busy, 3 marking.

    tcTocTreeList(tdDevice& device, const tdFont& font,
                  std::unique_ptr<tdBitmap> bitmaps[cBITMAPS]);
    ~tcTocTreeList() override;

    // The session's database text shown for the tree (its title).
    virtual std::string GetDatabaseText();
    // A record was marked or unmarked in the tree.
    virtual void MarksChanged() {}

    // Reads the table of contents of the database afresh and selects the
    // entry (null or one without a node: the first row); the marked set
    // (not owned) keeps the marks made in the tree. levels: how many levels
    // to open besides the way to the entry (-1: none). Answers 0 when the
    // database has no table of contents (the tree stays empty).
    int ShowTree(core_Database* database, ceMarkedRecordSet* marked, tcOptions* options,
                 core_TOCEntry* entry, int levels);
    // Opens the way to the entry and selects it; null changes nothing.
    // Answers 1 when the entry was found.
    int MoveToEntry(core_TOCEntry* entry);
    // Marks changed elsewhere: the marker icons are read again.
    void RedrawMarkerIcons();
    void SetStatus(tcContentsStatus* status);
    tcTocTreeItem* GetSelectedTocItem() { return static_cast<tcTocTreeItem*>(GetSelected()); }
    core_Database* GetDatabase() const { return database_; }

    void SelectionsChanged() override;
    int IconClicked(unsigned row, unsigned slot) override;
    int LoadChildren(tdTreeItem& item) override;
    void StateChanged(tdTreeItem& item) override;
    void Reset() override;

  private:
    friend class tcTocTreeItem;
    std::unique_ptr<tcTocTreeItem> NewItem(const core_TOCEntry& entry);
    void SetMarker(tcTocTreeItem& item);
    int FirstChildType(const core_TOCEntry& entry);
    void OpenLevels(tdTreeItem& item, int levels);
    void ShowSelectedPath();

    core_Database* database_ = nullptr;
    ceMarkedRecordSet* marked_ = nullptr;
    tcOptions* options_ = nullptr;
    std::unique_ptr<core_TableOfContents> toc_;
    tcContentsStatus* status_ = nullptr;
};
