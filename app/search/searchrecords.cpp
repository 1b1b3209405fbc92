/*
 * Shows the records found by one entry of the search history and names that entry in the status
 * line. A show command carries the item's key; the pane remembers the key, copies the entry's
 * search and builds its record set on the copy. When entries are deleted, the key finds the item
 * again and its current number goes to the status display. The pane's handlers are registered on
 * the command bus when it is made and taken off when it is destroyed.
 */
#include "app/search/searchrecords.h"

#include <cstring>

#include "app/frame/appstart.h"
#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/frame/screencontext.h"
#include "app/frame/uiapp.h"
#include "app/logic/history.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdsupply.h"
#include "resources/search_res.h"
#include "wrap/search.h"

namespace {

constexpr int kMsgEntryRecord = IDS_SEARCH_ENTRY_RECORD;
// Takes one argument more than the entry message: the member's letter, after the record's place,
// the count and the entry number.
constexpr int kMsgMemberRecord = IDS_SEARCH_MEMBER_RECORD;

// The session's marked records (none until marking comes).
ceMarkedRecordSet* MarkedSet(uiCommandBus* bus) {
    // Without a bus or a session the answer is null, and the record set is then built with no
    // marked set.
    uiBusSession* session = bus ? bus->GetSession() : nullptr;
    return session ? static_cast<ceMarkedRecordSet*>(session->MarkedSet()) : nullptr;
}

}  // namespace

// ---- the status line ----------------------------------------------------------------------------

void uiSearchRecordsStatus::GetTextAtEnd() {
    // The marked view does not show one entry's records, so it keeps the base class's text, as
    // does a display without a pane.
    if (!Pane() || Pane()->IsMarkedShown()) {
        uiRecordsStatus::GetTextAtEnd();
        return;
    }
    InsertPlace();
    const rdRecordInfo& shown = GetShown();
    uiApp* app = ProgramApp(Pane()->GetApp());
    // HIGHVAL means that no record is shown. Records and members count from 0: record 0 of 2 in
    // entry 3 gives the numbers 1, 2 and 3, and member index 2 adds the letter c.
    if (shown.record != HIGHVAL && app) {
        SetStyle(0);
        const char* text =
            member_index_ == kNoMember
                ? FormatResourceMessage(app, kMsgEntryRecord, shown.record + 1, shown.count,
                                        entry_number_)
                : FormatResourceMessage(app, kMsgMemberRecord, shown.record + 1, shown.count,
                                        entry_number_, static_cast<int>('a' + member_index_));
        // The message goes in as Latin-1 whatever set the buffer had; that set is put back before
        // the set notes follow.
        const int before = GetBuffer().GetCharSet();
        tdTextDisplay::SetCharSet(cTD_CHARSET_ISO8859_1);
        InsertText(text, static_cast<unsigned>(std::strlen(text)), 0);
        tdTextDisplay::SetCharSet(before);
    }
    InsertSetNotes();
    InsertText("\n", 1, 0);
}

// ---- the pane -----------------------------------------------------------------------------------

uiSearchRecordsPane::uiSearchRecordsPane(vxApp* app, uiScreenWindow* screen,
                                         uiSearchHistory* history)
    : uiRecordsPane(app, screen, kTemplate, kHelp, 1, 0), history_(history) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiSearchRecordsPane::OnShowEntry>(cmd::ShowSearchRecords, this);
        bus->Register<&uiSearchRecordsPane::OnHistoryDeleted>(cmd::NotifyHistoryDeleted, this);
        bus->Register<&uiSearchRecordsPane::OnScreenActivated>(cmd::NotifyScreenActivated, this);
        bus->Register<&uiSearchRecordsPane::OnLeaveScreen>(cmd::NotifyScreenDeactivated, this);
    }
}

