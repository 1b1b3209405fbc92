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
// field-table context is in field.h.
#pragma once

#include "core/dbfiles/dict.h"
#include "core/dbfiles/rehandle.h"
#include "core/search/localse_min.h"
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
        VirtualDatabase_t* core = database_ ? database_->GetCoreObject() : nullptr;
        component_ = core ? core->*Member : nullptr;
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

// Context 1: the search engine.
class core_SearchEngineContext
    : public core_ComponentContext<SearchEngineObject_t, &VirtualDatabase_t::searchEngine> {
  public:
    using core_ComponentContext::core_ComponentContext;
};

// Context 2: the record extractor.
class core_RecordExtractorContext
    : public core_ComponentContext<RecordExtractorObject_t, &VirtualDatabase_t::extractor> {
  public:
    using core_ComponentContext::core_ComponentContext;
};

// Context 5: the dictionary.
class core_DictionaryContext
    : public core_ComponentContext<DCObject_t, &VirtualDatabase_t::dictionary> {
  public:
    using core_ComponentContext::core_ComponentContext;
};

// Makes context index of the database (null when memory is short).
core_Context* core_MakeContext(unsigned index, core_Database* database);
