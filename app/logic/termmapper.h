// Term mapping: a free-text statement turned into a ranked list of index
// terms of the open database, so that a user who does not know the
// controlled vocabulary can search by its terms. The session owns one
// mapper when its database maps terms ("L26" and "L27" both set); the find
// pane maps through it, keeps the statement searched as free text in the
// history, and the mapping dialog offers the terms one by one.
//
// The mapping itself is the object layer's vocabulary mapper; this module
// configures it from the database's items, shows its progress, keeps the
// terms of the last successful mapping and reports failures like the
// search runner does (command 68).
#pragma once

#include <string>
#include <vector>

#include "app/logic/history.h"
#include "app/logic/selectedterms.h"
#include "resources/terms_res.h"

class core_Database;
class uiCommandBus;

// Messages of term mapping.
constexpr int kMsgMappingProgress = IDS_TERMS_MAPPING_PROGRESS;  // "Mapping %s"
constexpr int kMsgTermNotInThesaurus = IDS_TERMS_TERM_NOT_IN_THESAURUS;

struct uiMappedTerm {
    std::string term;       // the index term's text
    std::string statement;  // the statement that searches it
};

class uiTermMapper {
  public:
    // Over the database: the free text is searched in searchFields ("L27")
    // and terms are read from termFields ("L26").
    uiTermMapper(core_Database* database, std::string searchFields, std::string termFields,
                 uiMapSettings counts);

    // Maps the statement (its first 119 characters, MappedStatement) with a
    // busy indication of type 4 (its text message kMsgMappingProgress with
    // the statement). Answers a search result kind
    // (runner.h): kRunDone mapped; kRunNoParse when the mapper refuses the
    // statement (not a phrase, or it does not parse), kRunFailed,
    // kRunFileError, kRunCancelled or kRunServerError from the core's
    // error, which is cleared. A non-zero answer goes out as command 68 with
    // the error record. Only a mapping that ran replaces the terms.
    unsigned Map(const std::string& statement, uiSearchHost& host, uiCommandBus* bus);

    // Command 74 of the find pane: maps the statement's upper-case form
    // and, when it mapped terms, appends that form searched as free text
    // ("<statement> in <search fields>", counted) to the history. A mapping that ran and
    // found no term shows message 6031 and answers kRunCancelled, so that
    // no dialog follows. Sends command 4 with whether the mapping is
    // available. Answers the mapping's result.
    unsigned MapAndRecord(const std::string& statement, uiSearchHost& host, uiCommandBus* bus,
                          uiSearchHistory* history);

    unsigned Count() const { return static_cast<unsigned>(terms_.size()); }
    // Term i of the last successful mapping (null past the count).
    const uiMappedTerm* Get(unsigned i) const { return i < terms_.size() ? &terms_[i] : nullptr; }
    int ResultAvailable() const { return result_available_; }
    const std::string& SearchFields() const { return search_fields_; }

  private:
    core_Database* database_;
    std::string search_fields_;
    std::string term_fields_;
    uiMapSettings counts_;
    std::vector<uiMappedTerm> terms_;
    int result_available_ = 0;
};
