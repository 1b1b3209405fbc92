/*
 * Runs search statements against the session's database and files each outcome in the history. A
 * statement is parsed into parts, and each part is counted, has its core error mapped and is
 * stored, until one fails. Two values travel side by side: the result code for the caller, and the
 * run status, which replaces the error word of the stored search. The core's pending error is
 * shared state that has to be read and cleared after a failing count, before the next search
 * starts.
 */
#include "app/logic/runner.h"

#include <cstdarg>

#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/search/seobject.h"
#include "wrap/contexts.h"

namespace {

// The core's codes the runner tells apart.
constexpr u32 kCoreCancelled = 1;       // the progress dialog's Cancel
constexpr u32 kCoreFileError = 2;       // a database file could not be read
constexpr u32 kCoreServerLost = 64291;  // the server connection failed
constexpr unsigned kMemberLacksDatabase = core_Search::kCannotRun;

// Kept at file level because the bus is handed a pointer to it, which has to stay valid after the
// reporting call returns.
uiParseErrorRecord g_parse_error;

void ResetParseError() {
    g_parse_error = uiParseErrorRecord{};
}
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, ResetParseError);

}  // namespace

// Result and status are chosen separately: core error 2 gives kRunFileError but leaves the status
// at kStatusFailed, while 64291 gives kRunServerError with kStatusInterrupted. Unlisted codes keep
// the failed pair set at the start.
unsigned MapSearchError(unsigned* status) {
    unsigned result = kRunFailed, state = kStatusFailed;
    switch (LastErrorCode()) {
        // A search's error word can be non-zero merely because it holds a run status
        // (kStatusCounted is 1). With no core error pending, that maps to done and counted.
        case 0:
            result = kRunDone;
            state = kStatusCounted;
            break;
        case kCoreCancelled:
            result = kRunCancelled;
            state = kStatusInterrupted;
            break;
        case kCoreFileError:
            result = kRunFileError;
            break;
        case kCoreServerLost:
            result = kRunServerError;
            state = kStatusInterrupted;
            break;
        default:
            break;
    }
    ClearError();
    if (status)
        *status = state;
    return result;
}

unsigned ReportSearchError(uiCommandBus* bus, unsigned result, const core_ErrorStatus* parse) {
    if (result == kRunDone)
        return result;
    // Without a parse status the record keeps its former contents, and the bus gets a null pointer
    // instead of stale values.
    if (parse) {
        g_parse_error.position = parse->GetStart();
        g_parse_error.length = parse->GetLength();
        g_parse_error.code = parse->GetErrorCode();
    }
    if (bus)
        bus->ReportSearchError(static_cast<int>(result), parse ? &g_parse_error : nullptr);
    return result;
}

const uiParseErrorRecord& LastParseError() {
    return g_parse_error;
}

// ---- the runner ---------------------------------------------------------------------------------

uiSearchRunner::uiSearchRunner(uiSearchHistory& history, core_Database* database)
    : history_(history), database_(database) {
    if (auto* context = core_ContextOf<core_SearchEngineContext>(database))
        engine_ = context->GetSearchEngine();
    // The engine stays null when the database yields no context, and either hook may be absent, so
    // both are tested here and again in the destructor.
    if (engine_ && engine_->Activate)
        engine_->Activate(engine_);
}

uiSearchRunner::~uiSearchRunner() {
    if (engine_ && engine_->DeActivate)
        engine_->DeActivate(engine_);
}

// The arguments pass through C varargs, so they must match the message's format exactly; strings
// go in as char pointers, not as std::string.
std::string uiSearchRunner::Format(int number, ...) {
    const std::string format = history_.GetHost().Messages().MessageFormat(number);
    char text[kMessageSize];
    va_list args;
    va_start(args, number);
    FormatBounded(text, sizeof text, format.c_str(), args);
    va_end(args);
    return text;
}

void uiSearchRunner::SetProgress(uiSearchProgress* progress, const std::string& text) {
    if (!progress)
        return;
    progress->SetText(text.c_str());
    progress->SetPosition(0);
}

// Set ahead of each run, so a changed history setting takes effect on the next search. The
// database is not tested here: callers must have done so.
void uiSearchRunner::SetPhraseLimit() {
    database_->GetDatabaseInfo().SetSearchPhraseLimit(
        history_.GetFastPhraseSearch() ? 0 : history_.GetPhraseLimit());
}

unsigned uiSearchRunner::Run(const char* statement, int report, int warn) {
    uiCommandBus* bus = history_.GetBus();
    if (!statement)
        statement = "";
    // This stands when there is no database; the failure is then reported without a parse status.
    unsigned result = kRunFailed;
    std::unique_ptr<core_FindParser> parser;
    if (database_) {
        parser = std::make_unique<core_FindParser>(database_, history_.GetIntermediate(), 1);
        if (bus)
            bus->SetEntryText(statement, 1);
        if (parser->Parse(statement).GetErrorCode() != 0) {
            result = kRunNoParse;
        } else {
            // The busy indication ends with this block, before the warning or the error report
            // below goes out.
            std::unique_ptr<uiSearchProgress> busy = history_.GetHost().BeginBusy(1);
            SetPhraseLimit();
            result = RunParts(*parser, busy.get(), 1, uiHistoryItem::kNone);
        }
    }
    // Tested after the run, so that entries just added are taken into account.
    if (warn && history_.GetNextNumber() >= uiSearchHistory::kMostEntries)
        ShowMessageF(history_.GetHost().Messages(), kMsgWarning, 0, nullptr, kMsgHistoryNearlyFull,
                     static_cast<int>(uiSearchHistory::kMostEntries));
    if (report)
        result = ReportSearchError(bus, result, parser ? &parser->GetErrorStatus() : nullptr);
    return result;
}

