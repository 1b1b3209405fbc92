/*
 * Holds one search of one database and runs it on the engine only when a figure is needed.
 * CountRecords, CountOccurances and WasBroadened go through DoSearch unless counts are held, and
 * DoSearch takes the engine form from GetName, which parses the statement if no form is set. The
 * engine comes from a context of the database and is not the search's own, so it is synchronized
 * on the engine form before it counts or looks up a position. A new statement, or a database of
 * another code, drops the counts.
 */
#include "wrap/search.h"

#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/search/cbmapper.h"
#include "wrap/contexts.h"
#include "wrap/field.h"
#include "wrap/findparser.h"

namespace {

// The search engine's progress, handed to the search's callback: the
// percent and the count so far; a callback that answers 0 stops the engine
// with core error 1.
int ReportSearchProgress(const void* report, void* userData) {
    auto* callback = static_cast<core_Callback*>(userData);
    const auto* progress = static_cast<const CallBackSEReport_t*>(report);
    if (core_CallbackReport* out = callback->GetReport()) {
        out->SetPercent(progress->percent);
        out->SetNumberProcessed(progress->count);
    }
    // On 0 the error set below is what DoSearch later stores in error_code_, which marks the count
    // as cancelled.
    if (callback->Report())
        return 1;
    SetError(ERR_WARNING);
    return 0;
}

prString CodeOf(core_Database* database) {
    return prString(database ? database->GetDatabaseInfo().GetId() : nullptr);
}

}  // namespace

// ---- life ------------------------------------------------------------------------------------

core_Search::core_Search() = default;

// A statement without a name is not parsed here: SetName returns early on an empty name, and
// GetName parses later. A name without a statement is enough to run, since GetName answers a name
// that is set without parsing.
core_Search::core_Search(core_Database* database, const prString& statement, const prString& name)
    : core_IndexedItem(database, database ? new core_RecordGlueSearch(database) : nullptr,
                       CodeOf(database), prString(), prString()) {
    BindEngine();
    if (!statement.IsEmpty()) {
        statement_ = statement;
        SetName(name);
    } else if (!name.IsEmpty()) {
        SetName(name);
    }
}

core_Search::core_Search(const core_Search& source) : core_IndexedItem(source) {
    CopySearch(source);
}

core_Search& core_Search::operator=(const core_Search& source) {
    if (this == &source)
        return *this;
    core_IndexedItem::operator=(source);
    // The old object carries the old callback as its user data, so it must not survive the
    // assignment. DoSearch makes another when it finds none.
    DestroyCallbackObject();
    CopySearch(source);
    return *this;
}

// The order matters. GetName may parse the source on the spot, which rewrites its statement, parse
// error and error code, so these are copied only afterwards. The engine and context pointers are
// shared with the source, not duplicated.
void core_Search::CopySearch(const core_Search& source) {
    if (source.GetDatabase()) {
        engine_ = source.engine_;
        se_context_ = source.se_context_;
        SetName(const_cast<core_Search&>(source).GetName());
        statement_ = source.statement_;
    }
    results_ = source.results_;
    error_code_ = source.error_code_;
    dbids_ = source.dbids_;
    parse_error_ = source.parse_error_;
}

core_Search::~core_Search() {
    DestroyCallbackObject();
}

core_RecordArray* core_Search::NewCopy() const {
    return new core_Search(*this);
}

void core_Search::BindEngine() {
    se_context_ = core_ContextOf<core_SearchEngineContext>(GetDatabase());
    engine_ = se_context_ ? se_context_->GetSearchEngine() : nullptr;
}

