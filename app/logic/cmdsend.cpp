// The typed senders of the command bus, one per command number. Each builds
// the record in the order of the command table and dispatches it; the
// senders that answer "16 bits" keep only the low 16 bits of the answer.
#include "app/logic/cmdbus.h"

namespace {

int Low16(int answer) {
    return answer & 0xFFFF;
}

uiCommand C(unsigned id) {
    return uiCommand(id);
}

}  // namespace

// ---- senders with more than one step ---------------------------------------------

int uiCommandBus::NotifyColoursChanged(int flag) {
    int answer = Send(C(1));
    // The main window's own system-colour handler passes 1, so the message
    // goes round once.
    if (flag == 0)
        host_.SystemColoursChanged();
    return answer;
}

int uiCommandBus::SetDatabase(uiBusSession* session, uptr a, uptr b) {
    if (history_)
        history_->SetDatabase(session);
    return Send(C(12).Arg(session).Arg(a).Arg(b));
}

int uiCommandBus::ShowTermHierarchyPane(int request) {
    if (enabled_ && reserve_check_ && !host_.TakeReserve(kReserveKB))
        return 0;
    return Send(C(14).Arg(request));
}

// The new session's layout is set even when memory is short: the reserve
// check is off for the three commands, and restored after.
int uiCommandBus::NewSession() {
    int old = SetReserveCheck(0);
    Send(C(138).Arg(1));
    Send(C(112).Arg(1));
    int answer = Send(C(56));
    SetReserveCheck(old);
    return answer;
}

int uiCommandBus::ChooseLanguage() {
    int old = SetReserveCheck(0);
    int answer = Send(C(132));
    SetReserveCheck(old);
    return answer;
}

int uiCommandBus::ShowInfoDialog() {
    int old = SetReserveCheck(0);
    int answer = Send(C(141));
    SetReserveCheck(old);
    return answer;
}

int uiCommandBus::SendRecords(unsigned id, void* options, void* entry, void* term, void* tocEntry) {
    return Send(C(id).Arg(0).Arg(options).Arg(entry).Arg(term).Arg(tocEntry));
}

int uiCommandBus::ShowTermRecords(void* options, void* term) {
    return SendRecords(41, options, nullptr, term, nullptr);
}

int uiCommandBus::ShowSearchRecords(void* options, void* historyEntry) {
    return SendRecords(44, options, historyEntry, nullptr, nullptr);
}

int uiCommandBus::ShowTocEntryRecords(void* options, void* entry) {
    return SendRecords(135, options, nullptr, nullptr, entry);
}

int uiCommandBus::ShowMarkedRecords(uptr a) {
    void* marked = session_ ? session_->MarkedSet() : nullptr;
    return Send(C(109).Arg(marked).Arg(a).Arg(0).Arg(0).Arg(0));
}

int uiCommandBus::ShowFieldSearchDialog() {
    void* fields = session_ ? session_->FieldSet() : nullptr;
    void* cursor = session_ ? session_->DictionaryCursor() : nullptr;
    return Low16(Send(C(49).Arg(fields).Arg(cursor)));
}

int uiCommandBus::ShowFieldPickDialog() {
    return Send(C(82).Arg(session_ ? session_->FieldSet() : nullptr));
}

int uiCommandBus::ShowTermList(const char* word, unsigned position) {
    void* thesaurus = session_ ? session_->CurrentThesaurus() : nullptr;
    return Send(C(80).Arg(thesaurus).Text(word).Arg(position));
}

int uiCommandBus::FollowHotlink(void* options, const char* hotlinkText, int freshStart) {
    return Send(C(61).Arg(0).Arg(options).Text(hotlinkText).Arg(freshStart));
}

int uiCommandBus::ShowTocScreen(void* entry) {
    return Send(C(133).Arg(entry).Arg(0xFFFFFFFFu));
}

int uiCommandBus::ShowTocEntry(void* entry) {
    return Send(C(139).Arg(entry).Arg(0xFFFFFFFFu));
}

const char* uiCommandBus::GetEntryText() {
    uiCommand record = C(116);
    intptr_t answer = Dispatch(record);
    // The answer points at a record whose first word is the text (0: none).
    if (answer == 0 || answer == kPass)
        return nullptr;
    return reinterpret_cast<const char*>(*reinterpret_cast<const uptr*>(answer));
}

