// Many opens of a remote database that touch every component it has, over
// the fake server: nothing is left behind (memory, requests), and caches the
// memory manager empties mid-browse answer the same again from the server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/handle.h"
#include "core/search/seobject.h"

namespace netload_test {

using remotetest::MiniServer;
using remotetest::RecordLines;

// LOAD: MINI's records with a thesaurus (terms, tree, subheadings, permuted
// words), a table of contents, help and graphics.
std::string LoadScript() {
    // The text the hundred-cycle test expects is spelled out from these lines: "term 1Heart" comes
    // from the HEART|X record, "tree Heart" from A01.100, the child of A01, and "perm FAILURE"
    // from the second word of HEART FAILURE. A changed line here needs the matching change there.
    return "db DBID=LOAD;DBNAME=Load;NRECS=6;TOC=1;THESAURUS=MESH;THTREE=1;THSUBHDG=1;"
           "VX$GRAPHICS=1;VX$DBSETID=LD\n"
           "field LOAD = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1\n"
           "field LOAD = FLDABBREV=AB;FLDTYPE=W;FLDNAME=Abstract;SEARCH=1;DISPLAY=1;INDEX=2\n" +
           RecordLines(volbuild::MiniSpec(), "LOAD") +
           "termrec LOAD = HEART|X|Heart|Heart|0|0||1 1 0 0 0 0 1 1 0\n"
           "termrec LOAD = HEART|B|Body|Broader terms|0|0|\n"
           "treenode LOAD = A01|Body regions\n"
           "treenode LOAD = A01.100|Heart\n"
           "subhead LOAD = PA|AL|All|ALL|\n"
           "subhead LOAD = P|DT|Drug therapy|DRUG THERAPY|\n"
           "subhead LOAD = S|AD|Adult|ADULT|\n"
           "thesterm LOAD = HEART FAILURE\n"
           "toclevel LOAD = D|1|Volume|Volumes|0\n"
           "tocentry LOAD = 0|D|Volume 1||\n"
           "tocentry LOAD = 0.0|R|Heart|1|*R\n"
           "helptopic LOAD = Searching|VX$E|0|HSEARCH|P\n"
           "file coretag:HSEARCH\nType a word.\nend\n"
           "graphic LOAD = G1|PIC1|T|0\n"
           "file coretag:PIC1\nIIpicture\nend\n";
}

// Fixture whose Browse activates each component in turn, reads one known thing from it and
// deactivates it again. The findings go into one string, so two browses compare with a single
// equality and a difference shows which component answered otherwise.
class RemoteLoadTest : public remotetest::NetDBTest {
  protected:
    // What one browse of every component reads, as one text.
    static std::string Browse(VirtualDatabase_t* db) {
        std::string seen;
        DCObject_t* dc = db->dictionary;
        dc->Activate(dc);
        dc->Locate(dc, "HEART");
        DictWord_t word{};
        dc->GetWord(dc, &word);
        seen += std::string("dict ") + word.term;
        dc->DeActivate(dc);

        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->Activate(se);
        re->Activate(re);
        se->SetSearch(se, "\"heart\"");
        HitCount_t counts{};
        se->CountHits(se, &counts, 1, 0);
        seen += " hits " + std::to_string(counts.records);
        // Positioning through the search engine moves the database's extractor to hit 0, the first
        // one; Skipto then chooses field 0, the title, and the record pipe reads that field from
        // its start. If either step fails, the " record " part is missing from the result.
        if (se->PositionRE(se, nullptr, 0) == 1 && re->Skipto(re, 0) != nullptr) {
            char text[64] = "";
            const u32 n = re->recordPipe->Read(re->recordPipe, 0, text, sizeof text - 1);
            seen += " record " + std::string(text, n);
        }
        re->DeActivate(re);
        se->DeActivate(se);

        FieldTableObject_t* fields = db->fieldTable;
        fields->Activate(fields);
        seen += " fields " + std::to_string(fields->Lookup(fields, "TI", 0));
        fields->DeActivate(fields);
        StndBtreeObject_t* stop = db->stopwords;
        stop->Activate(stop);
        BtreeEntry_t entry{};
        seen += " stop " + std::to_string(stop->Lookup(stop, "THE", 3, nullptr, &entry));
        stop->DeActivate(stop);

        ThesaurusObject_t* th = db->thesaurus;
        th->Activate(th);
        char heading[TD_TEXT_SIZE] = "";
        // Lookup fills heading while its result is being turned into text, and heading is appended
        // only after that, so a found term gives "1Heart" and not a bare "1".
        seen += " term " +
                std::to_string(th->termDetail->Lookup(th->termDetail, nullptr, "HEART", heading)) +
                heading;
        TreeEntry_t place{};
        // Lookup stands on A01 and Next steps on to A01.100, so the place read is the child's:
        // "Heart", not "Body regions".
        if (th->tree->Lookup(th->tree, nullptr, "A01", &place) == 1 &&
            th->tree->Next(th->tree, &place) == 1)
            seen += std::string(" tree ") + place.term;
        SubheadResult_t sub{};
        seen += " sub " +
                std::to_string(th->subheadings->Lookup(th->subheadings, nullptr, "DT", &sub)) +
                sub.code;
        th->permuted->Lookup(th->permuted, "FAILURE");
        u32 rotations = 0;
        const char* permuted = th->permuted->GetWord(th->permuted, &rotations);
        // GetWord may return null when there is no current word, and a std::string must not be
        // built from null.
        seen += std::string(" perm ") + (permuted ? permuted : "");
        th->DeActivate(th);

        TOCObject_t* toc = db->toc;
        toc->Activate(toc);
        TOCData_t top{};
        seen += " toc " + std::to_string(toc->Top(toc, &top)) + top.title;
        toc->DeActivate(toc);

        DatabaseHelpObject_t* help = db->help;
        help->Activate(help);
        HelpTopicInfo_t topic{};
        seen += " help " + std::to_string(help->CountTopics(help));
        help->GetTopic(help, 0, &topic);
        seen += topic.title;
        help->DeActivate(help);

        GraphicsProviderObject_t* graphics = db->graphics;
        graphics->Activate(graphics);
        GraphicOpenResult_t picture{};
        seen += " graphic " + std::to_string(graphics->Open(graphics, nullptr, "G1", 0, &picture));
        // Open hands the picture's file to its caller, so each browse has to destroy it; a file
        // kept here would be left behind a hundred times over.
        CoreHandleDestroy<VXFILE_T>(picture.file);
        graphics->DeActivate(graphics);
        return seen;
    }
};

TEST_F(RemoteLoadTest, HundredOpenBrowseCloseCyclesLeaveNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8, LoadScript())));
    std::string first;
    // Taken after the server has started but before the first open, so whatever that first open
    // allocates must be given back as well.
    u32 vmStart = mmGetStateForTests().vmused;
    for (int cycle = 0; cycle < 100; ++cycle) {
        VirtualDatabase_t* db = Open("LOAD");
        ASSERT_NE(db, nullptr) << cycle << " " << LastErrorMsg();
        db->Activate(db);
        const std::string seen = Browse(db);
        // The first cycle is held against the literal text, each later one against the first.
        // "hits 4" means that four of the six records contain heart.
        if (cycle == 0) {
            first = seen;
            EXPECT_EQ(first,
                      "dict HEART hits 4 record heart lung fields 1 stop 1 term 1Heart "
                      "tree Heart sub 1DT perm FAILURE toc 1Volume 1 help 1Searching "
                      "graphic 1");
        } else {
            ASSERT_EQ(seen, first) << cycle;
        }
        // True in cycles 24, 49, 74 and 99. The reclaim asks for one byte more than the free
        // amount just reported, so free memory alone cannot meet it.
        if (cycle % 25 == 24) {
            // Every cache gives up what it keeps; the server answers again.
            mmReclaimMem(mmNBytes(MM_NB_FREE) + 1);
            // The database is still open and active here, so its components must refill after the
            // reclaim without being opened anew.
            ASSERT_EQ(Browse(db), first) << cycle;
        }
        db->DeActivate(db);
        Close(db);
        // Checked inside the loop, so that an error left behind is reported with the cycle that
        // caused it.
        ASSERT_EQ(LastErrorCode(), 0u) << cycle << " " << LastErrorMsg();
    }
    EXPECT_EQ(mmGetStateForTests().vmused, vmStart);
    EXPECT_EQ(SAPendingCount(), 0u);
    // One close request for each of the hundred opens.
    EXPECT_EQ(Sent(KRS_CLOSEDB), 100u);
}

