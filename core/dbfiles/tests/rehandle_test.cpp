// Record extractor base handle and record descriptors.
#include "core/dbfiles/rehandle.h"

#include <cstring>
#include <string>

#include "core/dbfiles/tests/rectext_test_support.h"

namespace {

class REHandleTest : public rttest::DbFilesTest {};

TEST_F(REHandleTest, BaseHandleHasTheDefaultSlots) {
    // RECreate hands back a memory handle, and the object's own Destroy does not free it, so the
    // test ends with Destroy and then mmFree.
    mmHandle h = RECreate();
    auto* re = static_cast<RecordExtractorObject_t*>(mmLock(h));
    // Slots the base fills; every other slot is left to the implementation.
    EXPECT_NE(re->Activate, nullptr);
    EXPECT_NE(re->DeActivate, nullptr);
    EXPECT_NE(re->Destroy, nullptr);
    EXPECT_NE(re->SetFieldList, nullptr);
    EXPECT_NE(re->GetFieldList, nullptr);
    EXPECT_NE(re->SetMarkupLevel, nullptr);
    EXPECT_NE(re->GetMarkupLevel, nullptr);
    EXPECT_NE(re->RecordUsage, nullptr);
    EXPECT_NE(re->CacheAhead, nullptr);
    // The slots have different function types, so each is cast to void* to let one loop check them
    // all.
    for (void* slot :
         {reinterpret_cast<void*>(re->CountFields), reinterpret_cast<void*>(re->Skipto),
          reinterpret_cast<void*>(re->SkiptoField), reinterpret_cast<void*>(re->SkiptoTagged),
          reinterpret_cast<void*>(re->PositionRE), reinterpret_cast<void*>(re->GetRERecord),
          reinterpret_cast<void*>(re->FollowHotlink), reinterpret_cast<void*>(re->IsRecordCached),
          reinterpret_cast<void*>(re->Unused16), reinterpret_cast<void*>(re->recordPipe),
          reinterpret_cast<void*>(re->SetPipeText), reinterpret_cast<void*>(re->SelectMember)}) {
        EXPECT_EQ(slot, nullptr);
    }
    // Ties RE_SLOT_COUNT to the layout: exactly that many pointer-sized slots come before
    // markupLevel, so adding a slot without raising the count fails here.
    EXPECT_EQ(offsetof(RecordExtractorObject_t, markupLevel), RE_SLOT_COUNT * sizeof(void*));
    EXPECT_EQ(re->activations, 0u);
    EXPECT_EQ(re->Activate(re), 0);
    EXPECT_EQ(re->CacheAhead(re, 1), 0);

    EXPECT_EQ(re->GetFieldList(re), nullptr);
    re->SetFieldList(re, "TI,AU");
    mmHandle old = re->fieldList;
    // "AB" needs 3 bytes with its terminator and "TI,AU" already took 6.
    re->SetFieldList(re, "AB");  // fits: the handle is reused
    EXPECT_EQ(re->fieldList, old);
    // A null list is stored as an empty string in a live handle, unlike the null that GetFieldList
    // gave before the first set.
    re->SetFieldList(re, nullptr);
    EXPECT_STREQ(static_cast<const char*>(mmLock(re->fieldList)), "");
    re->SetFieldList(re, "a much longer list of field names");
    // GetFieldList returns a separate handle that the caller must free; the object keeps its own.
    mmHandle copy = re->GetFieldList(re);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, re->fieldList);
    EXPECT_STREQ(static_cast<const char*>(mmLock(copy)), "a much longer list of field names");
    mmFree(copy);

    re->SetMarkupLevel(re, 0x1007);
    EXPECT_EQ(re->GetMarkupLevel(re), 0x1007u);
    re->Destroy(re);
    // Destroy frees the list and clears the member, which can still be read because the object's
    // memory lasts until mmFree.
    EXPECT_EQ(re->fieldList, nullptr);
    mmFree(h);
}

TEST_F(REHandleTest, DescriptorsAreCopiedAndCompared) {
    REHit_t hits[] = {{1, 1, 2, {0, 0}}, {2, 3, 4, {0, 0}}, {2, 5, 6, {0, 0}}};
    RERecord_t a;
    RERecordInit(&a);
    EXPECT_EQ(a.headerOffset, -1);
    EXPECT_EQ(a.hitSetTag, -1);
    std::strcpy(a.databaseCode, "MINI");
    a.recordNumber = 5;
    a.hitCount = 3;
    a.hits = RERecordMakeHits(hits, 3);

    RERecord_t b;
    // The target b was never initialised, so the copy must fill it without relying on what it
    // held.
    ASSERT_EQ(RERecordCopy(&b, &a), 1);
    EXPECT_NE(b.hits, a.hits);  // a private copy; the caller's stays as it was
    EXPECT_TRUE(RERecordEqual(&a, &b));
    REHit_t h{};
    // The index counts from zero: 2 gives the third entry, {2, 5, 6}, so field 2 and word 6, while
    // 3 equals the count and is refused.
    ASSERT_EQ(RERecordHitAt(&b, 2, &h), 1);
    EXPECT_EQ(h.field, 2u);
    EXPECT_EQ(h.word, 6);
    EXPECT_EQ(RERecordHitAt(&b, 3, &h), 0);

    // The same record known by number alone, or by a header offset too.
    RERecord_t c;
    RERecordInit(&c);
    c.recordNumber = 5;
    // Only a has a database code set and neither has a header offset, yet the equal record number
    // 5 is enough for a match.
    EXPECT_TRUE(RERecordSameRecord(&a, &c));
    EXPECT_FALSE(RERecordEqual(&a, &c));  // no hits
    a.headerOffset = 100;
    c.headerOffset = 200;
    // With an offset on both sides, 100 against 200 decides, although the numbers still agree.
    EXPECT_FALSE(RERecordSameRecord(&a, &c));

    // A count above the entries held is cut to them; count 0 copies no hits.
    b.hitCount = 9;
    EXPECT_EQ(RERecordHitEntries(&b), 3u);
    RERecord_t d;
    c.hitCount = 0;
    ASSERT_EQ(RERecordCopy(&d, &c), 1);
    EXPECT_EQ(d.hits, nullptr);

    // Each descriptor with hits is released separately, since b owns its copy; c and d hold none.
    RERecordRelease(&b);
    EXPECT_EQ(b.hits, nullptr);
    EXPECT_EQ(b.hitCount, 0u);
    RERecordRelease(&a);
}

}  // namespace
