// The find parser as objects: search statements parsed over a database into
// searches.
//
// core_FindParser parses the text the user typed (statements separated by
// ";" when splitting is on) against the database's fields, stopwords and
// thesaurus; each element is handed out as a core_FindParserResult, a
// search of the database that knows whether it is a partial search. The
// result is one object shared by every operator[]: copy it to keep it.
#pragma once

#include "core/search/findparse.h"
#include "wrap/errorstatus.h"
#include "wrap/search.h"

class core_Parser {
  public:
    PR_ALLOCATED

    core_Parser() = default;
    core_Parser(const core_Parser&) = delete;
    core_Parser& operator=(const core_Parser&) = delete;
    virtual ~core_Parser();

    // Parses the text; the error status tells whether it parsed (code 0).
    virtual const core_ErrorStatus& Parse(const char* text);
    // The elements of the last parse.
    virtual unsigned GetCount() const;
    const core_ErrorStatus& GetErrorStatus() const { return error_; }

  protected:
    // Takes the parser record (copied) and activates it.
    void InitParser(const UIParserObject_t* parser);
    UIParserObject_t* Record() { return set_ ? &record_ : nullptr; }
    // For parsers whose core record is not a find parser's.
    core_ErrorStatus& MutableErrorStatus() { return error_; }

  private:
    UIParserObject_t record_{};
    int set_ = 0;
    core_ErrorStatus error_;
};

class core_FindParserResult : public core_Search {
  public:
    explicit core_FindParserResult(core_Database* database);
    core_FindParserResult(const core_FindParserResult& source) = default;
    core_FindParserResult& operator=(const core_FindParserResult& source) = default;

    // The element's statement and engine form (the element keeps its
    // handles) and its partial flag.
    void SetParsedResult(const UIParserResult_t& result);
    int ImAPartial() const { return partial_; }
    void SetPartial(int partial) { partial_ = partial; }

  private:
    int partial_ = 0;
};

class core_FindParser : public core_Parser {
  public:
    // subSearches: take sub-searches out of larger statements; splitting:
    // statements separated by ";" are elements of their own.
    core_FindParser(core_Database* database, int subSearches, int splitting);
    ~core_FindParser() override;

    // Element i of the last parse in the shared result; at or past
    // GetCount() the result is emptied (no statement, not counted).
    core_FindParserResult& operator[](unsigned i);

  private:
    FindParserDatabase seam_{};
    core_FindParserResult result_;
};