void core_Search::NotCounted() {
    results_ = {SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
}

// ---- statement and engine form ----------------------------------------------------------------

void core_Search::SetName(const prString& name) {
    core_IndexedItem::SetName(name);
    if (name.IsEmpty())
        return;
    if (auto* glue = dynamic_cast<core_RecordGlueSearch*>(GetGlue()))
        glue->SetSearch(name);
}

// Parses once: after a success name_ is set and is answered directly. After a failure name_ stays
// empty, so the next call parses again. Only the parser's first result is used, and its search
// string replaces the statement as typed.
const prString& core_Search::GetName() {
    if (!name_.IsEmpty() || !GetDatabase())
        return name_;
    core_FindParser parser(GetDatabase(), 0, 0);
    parse_error_ = parser.Parse(statement_.GetPtr());
    if (parse_error_.GetErrorCode() != 0) {
        error_code_ = kCannotRun;
        return name_;
    }
    if (parser.GetCount() == 0)
        return name_;
    core_FindParserResult& first = parser[0];
    const prString form = first.GetName();
    const prString statement = first.GetSearchString(prString());
    SetName(form);
    statement_ = statement;
    return name_;
}

prString core_Search::GetSearchString(const prString&) {
    return statement_;
}

// Nothing is parsed here, so a bad statement shows up only when GetName is first called.
unsigned core_Search::SetSearch(const prString& statement, const prString& name) {
    parse_error_.Clear();
    statement_ = statement;
    NotCounted();
    error_code_ = 0;
    name_.DestroyBuffer();
    SetName(name);
    return parse_error_.GetErrorCode();
}

unsigned core_Search::SetSearch(const prString& statement, const prString& name,
                                unsigned long records, unsigned long occurrences, int broadened) {
    // This call resets the counts, so the known ones go in after it. With 12 records given,
    // IsCounted holds and CountRecords answers 12 without running the engine.
    const unsigned code = SetSearch(statement, name);
    results_.records = static_cast<u32>(records);
    results_.occurrences = static_cast<u32>(occurrences);
    results_.broadened = static_cast<u32>(broadened);
    return code;
}

// ---- the database ----------------------------------------------------------------------------

void core_Search::SetDatabase(core_Database* database) {
    SetDatabase(database, nullptr);
}

void core_Search::SetDatabase(core_Database* database, core_RecordGlue* glue) {
    // Counts survive a move to a database of the same code. The engine form is not cleared here,
    // so a form already set is used on the new database without a new parse.
    const prString code = CodeOf(database);
    if (code.GetSize() != dbids_.GetSize() || code != dbids_)
        NotCounted();
    if (!glue && database)
        glue = new core_RecordGlueSearch(database);
    if (auto* search = dynamic_cast<core_RecordGlueSearch*>(glue)) {
        if (!name_.IsEmpty())
            search->SetSearch(name_);
    }
    core_RecordArray::SetDatabase(database, glue);
    // Reads GetDatabase, so it has to follow the base class call that sets the database.
    BindEngine();
    dbids_ = code;
}

// ---- counting ---------------------------------------------------------------------------------

void core_Search::DoSearch(int countFlag) {
    core_Database* database = GetDatabase();
    if (!database || !engine_ || !se_context_) {
        error_code_ = kCannotRun;
        return;
    }
    // Clears errors left by earlier work, so that the code read after the count belongs to this
    // run.
    ClearError();
    if (GetName().IsEmpty())
        return;
    NotCounted();
    // With the marker gone, a callback that asks for the count while the engine is running gets
    // the current figure and does not start a second search.
    results_.records = 0;
    results_.occurrences = 0;
    core_FieldTable::ClearContext(database);
    se_context_->Synchronize(name_.GetPtr());

    const mmHandle previous = engine_->GetCallback ? engine_->GetCallback(engine_) : nullptr;
    core_Callback* callback = GetCallback();
    unsigned task = 0;
    if (callback) {
        if (!callback_object_)  // a copy makes its own on first use
            callback_object_ = CallBackSECreate(ReportSearchProgress, callback);
        task = callback->CheckIn();
        engine_->SetCallback(engine_, callback_object_);
    } else if (previous) {
        // The callback found on the engine was set by someone else and must not receive this
        // search's progress.
        engine_->SetCallback(engine_, nullptr);
    }
    engine_->CheckInProgress(engine_);
    if (core_Context* dictionary = database->GetContext(core_Database::DictionaryContext))
        dictionary->ClearContext();
    const int counted = engine_->CountHits(engine_, &results_, countFlag, 0);
    engine_->CheckOutProgress(engine_);
    if (callback)
        callback->CheckOut(task);
    // Also runs when there was no previous callback: the engine then gets null back and does not
    // keep callback_object_, which this search frees.
    if (previous || callback)
        engine_->SetCallback(engine_, previous);

    error_code_ = LastErrorCode();
    // A search the engine did not count (an error, a cancel, or counts it
    // did not have) is counted again next time: never partial figures.
    if (!counted)
        NotCounted();
}

// A failed count is tried again on each call. The failure value is the 32-bit marker widened,
// 4294967295, which differs from ~0ul where unsigned long has 64 bits.
unsigned long core_Search::CountRecords() {
    if (!IsCounted())
        DoSearch(1);
    return results_.records;
}

unsigned long core_Search::CountOccurances() {
    if (!IsCounted())
        DoSearch(1);
    return results_.occurrences;
}

// Answers 0 after a failed count too, so check IsCounted to tell the two apart.
int core_Search::WasBroadened() {
    if (!IsCounted())
        DoSearch(1);
    return static_cast<int>(results_.broadened);
}

int core_Search::Cache() {
    if (IsCounted() || GetName().IsEmpty())
        return 1;
    DoSearch(0);
    return IsCounted() ? 1 : 0;
}

core_Record& core_Search::operator[](unsigned long i) {
    return BuildRelative(i);
}

void core_Search::SetCacheAhead(unsigned long n) {
    core_RecordArray::SetCacheAhead(n);
    if (engine_)
        engine_->SetCacheAhead(engine_, static_cast<u32>(n));
}

unsigned long core_Search::GetRelative(const char* code, unsigned long record, int* exact) {
    if (!engine_ || !se_context_) {
        if (exact)
            *exact = 0;
        return 0xFFFFFFFFul;
    }
    // The engine may stand on another search of the same database, so it is put on this one first.
    se_context_->Synchronize(GetName().GetPtr());
    return static_cast<u32>(engine_->GetRelative(engine_, code, static_cast<u32>(record), exact));
}

void core_Search::SetCallback(core_Callback* callback) {
    DestroyCallbackObject();
    if (callback)
        callback_object_ = CallBackSECreate(ReportSearchProgress, callback);
    core_RecordArray::SetCallback(callback);
}

// Destroy lets the object clean up and mmFree then releases its memory. The null pointer makes a
// second call harmless and tells DoSearch to make a new object.
void core_Search::DestroyCallbackObject() {
    if (!callback_object_)
        return;
    auto* object = static_cast<CallBackObject_t*>(callback_object_);
    object->Destroy(object);
    mmFree(callback_object_);
    callback_object_ = nullptr;
}

// Comparing may parse either search. Two searches whose forms stay empty compare equal.
bool core_Search::operator==(core_Search& other) {
    const prString& a = GetName();
    const prString& b = other.GetName();
    return a.GetSize() == b.GetSize() && a == b;
}

bool core_Search::operator==(const char* engineForm) {
    const prString& a = GetName();
    const prString b(engineForm);
    return a.GetSize() == b.GetSize() && a == b;
}