// ---- notifications 0-30 --------------------------------------------------------------

int uiCommandBus::NotifyScreenActivated(void* screen) {
    return Send(C(2).Arg(screen));
}
int uiCommandBus::NotifyScreenDeactivated(void* screen) {
    return Send(C(3).Arg(screen));
}
int uiCommandBus::NotifyMappingAvailable(int flag) {
    return Send(C(4).Arg(flag));
}
int uiCommandBus::NotifyShowOptionsChanged() {
    return Send(C(6));
}
int uiCommandBus::NotifyCanEnlargeGraphic(int flag) {
    return Send(C(7).Arg(flag));
}
int uiCommandBus::NotifyCanReduceGraphic(int flag) {
    return Send(C(8).Arg(flag));
}
int uiCommandBus::NotifyHistoryDeleted(int firstDeleted) {
    return Send(C(9).Arg(firstDeleted));
}
int uiCommandBus::NotifyMarksChanged(int flag) {
    return Send(C(10).Arg(flag));
}
int uiCommandBus::NotifySelectedTerms(int notEmpty) {
    return Send(C(13).Arg(notEmpty));
}
int uiCommandBus::NotifyBrowseHistory(int notEmpty) {
    return Send(C(15).Arg(notEmpty));
}
int uiCommandBus::NotifyRecordsCleared() {
    return Send(C(16));
}
int uiCommandBus::NotifyRecordsShown(int flag) {
    return Send(C(17).Arg(flag));
}

// ---- requests --------------------------------------------------------------------------

