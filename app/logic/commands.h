// The program's command catalogue: every command number of the bus, with
// its name, who sends it and who receives it. This table is the one place a
// command number is written; senders, receivers and the bus's own rules use
// the names (cmd::Quit), and applogic_tests checks the table against the
// program's sources (every command sent has a receiver, or is marked as
// having none).
//
// Numbers are fixed: peers of the program (the DDE server's clients) and the
// menus' disabled items rely on them. Commands 0 to 30 are notifications
// that every receiver hears; above 30 they are requests that the first
// receiver not answering -1 answers (cmdbus.h).
#pragma once

// How a command is sent.
enum uiCommandSent {
    // The column says only how a command leaves its sender; who answers is the other enum's
    // matter, and the two vary separately. RequestCommand162, for example, is sent through the bus
    // and still has no receiver. As the first enumerator this is also the value 0, so a
    // zero-filled uiCommandInfo would read as sent by the bus.
    kSentByBus,  // the bus's typed sender of the same name (cmdsend.cpp)
    // Only ResetTocLayout (59) carries this mark. Such a command has no typed sender of its own
    // name to search for, so a change to its number or meaning must be followed through the DDE
    // server as well as through the TOC screen that receives it.
    kPosted,     // posted as a bare record (the DDE server)
    // The rows so marked are ChooseMemberThesaurus (73), GoToRecord (89), ShowSearchScreenAlias
    // (134) and NotifyCommand164 (164). Each is still kReceived, so finding no sender in the
    // program is no ground for deleting the row or its receiver: a peer may send the number.
    kNeverSent,  // nothing in the program sends it; a receiver is kept for peers
};

// Whether something in the program answers it.
enum uiCommandReceived {
    // The receivers are named in the row's last column. Below 31 several of them may act on one
    // command, as the button bar, TOC pane and records panes do on 10; above 30 a receiver that
    // leaves the request to another must answer -1, as the main window does for SaveTermView (77).
    kReceived,    // registered by the receivers named
    // Used for 162, 166, 179 and 180, which are sent by the bus all the same. A row that gains a
    // receiver needs both its mark and its receivers text changed, since the text "nothing in the
    // program" is written by hand and does not follow from the mark.
    kNoReceiver,  // nothing answers; senders ask it only where no warning can show
};

