// Searches as objects.
//
// core_Search is one search of one database: the statement the user typed,
// its engine form (the search's name: the text the search engine runs,
// which also identifies the search), the hit counts, an error code, and the
// records found, reached as a record array. The statement is parsed into
// its engine form on first need; the search runs on the database's search
// engine only when a count is first asked for; a record is found when it
// is asked for, the engine positioning the record extractor on the n-th hit
// (through the search's glue).
//
// Counting failures (no database, a statement that does not parse, a core
// error or a cancel through the callback) leave the search not counted
// (records 0xFFFFFFFF) with the error code set; the next count runs it
// again.
#pragma once

#include "core/search/localse.h"
#include "wrap/callback.h"
#include "wrap/errorstatus.h"
#include "wrap/recordarray.h"

class core_Search : public core_IndexedItem {
  public:
    // The error code of a search that cannot run (no database, a statement
    // that does not parse).
    static constexpr unsigned kCannotRun = 273;

    // Over the database; the statement is parsed on first need unless the
    // name (its engine form) is given.
    core_Search(core_Database* database, const prString& statement, const prString& name);
    core_Search(const core_Search& source);
    core_Search& operator=(const core_Search& source);
    ~core_Search() override;

    // The record at the range's position i of the hits.
    core_Record& operator[](unsigned long i) override;
    // The records found (counting first when needed); 0xFFFFFFFF when the
    // search could not be counted.
    unsigned long CountRecords() override;
    void SetCacheAhead(unsigned long n) override;
    // Progress of counts goes to the callback (not owned; null: none); a
    // callback that answers 0 cancels the count (core error 1).
    void SetCallback(core_Callback* callback) override;
    // The core callback object made for the callback (null without one).
    void* GetCallbackObject() const { return callback_object_; }
    core_RecordArray* NewCopy() const override;

    // The engine form; parsed from the statement when not given.
    const prString& GetName() override;
    unsigned long CountOccurances() override;
    // The statement (the argument is not used).
    prString GetSearchString(const prString& unused) override;
    // The engine form; the glue repositions by it.
    void SetName(const prString& name) override;

    // A new statement (and engine form, or empty to parse): not counted.
    // Answers the parse error code (0).
    unsigned SetSearch(const prString& statement, const prString& name);
    // The same with the counts known (a search restored from a history).
    unsigned SetSearch(const prString& statement, const prString& name, unsigned long records,
                       unsigned long occurrences, int broadened);
    // Moves the search to the database; one of another code is counted
    // again.
    void SetDatabase(core_Database* database);
    int WasBroadened();
    // 1 when counted (or with no engine form); else asks the engine for the
    // counts it has without running the search: 1 when it had them.
    int Cache();
    unsigned long GetRelative(const char* code, unsigned long record, int* exact);

    const HitCount_t& GetResults() const { return results_; }
    void SetResults(const HitCount_t& results) { results_ = results; }
    int IsCounted() const { return results_.records != SE_NOT_COUNTED; }
    unsigned GetErrorCode() const { return error_code_; }
    void SetErrorCode(unsigned code) { error_code_ = code; }
    const prString& GetDatabaseIds() const { return dbids_; }
    void SetDatabaseIds(const prString& ids) { dbids_ = ids; }
    const core_ErrorStatus& GetParseError() const { return parse_error_; }
    const prString& GetStatement() const { return statement_; }

    // Equal engine forms.
    bool operator==(core_Search& other);
    bool operator==(const char* engineForm);
    bool operator!=(core_Search& other) { return !(*this == other); }
    bool operator!=(const char* engineForm) { return !(*this == engineForm); }

  protected:
    core_Search();
    void SetDatabase(core_Database* database, core_RecordGlue* glue);

  private:
    void DoSearch(int countFlag);
    // The search's own state from source (copies and assignment; the
    // callback object stays out: a copy makes its own).
    void CopySearch(const core_Search& source);
    void BindEngine();
    void NotCounted();
    void DestroyCallbackObject();

    unsigned error_code_ = 0;
    core_ErrorStatus parse_error_;
    HitCount_t results_{SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
    SearchEngineObject_t* engine_ = nullptr;
    core_SearchEngineContext* se_context_ = nullptr;
    prString statement_;
    void* callback_object_ = nullptr;  // the core callback object made for the callback
};
