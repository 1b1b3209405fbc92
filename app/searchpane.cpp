/*
 * Runs the statement pane of the search screen, driven by its buttons and by numbered commands of
 * the command bus. A click on the run button only hands the trimmed text to the bus; OnRun works
 * from the text its command carries, puts it into the entry, runs it and then updates the records
 * display. Appended texts and picked fields change the entry without running it. The edit may not
 * exist yet, so the methods check its handle before they read or change its text.
 */
#include "app/searchpane.h"

#include <cstdarg>
#include <string>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "app/appstart.h"
#include "app/fieldselect.h"
#include "app/logic/runner.h"
#include "app/searchhost.h"
#include "app/uiapp.h"

namespace {

constexpr int kRecordsPaneKind = 3;
// Longest statement OnAppend lets through. The buffers are two bytes larger, for the terminator
// and one character beyond the limit.
constexpr unsigned kLongest = 250;

// Messages of the find pane.
constexpr int kMsgParseErrorNoCode = 6004;
constexpr int kMsgAppendTooLong = 6026;
constexpr int kMsgSearchFailed = 6028;
constexpr int kMsgFileUnreadable = 6030;
constexpr int kMsgNothingFound = 6031;
constexpr int kMsgConnector = 6046;
// A parse error's code is added to this number: code 5 gives message 5981, with help 2005.
constexpr int kMsgParseErrorBase = 5976;

bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

uiMessageSink* Sink() {
    uiApp* app = TheApp();
    return app && app->GetSearchHost() ? &app->GetSearchHost()->Messages() : nullptr;
}

// The arguments after number must match that message's format in count and type, since a variadic
// call does not check them. Without a sink nothing is shown.
void ShowBox(int kind, unsigned help, int number, ...) {
    uiMessageSink* sink = Sink();
    if (!sink)
        return;
    va_list args;
    va_start(args, number);
    ShowMessageV(*sink, kind, help, nullptr, number, args);
    va_end(args);
}

}  // namespace

uiFindPane::uiFindPane(vxApp* app, uiScreenWindow* screen)
    : uiEditPane(app, screen, kTemplate, kHelp, 0) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiFindPane::OnSession>(12, this);
        bus->Register<&uiFindPane::OnRun>(75, this);
        bus->Register<&uiFindPane::OnAppend>(146, this);
        bus->Register<&uiFindPane::OnFieldPick>(82, this);
        bus->Register<&uiFindPane::OnError>(68, this);
    }
}

// The bus was given this pane's address and would otherwise keep handlers that point to a
// destroyed object.
uiFindPane::~uiFindPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiFindPane::WinInit(vxEvent& e) {
    uiEditPane::WinInit(e);
    // Term mapping comes with the session's term mapper; until then the
    // button stays disabled.
    map_ = new vxPushButton(app_, this, kMapButton);
    if (map_->Create())
        map_->Disable();
    return 0;
}

std::string uiFindPane::Trimmed() {
    char text[kLongest + 2] = "";
    if (Entry() && Entry()->Handle())
        Entry()->GetText(text, sizeof text);
    std::string s = text;
    const std::size_t a = s.find_first_not_of(" \t");
    // An empty or all-blank text must leave here, because substr throws when its start is npos.
    if (a == std::string::npos)
        return std::string();
    // For "  cat " the first non-blank is at 2 and the last at 4, so 3 characters are taken.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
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
        const std::string text = Trimmed();
        if (text.empty())
            EmptyAndFocus();
        else if (Bus())
            Bus()->RunSearchText(text.c_str());
        return 1;
    }
    if (id == kMapButton) {
        std::string text = Trimmed();
        // "heart;lung" becomes "heart lung". The replacement comes before the blank check, so an
        // entry of semicolons alone is refused like an empty one.
        for (char& c : text)
            if (c == ';')
                c = ' ';
        if (Blank(text)) {
            EmptyAndFocus();
        } else if (uiCommandBus* bus = Bus()) {
            // A result of 0 opens the mapping dialog, but only after the records display has been
            // given its null entry, which happens for every result.
            const int mapped = bus->MapAndSearchText(text.c_str());
            bus->ShowSearchRecords(nullptr, nullptr);
            if (mapped == 0)
                bus->ShowMappingDialog();
        }
        return 1;
    }
    return 1;
}

intptr_t uiFindPane::OnSession(uiCommand&) {
    if (Bus())
        Bus()->NotifyMappingAvailable(0);
    return 0;
}