int uiCommandBus::AddSelectedTerm(const char* text, void* parent, int force, int notice) {
    return Send(C(31).Text(text).Arg(parent).Arg(force).Arg(notice));
}
int uiCommandBus::Quit() {
    return Send(C(32));
}
int uiCommandBus::ClearBrowseHistory() {
    return Send(C(33));
}
int uiCommandBus::ShowDeleteHistoryDialog() {
    return Send(C(34));
}
int uiCommandBus::CloseGraphicWindow(int post, uptr value) {
    return Send(C(35).Arg(post).Arg(value));
}
int uiCommandBus::CloseHotlinkWindow(int post) {
    return Send(C(37).Arg(post));
}
int uiCommandBus::ShowSearchScreen() {
    return Send(C(38));
}
int uiCommandBus::SearchIndexTerms(int flag) {
    return Send(C(39).Arg(flag));
}
int uiCommandBus::QueryTermScreenState() {
    return Send(C(46));
}
int uiCommandBus::WaitForStartupDialog() {
    return Send(C(47));
}
int uiCommandBus::HotlinkBack() {
    return Low16(Send(C(48)));
}
int uiCommandBus::ShowBrowseHistoryDialog() {
    return Send(C(51));
}
int uiCommandBus::ShowPrintSetup() {
    return Low16(Send(C(53)));
}
int uiCommandBus::RerunHistory() {
    return Send(C(55));
}
int uiCommandBus::LoadHistory(const char* fileName) {
    return Send(C(57).Text(fileName));
}
int uiCommandBus::SaveHistory(uptr a, const char* fileName) {
    return Send(C(58).Arg(a).Arg(0).Text(fileName).Arg(0));
}
int uiCommandBus::LoadGraphic(uptr a, void* hotlink) {
    return Send(C(60).Arg(a).Arg(hotlink));
}
int uiCommandBus::SetEntryText(const char* text, int flag) {
    return Send(C(62).Text(text).Arg(flag));
}
int uiCommandBus::ShowAbout() {
    return Send(C(63));
}
int uiCommandBus::BrowseBack() {
    return Send(C(64));
}
int uiCommandBus::OpenHotlinkWindow(const char* hotlinkText, int freshStart, void* options) {
    return Send(C(65).Text(hotlinkText).Arg(freshStart).Arg(options));
}
int uiCommandBus::ShowFieldRestrictionDialog() {
    return Send(C(66));
}
int uiCommandBus::ShowIndexScreen(const char* text) {
    return Send(C(67).Text(text));
}
int uiCommandBus::ReportSearchError(int result, void* errorRecord) {
    return Send(C(68).Arg(result).Arg(errorRecord));
}
int uiCommandBus::ShowMappingDialog() {
    return Send(C(69));
}
int uiCommandBus::ShowTermListPane(int request) {
    return Send(C(70).Arg(request));
}
int uiCommandBus::ShowSelectedTermsDialog(uptr a) {
    return Send(C(71).Arg(a));
}
int uiCommandBus::ShowTermDetailPane(int request) {
    return Send(C(72).Arg(request));
}
int uiCommandBus::MapAndSearchText(const char* text) {
    return Send(C(74).Text(text));
}
int uiCommandBus::RunSearchText(const char* text) {
    return Send(C(75).Text(text));
}
int uiCommandBus::SearchSelectedTerms(uptr a) {
    return Send(C(76).Arg(a));
}
int uiCommandBus::SaveTermView() {
    return Send(C(77));
}
int uiCommandBus::NotifyHistoryChanged(unsigned entryToSelect) {
    return Send(C(78).Arg(entryToSelect));
}
int uiCommandBus::PositionIndexList() {
    return Send(C(79));
}
int uiCommandBus::ShowTermDetail(const char* text) {
    return Send(C(81).Text(text));
}
int uiCommandBus::ShowTermHierarchy(void* treePosition, const char* termText, int row) {
    return Send(C(84).Arg(treePosition).Text(termText).Arg(row));
}
int uiCommandBus::CopyGraphic(uptr a) {
    return Send(C(85).Arg(a));
}
int uiCommandBus::ClearSelectedTerms(uptr a) {
    return Send(C(86).Arg(a));
}
int uiCommandBus::SetTermSelectionMode(int refresh, int force, int mode) {
    return Send(C(87).Arg(refresh).Arg(force).Arg(mode));
}
int uiCommandBus::FitGraphic(uptr a) {
    return Send(C(88).Arg(a));
}
int uiCommandBus::EnlargeGraphic(uptr a) {
    return Send(C(90).Arg(a));
}
int uiCommandBus::ReduceGraphic(uptr a) {
    return Send(C(91).Arg(a));
}
int uiCommandBus::MarkMode0() {
    return Send(C(92));
}
int uiCommandBus::MarkMode1() {
    return Send(C(93));
}
int uiCommandBus::MarkMode2() {
    return Send(C(94));
}
int uiCommandBus::UnmarkAll() {
    return Send(C(95));
}
int uiCommandBus::NextRecord() {
    return Low16(Send(C(96)));
}
int uiCommandBus::PrevRecord() {
    return Low16(Send(C(97)));
}
int uiCommandBus::StartOfRecord() {
    return Low16(Send(C(98)));
}
int uiCommandBus::EndOfRecord() {
    return Low16(Send(C(99)));
}
int uiCommandBus::NextHit() {
    return Low16(Send(C(100)));
}
int uiCommandBus::PrevHit() {
    return Low16(Send(C(101)));
}
int uiCommandBus::RestorePosition() {
    return Low16(Send(C(102)));
}
int uiCommandBus::QueryRecordState() {
    return Send(C(103));
}
int uiCommandBus::PrintGraphic(uptr a) {
    return Send(C(104).Arg(a));
}
int uiCommandBus::PrintRecords(uptr a, uptr b) {
    return Send(C(105).Arg(a).Arg(b).Arg(0).Arg(0));
}
int uiCommandBus::SaveGraphic(uptr a, uptr b) {
    return Send(C(106).Arg(a).Arg(b));
}
int uiCommandBus::DownloadRecords(uptr a, uptr b, uptr c, uptr d) {
    return Send(C(107).Arg(a).Arg(b).Arg(c).Arg(d));
}
int uiCommandBus::OpenGraphicWindow(void* hotlink) {
    return Low16(Send(C(108).Arg(hotlink)));
}
int uiCommandBus::ChooseSubheadings(const char* text, void* parent, void* preselected, int force,
                                    int notice, int explode) {
    return Send(C(110).Text(text).Arg(parent).Arg(preselected).Arg(force).Arg(notice).Arg(explode));
}
int uiCommandBus::ToggleRecordFields(int request) {
    return Send(C(111).Arg(request));
}
int uiCommandBus::SetListPaneHidden(int request) {
    return Send(C(112).Arg(request));
}
int uiCommandBus::ShowTermScreen(const char* text) {
    return Send(C(113).Text(text));
}
int uiCommandBus::GoToSearchScreen() {
    return Send(C(114));
}
int uiCommandBus::ResetTermScreen() {
    return Send(C(115));
}
int uiCommandBus::RerunHistoryEntry() {
    return Send(C(117));
}
int uiCommandBus::ShowSelectionRecords(int flag) {
    return Send(C(118).Arg(flag));
}
int uiCommandBus::Copy() {
    return Send(C(119));
}
int uiCommandBus::Paste() {
    return Send(C(120));
}
uptr uiCommandBus::FindClipboardTarget(int which) {
    uiCommand record = C(122).Arg(which);
    return static_cast<uptr>(Dispatch(record));
}
int uiCommandBus::ShowHeldTitles() {
    return Send(C(123));
}
int uiCommandBus::SortRecords() {
    return Send(C(124));
}
int uiCommandBus::GoToBrowseHistory(int index) {
    return Send(C(125).Arg(index));
}
int uiCommandBus::FocusPane(int paneKind) {
    return Send(C(126).Arg(paneKind));
}
int uiCommandBus::RefreshTermListPane() {
    return Send(C(127));
}
int uiCommandBus::ResetTermDetailPane() {
    return Send(C(128));
}
int uiCommandBus::RefreshTermHierarchyPane() {
    return Send(C(129));
}
int uiCommandBus::ShowSearchScreenText(const char* text) {
    return Send(C(131).Text(text));
}
int uiCommandBus::NotifyGraphicWindowOpen(int flag) {
    return Send(C(136).Arg(flag));
}
int uiCommandBus::NotifyHotlinkWindowOpen(int flag) {
    return Send(C(137).Arg(flag));
}
int uiCommandBus::SetSearchListFullHeight(int request) {
    return Send(C(138).Arg(request));
}
uptr uiCommandBus::GetRecordTocEntry() {
    uiCommand record = C(140);
    return static_cast<uptr>(Dispatch(record));
}
int uiCommandBus::SetTocListFullHeight(int request) {
    return Send(C(142).Arg(request));
}
int uiCommandBus::ShowSelectedTermsActions(uptr a) {
    return Send(C(143).Arg(a));
}
int uiCommandBus::StashSelectedTerms(int setAside) {
    return Send(C(144).Arg(setAside));
}
int uiCommandBus::QueryGraphicPainted(uptr a) {
    return Send(C(145).Arg(a));
}
int uiCommandBus::AppendSearchText(const char* text) {
    return Send(C(146).Text(text));
}
int uiCommandBus::GuideMenuCommand() {
    return Send(C(147));
}
int uiCommandBus::ShowGuideContents() {
    return Send(C(148));
}
int uiCommandBus::ShowGuideKeywords() {
    return Send(C(149));
}
int uiCommandBus::GuideBack() {
    return Send(C(150));
}
int uiCommandBus::GuideButton4() {
    return Send(C(151));
}
int uiCommandBus::GuideButton5() {
    return Send(C(152));
}
int uiCommandBus::GuideButton6() {
    return Send(C(153));
}
int uiCommandBus::OpenGuideWindow(void* database, int mode, uptr value) {
    return Send(C(154).Arg(database).Arg(mode).Arg(value));
}
int uiCommandBus::ShowGuideTopic(void* database, int mode, uptr value) {
    return Send(C(155).Arg(database).Arg(mode).Arg(value));
}
int uiCommandBus::CloseGuideWindow(int post) {
    return Send(C(156).Arg(post));
}
int uiCommandBus::ShowGenericGuide() {
    return Send(C(157));
}
int uiCommandBus::SetIndexListFullHeight(int request) {
    return Send(C(158).Arg(request));
}
int uiCommandBus::GetCurrentScreen() {
    return Send(C(159));
}
int uiCommandBus::RequestCommand162() {
    return Send(C(162));
}
int uiCommandBus::RequestCommand166() {
    return Send(C(166));
}
int uiCommandBus::RequestCommand179() {
    return Send(C(179));
}
int uiCommandBus::RequestCommand180() {
    return Send(C(180));
}
