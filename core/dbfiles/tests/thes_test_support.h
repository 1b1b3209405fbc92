// The fixture of the thesaurus tests: the shared volume fixture with THES
// (and its variants, or a thesaurus of the test's own) written by the volume
// builder, and the searches of the thesaurus dictionary read back as record
// numbers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/invert.h"
#include "core/dbfiles/thesaurus.h"
#include "core/dfapi/dfapi.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"
#include "core/search/searchcache.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/volbuild.h"

namespace thestest {

namespace fs = std::filesystem;

using Records = std::vector<u32>;

using kvtest::PipeText;

// Cooked text without its escape sequences.
inline std::string Plain(const std::string& cooked) {
    std::string out;
    for (size_t i = 0; i < cooked.size(); ++i) {
        if (cooked[i] == '\x1B')
            ++i;
        else
            out += cooked[i];
    }
    return out;
}

class ThesTest : public kvtest::VolumeTest {
  protected:
    void Build(const volbuild::VolumeSpec& v) {
        volbuild::BuildVolume(Volume(v.label).string(), v);
    }
    void BuildThes(const volbuild::ThesOptions& opt = {}) { Build(volbuild::ThesVolume(opt)); }

    // A help pair of topics (name, text) beside the core resource file,
    // where help over a text index looks for its files first.
    void WriteHelpPair(const std::string& index, const std::string& document,
                       const std::vector<std::pair<std::string, std::string>>& topics) {
        std::vector<volbuild::TextIndexTopic> list;
        for (const auto& [name, text] : topics)
            list.push_back({name, 1, text});
        const volbuild::TextIndexHelp files = volbuild::TextIndexHelpFiles(list);
        volbuild::WriteFile((dir_ / "RSC" / index).string(), files.index);
        volbuild::WriteFile((dir_ / "RSC" / document).string(), files.document);
    }

    // A searching dictionary over the database's index (the search engine's).
    static mmHandle SearchDictionary(VirtualDatabase_t* db) {
        auto* p = static_cast<LocalDBPrivate*>(db->privateData);
        return LocalDCCreate(db->fieldTable, db->config, p->invertAccess, db->extractor, 0);
    }

    // The records of the postings of the dictionary's current word.
    static Records WordRecords(VirtualDatabase_t* db, DCObject_t* dc) {
        Records out;
        DCPostings_t postings{};
        if (dc->GetPostings(dc, &postings) != DC_STATUS_OK)
            return out;
        auto* access = static_cast<InvertAccessObject_t*>(
            static_cast<LocalDBPrivate*>(db->privateData)->invertAccess);
        DCPostingSource_t item{};
        while (postings.nextSource(&postings, &item)) {
            if (item.kind == DC_SOURCE_INLINE) {
                out.push_back(item.value);
                continue;
            }
            InvertObject_t list;
            access->CreateDecoder(access, &list, 0, item.value, 0, 0, nullptr, 0, 2048, 2);
            for (list.Next(&list); list.record != INVERT_END; list.Next(&list))
                out.push_back(list.record);
            list.Destroy(&list);
            break;
        }
        return out;
    }

    // Every word the thesaurus dictionary delivers for the statement, and
    // the records of their postings (sorted, unique); status of the end.
    struct Search {
        std::vector<std::string> words;
        Records records;
        u32 status = 0;
    };
    Search SearchTermSet(VirtualDatabase_t* db, const std::string& statement,
                         const char* fields = "MH") {
        Search result;
        db->Activate(db);
        mmHandle dictionary = SearchDictionary(db);
        auto* dc = static_cast<DCObject_t*>(dictionary);
        mmHandle thesDictionary = LocalTHDictionaryCreate(dc, db->thesaurus);
        auto* td = static_cast<DCObject_t*>(thesDictionary);
        td->Activate(td);
        td->SetPattern(td, statement.c_str(), fields);
        std::set<u32> records;
        DictWord_t word{};
        for (int guard = 0; guard < 100 && td->GetWord(td, &word) == DC_STATUS_OK; ++guard) {
            result.words.push_back(word.term);
            for (u32 r : WordRecords(db, td))
                records.insert(r);
            td->Next(td);
        }
        result.status = td->GetWord(td, &word);
        result.records.assign(records.begin(), records.end());
        td->DeActivate(td);
        td->Destroy(td);
        mmFree(thesDictionary);
        dc->Destroy(dc);
        mmFree(dictionary);
        db->DeActivate(db);
        return result;
    }
};

}  // namespace thestest
