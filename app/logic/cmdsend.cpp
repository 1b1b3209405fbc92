// The typed senders of the command bus, one per command number. Each builds
// the record in the order of the command table and dispatches it; the
// senders that answer "16 bits" keep only the low 16 bits of the answer.
#include "app/logic/cmdbus.h"

namespace {

// The result lies between 0 and 65535, so a negative answer turns positive: -1 becomes 65535.
// Callers of the masked senders cannot test for a value below zero.
int Low16(int answer) {
    return answer & 0xFFFF;
}

// Starts a fresh record for each send, so no argument is left over from an earlier command. The
// order of the Arg and Text calls chained to it is the order of the record.
uiCommand C(unsigned id) {
    return uiCommand(id);
}

}  // namespace

// ---- senders with more than one step ---------------------------------------------

int uiCommandBus::NotifyColoursChanged(int flag) {
    // The command goes out before the host is told, and its answer is kept so that the host call
    // in between does not affect what is returned.
    int answer = Send(C(cmd::NotifyColoursChanged));
    // The main window's own system-colour handler passes 1, so the message
    // goes round once.
    if (flag == 0)
        host_.SystemColoursChanged();
    return answer;
}

int uiCommandBus::SetDatabase(uiBusSession* session, uptr a, uptr b) {
    // The history, when there is one, hears of the new session before the command goes out. The
    // session pointer is handed to both as it came, with no test for null.
    if (history_)
        history_->SetDatabase(session);
    return Send(C(cmd::SetDatabase).Arg(session).Arg(a).Arg(b));
}

int uiCommandBus::ShowTermHierarchyPane(int request) {
    // The reserve is asked for only when the bus is enabled and the check is on. If it cannot be
    // had, 0 is returned and nothing is sent; with the check off the command goes straight out.
    if (enabled_ && reserve_check_ && !host_.TakeReserve(kReserveKB))
        return 0;
    return Send(C(cmd::ShowTermHierarchyPane).Arg(request));
}

// The new session's layout is set even when memory is short: the reserve
// check is off for the three commands, and restored after.
int uiCommandBus::NewSession() {
    // The earlier setting is kept and put back, rather than simply switching the check on, so a
    // caller that had already turned it off finds it still off afterwards.
    int old = SetReserveCheck(0);
    // Both layout commands go out before the session command, and their answers are dropped; only
    // the answer to NewSession is returned. They are sent directly, so a change to
    // SetSearchListFullHeight() or SetListPaneHidden() below does not reach this path.
    Send(C(cmd::SetSearchListFullHeight).Arg(1));
    Send(C(cmd::SetListPaneHidden).Arg(1));
    int answer = Send(C(cmd::NewSession));
    SetReserveCheck(old);
    return answer;
}

int uiCommandBus::ChooseLanguage() {
    // The same bracket as in NewSession. The answer waits in a variable because the check must be
    // restored after the send and before the return; an early return added between the two would
    // leave it off.
    int old = SetReserveCheck(0);
    int answer = Send(C(cmd::ChooseLanguage));
    SetReserveCheck(old);
    return answer;
}

int uiCommandBus::ShowInfoDialog() {
    int old = SetReserveCheck(0);
    int answer = Send(C(cmd::ShowInfoDialog));
    SetReserveCheck(old);
    return answer;
}

// The shared layout of the record displays: a leading 0, the options, then one slot each for
// history entry, term and contents entry. The three callers below fill one slot each and leave the
// others null, so the position tells what kind of pointer it is.
int uiCommandBus::SendRecords(unsigned id, void* options, void* entry, void* term, void* tocEntry) {
    return Send(C(id).Arg(0).Arg(options).Arg(entry).Arg(term).Arg(tocEntry));
}

int uiCommandBus::ShowTermRecords(void* options, void* term) {
    // The term is the fourth argument of the record, after the empty entry slot.
    return SendRecords(cmd::ShowTermRecords, options, nullptr, term, nullptr);
}

int uiCommandBus::ShowSearchRecords(void* options, void* historyEntry) {
    // The history entry is the third argument, directly after the options.
    return SendRecords(cmd::ShowSearchRecords, options, historyEntry, nullptr, nullptr);
}

int uiCommandBus::ShowTocEntryRecords(void* options, void* entry) {
    // The contents entry is the fifth and last argument.
    return SendRecords(cmd::ShowTocEntryRecords, options, nullptr, nullptr, entry);
}

