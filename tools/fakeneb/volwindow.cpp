// The served volumes' scroll windows (request 271, MAP "S"): the samples of
// the index under a pattern and field list, or of the permuted index
// (INDEX "*P"), as the database's own scroller takes them for a window of
// the range asked for.
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/scroller.h"
#include "core/dbfiles/thesobj.h"
#include "core/runtime/array.h"
#include "core/search/virtualdb.h"
#include "tools/fakeneb/volserve_internal.h"

namespace fakeneb {

namespace {

// The scroller's samples: each item's text and key, in window order.
std::vector<std::pair<std::string, std::string>> Samples(ScrollerObject_t* scroller, u32 range) {
    std::vector<std::pair<std::string, std::string>> out;
    scroller->SetRange(scroller, range);
    scroller->Count(scroller);  // builds the window
    Array_t items;
    ArrayPtrCreate(&items, SCROLL_ITEM_SIZE, nullptr, 0);
    const u32 count = scroller->GetKeys(scroller, &items);
    ArrayActivate(&items);
    for (u32 i = 0; i < count; ++i) {
        const auto* item = static_cast<const char*>(ArrayOfConst(&items, i, nullptr));
        if (item == nullptr)
            break;
        out.emplace_back(std::string(item, strnlen(item, SCROLL_TEXT_SIZE)),
                         std::string(item + SCROLL_TEXT_SIZE,
                                     strnlen(item + SCROLL_TEXT_SIZE, SCROLL_TEXT_SIZE)));
    }
    ArrayDeActivate(&items);
    ArrayDestroy(&items, 0);
    return out;
}

}  // namespace

std::vector<Output> ServeScrollWindow(const Header& header, const Body& body,
                                      VirtualDatabase_t* db) {
    if (ValueOf(body, "MAP", "MP") != "S")
        return Notice(header, 12, "MAP: only scroll windows are mapped");
    const u32 range = static_cast<u32>(NumberOf(body, "RANGE", "RA", SCROLL_DEFAULT_RANGE));
    const std::string index = ValueOf(body, "INDEX", "IX");
    std::vector<std::pair<std::string, std::string>> samples;
    if (index == "*P") {
        ThesaurusObject_t* th = db->thesaurus;
        if (th == nullptr)
            return Notice(header, 12, "INDEX: no permuted index");
        ComponentActive<ThesaurusObject_t> thesaurus(th);
        PermutedObject_t* pm = th->permuted;
        if (pm == nullptr || pm->scroller == nullptr)
            return Notice(header, 12, "INDEX: no permuted index");
        samples = Samples(pm->scroller, range);
    } else {
        DCObject_t* dc = db->dictionary;
        if (dc == nullptr || dc->scroller == nullptr)
            return Notice(header, 12, "INDEX: no index");
        const std::string pattern = ValueOf(body, "PATTERNS", "PT");
        dc->SetPattern(dc, pattern.empty() ? "*" : pattern.c_str(), index.c_str());
        samples = Samples(dc->scroller, range);
    }
    std::vector<Record> records;
    for (const auto& [text, key] : samples) {
        Record r;
        for (const std::string& want : body.info) {
            if (Asked(want, "TERM", "TM"))
                r.Text(text);
            else if (Asked(want, "COLLATE", "CO"))
                r.Text(key);
            else
                r.Text("");
        }
        records.push_back(std::move(r));
    }
    return Reply(header, records);
}

}  // namespace fakeneb
