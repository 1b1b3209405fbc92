// THES with one thesaurus file damaged (cut to half, or its middle
// overwritten): everything the term screen reads through the thesaurus
// layer (the permuted list, a term's trees, relations, descriptive fields
// and subheadings) answers something or nothing, never reads out of bounds
// (the sanitizers watch) and never ends the process.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/thesaurus.h"
#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"
#include "wrap/thesauruspart.h"

namespace damagedthesaurus_test {

class DamagedThesaurusTest : public WrapDbTest {
  protected:
    // Rebuilds THES and damages its file of the extension (none: whole).
    void BuildDamaged(const std::string& extension, bool cut) {
        const std::filesystem::path dir = Volume("THES1");
        std::filesystem::remove_all(dir);
        volbuild::BuildThes(dir.string());
        if (extension.empty())
            return;
        const std::filesystem::path file = dir / ("THES." + extension);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const auto size = std::filesystem::file_size(file);
        if (cut) {
            std::filesystem::resize_file(file, size / 2);
            return;
        }
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 3));
        const std::string junk(static_cast<size_t>(size / 3), '\xFF');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    // Walks what the term screen reads; answers how many texts came back.
    static unsigned Walk(uiThesaurus& thes) {
        unsigned texts = 0;
        int start = 0;
        texts += !thes.PositionTyped("lung tum", start).empty();
        for (int i = 0; i < 4; ++i)
            if (uiThesaurusTerm* entry = thes.MakeEntryTerm(i))
                texts += !entry->Name().empty();
        for (int i = 0; i < 3; ++i)
            texts += !thes.NextWord().empty();
        for (const char* name : {"Lung Tumours", "Smoking", "Lung Cancer"}) {
            std::unique_ptr<uiThesaurusTerm> term = thes.LookupTerm(name);
            if (!term)
                continue;
            const unsigned trees = term->CountTrees();
            for (unsigned t = 0; t < trees && t < 4; ++t) {
                std::string caption;
                texts += !term->TreeCaption(t).empty();
                const unsigned broaders = term->CountBroaders(&caption, t);
                for (unsigned i = 0; i < broaders && i < 8; ++i)
                    texts += !term->GetBroader(i).empty();
                const unsigned narrowers = term->CountNarrowers(&caption, t);
                for (unsigned i = 0; i < narrowers && i < 8; ++i)
                    texts += !term->GetNarrower(i).empty();
            }
            std::string caption;
            const unsigned related = term->CountRelateds(&caption);
            for (unsigned i = 0; i < related && i < 8; ++i)
                texts += !term->GetRelated(i).empty();
            const unsigned fields = term->CountDescriptive();
            for (unsigned i = 0; i < fields && i < 8; ++i) {
                term->SetDescriptive(i);
                texts += !ThesPipeText(term->DescriptivePipe(), kMostFieldText).empty();
            }
            if (std::unique_ptr<uiSubheadingList> list = term->MakeSubheadingList(0)) {
                for (unsigned i = 0; i < list->Count() && i < 16; ++i)
                    texts += !list->GetEntry(i).code.empty();
                texts += !ThesPipeText(list->NotePipe(), kMostFieldText).empty();
            }
        }
        return texts;
    }
};

TEST_F(DamagedThesaurusTest, EveryFileCutOrOverwritten) {
    // The undamaged thesaurus, for comparison.
    BuildDamaged("", false);
    StartList();
    unsigned whole = 0;
    {
        std::unique_ptr<core_Database> db(list_->CreateDB("THES"));
        ASSERT_NE(db, nullptr);
        uiThesaurus thes(core_ThesaurusOf(db.get()), "THES", "MH");
        thes.Activate();
        whole = Walk(thes);
        thes.DeActivate();
    }
    EXPECT_GT(whole, 20u);
    unsigned walked = 0;
    for (const char* extension : {"MTD", "PTD", "PTT", "SBH", "TND", "TNT", "TXT"})
        for (bool cut : {true, false}) {
            SCOPED_TRACE(std::string(extension) + (cut ? " cut" : " overwritten"));
            ASSERT_NO_FATAL_FAILURE(BuildDamaged(extension, cut));
            StartList();
            std::unique_ptr<core_Database> db(list_->CreateDB("THES"));
            ClearError();
            if (!db || !core_ThesaurusOf(db.get()))
                continue;  // refused at the open: fine
            uiThesaurus thes(core_ThesaurusOf(db.get()), "THES", "MH");
            thes.Activate();
            EXPECT_LE(Walk(thes), whole + 40);
            ++walked;
            thes.DeActivate();
            ClearError();
        }
    // Most damage shows only when the file is read, not at the open.
    EXPECT_GE(walked, 10u);
}

}  // namespace damagedthesaurus_test
