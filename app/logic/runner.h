// The search runner: a statement typed by the user (or kept in the search
// history) becomes numbered history entries. The find parser splits it into
// parts at semicolons outside double quotes (and, with intermediate results
// on, yields each part's inner searches ahead of it); each part is counted
// with a progress indicator, optionally run once per member database of a
// group as lettered sub-searches, and stored in the history model. Failures
// go out with command 68.
//
// One runner per database session. Win32-free: the busy indication, boxes
// and cursor come through uiSearchHost, commands go to the bus.
#pragma once

#include "app/logic/history.h"
#include "resources/search_res.h"
#include "wrap/findparser.h"

struct SearchEngineObject_t;

// Result codes of the runner.
enum uiRunResult : unsigned {
    kRunDone = 0,         // every part ran
    kRunFailed = 1,       // a core error other than those below
    kRunNoParse = 2,      // the statement does not parse; nothing ran
    kRunFileError = 3,    // core error 2: a database file could not be read
    kRunCancelled = 4,    // the user stopped the search (core error 1)
    kRunServerError = 5,  // the server connection failed (core error 64291)
};

// Run status of a search (its error word once counted).
enum uiRunStatus : unsigned {
    kStatusFailed = 0,
    kStatusCounted = 1,
    kStatusInterrupted = 2,
    kStatusNotRun = 5,
};

// Progress texts and the warning near the history's end.
constexpr int kMsgSearchProgress = IDS_SEARCH_SEARCH_PROGRESS;         // "#%u: %s"
constexpr int kMsgHistoryNearlyFull = IDS_SEARCH_HISTORY_NEARLY_FULL;  // at most %d entries
constexpr int kMsgMemberProgress = IDS_SEARCH_MEMBER_PROGRESS;         // "#%u%c: %s"

// Where the last parse error stood: copied for command 68 (the next report
// overwrites it).
struct uiParseErrorRecord {
    unsigned position = 0;  // characters from the statement's start
    unsigned length = 0;
    unsigned code = 0;  // 0: no error
};

// The pending core error as a result code; the run status into status (may
// be null). Clears the error.
unsigned MapSearchError(unsigned* status);
// Sends command 68 for a non-zero result (with the parse error copied into
// the shared record when given); answers the result.
unsigned ReportSearchError(uiCommandBus* bus, unsigned result, const core_ErrorStatus* parse);
// The record command 68 points at.
const uiParseErrorRecord& LastParseError();

class uiSearchRunner {
  public:
    // Keeps the session database's search engine active while it lives.
    uiSearchRunner(uiSearchHistory& history, core_Database* database);
    ~uiSearchRunner();
    uiSearchRunner(const uiSearchRunner&) = delete;
    uiSearchRunner& operator=(const uiSearchRunner&) = delete;

    // Parses and runs a statement the user typed, one history entry per
    // part. report: a failure goes out with command 68; warn: a warning when
    // the history nears its end.
    unsigned Run(const char* statement, int report, int warn);
    // Runs a statement again with the caller's progress indicator: index
    // kNone appends new entries, any other replaces the search of the item
    // at that list index. memberSearches allows member sub-searches.
    unsigned RunEntry(const std::string& statement, uiSearchProgress* progress, int memberSearches,
                      unsigned index, int report);
    // Runs the search once per member database of the session as
    // sub-searches of entry number.
    unsigned RunMemberSearches(core_Search& search, uiSearchProgress* progress, unsigned number);

    core_Database* GetDatabase() const { return database_; }

  private:
    // Counts the parts of the parsed statement into the history (index as
    // in RunEntry).
    unsigned RunParts(core_FindParser& parser, uiSearchProgress* progress, int memberSearches,
                      unsigned index);
    static void SetProgress(uiSearchProgress* progress, const std::string& text);
    void SetPhraseLimit();
    // Message number formatted with the arguments (bounded).
    std::string Format(int number, ...);

    uiSearchHistory& history_;
    core_Database* database_;
    SearchEngineObject_t* engine_ = nullptr;
};
