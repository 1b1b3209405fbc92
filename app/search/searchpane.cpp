/*
 * Takes a search statement from the user or the bus, runs it and reports the outcome. The button
 * handler trims the text and sends it as a command; OnRun answers that command, whoever sent it,
 * and shows the records of the newest history item. Mapping is a second route: OnMap stores the
 * statement and resets the dialog rows, and OnMappingDialog then uses both, so it depends on OnMap
 * having run first. A chosen term is searched through the thesaurus or, failing that, by its own
 * statement, which goes back through OnRun. Messages go through the search host's sink and are
 * dropped when there is none.
 */
#include "app/search/searchpane.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "app/frame/appstart.h"
#include "app/frame/mainwin.h"
#include "app/frame/screencontext.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/logic/runner.h"
#include "app/logic/termmapper.h"
#include "app/search/fieldselect.h"
#include "app/search/termmapping.h"
#include "core/runtime/util.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"

namespace {

constexpr int kRecordsPaneKind = 3;
// The longest statement in characters. The local buffers are sized from it as kLongest + 2, so
// they follow a change of the limit.
constexpr unsigned kLongest = 250;

// Messages of the find pane.
constexpr int kMsgParseErrorNoCode = IDS_SEARCH_PARSE_ERROR_NO_CODE;
constexpr int kMsgAppendTooLong = IDS_SEARCH_APPEND_TOO_LONG;
constexpr int kMsgStatementTooLong = IDS_SEARCH_STATEMENT_TOO_LONG;
// Posted to the pane: the entry refused typed or pasted text past its limit.
constexpr UINT kOverflowNotice = WM_APP + 62;
constexpr int kMsgSearchFailed = IDS_SEARCH_SEARCH_FAILED;
constexpr int kMsgFileUnreadable = IDS_SEARCH_FILE_UNREADABLE;
constexpr int kMsgNothingFound = IDS_SEARCH_NOTHING_FOUND;
constexpr int kMsgConnector = IDS_SEARCH_CONNECTOR;
constexpr int kMsgParseErrorBase = IDS_SEARCH_PARSE_ERROR_BASE;

// An empty string counts as blank too, while a line break does not.
bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

uiMessageSink* uiFindPane::Sink() const {
    uiApp* app = ProgramApp(app_);
    return app && app->GetSearchHost() ? &app->GetSearchHost()->Messages() : nullptr;
}

// Variadic arguments are not converted to the type a message text reads, so callers must pass the
// exact type; that is why the limit is cast to int at each call.
void uiFindPane::ShowBox(int kind, unsigned help, int number, ...) {
    uiMessageSink* sink = Sink();
    if (!sink)
        return;
    va_list args;
    va_start(args, number);
    ShowMessageV(*sink, kind, help, nullptr, number, args);
    va_end(args);
}

uiFindPane::uiFindPane(vxApp* app, uiScreenWindow* screen)
    : uiEditPane(app, screen, kTemplate, kHelp, 0) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiFindPane::OnSession>(cmd::SetDatabase, this);
        bus->Register<&uiFindPane::OnRun>(cmd::RunSearchText, this);
        bus->Register<&uiFindPane::OnAppend>(cmd::AppendSearchText, this);
        bus->Register<&uiFindPane::OnFieldPick>(cmd::ShowFieldPickDialog, this);
        bus->Register<&uiFindPane::OnError>(cmd::ReportSearchError, this);
        bus->Register<&uiFindPane::OnMap>(cmd::MapAndSearchText, this);
        bus->Register<&uiFindPane::OnMappingDialog>(cmd::ShowMappingDialog, this);
    }
}

// The bus holds pointers to this pane from the constructor's registrations, so they are withdrawn
// before it goes.
uiFindPane::~uiFindPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiFindPane::WinInit(vxEvent& e) {
    uiEditPane::WinInit(e);
    // Mapping waits for a statement in a session that maps terms.
    map_ = new vxPushButton(app_, this, kMapButton);
    if (map_->Create())
        map_->Disable();
    return 0;
}

