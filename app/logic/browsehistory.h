// The term screen's browse history: the views the user left in the term
// panes (a term list positioned on a word, a term's detail, a place in a
// hierarchy), newest last, so that Back and the browse history dialog can
// show them again. At most 30 views are kept; the oldest goes first. Going
// to a view takes it out with every newer one.
//
// Win32-free: the term panes and the browse history dialog use it; the
// dialog's rows and its answer come from BrowseHistoryRows and
// BrowseHistoryChosenIndex.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

// One recorded view.
struct BrowseNode {
    enum Kind { TermList = 0, TermDetail = 1, Hierarchy = 2 };

    // A term list view: the row text, the permuted word the list stood on
    // and the entry index of the selected row under it (0 for the word row).
    static BrowseNode ListView(const std::string& text, const std::string& word, int position);
    // A term detail view: the term, the level choice, the first visible row
    // and the selected row.
    static BrowseNode DetailView(const std::string& term, int levelChoice, int firstRow,
                                 int selectedRow);
    // A hierarchy view: the term, the term selected in the listing, the
    // tree position index and the selected row.
    static BrowseNode HierarchyView(const std::string& term, const std::string& selected,
                                    int treePosition, int selectedRow);

    // What the dialog shows: the selected term of a hierarchy view, else
    // the text.
    const std::string& DisplayText() const { return kind == Hierarchy ? secondText : text; }

    Kind kind = TermList;
    std::string text;
    std::string word;        // TermList
    int position = 0;        // TermList
    std::string secondText;  // Hierarchy
    int value1 = 0, value2 = 0, value3 = 0;
};

class BrowseHistory {
  public:
    static constexpr int kMaxNodes = 30;

    int Count() const { return static_cast<int>(nodes_.size()); }
    // Appends the node as the newest; at the cap the oldest is dropped.
    void Append(const BrowseNode& node);
    // The node at index i (0 the oldest); null past the ends.
    const BrowseNode* At(int i) const;
    // Takes out the node at index i with every newer one; the caller owns
    // it. Null past the ends (nothing changes).
    std::unique_ptr<BrowseNode> TakeAt(int i);
    void Clear() { nodes_.clear(); }

  private:
    std::deque<std::unique_ptr<BrowseNode>> nodes_;
};

// The browse history dialog's rows, newest first: each node's display text
// followed by the suffix of its kind (list, detail, hierarchy).
std::vector<std::string> BrowseHistoryRows(const BrowseHistory& history,
                                           const std::string suffixes[3]);
// The node index of the dialog's row (row 0 is the newest node); -1 for a
// row that is none.
int BrowseHistoryChosenIndex(const BrowseHistory& history, int row);