// Two hundred opens of MINI, each reading a record of a search, and a
// walk of ten thousand steps each way over a 50,000-term index.
TEST_F(RemoteLoadTest, TwoHundredOpenReadCloseCyclesLeaveNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("NEB", 10)));
    const u32 vmStart = mmGetStateForTests().vmused;
    std::string title;  // R3's, the second hit
    for (int cycle = 0; cycle < 200; ++cycle) {
        VirtualDatabase_t* db = Open("MINI");
        ASSERT_NE(db, nullptr) << cycle << " " << LastErrorMsg();
        db->Activate(db);
        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->Activate(se);
        re->Activate(re);
        se->SetSearch(se, "\"heart\"");
        // Hits count from 0, so 1 is the second hit.
        ASSERT_EQ(se->PositionRE(se, nullptr, 1), 1) << cycle;
        ASSERT_NE(re->Skipto(re, 0), nullptr) << cycle;
        char text[32] = "";
        // At most 31 bytes are read, and the string is built from the returned length, so a longer
        // title would simply be compared by its beginning.
        const u32 n = re->recordPipe->Read(re->recordPipe, 0, text, sizeof text - 1);
        if (cycle == 0)
            title.assign(text, n);
        ASSERT_EQ(std::string(text, n), title) << cycle;
        re->DeActivate(re);
        se->DeActivate(se);
        db->DeActivate(db);
        Close(db);
    }
    EXPECT_EQ(mmGetStateForTests().vmused, vmStart);
    EXPECT_EQ(SAPendingCount(), 0u);
}

