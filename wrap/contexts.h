// The per-database contexts that keep one core component active each.
//
// A context is made by its database's Initialize and lives until the
// database is destroyed: its constructor activates it once and its
// destructor deactivates it once. Each activation fetches the component's
// pointer from the database's core record again (the record is re-read);
// the first activation activates the component, the last deactivation
// deactivates it. Contexts whose component the database lacks hold null and
// do nothing.
//
// The contexts of searches, records and dictionaries also remember where
// they last put their shared component (their own Parts add that); the
// field-table context is in field.h, the dictionary context in dictionary.h.
#pragma once

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/toc.h"
#include "core/search/localse.h"
#include "wrap/database.h"

// A context over one component of the core record, named by its member.
template <class Component, Component* VirtualDatabase_t::*Member>
class core_ComponentContext : public core_Context {
  public:
    explicit core_ComponentContext(core_Database* database) : core_Context(database) {
        core_ComponentContext::pActivate();
    }
    ~core_ComponentContext() override { core_ComponentContext::pDeActivate(); }

    // The component as the last activation fetched it (null when none).
    Component* GetComponent() const { return component_; }

  protected:
    int pActivate() override {
        const int was = core_Context::pActivate();
        component_ = core_ComponentOf(database_, Member);
        if (was == 0 && component_)
            component_->Activate(component_);
        return was;
    }
    int pDeActivate() override {
        const int left = core_Context::pDeActivate();
        if (left == 0 && component_)
            component_->DeActivate(component_);
        return left;
    }

    Component* component_ = nullptr;
};

// Context 1: the search engine, brought to a search's engine form before
// each count or positioning.
class core_SearchEngineContext
    : public core_ComponentContext<SearchEngineObject_t, &VirtualDatabase_t::searchEngine> {
  public:
    static constexpr unsigned kIndex = core_Database::SearchEngineContext;
    using core_ComponentContext::core_ComponentContext;

    SearchEngineObject_t* GetSearchEngine() const { return component_; }
    // The database's phrase limit and the engine form to the engine (which
    // keeps its counts when the form is the one it holds).
    void Synchronize(const char* engineForm);
};

class core_RecordField;
class core_RecordGlue;

// Context 2: the record extractor, shared by every record, glue and array
// of the database. It remembers the glue that last positioned the
// extractor and the field it was last placed on, and brings a record
// field's settings (field list, markup level), record and field to the
// extractor before each read, moving it only when it stands elsewhere.
class core_RecordExtractorContext
    : public core_ComponentContext<RecordExtractorObject_t, &VirtualDatabase_t::extractor> {
  public:
    static constexpr unsigned kIndex = core_Database::RecordExtractorContext;
    using core_ComponentContext::core_ComponentContext;

    RecordExtractorObject_t* GetExtractor() const { return component_; }
    // The next positioning of any glue positions the extractor.
    void ClearContext() override { current_glue_ = nullptr; }
    core_RecordGlue* GetCurrentGlue() const { return current_glue_; }
    void SetCurrentGlue(core_RecordGlue* glue) { current_glue_ = glue; }

    // The field's markup level and field list to the extractor.
    void SynchronizeSettings(core_RecordField& field);
    // The field's record to the extractor: its glue's PositionRE (0 without
    // a glue; 1 when the extractor had to be moved).
    int SynchronizeRecord(core_RecordField& field);
    // Settings, record and field: before every read of field text.
    void Synchronize(core_RecordField& field);
    // Records that the extractor now stands where the field says.
    virtual void SetContext(core_RecordField& field);

  private:
    // The field's list to the extractor; a list the extractor rewrites is
    // taken over by the field (whose position is then unknown).
    void UpdateFieldList(core_RecordField& field);

    core_RecordGlue* current_glue_ = nullptr;
    int reposition_ = 1;
    prString current_field_;
    unsigned current_index_ = 0xFFFFFFFFu;  // the field index the extractor stands on
};

// Context 4: the table of contents (every database has one: an empty one
// when its core record has none). Navigators and entries share the one
// core cursor: the context remembers the node it stands on and moves it
// only when a caller stands elsewhere (toc.h).
class core_TOCContext : public core_ComponentContext<TOCObject_t, &VirtualDatabase_t::toc> {
  public:
    static constexpr unsigned kIndex = core_Database::TOCContext;
    using core_ComponentContext::core_ComponentContext;

    // The cursor, or null when the database has no table of contents.
    TOCObject_t* GetTOC() const { return component_ && component_->enabled ? component_ : nullptr; }
    // Brings the cursor to the node (a heading by walking down from the
    // top, a part of a record by locating the record and field) unless it
    // stands there.
    void Synchronize(const TOCData_t& node, unsigned long recordNumber, const prString& field);
    // Records where the cursor stands now, without moving it.
    void SetTOCData(const TOCData_t& node, unsigned long recordNumber, const prString& field);
    // The cursor stands nowhere known.
    void ClearContext() override;
    const TOCData_t& GetNode() const { return node_; }

  private:
    void GropeDown();

    TOCData_t node_{};
    unsigned long record_number_ = 0;
    prString field_;
};

// Context 6, the database help, is core_DatabaseHelpContext (help.h).
class core_DatabaseHelpContext;
// Context 7 is core_PermutedContext (permuted.h), context 8
// core_TreeContext (tree.h); context 0 core_TermContext (subheading.h).

// Makes context index of the database (null when memory is short).
core_Context* core_MakeContext(unsigned index, core_Database* database);