// Returns the runner's result, or kRunFailed when the bus, the statement, the runner or the
// history is missing.
intptr_t uiFindPane::OnRun(uiCommand& e) {
    uiCommandBus* bus = Bus();
    const char* statement = e.TextAt(1);
    uiApp* app = TheApp();
    uiSearchRunner* runner = app && app->GetSearchHost() ? app->GetSearchHost()->Runner() : nullptr;
    uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
    if (!bus || !statement || !runner || !history)
        return kRunFailed;
    // Paints what is pending now, because the run below holds this thread until it returns.
    if (app->GetMainWindow())
        ::UpdateWindow(app->GetMainWindow()->Handle());
    // Set before the run, since OnError selects a bad part by its position in the edit's text.
    bus->SetEntryText(statement, 1);
    const unsigned result = runner->Run(statement, 1, 1);
    if (result == kRunDone) {
        // The newest history item is taken as the entry of the run that has just finished; an
        // empty history counts as no records.
        uiHistoryItem* last = history->Count() ? history->GetItem(history->Count() - 1) : nullptr;
        if (app->GetMainWindow())
            ::UpdateWindow(app->GetMainWindow()->Handle());
        const unsigned long records = last ? last->GetCounts().records : 0;
        // An entry whose records were not counted is treated like one with none.
        if (records == 0 || records == SE_NOT_COUNTED) {
            bus->ShowSearchRecords(nullptr, nullptr);
            ShowBox(kMsgWarning, 2029, kMsgNothingFound);
        } else {
            // The records pane shows the entry (the automatic-records switch
            // is on by default).
            bus->ShowSearchRecords(nullptr,
                                   reinterpret_cast<void*>(static_cast<uptr>(last->GetSerial())));
            bus->FocusPane(kRecordsPaneKind);
        }
        // The edit is emptied only after a completed run; after any other result the statement
        // stays there to be corrected.
        if (Entry() && Entry()->Handle())
            Entry()->SetText("");
        return kRunDone;
    }
    // Other results, such as kRunNoParse, leave the records display as it was.
    if (result == kRunFailed || result == kRunFileError || result == kRunCancelled ||
        result == kRunServerError)
        bus->ShowSearchRecords(nullptr, nullptr);
    return static_cast<intptr_t>(result);
}

// Returns 1 when the entry was changed and 0 when the text was refused.
intptr_t uiFindPane::OnAppend(uiCommand& e) {
    const char* added = e.TextAt(1);
    if (!added || !Bus())
        return 0;
    char current[kLongest + 2] = "";
    if (Entry() && Entry()->Handle())
        Entry()->GetText(current, sizeof current);
    std::string text = added;
    // The connector goes only between two texts; a blank entry is simply replaced by the added
    // one.
    if (!Blank(current)) {
        uiMessageSink* sink = Sink();
        text = std::string(current) + (sink ? sink->MessageFormat(kMsgConnector) : " ") + added;
    }
    // The limit covers the joined text: 200 characters, a connector of 5 and 60 more make 265 and
    // are refused, leaving the entry unchanged.
    if (text.size() > kLongest) {
        ShowBox(kMsgError, 2030, kMsgAppendTooLong, static_cast<int>(kLongest));
        return 0;
    }
    Bus()->SetEntryText(text.c_str(), 0);
    // The text may come from another screen, so the focus moves only when this pane is active.
    if (IsActive() && Entry())
        Entry()->SetFocus();
    return 1;
}

// Command 82: the fields chosen in the field selection dialog are appended
// to the statement as a field qualification.
intptr_t uiFindPane::OnFieldPick(uiCommand&) {
    uiApp* app = TheApp();
    if (!app || !Bus())
        return 0;
    uiFieldSelectionDialog dialog(app, this, app->GetSession());
    if (!dialog.Create() || dialog.GetResult() != 1)
        return 0;
    char current[kLongest + 2] = "";
    if (Entry() && Entry()->Handle())
        Entry()->GetText(current, sizeof current);
    std::string text = current;
    // The fields must not run into the last word, and a blank already there is not doubled.
    if (!text.empty() && text.back() != ' ')
        text += ' ';
    text += dialog.GetFields();
    Bus()->SetEntryText(text.c_str(), 1);
    return 1;
}

// Tells the user about a failed run and returns the kind it was given. Kinds without a case show
// nothing here.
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
            if (record->code != 0) {
                // Position 6 with length 4 selects from 6 to 10. This is done before the message,
                // so the bad part is already marked when the user reads it.
                if (Entry() && Entry()->Handle())
                    Entry()->SetSelection(
                        prSelection(static_cast<int>(record->position),
                                    static_cast<int>(record->position + record->length)));
                ShowBox(kMsgWarning, 2000 + record->code,
                        kMsgParseErrorBase + static_cast<int>(record->code));
            } else {
                ShowBox(kMsgWarning, 2028, kMsgParseErrorNoCode);
            }
            // The focus goes back to the edit after the message, ready for the correction.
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
