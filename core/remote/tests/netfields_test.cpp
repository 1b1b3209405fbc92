// The field table and stopwords of a remote database, read from the fake
// server while the database opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/fieldtable.h"
#include "core/remote/netutil.h"
#include "core/remote/tests/netdb_test_support.h"

namespace {

using remotetest::MiniServer;

const char kFields[] =
    "field MINI = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1;"
    "HELPTAG=a help tag much longer than the room a field keeps for it\n"
    "field MINI = FLDABBREV=AB;FLDTYPE=H;SHOWABBREV=Abs;FLDNAME=Abstract;SEARCH=1;INDEX=2;"
    "VX$SENTENCES=255;DATATYPE=AN\n"
    "field MINI = FLDABBREV=HITS;FLDTYPE=F;FLDNAME=Hits\n"
    "field MINI = FLDABBREV=TX;FLDTYPE=F;FLDNAME=Full text;FULLTEXT=1;SEARCH=1;HIDDEN=1\n"
    "stopwords MINI = AND,OF,THE\n";

class RemoteFieldsTest : public remotetest::NetDBTest {};

TEST_F(RemoteFieldsTest, TheFieldTableHoldsTheServersDefinitions) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8, kFields)));
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    EXPECT_EQ(Sent(KRS_FLDINFO), 1u);
    EXPECT_EQ(Sent(KRS_GETSTOPWORDS), 1u);
    EXPECT_NE(server_->Requests(KRS_FLDINFO).back().find("DBHANDLE=1;FIRST=1;MAXRECS=32767;>"),
              std::string::npos);
    db->Activate(db);
    FieldTableObject_t* t = db->fieldTable;
    t->Activate(t);
    ASSERT_EQ(t->Lookup(t, nullptr, 1), 4u);
    struct Expected {
        const char* name;
        u32 type, data, index, sentences, first, last, flags;
    };
    // DISPLAY makes a remote field showable and sortable together: the
    // server has the one flag for both, where a local field table has two.
    const Expected expected[] = {
        {"TI", FIELD_TYPE_ORDINARY, FIELD_DATA_ORDINARY, 2, 0, 0, 0,
         FIELD_SEARCHABLE | FIELD_SHOWABLE | FIELD_SORTABLE},
        {"AB", FIELD_TYPE_ORDINARY, FIELD_DATA_NUMERIC, 1, 0xFFFFFFFF, 1, 1,
         FIELD_SEARCHABLE | FIELD_HIERARCHICAL},
        {"HITS", FIELD_TYPE_HIT, FIELD_DATA_HIT, 0, 0, 2, 2, 0},
        {"TX", FIELD_TYPE_ORDINARY, FIELD_DATA_ORDINARY, 0, 0, 256, 0x7FFF,
         FIELD_SEARCHABLE | FIELD_FULL_TEXT | FIELD_HIDDEN},
    };
    for (u32 i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        FieldInfo_t* f = t->Skipto(t, i);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->shortName, e.name);
        EXPECT_EQ(f->fieldType, e.type);
        EXPECT_EQ(f->dataType, e.data);
        EXPECT_EQ(f->indexType, e.index);
        EXPECT_EQ(f->sentencesPosted, e.sentences);
        EXPECT_EQ(f->firstNumber, e.first);
        EXPECT_EQ(f->lastNumber, e.last);
        EXPECT_EQ(f->flags, e.flags);
    }
    FieldInfo_t* title = t->Skipto(t, 0);
    EXPECT_STREQ(title->longName, "Title");
    EXPECT_EQ(std::string(title->text6), std::string("a help tag much longer than").substr(0, 22));
    EXPECT_STREQ(t->Skipto(t, 1)->displayName, "Abs");
    // The full-text field is named by its name in field lists; the hit
    // field as "*H".
    u32 count = 0;
    mmHandle list = NetFieldListText(t, "TX,HITS", &count);
    EXPECT_STREQ(static_cast<const char*>(list), "*H,TX");
    mmFree(list);
    t->DeActivate(t);

    // The stopwords, found through the B-tree view.
    StndBtreeObject_t* stop = db->stopwords;
    stop->Activate(stop);
    BtreeEntry_t entry{};
    for (const char* word : {"AND", "OF", "THE"}) {
        ASSERT_EQ(stop->Lookup(stop, word, static_cast<u32>(std::strlen(word)), nullptr, &entry),
                  1);
        EXPECT_STREQ(entry.key, word);
    }
    EXPECT_EQ(stop->Lookup(stop, "HEART", 5, nullptr, &entry) == 1 &&
                  std::strcmp(entry.key, "HEART") == 0,
              false);
    stop->DeActivate(stop);
    db->DeActivate(db);
}

TEST_F(RemoteFieldsTest, ABrokenFieldReplyFailsTheOpenNotTheProcess) {
    ASSERT_NO_FATAL_FAILURE(
        Start(MiniServer("VX$", 8, std::string(kFields) + "fault 266 1 = count 9\n")));
    EXPECT_EQ(Open("MINI"), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
    EXPECT_NE(Open("MINI"), nullptr) << LastErrorMsg();
}

TEST_F(RemoteFieldsTest, ADamagedItemAfterAMemberListFailsTheOpenAndKeepsNoHandle) {
    // Each record loses its last item's byte: the member list, taken before
    // it, must be freed on the way out (LeakSanitizer checks).
    ASSERT_NO_FATAL_FAILURE(
        Start(MiniServer("VX$", 8,
                         std::string(kFields) +
                             "field MINI = FLDABBREV=GR;FLDTYPE=W;FLDNAME=Group;MEMBERLIST=TI,AB\n"
                             "fault 266 1 = dropitem\n")));
    EXPECT_EQ(Open("MINI"), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
    EXPECT_NE(Open("MINI"), nullptr) << LastErrorMsg();
}

}  // namespace