int uiCommandBus::ShowMarkedRecords(uptr a) {
    // Without a session the command is still sent, with null for the set. The set takes the first
    // place, where SendRecords puts 0, and the three closing zeros bring the record to the same
    // five arguments.
    void* marked = session_ ? session_->MarkedSet() : nullptr;
    return Send(C(cmd::ShowMarkedRecords).Arg(marked).Arg(a).Arg(0).Arg(0).Arg(0));
}

int uiCommandBus::ShowFieldSearchDialog() {
    // Both pointers are fetched from the session at the moment of sending, so they follow a change
    // of session. Each is null when there is none.
    void* fields = session_ ? session_->FieldSet() : nullptr;
    void* cursor = session_ ? session_->DictionaryCursor() : nullptr;
    return Low16(Send(C(cmd::ShowFieldSearchDialog).Arg(fields).Arg(cursor)));
}

int uiCommandBus::ShowFieldPickDialog() {
    return Send(C(cmd::ShowFieldPickDialog).Arg(session_ ? session_->FieldSet() : nullptr));
}

int uiCommandBus::ShowTermList(const char* word, unsigned position) {
    // The caller does not choose the thesaurus: it is the session's current one, or null without a
    // session, and it comes before the word and the position.
    void* thesaurus = session_ ? session_->CurrentThesaurus() : nullptr;
    return Send(C(cmd::ShowTermList).Arg(thesaurus).Text(word).Arg(position));
}

int uiCommandBus::FollowHotlink(void* options, const char* hotlinkText, int freshStart) {
    // The options come before the text here, behind a fixed 0. OpenHotlinkWindow takes the same
    // three values but sends the text first and the options last, so the two records cannot be
    // read alike.
    return Send(C(cmd::FollowHotlink).Arg(0).Arg(options).Text(hotlinkText).Arg(freshStart));
}

int uiCommandBus::ShowTocScreen(void* entry) {
    // The second argument is fixed with all 32 bits set, as in ShowTocEntry; callers can choose
    // only the entry.
    return Send(C(cmd::ShowTocScreen).Arg(entry).Arg(0xFFFFFFFFu));
}

int uiCommandBus::ShowTocEntry(void* entry) {
    return Send(C(cmd::ShowTocEntry).Arg(entry).Arg(0xFFFFFFFFu));
}

const char* uiCommandBus::GetEntryText() {
    uiCommand record = C(cmd::GetEntryText);
    // Dispatch is used for its pointer-wide answer: this one is an address, and an int could lose
    // its upper half in a 64-bit program.
    intptr_t answer = Dispatch(record);
    // The answer points at a record whose first word is the text (0: none).
    if (answer == 0 || answer == kPass)
        return nullptr;
    // Two steps: the answer is read as the address of a word, and that word is the address of the
    // text. Nothing is copied, so the text still belongs to whoever answered.
    return reinterpret_cast<const char*>(*reinterpret_cast<const uptr*>(answer));
}

// ---- notifications 0-30 --------------------------------------------------------------

int uiCommandBus::NotifyScreenActivated(void* screen) {
    // The screen is passed as a bare pointer, here and in the deactivation below; this sender
    // takes no ownership and makes no test for null.
    return Send(C(cmd::NotifyScreenActivated).Arg(screen));
}
int uiCommandBus::NotifyScreenDeactivated(void* screen) {
    return Send(C(cmd::NotifyScreenDeactivated).Arg(screen));
}
int uiCommandBus::NotifyMappingAvailable(int flag) {
    return Send(C(cmd::NotifyMappingAvailable).Arg(flag));
}
int uiCommandBus::NotifyShowOptionsChanged() {
    return Send(C(cmd::NotifyShowOptionsChanged));
}
int uiCommandBus::NotifyCanEnlargeGraphic(int flag) {
    return Send(C(cmd::NotifyCanEnlargeGraphic).Arg(flag));
}
int uiCommandBus::NotifyCanReduceGraphic(int flag) {
    return Send(C(cmd::NotifyCanReduceGraphic).Arg(flag));
}
int uiCommandBus::NotifyHistoryDeleted(int firstDeleted) {
    return Send(C(cmd::NotifyHistoryDeleted).Arg(firstDeleted));
}
int uiCommandBus::NotifyMarksChanged(int flag) {
    return Send(C(cmd::NotifyMarksChanged).Arg(flag));
}
// The value is sent as given and not reduced to 0 or 1, so a count would arrive as a count.
// NotifyBrowseHistory works the same way.
int uiCommandBus::NotifySelectedTerms(int notEmpty) {
    return Send(C(cmd::NotifySelectedTerms).Arg(notEmpty));
}
int uiCommandBus::NotifyBrowseHistory(int notEmpty) {
    return Send(C(cmd::NotifyBrowseHistory).Arg(notEmpty));
}
int uiCommandBus::NotifyRecordsCleared() {
    return Send(C(cmd::NotifyRecordsCleared));
}
int uiCommandBus::NotifyRecordsShown(int flag) {
    return Send(C(cmd::NotifyRecordsShown).Arg(flag));
}

