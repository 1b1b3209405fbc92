// The search history as objects.
//
// core_SearchHistory shows the core's process-wide list of the searches run
// (core/search/srchhist.h) as numbered searches: it counts, loads, saves
// and deletes entries, checks and resolves references between statements
// ("#2 AND x" refers to entry 2), and runs entries again over the members
// of its database. Each entry is handed out as a core_SearchHistoryEntry: a
// core_Search that knows its number in the history and writes its
// statement, engine form and counts back into the core entry.
//
// Ranges of entries (prMultipleRange) count from 0; history numbers, in
// statements and in GetSearchNumber, count from 1.
//
// The history object sets the core list up and ends it: one history object
// at a time.
#pragma once

#include <string>

#include "core/search/srchhist.h"
#include "prim/prrange.h"
#include "prim/prstring.h"
#include "wrap/corearray.h"
#include "wrap/search.h"

class core_SearchHistory;

class core_SearchHistoryEntry : public core_Search {
  public:
    static constexpr unsigned kNoNumber = 0xFFFFFFFFu;

    // A copy of the search, in no history entry.
    explicit core_SearchHistoryEntry(const core_Search& search);
    core_SearchHistoryEntry(const core_SearchHistoryEntry& source);
    // The search, its database name and number (kNoNumber keeps this
    // entry's own), then written back to the core entry.
    core_SearchHistoryEntry& operator=(const core_SearchHistoryEntry& source);
    // The search, then written back to the core entry.
    core_SearchHistoryEntry& operator=(const core_Search& search);
    ~core_SearchHistoryEntry() override = default;

    const prString& GetDatabaseName() const { return database_name_; }
    unsigned GetSearchNumber() const { return number_; }
    int IsLinked() const { return linked_; }

    // Unlinks the entry, then moves it to the database.
    void SetDatabase(core_Database* database);
    // Runs the search when it is not counted (0 without a database).
    unsigned long CountRecords() override;
    core_RecordArray* NewCopy() const override;

  private:
    friend class core_SearchHistory;
    core_SearchHistoryEntry(const SearchEntry_t& entry, unsigned number, core_Database* database);

    // The entry becomes core entry number with the database.
    void BuildFromSearchHistory(const SearchEntry_t& entry, unsigned number,
                                core_Database* database);
    // Writes the statement, engine form and counts into the core entry.
    void SaveSearch();
    // What a run over the members writes: the statement and engine form as
    // SaveSearch does, and the counts the run summed, whatever the entry
    // held before.
    void SaveRunCounts();
    // A run's sum starts from nothing.
    void StartRun();
    // Adds the search's counts to the entry's (not counted as 0).
    core_SearchHistoryEntry& operator+=(core_Search& search);

    prString database_name_;
    unsigned number_ = kNoNumber;
    int linked_ = 0;
};

class core_SearchHistory {
  public:
    PR_ALLOCATED

    explicit core_SearchHistory(core_Database* database = nullptr);
    ~core_SearchHistory();
    core_SearchHistory(const core_SearchHistory&) = delete;
    core_SearchHistory& operator=(const core_SearchHistory&) = delete;

    unsigned GetCount() const;
    // Deletes every entry.
    void Restart();
    // Entry i (from 0) as the one shared entry object, rebuilt on each call.
    // At GetCount() the list grows by an empty entry; past it nothing is
    // added (the entry is in no history).
    core_SearchHistoryEntry& operator[](unsigned i);
    // Entry i (from 0, below GetCount()) as an object of its own, which no
    // later call moves to another entry.
    core_SearchHistoryEntry CopyEntry(unsigned i);
    // What entry i (from 0) holds, read without building an entry (the
    // shared entry stays as it is): its statement, its result words (not
    // counted when it never ran) and its run status. An entry past the
    // count reads as empty and not counted.
    std::string GetStatement(unsigned i) const;
    HitCount_t GetResults(unsigned i) const;
    unsigned GetErrorCode(unsigned i) const;
    void SetDatabase(core_Database* database);
    core_Database* GetDatabase() const { return database_; }

    // Deletes the ranges (ascending, not overlapping).
    void Delete(prMultipleRange& ranges);
    // 1 when a later entry refers to an entry of any of the ranges.
    int CheckRange(prMultipleRange& ranges);
    // Appends the file's statements; the number of the first one, or 0.
    unsigned Load(const char* file);
    // Saves the ranges (null: every entry) with the description; 1 or 0.
    int Save(const char* file, const char* description, prMultipleRange* ranges);
    // The file's description; empty for a file that is no history file.
    const prString& GetDescription(const char* file);

    // Runs the entries of the ranges (null: all) over each member of the
    // database (a plain database is its own member) and makes each entry's
    // counts the sum of this run's counts. Local members run entry after
    // entry; remote members are asked between the local entries whether
    // their search of the next entry is ready, and once the local members
    // are done they are waited for, entry after entry. A remote search that
    // fails (an error, a lost connection, a time-out) counts as done: its
    // error code goes into the entry. Progress goes to the progress callback
    // (entry number, history size, percent) after each entry of each
    // member; a report answered 0 stops the run with core error 1, the
    // counts so far kept. The searches report to the search callback.
    void Run(core_Callback* progress, core_Callback* searchCallback, prMultipleRange* ranges);

    // The statements the statement refers to, directly or not, then the
    // statement itself, renumbered 1, 2, 3 ... among themselves.
    void GetCapsuleHistory(const prString& statement, prStringArray& out);
    // The statement with each reference replaced by the statement it
    // refers to (resolved the same way); a reference to an entry without a
    // statement vanishes.
    void ResolveReferbacks(const prString& statement, prString& out);
    // The same with each statement put in parentheses.
    void ResolveReferbacksAddParenthesis(const prString& statement, prString& out);

  protected:
    void pActivate();
    void pDeActivate();

  private:
    struct RunState;
    // Adds one member's search of entry k of the run to the entry and
    // reports progress; false when the report stops the run.
    bool AddRunCounts(RunState& run, size_t k, core_Search& search);
    // Advances the remote members by the entry at next: asks each for its
    // search of the entry (waiting for it when wait is set) and, when all
    // have it, adds their counts. Answers the entry to go on from: the
    // same one while any is not ready, the next, or npos when every entry
    // is done (or the run stopped).
    size_t ProcessNetworkDbs(RunState& run, size_t next, bool wait);

    core_SearchHistoryEntry* shared_ = nullptr;
    core_Database* database_ = nullptr;
    prString description_;
};