std::string uiFindPane::EntryText() {
    std::string s;
    if (Entry() && Entry()->Handle()) {
        // One extra byte makes room for the terminator GetText writes, and the last resize cuts
        // the string at that terminator: 5 characters need 6 bytes and end as a string of 5.
        s.resize(static_cast<std::size_t>(Entry()->GetTextLen()) + 1);
        Entry()->GetText(s.data(), static_cast<int>(s.size()));
        s.resize(std::strlen(s.c_str()));
    }
    return s;
}

std::string uiFindPane::Trimmed() {
    const std::string s = EntryText();
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    // The length runs from the first to the last character that is not blank. In a text with two
    // leading blanks, "cat dog" and one trailing blank, these are 2 and 8, giving 8 - 2 + 1 = 7
    // characters.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// An edit control's limit holds for typing and pasting, not for text the program sets, so the
// length is checked again before a statement is used. True means the user has been told and the
// caller must stop.
bool uiFindPane::RefusedAsTooLong() {
    if (!Entry() || !Entry()->Handle())
        return false;
    const int length = Entry()->GetTextLen();
    if (length <= static_cast<int>(kLongest))
        return false;
    // Selects just the excess: with 260 characters the selection runs from 250 to 260, so one
    // Delete key brings the text down to the limit.
    Entry()->SetSelection(prSelection(static_cast<int>(kLongest), length));
    ShowBox(kMsgError, HELP_MSG_TOO_LONG, kMsgStatementTooLong, static_cast<int>(kLongest));
    Entry()->SetFocus();
    return true;
}

// The entry keeps at most kLongest characters of what is typed; a key past
// the limit is refused, and so is a paste that does not fit: whole, not cut
// to the part that fits (a statement cut short searches something else).
// The entry tells of the overflow before it inserts anything, so its text
// then is the text to go back to; the message follows once the keys of the
// burst are taken.
vxResult uiFindPane::Dispatch(vxEvent& e) {
    if (e.message == WM_COMMAND && LOWORD(e.wParam) == kEntry && HIWORD(e.wParam) == EN_MAXTEXT) {
        // Only the first overflow of a burst takes the snapshot and posts the notice. A later one
        // would otherwise replace the saved text and bring up a further message.
        if (!overflow_notice_due_ && hwnd_ && Entry()) {
            overflow_notice_due_ = true;
            before_overflow_ = EntryText();
            selection_before_overflow_ = Entry()->GetSelection();
            ::PostMessageA(hwnd_, kOverflowNotice, 0, 0);
        }
        return vxResult{1, 0};
    }
    if (e.message == kOverflowNotice) {
        // Text and selection are put back only if something did get in; otherwise the caret stays
        // where the user has it.
        if (Entry() && Entry()->Handle() && EntryText() != before_overflow_) {
            Entry()->SetText(before_overflow_.c_str());
            Entry()->SetSelection(selection_before_overflow_);
        }
        ShowBox(kMsgError, HELP_MSG_TOO_LONG, kMsgAppendTooLong, static_cast<int>(kLongest));
        // The flag drops only after the box has returned, so an overflow reported in the meantime
        // does not post a second notice.
        overflow_notice_due_ = false;
        if (Entry() && Entry()->Handle())
            Entry()->SetFocus();
        return vxResult{1, 0};
    }
    return uiEditPane::Dispatch(e);
}

void uiFindPane::EmptyAndFocus() {
    ::MessageBeep(0);
    if (Entry() && Entry()->Handle()) {
        Entry()->SetText("");
        Entry()->SetFocus();
    }
}

int uiFindPane::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (id == kButton) {
        // The length is judged on the full entry text, before trimming, so surrounding blanks
        // count towards the limit.
        if (RefusedAsTooLong())
            return 1;
        const std::string text = Trimmed();
        if (text.empty())
            EmptyAndFocus();
        else if (Bus())
            Bus()->RunSearchText(text.c_str());
        return 1;
    }
    if (id == kMapButton) {
        if (RefusedAsTooLong())
            return 1;
        std::string text = Trimmed();
        // Semicolons become blanks after the trimming, so a text of nothing but semicolons is now
        // all blanks. That is why the test below asks for Blank and not for an empty string.
        for (char& c : text)
            if (c == ';')
                c = ' ';
        if (Blank(text)) {
            EmptyAndFocus();
        } else if (uiCommandBus* bus = Bus()) {
            // The records pane is emptied whatever the mapping gave, and only a result of 0 opens
            // the dialog on the mapped terms.
            const int mapped = bus->MapAndSearchText(text.c_str());
            bus->ShowSearchRecords(nullptr, nullptr);
            if (mapped == 0)
                bus->ShowMappingDialog();
        }
        return 1;
    }
    return 1;
}

