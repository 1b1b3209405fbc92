/*
 * Moves rows between two lists and keeps the chosen one ordered by source row number. Dialog
 * events come in by control id, and the handlers answer 1 when the id was one of theirs, else 0.
 * Additions pass through ClassifyItem and ExpandItem into a sorted merge; removals end with a
 * sweep of empty groups. No copy of either list is kept between calls, so the button states are
 * worked out again from the lists themselves.
 */
#include "app/logic/listpair.h"

#include <algorithm>

uiListPair::uiListPair(uiRowList* source, uiRowList* chosen, uiPairButton* add,
                       uiPairButton* remove, uiPairButton* expand, uiPairButton* accept,
                       uiPairButton* clear)
    : source_(source),
      chosen_(chosen),
      add_(add),
      remove_(remove),
      expand_(expand),
      accept_(accept),
      clear_(clear) {
    // Both lists must already be usable here, as their selections are read at once. During
    // construction the virtual ClassifyItem resolves to this class's version, not a derived one.
    UpdateButtons();
}

void uiListPair::ExpandHook(int) {}

void uiListPair::AddSelected() {
    std::vector<int> rows = source_->Selected();
    if (!rows.empty())
        AddItems(rows, false);
}

int uiListPair::ListDblClk(int listId, int sourceId, int chosenId) {
    if (listId == sourceId) {
        AddSelected();
        return 1;
    }
    if (listId == chosenId) {
        RemoveSelected();
        return 1;
    }
    return 0;
}

int uiListPair::ListSel(int listId, int sourceId, int chosenId) {
    if (listId != sourceId && listId != chosenId)
        return 0;
    UpdateButtons();
    return 1;
}

int uiListPair::Button(int id) {
    // A null button is passed over before its Id is asked. The accept button has no branch of its
    // own here.
    if (add_ && id == add_->Id())
        AddSelected();
    else if (remove_ && id == remove_->Id())
        RemoveSelected();
    else if (expand_ && id == expand_->Id())
        ExpandSelected();
    else if (clear_ && id == clear_->Id())
        Clear();
    else
        return 0;
    return 1;
}

int uiListPair::ExpandItem(int sourceRow, std::vector<int>& out) {
    out.push_back(sourceRow);
    return 1;
}

int uiListPair::ClassifyItem(int sourceRow) {
    return static_cast<int>(source_->Row(sourceRow).data & 0xFFFF);
}

// 1. With reset, the chosen list is emptied. 2. The rows to add: a group's
// members (ExpandItem), an addable row itself, nothing else. 3. Sorted. 4-5.
// Merged into the chosen rows by their source row numbers: a number already
// there is skipped, the others go before the first larger one (the chosen
// list is always in source order). 6. The buttons.
void uiListPair::AddItems(const std::vector<int>& rows, bool reset) {
    if (reset)
        chosen_->Reset();
    std::vector<int> collected;
    for (int row : rows) {
        // The group bit is tested first, so a row with both bits (1 + 2 = 3) goes through
        // ExpandItem and is not pushed directly.
        int kind = ClassifyItem(row);
        if (kind & kRowGroup)
            ExpandItem(row, collected);
        else if (kind & kRowAddable)
            collected.push_back(row);
    }
    if (collected.empty())
        return;
    std::sort(collected.begin(), collected.end());
    std::vector<int> existing;
    for (int i = 0, n = chosen_->Count(); i < n; ++i)
        existing.push_back(static_cast<int>(chosen_->Row(i).data));
    chosen_->SetRedraw(false);
    std::size_t at = 0;
    int inserted = 0;
    // Both sequences ascend, so `at` never moves back. With 2, 5, 9 chosen and 3, 5, 7 collected:
    // 3 stops at position 1 and goes in at 1 + 0, 5 is skipped, 7 stops at position 2 and goes in
    // at 2 + 1, giving 2, 3, 5, 7, 9.
    for (std::size_t k = 0; k < collected.size(); ++k) {
        int number = collected[k];
        if (k > 0 && number == collected[k - 1])
            continue;
        while (at < existing.size() && number > existing[at])
            ++at;
        if (at < existing.size() && number == existing[at])
            continue;
        uiListRow row = source_->Row(number);
        // The source number must replace the copied data word, because the next merge reads it as
        // the sort key.
        row.data = static_cast<uptr>(number);
        chosen_->Insert(at < existing.size() ? static_cast<int>(at) + inserted : -1, row);
        ++inserted;
    }
    chosen_->SetRedraw(true);
    UpdateButtons();
}

void uiListPair::RemoveSelected() {
    std::vector<int> selected = chosen_->Selected();
    // Deleting from the highest index down keeps the remaining selected indexes valid.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (chosen_->Row(*it).type != kRowGroupHeader)
            chosen_->Delete(*it);
    RemoveEmptyGroups(*chosen_);
    UpdateButtons();
}

void uiListPair::Clear() {
    chosen_->Reset();
    UpdateButtons();
}

void uiListPair::ExpandSelected() {
    std::vector<int> selected = source_->Selected();
    if (selected.size() == 1 && (ClassifyItem(selected[0]) & kRowExpandable))
        ExpandHook(selected[0]);
}

void uiListPair::UpdateButtons() {
    std::vector<int> sources = source_->Selected();
    if (expand_)
        expand_->Enable(sources.size() == 1 && (ClassifyItem(sources[0]) & kRowExpandable));
    if (add_) {
        bool any = false;
        for (int row : sources)
            any = any || (ClassifyItem(row) & kRowAddable);
        add_->Enable(any);
    }
    if (remove_) {
        bool any = false;
        for (int row : chosen_->Selected())
            any = any || chosen_->Row(row).type != kRowGroupHeader;
        remove_->Enable(any);
    }
    if (accept_)
        accept_->Enable(chosen_->Count() > 0);
}

void uiListPair::RemoveEmptyGroups(uiRowList& list) {
    // Going backwards lets one deletion expose the next: of two headers at the end, the last goes
    // first, which makes the other the last row.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list.Row(i).type != kRowGroupHeader)
            continue;
        bool last = i == list.Count() - 1;
        if (last || list.Row(i + 1).type == kRowGroupHeader)
            list.Delete(i);
    }
}
