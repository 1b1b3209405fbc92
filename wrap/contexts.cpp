/*
 * Builds a database's contexts by index and brings the search engine to a given search. The
 * factory table is indexed directly by context number, so its order must match the indexes in
 * core_Database.
 */
#include "wrap/contexts.h"

#include "wrap/dictionary.h"
#include "wrap/field.h"
#include "wrap/help.h"
#include "wrap/permuted.h"
#include "wrap/subheading.h"
#include "wrap/tree.h"

namespace {

// Gives every context class the same function signature, since a constructor's address cannot be
// stored in a table.
template <class Context>
core_Context* Make(core_Database* database) {
    return new Context(database);
}

using Factory = core_Context* (*)(core_Database*);

// In context-index order.
constexpr Factory kFactories[core_Database::ContextCount] = {
    Make<core_TermContext>,             // 0 term
    Make<core_SearchEngineContext>,     // 1 search engine
    Make<core_RecordExtractorContext>,  // 2 record extractor
    Make<core_FieldTableContext>,       // 3 field table
    Make<core_TOCContext>,              // 4 table of contents
    Make<core_DictionaryContext>,       // 5 dictionary
    Make<core_DatabaseHelpContext>,     // 6 database help
    Make<core_PermutedContext>,         // 7 permuted list
    Make<core_TreeContext>,             // 8 tree
};

}  // namespace

void core_SearchEngineContext::Synchronize(const char* engineForm) {
    SearchEngineObject_t* engine = component_;
    if (!engine)
        return;
    const unsigned long limit = database_->GetDatabaseInfo().GetSearchPhraseLimit();
    // Keeps the low 32 bits, so a limit of 0xFFFFFFFF reaches the engine as -1. The limit is read
    // afresh on each call.
    engine->SetPhraseLimit(engine, static_cast<i32>(static_cast<u32>(limit)));
    engine->SetSearch(engine, engineForm ? engineForm : "");
}

core_Context* core_MakeContext(unsigned index, core_Database* database) {
    return index < core_Database::ContextCount ? kFactories[index](database) : nullptr;
}