int uiFindPane::EditChange(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == kEntry && map_ && map_->Handle()) {
        uiApp* app = ProgramApp(app_);
        uiDatabaseSession* session = app ? app->GetSession() : nullptr;
        const bool maps = session && session->GetTermMapper();
        // The button needs both a session that maps terms and some text in the entry. It is
        // decided anew on each change, so it follows a new session only when the text next
        // changes.
        if (maps && Entry() && Entry()->GetTextLen() != 0)
            map_->Enable();
        else
            map_->Disable();
    }
    return uiEditPane::EditChange(e);
}

intptr_t uiFindPane::OnSession(uiCommand&) {
    // Mapped terms belong to the session they were found in, so a new one withdraws them.
    if (Bus())
        Bus()->NotifyMappingAvailable(0);
    return 0;
}

intptr_t uiFindPane::OnRun(uiCommand& e) {
    uiCommandBus* bus = Bus();
    const char* statement = e.TextAt(1);
    uiApp* app = ProgramApp(app_);
    uiSearchRunner* runner = app && app->GetSearchHost() ? app->GetSearchHost()->Runner() : nullptr;
    uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
    // Checked before the entry is touched, so a command that cannot run leaves the user's text
    // alone.
    if (!bus || !statement || !runner || !history)
        return kRunFailed;
    // The search runs within this call and holds up painting, so whatever is due for redrawing is
    // painted first.
    if (app->GetMainWindow())
        ::UpdateWindow(app->GetMainWindow()->Handle());
    // The statement may come from a dialog or the mapper instead of the entry. It is put there
    // before the run because OnError marks a parse error by its position in the entry's text.
    bus->SetEntryText(statement, 1);
    const unsigned result = runner->Run(statement, 1, 1);
    if (result == kRunDone) {
        // The outcome is read from the last history item, which relies on a finished run having
        // added its entry at the end.
        uiHistoryItem* last = history->Count() ? history->GetItem(history->Count() - 1) : nullptr;
        if (app->GetMainWindow())
            ::UpdateWindow(app->GetMainWindow()->Handle());
        const unsigned long records = last ? last->GetCounts().records : 0;
        // An entry whose records were not counted is treated like one with none, as there is
        // nothing to show for it.
        if (records == 0 || records == SE_NOT_COUNTED) {
            bus->ShowSearchRecords(nullptr, nullptr);
            ShowBox(kMsgWarning, HELP_MSG_NOTHING_FOUND, kMsgNothingFound);
        } else {
            // With the show-records-at-once switch off the records pane
            // stays empty until the user asks for the entry's records.
            const uptr key = ShowsRecordsAtOnce() ? last->GetSerial() : 0;
            bus->ShowSearchRecords(nullptr, reinterpret_cast<void*>(key));
            bus->FocusPane(kRecordsPaneKind);
        }
        // The entry is emptied only after a finished run; after a failed one the statement stays
        // there to be corrected.
        if (Entry() && Entry()->Handle())
            Entry()->SetText("");
        return kRunDone;
    }
    // A parse error is not in this list, so the records shown before it stay in view.
    if (result == kRunFailed || result == kRunFileError || result == kRunCancelled ||
        result == kRunServerError)
        bus->ShowSearchRecords(nullptr, nullptr);
    return static_cast<intptr_t>(result);
}