// X(name, number, sent, received, receivers)
// clang-format off
#define UI_COMMAND_TABLE(X) \
    X(NotifyColoursChanged, 1, kSentByBus, kReceived, "records panes, TOC pane, term detail pane") \
    X(NotifyScreenActivated, 2, kSentByBus, kReceived, "records panes of the index, search and TOC screens, index list pane, button bar, term panes, edit panes") \
    X(NotifyScreenDeactivated, 3, kSentByBus, kReceived, "index list pane, search records pane, TOC pane, term panes") \
    X(NotifyMappingAvailable, 4, kSentByBus, kReceived, "top windows") \
    X(NotifyShowOptionsChanged, 6, kSentByBus, kReceived, "records panes") \
    X(NotifyCanEnlargeGraphic, 7, kSentByBus, kReceived, "graphic viewer pane, top windows") \
    X(NotifyCanReduceGraphic, 8, kSentByBus, kReceived, "graphic viewer pane, top windows") \
    X(NotifyHistoryDeleted, 9, kSentByBus, kReceived, "search records pane") \
    X(NotifyMarksChanged, 10, kSentByBus, kReceived, "button bar, TOC pane, records panes") \
    X(SetDatabase, 12, kSentByBus, kReceived, "index list pane, history pane, find pane, main window, button bar, TOC pane, records panes") \
    X(NotifySelectedTerms, 13, kSentByBus, kReceived, "main window, term panes") \
    X(ShowTermHierarchyPane, 14, kSentByBus, kReceived, "term screen, term detail pane; the main window answers -1") \
    X(NotifyBrowseHistory, 15, kSentByBus, kReceived, "main window, term pane base") \
    X(NotifyRecordsCleared, 16, kSentByBus, kReceived, "records panes") \
    X(NotifyRecordsShown, 17, kSentByBus, kReceived, "button bar") \
    X(AddSelectedTerm, 31, kSentByBus, kReceived, "term pane base") \
    X(Quit, 32, kSentByBus, kReceived, "main window") \
    X(ClearBrowseHistory, 33, kSentByBus, kReceived, "term pane base") \
    X(ShowDeleteHistoryDialog, 34, kSentByBus, kReceived, "history pane") \
    X(CloseGraphicWindow, 35, kSentByBus, kReceived, "main window") \
    X(CloseHotlinkWindow, 37, kSentByBus, kReceived, "main window") \
    X(ShowSearchScreen, 38, kSentByBus, kReceived, "main window") \
    X(SearchIndexTerms, 39, kSentByBus, kReceived, "index list pane") \
    X(ShowTermRecords, 41, kSentByBus, kReceived, "index records pane") \
    X(ShowSearchRecords, 44, kSentByBus, kReceived, "search records pane") \
    X(QueryTermScreenState, 46, kSentByBus, kReceived, "term screen") \
    X(WaitForStartupDialog, 47, kSentByBus, kReceived, "main window") \
    X(HotlinkBack, 48, kSentByBus, kReceived, "hotlink records pane") \
    X(ShowFieldSearchDialog, 49, kSentByBus, kReceived, "history pane") \
    X(ShowBrowseHistoryDialog, 51, kSentByBus, kReceived, "term pane base") \
    X(ShowPrintSetup, 53, kSentByBus, kReceived, "main window") \
    X(RerunHistory, 55, kSentByBus, kReceived, "history pane") \
    X(NewSession, 56, kSentByBus, kReceived, "main window") \
    X(LoadHistory, 57, kSentByBus, kReceived, "history pane") \
    X(SaveHistory, 58, kSentByBus, kReceived, "history pane") \
    X(ResetTocLayout, 59, kPosted, kReceived, "TOC screen") \
    X(LoadGraphic, 60, kSentByBus, kReceived, "graphic viewer pane") \
    X(FollowHotlink, 61, kSentByBus, kReceived, "hotlink records pane") \
    X(SetEntryText, 62, kSentByBus, kReceived, "edit panes") \
    X(ShowAbout, 63, kSentByBus, kReceived, "main window") \
    X(BrowseBack, 64, kSentByBus, kReceived, "term pane base") \
    X(OpenHotlinkWindow, 65, kSentByBus, kReceived, "main window") \
    X(ShowFieldRestrictionDialog, 66, kSentByBus, kReceived, "index list pane") \
    X(ShowIndexScreen, 67, kSentByBus, kReceived, "main window") \
    X(ReportSearchError, 68, kSentByBus, kReceived, "find pane") \
    X(ShowMappingDialog, 69, kSentByBus, kReceived, "find pane") \
    X(ShowTermListPane, 70, kSentByBus, kReceived, "term screen") \
    X(ShowSelectedTermsDialog, 71, kSentByBus, kReceived, "term pane base") \
    X(ShowTermDetailPane, 72, kSentByBus, kReceived, "term screen") \
    X(ChooseMemberThesaurus, 73, kNeverSent, kReceived, "main window") \
    X(MapAndSearchText, 74, kSentByBus, kReceived, "find pane") \
    X(RunSearchText, 75, kSentByBus, kReceived, "find pane") \
    X(SearchSelectedTerms, 76, kSentByBus, kReceived, "term pane base") \
    X(SaveTermView, 77, kSentByBus, kReceived, "hierarchy, term list and term detail panes; the main window answers -1") \
    X(NotifyHistoryChanged, 78, kSentByBus, kReceived, "history pane") \
    X(PositionIndexList, 79, kSentByBus, kReceived, "index list pane") \
    X(ShowTermList, 80, kSentByBus, kReceived, "term list pane") \
    X(ShowTermDetail, 81, kSentByBus, kReceived, "term detail pane") \
    X(ShowFieldPickDialog, 82, kSentByBus, kReceived, "find pane") \
    X(ShowTermHierarchy, 84, kSentByBus, kReceived, "hierarchy pane") \
    X(CopyGraphic, 85, kSentByBus, kReceived, "graphic viewer pane") \
    X(ClearSelectedTerms, 86, kSentByBus, kReceived, "term pane base") \
    X(SetTermSelectionMode, 87, kSentByBus, kReceived, "term pane base and term panes") \
    X(FitGraphic, 88, kSentByBus, kReceived, "graphic viewer pane") \
    X(GoToRecord, 89, kNeverSent, kReceived, "records panes") \
    X(EnlargeGraphic, 90, kSentByBus, kReceived, "graphic viewer pane") \
    X(ReduceGraphic, 91, kSentByBus, kReceived, "graphic viewer pane") \
    X(MarkMode0, 92, kSentByBus, kReceived, "records panes") \
    X(MarkMode1, 93, kSentByBus, kReceived, "records panes") \
    X(MarkMode2, 94, kSentByBus, kReceived, "records panes") \
    X(UnmarkAll, 95, kSentByBus, kReceived, "records panes") \
    X(NextRecord, 96, kSentByBus, kReceived, "records panes") \
    X(PrevRecord, 97, kSentByBus, kReceived, "records panes") \
    X(StartOfRecord, 98, kSentByBus, kReceived, "records panes") \
    X(EndOfRecord, 99, kSentByBus, kReceived, "records panes") \
    X(NextHit, 100, kSentByBus, kReceived, "records panes") \
    X(PrevHit, 101, kSentByBus, kReceived, "records panes") \
    X(RestorePosition, 102, kSentByBus, kReceived, "records panes") \
    X(QueryRecordState, 103, kSentByBus, kReceived, "records panes") \
    X(PrintGraphic, 104, kSentByBus, kReceived, "graphic viewer pane") \
    X(PrintRecords, 105, kSentByBus, kReceived, "records panes of the index, search, hotlink and TOC screens") \
    X(SaveGraphic, 106, kSentByBus, kReceived, "graphic viewer pane") \
    X(DownloadRecords, 107, kSentByBus, kReceived, "records panes of the index, search, hotlink and TOC screens") \
    X(OpenGraphicWindow, 108, kSentByBus, kReceived, "main window") \
    X(ShowMarkedRecords, 109, kSentByBus, kReceived, "records panes") \
    X(ChooseSubheadings, 110, kSentByBus, kReceived, "term pane base") \
    X(ToggleRecordFields, 111, kSentByBus, kReceived, "records panes") \
    X(SetListPaneHidden, 112, kSentByBus, kReceived, "search, index and TOC screens") \
    X(ShowTermScreen, 113, kSentByBus, kReceived, "main window, then records panes") \
    X(GoToSearchScreen, 114, kSentByBus, kReceived, "main window, then records panes") \
    X(ResetTermScreen, 115, kSentByBus, kReceived, "term screen") \
    X(GetEntryText, 116, kSentByBus, kReceived, "edit panes") \
    X(RerunHistoryEntry, 117, kSentByBus, kReceived, "history pane") \
    X(ShowSelectionRecords, 118, kSentByBus, kReceived, "index list pane, history pane") \
    X(Copy, 119, kSentByBus, kReceived, "main window") \
    X(Paste, 120, kSentByBus, kReceived, "main window") \
    X(FindClipboardTarget, 122, kSentByBus, kReceived, "guide pane, index list pane, history pane, TOC pane, term panes, edit panes, records panes") \
    X(ShowHeldTitles, 123, kSentByBus, kReceived, "records panes") \
    X(SortRecords, 124, kSentByBus, kReceived, "records panes") \
    X(GoToBrowseHistory, 125, kSentByBus, kReceived, "term panes") \
    X(FocusPane, 126, kSentByBus, kReceived, "index list, history, TOC, edit, records panes") \
    X(RefreshTermListPane, 127, kSentByBus, kReceived, "term list pane") \
    X(ResetTermDetailPane, 128, kSentByBus, kReceived, "term detail pane") \
    X(RefreshTermHierarchyPane, 129, kSentByBus, kReceived, "hierarchy pane") \
    X(ShowSearchScreenText, 131, kSentByBus, kReceived, "main window") \
    X(ChooseLanguage, 132, kSentByBus, kReceived, "main window") \
    X(ShowTocScreen, 133, kSentByBus, kReceived, "main window") \
    X(ShowSearchScreenAlias, 134, kNeverSent, kReceived, "main window") \
    X(ShowTocEntryRecords, 135, kSentByBus, kReceived, "TOC records pane") \
    X(NotifyGraphicWindowOpen, 136, kSentByBus, kReceived, "top windows") \
    X(NotifyHotlinkWindowOpen, 137, kSentByBus, kReceived, "top windows") \
    X(SetSearchListFullHeight, 138, kSentByBus, kReceived, "search screen") \
    X(ShowTocEntry, 139, kSentByBus, kReceived, "TOC pane") \
    X(GetRecordTocEntry, 140, kSentByBus, kReceived, "records panes") \
    X(ShowInfoDialog, 141, kSentByBus, kReceived, "main window") \
    X(SetTocListFullHeight, 142, kSentByBus, kReceived, "TOC screen") \
    X(ShowSelectedTermsActions, 143, kSentByBus, kReceived, "term pane base") \
    X(StashSelectedTerms, 144, kSentByBus, kReceived, "term pane base") \
    X(QueryGraphicPainted, 145, kSentByBus, kReceived, "graphic viewer pane") \
    X(AppendSearchText, 146, kSentByBus, kReceived, "find pane") \
    X(GuideMenuCommand, 147, kSentByBus, kReceived, "guide pane") \
    X(ShowGuideContents, 148, kSentByBus, kReceived, "guide pane") \
    X(ShowGuideKeywords, 149, kSentByBus, kReceived, "guide pane") \
    X(GuideBack, 150, kSentByBus, kReceived, "guide pane") \
    X(GuideButton4, 151, kSentByBus, kReceived, "guide pane") \
    X(GuideButton5, 152, kSentByBus, kReceived, "guide pane") \
    X(GuideButton6, 153, kSentByBus, kReceived, "guide pane") \
    X(OpenGuideWindow, 154, kSentByBus, kReceived, "main window") \
    X(ShowGuideTopic, 155, kSentByBus, kReceived, "guide pane") \
    X(CloseGuideWindow, 156, kSentByBus, kReceived, "main window") \
    X(ShowGenericGuide, 157, kSentByBus, kReceived, "guide pane") \
    X(SetIndexListFullHeight, 158, kSentByBus, kReceived, "index screen") \
    X(GetCurrentScreen, 159, kSentByBus, kReceived, "main window") \
    X(RequestCommand162, 162, kSentByBus, kNoReceiver, "nothing in the program") \
    X(NotifyCommand164, 164, kNeverSent, kReceived, "top windows") \
    X(RequestCommand166, 166, kSentByBus, kNoReceiver, "nothing in the program") \
    X(RequestCommand179, 179, kSentByBus, kNoReceiver, "nothing in the program") \
    X(RequestCommand180, 180, kSentByBus, kNoReceiver, "nothing in the program")