TEST_F(RemoteLoadTest, TenThousandStepsEachWayOverALargeIndex) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("NEB", 10,
                                             "db DBID=BIG;DBNAME=Big;NRECS=1\ngendb BIG = 50000\n"
                                             "pagesize = 25\n")));
    const u32 vmStart = mmGetStateForTests().vmused;
    VirtualDatabase_t* db = Open("BIG");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    DCObject_t* dc = db->dictionary;
    dc->Activate(dc);
    // GetWord returns 0 on success. The "-" given otherwise equals no generated name, so a lost
    // position fails the comparison at that step.
    auto term = [dc] {
        DictWord_t w{};
        return dc->GetWord(dc, &w) == 0 ? std::string(w.term) : std::string("-");
    };
    // Five digits with leading zeros, as the generated terms are written: 20001 gives "W20001".
    auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "W%05d", i);
        return std::string(text);
    };
    dc->Locate(dc, "W20000");
    ASSERT_EQ(term(), "W20000");
    // Step n must stand on W(20000 + n), so the walk ends on W30000. The reclaim at step 5000
    // comes while W24999 is current, and the Next after it must still reach W25000.
    for (int step = 1; step <= 10000; ++step) {
        if (step == 5000)
            mmReclaimMem(mmNBytes(MM_NB_FREE) + 1);  // the kept replies go mid-walk
        dc->Next(dc);
        ASSERT_EQ(term(), name(20000 + step)) << step;
    }
    // Starts from W30000, where the walk forward ended: the first Prev gives W29999 and the last
    // W20000. Here the reclaim falls between W25001 and W25000.
    for (int step = 1; step <= 10000; ++step) {
        if (step == 5000)
            mmReclaimMem(mmNBytes(MM_NB_FREE) + 1);
        dc->Prev(dc);
        ASSERT_EQ(term(), name(30000 - step)) << step;
    }
    dc->DeActivate(dc);
    db->DeActivate(db);
    Close(db);
    EXPECT_EQ(mmGetStateForTests().vmused, vmStart);
    // At 25 terms a reply, 10,000 steps need about 400 requests each way, 800 in all; the rest of
    // the limit leaves room for the turn and for reading again after the two reclaims. One request
    // per step would be 20,000.
    EXPECT_LE(Sent(KRS_READIX), 1000u);  // steps inside a kept reply ask nothing
}

}  // namespace netload_test