intptr_t uiFindPane::OnAppend(uiCommand& e) {
    const char* added = e.TextAt(1);
    if (!added || !Bus())
        return 0;
    // Holds up to 251 characters and the terminator, one more than the limit. A longer text cut to
    // fit here is therefore still over the limit and is refused below.
    char current[kLongest + 2] = "";
    if (Entry() && Entry()->Handle())
        Entry()->GetText(current, sizeof current);
    std::string text = added;
    // The connector is placed only between two statements; a blank entry is simply replaced by the
    // added text.
    if (!Blank(current)) {
        uiMessageSink* sink = Sink();
        text = std::string(current) + (sink ? sink->MessageFormat(kMsgConnector) : " ") + added;
    }
    // Refused as a whole, with the entry unchanged: 200 characters and an added 60 are over 250
    // whatever the connector's length.
    if (text.size() > kLongest) {
        ShowBox(kMsgError, HELP_MSG_TOO_LONG, kMsgAppendTooLong, static_cast<int>(kLongest));
        return 0;
    }
    Bus()->SetEntryText(text.c_str(), 0);
    // The focus follows only if this pane is active, so an append from elsewhere does not pull the
    // user away.
    if (IsActive() && Entry())
        Entry()->SetFocus();
    return 1;
}

// Command 82: the fields chosen in the field selection dialog are appended
// to the statement as a field qualification.
intptr_t uiFindPane::OnFieldPick(uiCommand&) {
    uiApp* app = ProgramApp(app_);
    if (!app || !Bus())
        return 0;
    uiFieldSelectionDialog dialog(app, this, app->GetSession());
    if (!dialog.Create() || dialog.GetResult() != 1)
        return 0;
    char current[kLongest + 2] = "";
    if (Entry() && Entry()->Handle())
        Entry()->GetText(current, sizeof current);
    std::string text = current;
    // A blank separates the statement from the qualification, but is not doubled after a statement
    // that ends in one, nor put at the start of an empty entry.
    if (!text.empty() && text.back() != ' ')
        text += ' ';
    text += dialog.GetFields();
    Bus()->SetEntryText(text.c_str(), 1);
    return 1;
}

intptr_t uiFindPane::OnError(uiCommand& e) {
    const int kind = e.Int(1);
    const auto* record = e.Pointer<uiParseErrorRecord>(2);
    switch (kind) {
        case kRunFailed:
            ShowBox(kMsgWarning, 0, kMsgSearchFailed);
            break;
        case kRunNoParse:
            if (!record)
                break;
            // A nonzero code picks both the message and the help topic by its offset from their
            // bases, so the two numberings must stay in step. The faulty part is selected first:
            // position 4 and length 3 mark characters 4 to 7, the end not included.
            if (record->code != 0) {
                if (Entry() && Entry()->Handle())
                    Entry()->SetSelection(
                        prSelection(static_cast<int>(record->position),
                                    static_cast<int>(record->position + record->length)));
                ShowBox(kMsgWarning, HELP_MSG_PARSE_ERROR_BASE + record->code,
                        kMsgParseErrorBase + static_cast<int>(record->code));
            } else {
                ShowBox(kMsgWarning, HELP_MSG_PARSE_ERROR_NO_CODE, kMsgParseErrorNoCode);
            }
            // The focus goes to the entry after the message, so the next key can already correct
            // the statement.
            if (Entry() && Entry()->Handle())
                Entry()->SetFocus();
            break;
        case kRunFileError:
            ShowBox(kMsgWarning, 0, kMsgFileUnreadable);
            break;
        default:
            break;
    }
    return kind;
}

// Command 74 {statement}: maps the statement and keeps it searched as free
// text; the mapping dialog starts again at its first row.
intptr_t uiFindPane::OnMap(uiCommand& e) {
    chosen_row_ = 0;
    first_visible_row_ = 0;
    uiApp* app = ProgramApp(app_);
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    uiTermMapper* mapper = session ? session->GetTermMapper() : nullptr;
    const char* statement = e.TextAt(1);
    // The mapper is tested first, and it can be set only if there is an app, so the app pointer is
    // valid in the last test.
    if (!mapper || !statement || !app->GetSearchHost()) {
        if (Bus())
            Bus()->NotifyMappingAvailable(0);
        return kRunFailed;
    }
    // A copy is kept because the dialog needs the statement after this command has ended, and
    // because the upper-casing works in place.
    mapped_statement_ = statement;
    ut_ucase_str(mapped_statement_.data());
    const unsigned result = mapper->MapAndRecord(mapped_statement_, *app->GetSearchHost(), Bus(),
                                                 app->GetSearchHistory());
    // As in OnRun, only success empties the entry.
    if (result == kRunDone && Entry() && Entry()->Handle())
        Entry()->SetText("");
    return static_cast<intptr_t>(result);
}

