/*
 * Keeps a list's rows and its data words in step, so that words_[i] belongs to row i. Inserting,
 * deleting or resetting must therefore go through the row methods, and the pair's adapter picks
 * them by dynamic_cast whenever its list is the sorted kind.
 */
#include "app/frame/pairlists.h"

int uiSortedListHandler::InsertRow(int position, const char* text, int type, int second,
                                   uptr data) {
    int at = InsertString(position, type, second, text, data);
    // The word follows the index the list answered, since -1 as a position names no place in
    // words_; a refused insert adds no word.
    if (at >= 0)
        words_.insert(words_.begin() + at, data);
    return at;
}

int uiSortedListHandler::DeleteRow(int position) {
    int answer = DeleteString(position);
    if (answer >= 0)
        words_.erase(words_.begin() + position);
    return answer;
}

void uiSortedListHandler::RemoveEmptyGroups() {
    // Runs from the end so that a deletion shifts only rows already seen, and stacked headers go
    // in one pass: with headers at 3 and 4 as the last rows, 4 goes first, which leaves 3 last and
    // so removed too.
    for (int i = Count() - 1; i >= 0; --i) {
        int kind = 0;
        GetString(i, nullptr, 0, &kind);
        if (kind != kGroupHeader)
            continue;
        int next = -1;
        if (i + 1 < Count())
            GetString(i + 1, nullptr, 0, &next);
        if (i + 1 == Count() || next == kGroupHeader)
            DeleteRow(i);
    }
}

void uiSortedListHandler::ResetRows() {
    Reset();
    words_.clear();
}

uiListRow uiHandlerRows::Row(int index) {
    char text[512];
    uiListRow row;
    list_->GetString(index, text, sizeof text, &row.type, &row.second);
    row.text = text;
    row.data = list_->GetData(index);
    return row;
}

void uiHandlerRows::Insert(int index, const uiListRow& row) {
    if (auto* sorted = dynamic_cast<uiSortedListHandler*>(list_))
        sorted->InsertRow(index, row.text.c_str(), row.type, row.second, row.data);
    else
        list_->InsertString(index, row.type, row.second, row.text.c_str(), row.data);
}

void uiHandlerRows::Delete(int index) {
    if (auto* sorted = dynamic_cast<uiSortedListHandler*>(list_))
        sorted->DeleteRow(index);
    else
        list_->DeleteString(index);
}

void uiHandlerRows::Reset() {
    if (auto* sorted = dynamic_cast<uiSortedListHandler*>(list_))
        sorted->ResetRows();
    else
        list_->Reset();
}

void uiHandlerRows::SetRedraw(bool on) {
    if (on)
        list_->RedrawOn();
    else
        list_->RedrawOff();
}

void uiDialogButton::Enable(bool on) {
    if (HWND button = ::GetDlgItem(dialog_, id_))
        ::EnableWindow(button, on ? TRUE : FALSE);
}
