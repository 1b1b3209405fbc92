/*
 * Wraps the core's mapper object in a C++ class, so that free text can be mapped to index terms
 * and the terms read back one at a time. The constructor creates and activates the mapper, Parse
 * runs a mapping, and GetCount, GetTerm and operator[] read its result. While Parse runs, the core
 * reports through VMapReport, which gets back to this object and passes the percentage to the
 * caller's callback. Without a core database valid_ stays 0 and the mapper is left untouched.
 */
#include "wrap/vocabmapper.h"

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/search/cbmapper.h"

namespace {

// Takes over the handle: the text is copied out before its memory is freed, so the caller must not
// use the handle again. A null handle gives an empty string.
prString TakeText(mmHandle text) {
    if (!text)
        return prString();
    prString out(static_cast<const char*>(mmLock(text)));
    mmFree(text);
    return out;
}

}  // namespace

core_VocabularyMapper::core_VocabularyMapper(core_Database* database, core_Callback* progress,
                                             const char* searchFields, const char* termFields,
                                             unsigned budget, unsigned minimumShare,
                                             unsigned earlyStop)
    : progress_(progress) {
    // Set ahead of the early return, so that an object without a database reports this code, from
    // Parse as well.
    MutableErrorStatus().SetErrorCode(kNothingMapped);
    VirtualDatabase_t* core = database ? database->GetCoreObject() : nullptr;
    if (!core)
        return;
    // An argument wins even when it is empty; only null falls back to the database's item.
    if (termFields) {
        term_fields_ = prString(termFields);
    } else if (const char* item = database->GetDatabaseInfo()[CFG_L26_MAP_TO_FIELDS]) {
        term_fields_ = prString(item);
    }
    if (progress_)
        callback_object_ = CallBackMapperCreate(VMapReport, this);
    uiMapPtrCreate(&mapper_, core, searchFields, term_fields_.GetPtr(), budget, minimumShare,
                   earlyStop, callback_object_);
    mapper_.Activate(&mapper_);
    valid_ = 1;
    current_term_.SetDatabase(database);
    current_term_.SetSearchField(term_fields_);
}

core_VocabularyMapper::~core_VocabularyMapper() {
    // The mapper goes before the callback object, whose handle it was created with.
    if (valid_) {
        mapper_.DeActivate(&mapper_);
        mapper_.Destroy(&mapper_);
    }
    if (callback_object_) {
        auto* object = static_cast<CallBackObject_t*>(mmLock(callback_object_));
        object->Destroy(object);
        mmFree(callback_object_);
    }
}

const core_ErrorStatus& core_VocabularyMapper::Parse(const char* statement) {
    if (!valid_)
        return GetErrorStatus();
    // The id must be stored before MapParse starts, since VMapReport stamps it on the reports.
    if (progress_)
        task_id_ = progress_->CheckIn();
    UIParserError_t error{0, 0, 0};
    mapper_.MapParse(&mapper_, statement ? statement : "", &error);
    if (progress_)
        progress_->CheckOut(task_id_);
    MutableErrorStatus() = &error;
    return GetErrorStatus();
}

unsigned core_VocabularyMapper::GetCount() const {
    auto* mapper = const_cast<MapperObject_t*>(&mapper_);
    return valid_ ? mapper->MapCount(mapper) : 0;
}

int core_VocabularyMapper::GetTerm(unsigned i, prString& text, prString& statement) {
    if (!valid_)
        return 0;
    UIParserResult_t result{};
    mapper_.MapGetTerm(&mapper_, i, &result);
    text = TakeText(result.statement);
    statement = TakeText(result.engineForm);
    return 1;
}

core_Term& core_VocabularyMapper::operator[](unsigned i) {
    if (!valid_)
        return current_term_;
    UIParserResult_t result{};
    mapper_.MapGetTerm(&mapper_, i, &result);
    const bool cameBack = result.statement != nullptr;
    const prString text = TakeText(result.statement);
    // The second text is not needed here, but taking it frees its memory.
    TakeText(result.engineForm);
    // When no text came back, the term keeps what an earlier call left in it.
    if (cameBack)
        current_term_.SetTerm(text, prString(), core_Term::kUnknown);
    return current_term_;
}

void core_VocabularyMapper::TakeAnything() {
    if (valid_)
        NLMapTakeAnything(&mapper_);
}

void core_VocabularyMapper::DedupeList() {
    if (valid_)
        NLMapDedupeList(&mapper_);
}

void core_VocabularyMapper::DoRelevanceRanking() {
    if (valid_)
        NLMapDoRelevanceRanking(&mapper_);
}

void core_VocabularyMapper::AddInPermutedTerms(int value) {
    if (valid_)
        NLMapAddInPermutedTerms(&mapper_, static_cast<u32>(value));
}

void core_VocabularyMapper::SetMaxTime(unsigned long seconds) {
    if (valid_)
        NLMapSetMaxTime(&mapper_, static_cast<u32>(seconds));
}

// The core's report carries the mapping's percentage; an answer of 0 stops
// the mapping (core error 1).
int core_VocabularyMapper::VMapReport(const void* report, void* userData) {
    auto* self = static_cast<core_VocabularyMapper*>(userData);
    core_Callback* progress = self->progress_;
    if (!progress)
        return 1;
    if (core_CallbackReport* out = progress->GetReport()) {
        out->SetTaskId(self->task_id_);
        out->SetPercent(static_cast<const CallBackReport_t*>(report)->percent);
    }
    if (progress->Report())
        return 1;
    SetError(ERR_WARNING);
    return 0;
}