// Command 69: the mapping dialog, shown again after each chosen term is
// searched, until it is cancelled.
intptr_t uiFindPane::OnMappingDialog(uiCommand&) {
    uiApp* app = ProgramApp(app_);
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    uiTermMapper* mapper = session ? session->GetTermMapper() : nullptr;
    if (!mapper || !mapper->ResultAvailable())
        return 0;
    // A null thesaurus is allowed: the dialog receives it as such, and each chosen term is then
    // searched by its own statement.
    uiThesaurus* thesaurus = session->HasThesaurusAvailable() ? session->GetThesaurus() : nullptr;
    for (;;) {
        int thesaurusButton = 0;
        // The row members are passed by address, so the dialog that comes up after a search starts
        // where the user left the last one.
        uiMappingDialog dialog(app, this, *mapper, thesaurus, mapped_statement_, &chosen_row_,
                               &first_visible_row_, &thesaurusButton);
        if (!dialog.Create() || dialog.GetResult() == 0)
            return 0;
        const uiMappedTerm* term = mapper->Get(static_cast<unsigned>(chosen_row_));
        // If the row has no term, nothing is searched and the dialog is shown again.
        if (!term)
            continue;
        // Copied by value, because the searches that follow may change the mapper's results while
        // the term and its statement are still needed.
        const uiMappedTerm chosen = *term;
        if (!thesaurus || !SearchMappedThesaurusTerm(chosen.term, thesaurusButton))
            RunMappedStatement(chosen.statement);
    }
}

// The term goes through the term screen's selected terms, the user's own
// list set aside meanwhile.
bool uiFindPane::SearchMappedThesaurusTerm(const std::string& text, int thesaurusButton) {
    uiApp* app = ProgramApp(app_);
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    uiThesaurus* thesaurus = session ? session->GetThesaurus() : nullptr;
    uiCommandBus* bus = Bus();
    if (!thesaurus || !bus)
        return false;
    // Opening the thesaurus and the term screen may move the focus, so it is noted here and put
    // back once both are done. The window is tested again, as it may have gone by then.
    HWND focus = ::GetFocus();
    thesaurus->Activate();
    if (auto* main = dynamic_cast<uiMainWindow*>(app->GetMainWindow()))
        main->GetTermScreen();
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
    const bool found = thesaurus->LookupTerm(text.c_str()) != nullptr;
    bus->SetTermSelectionMode(1, 1, found && thesaurusButton ? -1 : 0);
    // 1 sets the user's terms aside and 0 brings them back. The added term and its search must
    // stay between the two calls, and a return in between would leave the user without the list
    // and the thesaurus active.
    bus->StashSelectedTerms(1);
    if (found && bus->AddSelectedTerm(text.c_str(), GetScreen(), 0, 1))
        bus->SearchSelectedTerms(1);
    bus->StashSelectedTerms(0);
    thesaurus->DeActivate();
    // Tells whether the term was found, not whether a search ran, so a term found but not added
    // does not fall back to its own statement.
    return found;
}

// A term's own statement, run as typed without intermediate results.
void uiFindPane::RunMappedStatement(const std::string& statement) {
    uiApp* app = ProgramApp(app_);
    uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
    if (!Bus() || !history)
        return;
    const int intermediate = history->GetIntermediate();
    history->SetIntermediate(1);
    Bus()->RunSearchText(statement.c_str());
    // The setter takes 1 or 2 where the getter is read as zero or nonzero: a nonzero setting is
    // restored as 2, zero as 1. Restoring it here is in time because OnRun has finished the search
    // when RunSearchText returns.
    history->SetIntermediate(intermediate ? 2 : 1);
}
