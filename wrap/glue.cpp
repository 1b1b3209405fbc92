/*
 * Keeps one database record per glue and moves a shared record extractor to it only when needed. A
 * context names the glue that last claimed the extractor; IsREUnchanged compares it with this
 * glue, and PositionRE moves the extractor when they differ. GetRecord then fetches the record and
 * keeps it. SetPosition may answer another glue, so callers have to go on with the returned
 * pointer. The derived glues differ in where the record comes from: what the extractor shows, a
 * given number, or a position in a search.
 */
#include "wrap/glue.h"

#include <cstring>

#include "core/runtime/mm.h"
#include "core/search/localse.h"
#include "wrap/contexts.h"

unsigned core_RecordGlue::myCurrentId = 0;

namespace {

RERecord_t EmptyRecord() {
    RERecord_t record;
    RERecordInit(&record);
    return record;
}

}  // namespace

// ---- life ----------------------------------------------------------------------------------

core_RecordGlue::core_RecordGlue(core_Database* database) : record_(EmptyRecord()) {
    SetDatabase(database);
}

core_RecordGlue::core_RecordGlue(const core_RecordGlue& source) : record_(EmptyRecord()) {
    CopyFrom(source);
}

core_RecordGlue& core_RecordGlue::operator=(const core_RecordGlue& source) {
    if (this != &source) {
        DestroyRERecord();
        CopyFrom(source);
    }
    return *this;
}

core_RecordGlue::~core_RecordGlue() {
    DestroyRERecord();
    // A context must not name a glue that is gone: a new glue at the same
    // address would pass for the one that positioned the extractor.
    if (context_ && context_->GetCurrentGlue() == this)
        context_->ClearContext();
}

void core_RecordGlue::CopyFrom(const core_RecordGlue& source) {
    SetDatabase(source.database_);
    filled_ = source.filled_;
    position_ = source.position_;
    changed_ = source.changed_;
    record_ = source.record_;
    // The assignment above copied the source's handle as well. It is dropped and duplicated so
    // that each glue frees its own hits.
    record_.hits = nullptr;
    if (source.filled_ && source.record_.hits)
        record_.hits = mmDuplicate(source.record_.hits);
    attachments_ = 0;
}

void core_RecordGlue::SetDatabase(core_Database* database) {
    database_ = database;
    context_ = core_ContextOf<core_RecordExtractorContext>(database);
    re_ = core_ComponentOf(database, &VirtualDatabase_t::extractor);
}

void core_RecordGlue::Detach() {
    // The glue may be gone when this returns, so the caller must not touch it afterwards. A glue
    // with a count of 0 is deleted by its first Detach.
    if (--attachments_ <= 0)
        delete this;
}

void core_RecordGlue::DestroyRERecord() {
    if (filled_ || record_.hits) {
        if (record_.hits)
            mmFree(record_.hits);
        record_ = EmptyRecord();
        filled_ = 0;
        // Makes the next IsREUnchanged answer 0 even if the contexts still name this glue.
        changed_ = 1;
    }
    // Shared by all glues, and reset even when this one held no record.
    myCurrentId = 0;
}

void core_RecordGlue::ClearContext() {
    if (context_)
        context_->ClearContext();
}

int core_RecordGlue::NoContext() const {
    return !context_ || context_->GetCurrentGlue() == nullptr;
}

const char* core_RecordGlue::DatabaseCode() const {
    return database_ ? database_->GetDatabaseInfo().GetId() : "";
}

void core_RecordGlue::SetRecordCode(const char* code) {
    std::memset(record_.databaseCode, 0, sizeof record_.databaseCode);
    // A code that does not fit with its terminator leaves the field empty; a shortened one could
    // name a different database. The code must not point into record_, which has just been zeroed.
    if (code && std::strlen(code) < sizeof record_.databaseCode)
        std::strcpy(record_.databaseCode, code);
}

