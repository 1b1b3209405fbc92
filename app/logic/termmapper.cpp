/*
 * Runs a statement through the vocabulary mapper, keeps copies of the terms found and turns the
 * outcome into a search result kind. MapAndRecord builds on Map: it passes an upper-case copy,
 * then either warns that no term was found or adds a counted free-text search to the history. A
 * refusal leaves the earlier terms in place but sets the availability flag to 0, so the two must
 * be read together.
 */
#include "app/logic/termmapper.h"

#include <memory>
#include <utility>

#include "app/logic/cmdbus.h"
#include "app/logic/messages.h"
#include "app/logic/runner.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"
#include "wrap/search.h"
#include "wrap/vocabmapper.h"

namespace {

constexpr int kMsgNothingFound = IDS_SEARCH_NOTHING_FOUND;
constexpr unsigned kHelpNothingFound = HELP_MSG_NOTHING_FOUND;
constexpr unsigned kBusyMapping = 4;

}  // namespace

uiTermMapper::uiTermMapper(core_Database* database, std::string searchFields,
                           std::string termFields, uiMapSettings counts)
    : database_(database),
      search_fields_(std::move(searchFields)),
      term_fields_(std::move(termFields)),
      counts_(counts) {}

unsigned uiTermMapper::Map(const std::string& statement, uiSearchHost& host, uiCommandBus* bus) {
    const std::string text = MappedStatement(statement);
    unsigned result = kRunNoParse;
    core_ErrorStatus refusal;
    {
        // The enclosing block ends the busy indication before the result is reported. The mapper,
        // declared later, is destroyed first, while the progress object behind its callback still
        // exists. Without a progress object, mapping runs with no text and no callback.
        std::unique_ptr<uiSearchProgress> busy = host.BeginBusy(kBusyMapping);
        if (busy) {
            char progress[256];
            busy->SetText(FormatBoundedF(progress, sizeof progress,
                                         host.Messages().MessageFormat(kMsgMappingProgress).c_str(),
                                         text.c_str()));
        }
        core_VocabularyMapper mapper(database_, busy ? busy->Callback() : nullptr,
                                     search_fields_.c_str(), term_fields_.c_str(), counts_.records,
                                     counts_.minimum, counts_.terms);
        if (!mapper.IsValid()) {
            result = kRunFailed;
        } else if (mapper.Parse(text.c_str()).GetErrorCode() != 0) {
            // Refused: what the parser pointed at goes with command 68; the
            // terms of the last mapping stay.
            refusal = mapper.GetErrorStatus();
            ClearError();
        } else {
            // Terms are gathered in a local list and moved in after the loop, so terms_ never
            // holds a half-filled list.
            std::vector<uiMappedTerm> terms(mapper.GetCount());
            for (unsigned i = 0; i < terms.size(); ++i) {
                prString term, search;
                mapper.GetTerm(i, term, search);
                // A null pointer becomes an empty text, since std::string must not be built from
                // null.
                terms[i] = {term.GetPtr() ? term.GetPtr() : "",
                            search.GetPtr() ? search.GetPtr() : ""};
            }
            terms_ = std::move(terms);
            result = MapSearchError(nullptr);
        }
    }
    result_available_ = result == kRunDone ? 1 : 0;
    return ReportSearchError(bus, result, result == kRunNoParse ? &refusal : nullptr);
}

unsigned uiTermMapper::MapAndRecord(const std::string& statement, uiSearchHost& host,
                                    uiCommandBus* bus, uiSearchHistory* history) {
    // The statement is kept and searched in its upper-case form.
    std::string upper = statement;
    ut_ucase_str(upper.data());
    unsigned result = Map(upper, host, bus);
    if (result == kRunDone && terms_.empty()) {
        ShowMessageF(host.Messages(), kMsgWarning, kHelpNothingFound, nullptr, kMsgNothingFound);
        // Changed before the bus is notified, so a mapping without terms is announced as not
        // available.
        result = kRunCancelled;
    } else if (result == kRunDone && history && database_) {
        // The free text itself becomes a history entry, searched where the
        // mapper searched it.
        const std::string free = upper + " in " + search_fields_;
        core_Search search(database_, prString(free.c_str()), prString());
        search.CountRecords();
        // Set after counting and before AddSearch, so the history receives the search already
        // marked as counted.
        search.SetErrorCode(kStatusCounted);
        history->AddSearch(search);
        ClearError();
    }
    if (bus)
        bus->NotifyMappingAvailable(result == kRunDone ? 1 : 0);
    return result;
}
