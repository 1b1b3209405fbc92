/*
 * Wraps a parser record whose function pointers do the parsing, and turns each parsed element into
 * a search of the database. The find parser's constructor builds the record, Parse fills it with
 * elements, and operator[] reads one element into the single result_ object. Until a record is
 * set, parsing does nothing and the count is 0.
 */
#include "wrap/findparser.h"

#include "core/localdb/localdb.h"
#include "core/runtime/mm.h"

// ---- core_Parser ------------------------------------------------------------------------

core_Parser::~core_Parser() {
    if (set_) {
        FindParserDeActivate(&record_);
        FindParserDestroy(&record_);
    }
}

void core_Parser::InitParser(const UIParserObject_t* parser) {
    if (!parser)
        return;
    record_ = *parser;
    set_ = 1;
    // Activation runs on the member copy, the address Parse and the destructor use later, not on
    // the caller's record.
    FindParserActivate(&record_);
}

const core_ErrorStatus& core_Parser::Parse(const char* text) {
    UIParserError_t error{0, 0, 0};
    if (set_)
        record_.Parse(&record_, text ? text : "", &error);
    error_ = &error;
    return error_;
}

unsigned core_Parser::GetCount() const {
    return set_ ? record_.CountSearchElements(const_cast<UIParserObject_t*>(&record_)) : 0;
}

// ---- core_FindParserResult ----------------------------------------------------------------

core_FindParserResult::core_FindParserResult(core_Database* database)
    : core_Search(database, prString(), prString()) {}

void core_FindParserResult::SetParsedResult(const UIParserResult_t& result) {
    const char* statement =
        result.statement ? static_cast<const char*>(mmLock(result.statement)) : "";
    const char* form = result.engineForm ? static_cast<const char*>(mmLock(result.engineForm)) : "";
    SetSearch(prString(statement), prString(form));
    // The handles stay locked until SetSearch has run, because statement and form point into their
    // memory.
    if (result.statement)
        mmUnlock(result.statement);
    if (result.engineForm)
        mmUnlock(result.engineForm);
    partial_ = static_cast<int>(result.partial);
}

// ---- core_FindParser ------------------------------------------------------------------------

core_FindParser::core_FindParser(core_Database* database, int subSearches, int splitting)
    : result_(database) {
    VirtualDatabase_t* core = database ? database->GetCoreObject() : nullptr;
    if (!core)
        return;
    LocalDatabaseFillParserSeam(core, &seam_);
    UIParserObject_t parser{};
    UIFindParserPtrCreate(&parser, &seam_, subSearches, splitting);
    InitParser(&parser);
}

core_FindParser::~core_FindParser() = default;

core_FindParserResult& core_FindParser::operator[](unsigned i) {
    UIParserObject_t* parser = Record();
    // With two elements parsed, i = 2 already lands here; a parser that was never set lands here
    // for every i.
    if (!parser || i >= GetCount()) {
        result_.SetSearch(prString(), prString());
        result_.SetPartial(0);
        return result_;
    }
    UIParserResult_t element{};
    parser->SkiptoElement(parser, i, &element);
    result_.SetParsedResult(element);
    // SetParsedResult only reads the element's handles, so they are freed here, after the result
    // has been filled from them.
    if (element.statement)
        mmFree(element.statement);
    if (element.engineForm)
        mmFree(element.engineForm);
    return result_;
}