RERecord_t core_RecordGlue::ShownIdentification() const {
    RERecord_t shown = EmptyRecord();
    if (re_ && re_->GetRERecord)
        re_->GetRERecord(re_, &shown, nullptr);
    // Only the identification is wanted, so a hits handle that came along is freed here and the
    // caller gets nothing to release.
    if (shown.hits)
        mmFree(shown.hits);
    shown.hits = nullptr;
    return shown;
}

void core_RecordGlue::TakeShownIdentification() {
    const RERecord_t shown = ShownIdentification();
    const u32 hitCount = record_.hitCount;
    mmHandle hits = record_.hits;
    // A code that fills the whole array has no terminator, and the later strchr and strcmp calls
    // would read past it. Such a code is cleared below.
    const bool codeFits =
        strnlen(shown.databaseCode, sizeof shown.databaseCode) < sizeof shown.databaseCode;
    record_ = shown;
    if (!codeFits)
        SetRecordCode(nullptr);
    record_.hitCount = hitCount;
    record_.hits = hits;
    filled_ = 1;
}

// ---- positioning ------------------------------------------------------------------------------

int core_RecordGlue::IsREUnchanged() {
    // More than a question: answering 0 claims the contexts for this glue and clears changed_, so
    // the caller has to position the extractor at once. A second call could answer 1 without any
    // move having happened.
    core_RecordExtractorContext* memberContext = nullptr;
    // A code with a comma lists several databases and record number 0 names no record, so neither
    // leads to one member. Such a glue is always positioned anew.
    const bool single = !std::strchr(record_.databaseCode, ',') && record_.recordNumber != 0;
    if (single && database_) {
        // A code the database does not hold names no member.
        core_Database* member = database_->GetMember(record_.databaseCode);
        memberContext = core_ContextOf<core_RecordExtractorContext>(member);
        // Both contexts have to name this glue, because a glue opened on the member itself claims
        // only the member's context.
        if (context_ && memberContext && context_->GetCurrentGlue() == this &&
            memberContext->GetCurrentGlue() == this) {
            const int unchanged = changed_ ? 0 : 1;
            changed_ = 0;
            return unchanged;
        }
    }
    if (context_)
        context_->SetCurrentGlue(this);
    if (memberContext)
        memberContext->SetCurrentGlue(this);
    changed_ = 0;
    return 0;
}

int core_RecordGlue::PositionRE(const prString&) {
    if (IsREUnchanged())
        return 0;
    if (re_ && re_->PositionRE)
        re_->PositionRE(re_, &record_);
    return 1;
}

const RERecord_t& core_RecordGlue::GetRecord(const char* fields) {
    const bool wantFields = fields != nullptr;
    // A filled record is enough when no fields are asked for; asking for fields fetches again only
    // if no hits are held. An empty fields string is fetched as "*A".
    if (!filled_ || (wantFields && !record_.hits)) {
        PositionRE(prString());
        if (re_ && re_->GetRERecord) {
            if (record_.hits)
                mmFree(record_.hits);
            record_.hits = nullptr;
            re_->GetRERecord(re_, &record_, wantFields && *fields ? fields : "*A");
            filled_ = 1;
        }
    }
    if (!record_.databaseCode[0])
        SetRecordCode(DatabaseCode());
    return record_;
}

unsigned long core_RecordGlue::GetAbsRecordNumber() {
    return GetRecord().recordNumber;
}

const char* core_RecordGlue::GetDatabaseId() {
    return GetRecord().databaseCode;
}

core_RecordGlue* core_RecordGlue::SetPosition(unsigned long n) {
    // A move leaves this glue as it was and answers a copy at n, so others holding this one keep
    // their record. If no copy can be made, the answer is this glue at its old position.
    if (n == position_)
        return this;
    core_RecordGlue* copy = NewCopy();
    if (!copy)
        return this;
    copy->position_ = n;
    // The copy still carries the old position's record; dropping it makes GetRecord fetch the new
    // one.
    copy->DestroyRERecord();
    return copy;
}

// ---- simple glue ----------------------------------------------------------------------------

void core_RecordGlueSimple::FillFromExtractor() {
    if (record_.hits)
        mmFree(record_.hits);
    record_ = EmptyRecord();
    if (re_ && re_->GetRERecord)
        re_->GetRERecord(re_, &record_, "*A");
    filled_ = 1;
    changed_ = 1;
}