// clang-format on

// The command numbers by name.
namespace cmd {
// Takes the first two columns of a row and drops the rest, so X(Quit, 32, ...) becomes "inline
// constexpr unsigned Quit = 32;". Being inline, the constant is one and the same object in every
// source file that includes the header. Each expansion brings its own semicolon, which is why the
// use of the table below has none.
#define UI_COMMAND_NUMBER(name, number, sent, received, receivers) \
    inline constexpr unsigned name = number;
// Two rows with the same name fail to compile here, as a redefinition. Two rows with the same
// number do not: both constants are made, and nothing in this expansion notices. The namespace
// keeps short names such as Copy, Paste and Quit from clashing with other declarations. The values
// are compile-time constants, so they can serve as case labels. The number's class, notification
// up to 30 or request above, goes by value and not by name: NotifyHistoryChanged is 78 and so is a
// request, while SetDatabase is 12 and is heard by all its receivers.
UI_COMMAND_TABLE(UI_COMMAND_NUMBER)
#undef UI_COMMAND_NUMBER
}  // namespace cmd

// One row of the table, for checks and diagnostics.
struct uiCommandInfo {
    // The row's first column turned into a string literal, so it is spelled exactly like the
    // constant but without "cmd::", for example "Quit". It lasts as long as the program and must
    // not be freed.
    const char* name;
    // Equal to the constant of the same name, because both come from one row. It is not the row's
    // place in the array: numbers start at 1 and have gaps (5, 11 and 36, among others), so
    // NotifyShowOptionsChanged, number 6, stands at index 4.
    unsigned number;
    // Filled from the third column. Its enum type differs from that of the next field, so a row
    // with the two marks exchanged does not compile.
    uiCommandSent sent;
    // kNoReceiver here is the sign to test for when looking for unanswered commands; the receivers
    // text is never empty, even for those rows.
    uiCommandReceived received;
    // Text for people, not a list to split at commas: some rows add a remark after a semicolon, as
    // 14 and 77 do, and others give an order, as "main window, then records panes" does for 113.
    // No compiler check ties it to the receivers registered, so it has to be kept in step by hand.
    const char* receivers;
};

// Builds one array element per row, with #name giving the text of the name. The values fill
// uiCommandInfo by position, so the struct's fields must keep the order of the table's columns.
// Exchanging name and receivers in the struct would still compile, both being const char*, and
// would quietly swap the two texts. The comma at the end separates the elements; the one left
// after the last row is allowed in an initializer.
#define UI_COMMAND_INFO(name, number, sent, received, receivers) \
    uiCommandInfo{#name, number, sent, received, receivers},
// The array's size comes from the rows, so adding a command needs no count changed. Elements keep
// the table's order, which is ascending by number; a new row should be put in its numeric place to
// keep it so. Finding a command by number takes a search, never kCommandTable[number], and the
// search must allow for a number that has no row, such as 5 or 121. Inline makes the array one
// object shared by all source files.
inline constexpr uiCommandInfo kCommandTable[] = {UI_COMMAND_TABLE(UI_COMMAND_INFO)};
#undef UI_COMMAND_INFO