// ---- requests --------------------------------------------------------------------------

int uiCommandBus::AddSelectedTerm(const char* text, void* parent, int force, int notice) {
    // Text, parent, force, notice. ChooseSubheadings starts alike but puts the preselected terms
    // third, which moves force and notice one place further on.
    return Send(C(cmd::AddSelectedTerm).Text(text).Arg(parent).Arg(force).Arg(notice));
}
int uiCommandBus::Quit() {
    return Send(C(cmd::Quit));
}
int uiCommandBus::ClearBrowseHistory() {
    return Send(C(cmd::ClearBrowseHistory));
}
int uiCommandBus::ShowDeleteHistoryDialog() {
    return Send(C(cmd::ShowDeleteHistoryDialog));
}
// Two arguments, where the closing commands of the hotlink and guide windows carry post alone.
int uiCommandBus::CloseGraphicWindow(int post, uptr value) {
    return Send(C(cmd::CloseGraphicWindow).Arg(post).Arg(value));
}
int uiCommandBus::CloseHotlinkWindow(int post) {
    return Send(C(cmd::CloseHotlinkWindow).Arg(post));
}
int uiCommandBus::ShowSearchScreen() {
    return Send(C(cmd::ShowSearchScreen));
}
int uiCommandBus::SearchIndexTerms(int flag) {
    return Send(C(cmd::SearchIndexTerms).Arg(flag));
}
int uiCommandBus::QueryTermScreenState() {
    return Send(C(cmd::QueryTermScreenState));
}
int uiCommandBus::WaitForStartupDialog() {
    return Send(C(cmd::WaitForStartupDialog));
}
// Masked to 16 bits, unlike BrowseBack and GuideBack, which return the whole answer.
int uiCommandBus::HotlinkBack() {
    return Low16(Send(C(cmd::HotlinkBack)));
}
int uiCommandBus::ShowBrowseHistoryDialog() {
    return Send(C(cmd::ShowBrowseHistoryDialog));
}
int uiCommandBus::ShowPrintSetup() {
    return Low16(Send(C(cmd::ShowPrintSetup)));
}
int uiCommandBus::RerunHistory() {
    return Send(C(cmd::RerunHistory));
}
int uiCommandBus::LoadHistory(const char* fileName) {
    return Send(C(cmd::LoadHistory).Text(fileName));
}
int uiCommandBus::SaveHistory(uptr a, const char* fileName) {
    // The file name is third, between two fixed zeros, while LoadHistory sends it as the only
    // argument.
    return Send(C(cmd::SaveHistory).Arg(a).Arg(0).Text(fileName).Arg(0));
}
int uiCommandBus::LoadGraphic(uptr a, void* hotlink) {
    return Send(C(cmd::LoadGraphic).Arg(a).Arg(hotlink));
}
int uiCommandBus::SetEntryText(const char* text, int flag) {
    return Send(C(cmd::SetEntryText).Text(text).Arg(flag));
}
int uiCommandBus::ShowAbout() {
    return Send(C(cmd::ShowAbout));
}
int uiCommandBus::BrowseBack() {
    return Send(C(cmd::BrowseBack));
}
int uiCommandBus::OpenHotlinkWindow(const char* hotlinkText, int freshStart, void* options) {
    return Send(C(cmd::OpenHotlinkWindow).Text(hotlinkText).Arg(freshStart).Arg(options));
}
int uiCommandBus::ShowFieldRestrictionDialog() {
    return Send(C(cmd::ShowFieldRestrictionDialog));
}
int uiCommandBus::ShowIndexScreen(const char* text) {
    return Send(C(cmd::ShowIndexScreen).Text(text));
}
int uiCommandBus::ReportSearchError(int result, void* errorRecord) {
    // The error record goes by pointer and is not copied here, so it must stay alive for as long
    // as the command is being handled.
    return Send(C(cmd::ReportSearchError).Arg(result).Arg(errorRecord));
}
int uiCommandBus::ShowMappingDialog() {
    return Send(C(cmd::ShowMappingDialog));
}
// Unlike ShowTermHierarchyPane, this sender and ShowTermDetailPane do not ask the host for the
// memory reserve first.
int uiCommandBus::ShowTermListPane(int request) {
    return Send(C(cmd::ShowTermListPane).Arg(request));
}
int uiCommandBus::ShowSelectedTermsDialog(uptr a) {
    return Send(C(cmd::ShowSelectedTermsDialog).Arg(a));
}
int uiCommandBus::ShowTermDetailPane(int request) {
    return Send(C(cmd::ShowTermDetailPane).Arg(request));
}
int uiCommandBus::MapAndSearchText(const char* text) {
    return Send(C(cmd::MapAndSearchText).Text(text));
}
int uiCommandBus::RunSearchText(const char* text) {
    return Send(C(cmd::RunSearchText).Text(text));
}
int uiCommandBus::SearchSelectedTerms(uptr a) {
    return Send(C(cmd::SearchSelectedTerms).Arg(a));
}
int uiCommandBus::SaveTermView() {
    return Send(C(cmd::SaveTermView));
}
int uiCommandBus::NotifyHistoryChanged(unsigned entryToSelect) {
    return Send(C(cmd::NotifyHistoryChanged).Arg(entryToSelect));
}
int uiCommandBus::PositionIndexList() {
    return Send(C(cmd::PositionIndexList));
}
int uiCommandBus::ShowTermDetail(const char* text) {
    return Send(C(cmd::ShowTermDetail).Text(text));
}
int uiCommandBus::ShowTermHierarchy(void* treePosition, const char* termText, int row) {
    // The text sits between the tree position and the row, in the order of the parameters.
    return Send(C(cmd::ShowTermHierarchy).Arg(treePosition).Text(termText).Arg(row));
}
int uiCommandBus::CopyGraphic(uptr a) {
    return Send(C(cmd::CopyGraphic).Arg(a));
}
int uiCommandBus::ClearSelectedTerms(uptr a) {
    return Send(C(cmd::ClearSelectedTerms).Arg(a));
}
// All three parameters are ints, so the compiler will not notice two that are swapped; the order
// is refresh, force, mode.
int uiCommandBus::SetTermSelectionMode(int refresh, int force, int mode) {
    return Send(C(cmd::SetTermSelectionMode).Arg(refresh).Arg(force).Arg(mode));
}
int uiCommandBus::FitGraphic(uptr a) {
    return Send(C(cmd::FitGraphic).Arg(a));
}
int uiCommandBus::EnlargeGraphic(uptr a) {
    return Send(C(cmd::EnlargeGraphic).Arg(a));
}
int uiCommandBus::ReduceGraphic(uptr a) {
    return Send(C(cmd::ReduceGraphic).Arg(a));
}
// The mode is part of the command number and not an argument, so each of the three modes has its
// own sender, and a further mode would need a new command.
int uiCommandBus::MarkMode0() {
    return Send(C(cmd::MarkMode0));
}
int uiCommandBus::MarkMode1() {
    return Send(C(cmd::MarkMode1));
}
int uiCommandBus::MarkMode2() {
    return Send(C(cmd::MarkMode2));
}
int uiCommandBus::UnmarkAll() {
    return Send(C(cmd::UnmarkAll));
}
int uiCommandBus::NextRecord() {
    // This sender and the six after it, down to RestorePosition, keep the low 16 bits only.
    // QueryRecordState, next to them, returns its answer whole.
    return Low16(Send(C(cmd::NextRecord)));
}
int uiCommandBus::PrevRecord() {
    return Low16(Send(C(cmd::PrevRecord)));
}
int uiCommandBus::StartOfRecord() {
    return Low16(Send(C(cmd::StartOfRecord)));
}
int uiCommandBus::EndOfRecord() {
    return Low16(Send(C(cmd::EndOfRecord)));
}
int uiCommandBus::NextHit() {
    return Low16(Send(C(cmd::NextHit)));
}
int uiCommandBus::PrevHit() {
    return Low16(Send(C(cmd::PrevHit)));
}
int uiCommandBus::RestorePosition() {
    return Low16(Send(C(cmd::RestorePosition)));
}
int uiCommandBus::QueryRecordState() {
    return Send(C(cmd::QueryRecordState));
}
int uiCommandBus::PrintGraphic(uptr a) {
    return Send(C(cmd::PrintGraphic).Arg(a));
}
int uiCommandBus::PrintRecords(uptr a, uptr b) {
    // Two zeros fill the record up to four arguments, the number DownloadRecords sends with all
    // four set by its caller.
    return Send(C(cmd::PrintRecords).Arg(a).Arg(b).Arg(0).Arg(0));
}
int uiCommandBus::SaveGraphic(uptr a, uptr b) {
    return Send(C(cmd::SaveGraphic).Arg(a).Arg(b));
}
int uiCommandBus::DownloadRecords(uptr a, uptr b, uptr c, uptr d) {
    return Send(C(cmd::DownloadRecords).Arg(a).Arg(b).Arg(c).Arg(d));
}
int uiCommandBus::OpenGraphicWindow(void* hotlink) {
    return Low16(Send(C(cmd::OpenGraphicWindow).Arg(hotlink)));
}
int uiCommandBus::ChooseSubheadings(const char* text, void* parent, void* preselected, int force,
                                    int notice, int explode) {
    // Six arguments, the longest record sent here. Parent and preselected are both void pointers,
    // so swapping them compiles without complaint.
    return Send(C(cmd::ChooseSubheadings)
                    .Text(text)
                    .Arg(parent)
                    .Arg(preselected)
                    .Arg(force)
                    .Arg(notice)
                    .Arg(explode));
}
int uiCommandBus::ToggleRecordFields(int request) {
    return Send(C(cmd::ToggleRecordFields).Arg(request));
}
// NewSession sends this same command with 1 while the reserve check is off; called from here, it
// goes out under whatever setting is in force.
int uiCommandBus::SetListPaneHidden(int request) {
    return Send(C(cmd::SetListPaneHidden).Arg(request));
}
int uiCommandBus::ShowTermScreen(const char* text) {
    return Send(C(cmd::ShowTermScreen).Text(text));
}
int uiCommandBus::GoToSearchScreen() {
    return Send(C(cmd::GoToSearchScreen));
}
int uiCommandBus::ResetTermScreen() {
    return Send(C(cmd::ResetTermScreen));
}
int uiCommandBus::RerunHistoryEntry() {
    return Send(C(cmd::RerunHistoryEntry));
}
int uiCommandBus::ShowSelectionRecords(int flag) {
    return Send(C(cmd::ShowSelectionRecords).Arg(flag));
}
int uiCommandBus::Copy() {
    return Send(C(cmd::Copy));
}
int uiCommandBus::Paste() {
    return Send(C(cmd::Paste));
}
uptr uiCommandBus::FindClipboardTarget(int which) {
    uiCommand record = C(cmd::FindClipboardTarget).Arg(which);
    // The answer is kept at pointer width. Nothing is filtered: kPass, which GetEntryText turns
    // into null, reaches the caller here converted to uptr, so 0 is not the only answer to test
    // for.
    return static_cast<uptr>(Dispatch(record));
}
int uiCommandBus::ShowHeldTitles() {
    return Send(C(cmd::ShowHeldTitles));
}
int uiCommandBus::SortRecords() {
    return Send(C(cmd::SortRecords));
}
// The index is not checked against the length of the history here; whoever handles the command
// receives it as given.
int uiCommandBus::GoToBrowseHistory(int index) {
    return Send(C(cmd::GoToBrowseHistory).Arg(index));
}
int uiCommandBus::FocusPane(int paneKind) {
    return Send(C(cmd::FocusPane).Arg(paneKind));
}
int uiCommandBus::RefreshTermListPane() {
    return Send(C(cmd::RefreshTermListPane));
}
int uiCommandBus::ResetTermDetailPane() {
    return Send(C(cmd::ResetTermDetailPane));
}
int uiCommandBus::RefreshTermHierarchyPane() {
    return Send(C(cmd::RefreshTermHierarchyPane));
}
// The variant of ShowSearchScreen that carries a text; it has a command number of its own, so a
// handler for one does not see the other.
int uiCommandBus::ShowSearchScreenText(const char* text) {
    return Send(C(cmd::ShowSearchScreenText).Text(text));
}
int uiCommandBus::NotifyGraphicWindowOpen(int flag) {
    return Send(C(cmd::NotifyGraphicWindowOpen).Arg(flag));
}
int uiCommandBus::NotifyHotlinkWindowOpen(int flag) {
    return Send(C(cmd::NotifyHotlinkWindowOpen).Arg(flag));
}
int uiCommandBus::SetSearchListFullHeight(int request) {
    return Send(C(cmd::SetSearchListFullHeight).Arg(request));
}
uptr uiCommandBus::GetRecordTocEntry() {
    uiCommand record = C(cmd::GetRecordTocEntry);
    // Pointer-wide and unfiltered, as in FindClipboardTarget; the caller has to tell an entry from
    // 0 and kPass.
    return static_cast<uptr>(Dispatch(record));
}
int uiCommandBus::SetTocListFullHeight(int request) {
    return Send(C(cmd::SetTocListFullHeight).Arg(request));
}
int uiCommandBus::ShowSelectedTermsActions(uptr a) {
    return Send(C(cmd::ShowSelectedTermsActions).Arg(a));
}
int uiCommandBus::StashSelectedTerms(int setAside) {
    return Send(C(cmd::StashSelectedTerms).Arg(setAside));
}
int uiCommandBus::QueryGraphicPainted(uptr a) {
    return Send(C(cmd::QueryGraphicPainted).Arg(a));
}
int uiCommandBus::AppendSearchText(const char* text) {
    return Send(C(cmd::AppendSearchText).Text(text));
}
int uiCommandBus::GuideMenuCommand() {
    return Send(C(cmd::GuideMenuCommand));
}
int uiCommandBus::ShowGuideContents() {
    return Send(C(cmd::ShowGuideContents));
}
int uiCommandBus::ShowGuideKeywords() {
    return Send(C(cmd::ShowGuideKeywords));
}
int uiCommandBus::GuideBack() {
    return Send(C(cmd::GuideBack));
}
// The three numbered buttons differ only in their command number and carry no argument, so the
// handler can tell them apart by the number alone.
int uiCommandBus::GuideButton4() {
    return Send(C(cmd::GuideButton4));
}
int uiCommandBus::GuideButton5() {
    return Send(C(cmd::GuideButton5));
}
int uiCommandBus::GuideButton6() {
    return Send(C(cmd::GuideButton6));
}
int uiCommandBus::OpenGuideWindow(void* database, int mode, uptr value) {
    // Database, mode, value: the same layout as ShowGuideTopic, so only the command number
    // separates opening the window from showing a topic.
    return Send(C(cmd::OpenGuideWindow).Arg(database).Arg(mode).Arg(value));
}
int uiCommandBus::ShowGuideTopic(void* database, int mode, uptr value) {
    return Send(C(cmd::ShowGuideTopic).Arg(database).Arg(mode).Arg(value));
}
int uiCommandBus::CloseGuideWindow(int post) {
    return Send(C(cmd::CloseGuideWindow).Arg(post));
}
int uiCommandBus::ShowGenericGuide() {
    return Send(C(cmd::ShowGenericGuide));
}
int uiCommandBus::SetIndexListFullHeight(int request) {
    return Send(C(cmd::SetIndexListFullHeight).Arg(request));
}
// The answer is an int passed on whole, without the 16-bit mask.
int uiCommandBus::GetCurrentScreen() {
    return Send(C(cmd::GetCurrentScreen));
}
// This sender and the three after it carry no arguments, and their names give only a command
// number.
int uiCommandBus::RequestCommand162() {
    return Send(C(cmd::RequestCommand162));
}
int uiCommandBus::RequestCommand166() {
    return Send(C(cmd::RequestCommand166));
}
int uiCommandBus::RequestCommand179() {
    return Send(C(cmd::RequestCommand179));
}
int uiCommandBus::RequestCommand180() {
    return Send(C(cmd::RequestCommand180));
}