core_RecordGlue* core_RecordGlueSimple::SetPosition(unsigned long) {
    // The number is ignored: what counts is whether the extractor still shows the held record, by
    // code and number. If not, a filled glue is copied first and an unfilled one is filled in
    // place.
    const RERecord_t shown = ShownIdentification();
    if (std::strcmp(shown.databaseCode, record_.databaseCode) == 0 &&
        shown.recordNumber == record_.recordNumber)
        return this;
    core_RecordGlueSimple* glue = this;
    if (filled_) {
        glue = static_cast<core_RecordGlueSimple*>(NewCopy());
        if (!glue)
            return this;
    }
    glue->FillFromExtractor();
    return glue;
}

core_RecordGlue* core_RecordGlueSimple::NewCopy() const {
    return new core_RecordGlueSimple(*this);
}

// ---- absolute glue ----------------------------------------------------------------------------

core_RecordGlueAbsolute::core_RecordGlueAbsolute(core_Database* database, unsigned long number,
                                                 const prString& databaseId)
    : core_RecordGlue(database), database_id_(databaseId) {
    if (number != kNoRecord)
        Fill(number);
}

void core_RecordGlueAbsolute::Fill(unsigned long number) {
    if (record_.hits)
        mmFree(record_.hits);
    record_ = EmptyRecord();
    // The record is made from the number alone, without asking the extractor. A database id given
    // to the constructor goes before the database's own.
    record_.recordNumber = static_cast<u32>(number);
    record_.headerOffset = RE_NO_OFFSET;
    SetRecordCode(database_id_.IsEmpty() ? DatabaseCode() : database_id_.GetPtr());
    filled_ = 1;
    changed_ = 1;
}

core_RecordGlue* core_RecordGlueAbsolute::SetPosition(unsigned long n) {
    if (filled_ && n == record_.recordNumber)
        return this;
    core_RecordGlueAbsolute* glue = this;
    // Only a new position calls for a copy. If n is already position_ but the record is unfilled
    // or has another number, this glue is filled in place.
    if (n != position_) {
        glue = static_cast<core_RecordGlueAbsolute*>(NewCopy());
        if (!glue)
            return this;
        glue->position_ = n;
        glue->DestroyRERecord();
    }
    glue->Fill(n);
    return glue;
}

core_RecordGlue* core_RecordGlueAbsolute::NewCopy() const {
    return new core_RecordGlueAbsolute(*this);
}

// ---- search glue ------------------------------------------------------------------------------

core_RecordGlueSearch::core_RecordGlueSearch(core_Database* database) : core_RecordGlue(database) {
    se_context_ = core_ContextOf<core_SearchEngineContext>(database);
    engine_ = se_context_ ? se_context_->GetSearchEngine() : nullptr;
}

void core_RecordGlueSearch::SetSearch(const prString& engineForm) {
    // Setting the same statement again keeps the record already fetched; another statement makes
    // it stale.
    if (engineForm.GetSize() == statement_.GetSize() && engineForm == statement_)
        return;
    statement_ = engineForm;
    DestroyRERecord();
}

int core_RecordGlueSearch::PositionRE(const prString&) {
    if (IsREUnchanged())
        return 0;
    if (!se_context_ || !engine_ || !re_) {
        // IsREUnchanged has already claimed the context, so a failure has to give it back, or a
        // later call could take the extractor as positioned.
        ClearContext();
        return 0;
    }
    // position_ counts within this glue's statement, so the engine has to be brought to that
    // statement before it is asked to move.
    se_context_->Synchronize(statement_.GetPtr());
    if (!engine_->PositionRE(engine_, nullptr, static_cast<u32>(position_))) {
        ClearContext();  // the extractor shows no record of this glue
        return 0;
    }
    TakeShownIdentification();
    return 1;
}

core_RecordGlue* core_RecordGlueSearch::NewCopy() const {
    return new core_RecordGlueSearch(*this);
}