unsigned uiSearchRunner::RunEntry(const std::string& statement, uiSearchProgress* progress,
                                  int memberSearches, unsigned index, int report) {
    if (!database_)
        return kRunFailed;
    uiCommandBus* bus = history_.GetBus();
    core_FindParser parser(database_, history_.GetIntermediate(), 1);
    if (parser.Parse(statement.c_str()).GetErrorCode() != 0) {
        if (report) {
            // The reported position counts from the start of this statement, so the bus receives
            // its text before the error. Run sends the text before parsing instead.
            if (bus)
                bus->SetEntryText(statement.c_str(), 1);
            history_.GetHost().RestoreArrowCursor();
            ReportSearchError(bus, kRunNoParse, &parser.GetErrorStatus());
        }
        return kRunNoParse;
    }
    SetPhraseLimit();
    unsigned result = RunParts(parser, progress, memberSearches, index);
    if (report)
        result = ReportSearchError(bus, result, &parser.GetErrorStatus());
    return result;
}

unsigned uiSearchRunner::RunParts(core_FindParser& parser, uiSearchProgress* progress,
                                  int memberSearches, unsigned index) {
    core_Callback* callback = progress ? progress->Callback() : nullptr;
    unsigned result = kRunDone;
    const unsigned parts = parser.GetCount();
    // The first failure ends the loop. If the second of three parts fails, the first stays stored,
    // the second is stored with its failing status and the third is not run.
    for (unsigned i = 0; i < parts && result == kRunDone; ++i) {
        core_FindParserResult& part = parser[i];
        unsigned status = kStatusCounted;
        const std::string text = part.GetSearchString(prString()).GetPtr();
        // Member searches come before the part's own count and are filed under the next free
        // number, which is the one shown for an entry being appended.
        if (memberSearches && !part.ImAPartial()) {
            result = RunMemberSearches(part, progress, history_.GetNextNumber());
            if (result != kRunDone) {
                // Stored uncounted with the failing member's status.
                history_.ReplaceOrAdd(index, part, uiHistoryItem::kNone, uiHistoryItem::kNone);
                break;
            }
        }
        // An index without an item falls back to the next number, as kNone does.
        const uiHistoryItem* item = history_.GetItem(index);
        const unsigned number =
            index == uiHistoryItem::kNone || !item ? history_.GetNextNumber() : item->GetNumber();
        SetProgress(progress, Format(kMsgSearchProgress, number, text.c_str()));

        part.SetCallback(callback);
        part.CountRecords();
        // The core error has to be read before the status overwrites the same word; a successful
        // part ends up holding 1, not 0.
        if (part.GetErrorCode() != 0)
            result = MapSearchError(&status);
        part.SetErrorCode(status);
        // The callback belongs to the progress indicator, which may be gone while the history
        // still holds the search, so it is detached before storing.
        part.SetCallback(nullptr);
        // A search the engine could not count at once is counted in full;
        // a failed or stopped one is stored as it stands, with its status.
        if (result == kRunDone && !part.IsCounted()) {
            part.CountRecords();
            if (part.GetErrorCode() != 0)
                result = MapSearchError(&status);
            part.SetErrorCode(status);
        }
        history_.ReplaceOrAdd(index, part, uiHistoryItem::kNone, uiHistoryItem::kNone);
    }
    return result;
}

unsigned uiSearchRunner::RunMemberSearches(core_Search& search, uiSearchProgress* progress,
                                           unsigned number) {
    // With the setting off, or fewer than two members, there is nothing to split, and the caller
    // goes on to the ordinary count.
    if (!history_.GetMemberSearches() || !database_ || database_->Count() <= 1)
        return kRunDone;
    const prString text = search.GetStatement();
    const prString name = search.GetName();
    core_Callback* callback = progress ? progress->Callback() : nullptr;
    const unsigned members = database_->Count();
    unsigned result = kRunDone;
    for (unsigned i = 0; i < members; ++i) {
        unsigned status = kStatusCounted;
        SetProgress(progress, Format(kMsgMemberProgress, number, static_cast<int>('a' + i % 26),
                                     text.GetPtr()));
        core_Search sub(database_->GetMember(i), text, name);
        sub.SetCallback(callback);
        sub.CountRecords();
        const unsigned error = sub.GetErrorCode();
        // Such a member does not stop the others: its sub-search is stored with status 5. The
        // error is cleared by hand because MapSearchError is not called on this path.
        if (error == kMemberLacksDatabase) {
            status = kStatusNotRun;
            ClearError();
        } else if (error != 0) {
            result = MapSearchError(&status);
        }
        sub.SetErrorCode(status);
        sub.SetCallback(nullptr);
        if (result != kRunDone) {
            // The status is handed back through the search itself, which RunParts then stores
            // uncounted. The failing sub-search is not added, while those of earlier members
            // remain in the history.
            search.SetErrorCode(status);
            break;
        }
        history_.AddMemberSearch(sub, number, i);
    }
    return result;
}