uiSearchRecordsPane::~uiSearchRecordsPane() {
    // The bus holds this pane's address in its handlers; left registered, they would be called on
    // a destroyed object.
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

uiRecordsStatus* uiSearchRecordsPane::MakeStatusDisplay(tdDevice& device, const tdFont& font) {
    return new uiSearchRecordsStatus(this, device, font);
}

void uiSearchRecordsPane::ClearShownRecords() {
    // Clears through the pane's own show command, so that OnShowEntry forgets the key together
    // with the records.
    if (uiCommandBus* bus = Bus())
        bus->ShowSearchRecords(nullptr, nullptr);
}

uiSearchRecordsStatus* uiSearchRecordsPane::SearchStatus() const {
    // The cast holds because MakeStatusDisplay makes this type. The result can be null, so callers
    // test it.
    return static_cast<uiSearchRecordsStatus*>(GetStatus());
}

int uiSearchRecordsPane::ButtonClick(vxControlEvent& e) {
    // The selection joins the statement without a notice; the focus stays.
    if (static_cast<int>(e.GetControlId()) == kSearchButton) {
        AddSelectionToSearch();
        return 1;
    }
    return uiRecordsPane::ButtonClick(e);
}

// Command 44 {0, display options, item key}: the entry's records from the
// start; key 0 shows nothing.
intptr_t uiSearchRecordsPane::OnShowEntry(uiCommand& e) {
    // A pane that is not serving passes the command on and keeps its key and records as they were.
    if (!IsServing())
        return uiCommandBus::kPass;
    const auto* options = e.Pointer<uiRecordOptions>(2);
    shown_key_ = static_cast<unsigned>(e.Word(3));
    uiHistoryItem* item = shown_key_ && history_ ? history_->FindItem(shown_key_) : nullptr;
    core_Search* entry = item ? item->GetEntry(nullptr) : nullptr;
    if (!entry) {
        // With the key at 0, a later notice of deleted entries returns at once instead of looking
        // for an item.
        shown_key_ = 0;
        ClearRecordSet(0);
        return 1;
    }
    shown_number_ = item->GetNumber();
    // The pane works on its own copy, so its records outlast the history item they came from.
    auto* copy = new core_Search(*entry);
    SetRecordArray(copy);
    // The status display learns the new entry before ShowRecordSet, so that text made while the
    // records appear does not name the former one.
    if (SearchStatus())
        SearchStatus()->SetEntry(shown_number_, item->GetKind() == uiHistoryItem::kMemberSearch
                                                    ? item->GetMemberIndex()
                                                    : uiSearchRecordsStatus::kNoMember);
    ShowRecordSet(new ceRecordSet(copy, MarkedSet(Bus()), 0), options, 0, 0, 0);
    return 1;
}

// Command 9: entries were deleted; the shown one is found again by its key
// (its number may have changed) or the pane empties. The pane's copy keeps
// the entry's hits, which deleting other entries does not change.
intptr_t uiSearchRecordsPane::OnHistoryDeleted(uiCommand&) {
    // The marked view does not depend on the history, so a deletion leaves it alone, as it does a
    // pane that shows no entry.
    if (!shown_key_ || !GetRecordSet() || IsMarkedShown() || !history_)
        return 1;
    uiHistoryItem* item = history_->FindItem(shown_key_);
    core_Search* entry = item ? item->GetEntry(nullptr) : nullptr;
    if (!entry || !GetRecordArray()) {
        shown_key_ = 0;
        ClearRecordSet(1);
        return 1;
    }
    // The records stay as they are; only the number can differ. If entry 2 goes and the shown
    // entry 3 becomes 2, the status line is updated to say 2.
    shown_number_ = item->GetNumber();
    if (SearchStatus()) {
        SearchStatus()->SetEntry(shown_number_, item->GetKind() == uiHistoryItem::kMemberSearch
                                                    ? item->GetMemberIndex()
                                                    : uiSearchRecordsStatus::kNoMember);
        if (GetDisplay())
            SearchStatus()->Update(*GetDisplay(), GetOptions(), 1);
    }
    return 1;
}

intptr_t uiSearchRecordsPane::OnScreenActivated(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (uiCommandBus* bus = Bus()) {
        // A marked view is asked for again before the notice about marks goes out; an entry's
        // records are not reloaded here.
        if (IsMarkedShown())
            bus->ShowMarkedRecords(0);
        bus->NotifyMarksChanged(0);
    }
    return 1;
}

// Leaving the screen returns to the split layout with the history shown.
intptr_t uiSearchRecordsPane::OnLeaveScreen(uiCommand&) {
    if (uiCommandBus* bus = Bus()) {
        bus->SetSearchListFullHeight(1);
        bus->SetListPaneHidden(1);
    }
    // The layout commands above go out even when the pane is not serving; only the answer depends
    // on it.
    return IsServing() ? 1 : uiCommandBus::kPass;
}
