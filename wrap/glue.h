// Record glues: how a position of a record array becomes the record the
// database's record extractor shows.
//
// A glue holds one record's identification (RERecord_t: the database code,
// the record number, the extractor's own words and the hits, which the glue
// owns) and knows how to make the extractor show that record again
// (PositionRE):
//
//   core_RecordGlueSimple    whatever record the extractor shows now
//   core_RecordGlueAbsolute  a record by its absolute number
//   core_RecordGlueSearch    the n-th hit of a search (the engine positions
//                            the extractor)
//
// Glues are shared by attachment between a record array and its records:
// the holder that detaches last deletes the glue. Positioning a shared glue
// elsewhere (SetPosition) answers a copy at the new position and leaves the
// glue as it is.
//
// The extractor is shared by every glue of the database: its context
// (context 2) names the glue that positioned it last, so a glue whose
// record the extractor still shows does not position it again.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/database.h"

class core_RecordExtractorContext;
class core_SearchEngineContext;
struct SearchEngineObject_t;

class core_RecordGlue {
  public:
    PR_ALLOCATED

    static constexpr unsigned long kNoRecord = 0xFFFFFFFFul;

    // The id of the hotlink glue that positioned the extractor last (0 when
    // a glue's record was cleared since).
    static unsigned myCurrentId;

    explicit core_RecordGlue(core_Database* database = nullptr);
    // The binding, the record (with its own copy of the hits), position and
    // flags; no attachments.
    core_RecordGlue(const core_RecordGlue& source);
    core_RecordGlue& operator=(const core_RecordGlue& source);
    virtual ~core_RecordGlue();

    // The glue standing for array position n: this one, or a new copy.
    virtual core_RecordGlue* SetPosition(unsigned long n);
    // Makes the extractor show the record: 1 when it had to be positioned,
    // 0 when it already showed it (or could not be positioned).
    virtual int PositionRE(const prString& fieldName);
    virtual core_RecordGlue* NewCopy() const = 0;

    void SetDatabase(core_Database* database);
    core_Database* GetDatabase() const { return database_; }
    void Attach() { ++attachments_; }
    // The last holder's detachment deletes the glue.
    void Detach();
    int GetAttachments() const { return attachments_; }

    // The next PositionRE of any glue of the database positions the
    // extractor.
    void ClearContext();
    // 1 when no glue is known to have positioned the extractor.
    int NoContext() const;

    // The record's identification, filled from the extractor when needed
    // (with fields, also when the record holds no hits yet; "" asks for all
    // fields, "*A"). The database code is the database's when the
    // extractor gave none.
    const RERecord_t& GetRecord(const char* fields = nullptr);
    unsigned long GetAbsRecordNumber();
    const char* GetDatabaseId();
    unsigned long GetPosition() const { return position_; }
    int IsFilled() const { return filled_; }

  protected:
    // Frees the hits and clears the record.
    void DestroyRERecord();
    // 1 when the extractor still shows this glue's record; otherwise makes
    // this glue the one that positions it and answers 0.
    int IsREUnchanged();
    // The record's database code (bounded: a code that does not fit stays
    // empty).
    void SetRecordCode(const char* code);
    // The identification of the record the extractor shows now (its hits
    // freed: the answer holds none).
    RERecord_t ShownIdentification() const;
    // Takes the identification of the record the extractor shows; the hits
    // this glue holds stay its own, and a code that does not fit stays
    // empty. The glue is filled.
    void TakeShownIdentification();
    // The database's code ("L01").
    const char* DatabaseCode() const;
    RecordExtractorObject_t* Extractor() const { return re_; }
    core_RecordExtractorContext* Context() const { return context_; }
    void CopyFrom(const core_RecordGlue& source);

    RERecord_t record_{};
    RecordExtractorObject_t* re_ = nullptr;
    int filled_ = 0;
    core_Database* database_ = nullptr;
    unsigned long position_ = 0;
    int attachments_ = 0;
    core_RecordExtractorContext* context_ = nullptr;
    int changed_ = 1;
};

class core_RecordGlueSimple : public core_RecordGlue {
  public:
    using core_RecordGlue::core_RecordGlue;
    // This glue when the extractor still shows its record; otherwise one
    // filled with the record the extractor shows.
    core_RecordGlue* SetPosition(unsigned long n) override;
    core_RecordGlue* NewCopy() const override;

  private:
    void FillFromExtractor();
};

class core_RecordGlueAbsolute : public core_RecordGlue {
  public:
    // number kNoRecord leaves the glue unfilled; an empty id is the
    // database's code.
    core_RecordGlueAbsolute(core_Database* database, unsigned long number,
                            const prString& databaseId);
    core_RecordGlueAbsolute(const core_RecordGlueAbsolute& source) = default;
    // The glue of record n.
    core_RecordGlue* SetPosition(unsigned long n) override;
    core_RecordGlue* NewCopy() const override;

  private:
    void Fill(unsigned long number);

    prString database_id_;
};

class core_RecordGlueSearch : public core_RecordGlue {
  public:
    explicit core_RecordGlueSearch(core_Database* database);
    core_RecordGlueSearch(const core_RecordGlueSearch& source) = default;
    // A new engine form clears the record.
    void SetSearch(const prString& engineForm);
    const prString& GetSearch() const { return statement_; }
    // The engine positions the extractor on hit GetPosition() of the search.
    int PositionRE(const prString& fieldName) override;
    core_RecordGlue* NewCopy() const override;

  private:
    prString statement_;
    core_SearchEngineContext* se_context_ = nullptr;
    SearchEngineObject_t* engine_ = nullptr;
};
