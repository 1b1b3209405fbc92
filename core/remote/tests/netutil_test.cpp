// The remote components' shared helpers: growable buffers, reader pipes,
// field list texts, and the term-list reply cache over replies from the fake
// server's encoder.
#include "core/remote/netutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/remote/termcache.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/handlestr.h"
#include "tools/fakeneb/wire.h"

namespace {

class NetUtilTest : public remotetest::RemoteTest {};

TEST_F(NetUtilTest, GrowableBuffersKeepTheirBlockWithinAStep) {
    u8* data = nullptr;
    mmHandle h = NetBufferGrow(nullptr, &data, 0, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(data, static_cast<u8*>(h) + 4);
    h = NetBufferGrow(h, &data, 10, 64);
    std::memcpy(data, "0123456789", 10);
    mmHandle before = h;
    h = NetBufferGrow(h, &data, 60, 64);
    EXPECT_EQ(h, before);  // 10 and 60 lie in the same step
    EXPECT_EQ(mmGetSize(h), 68u);
    h = NetBufferGrow(h, &data, 70, 64);
    EXPECT_GE(mmGetSize(h), 138u);  // 70 + 64 + 4 asked
    EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
    // Step 0 ends the buffer: the data moves to the front.
    h = NetBufferGrow(h, &data, 10, 64);
    h = NetBufferGrow(h, &data, 0, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(data, static_cast<u8*>(h));
    EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
    mmFree(h);
    // An unused buffer ended is freed.
    h = NetBufferGrow(nullptr, &data, 0, 64);
    h = NetBufferGrow(h, &data, 0, 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(data, nullptr);
}

TEST_F(NetUtilTest, ReaderPipesReadFromTheirPositionUntilTheReaderFallsShort) {
    // A reader of a 25-byte source.
    static const char kSource[] = "abcdefghijklmnopqrstuvwxy";
    static int calls;
    calls = 0;
    PipeObject_t pipe;
    NetReaderState state{};
    NetReaderPipeInit(&pipe, &state, [](NetReaderState* s, void* buffer, u32 wanted, u32) -> u32 {
        ++calls;
        u32 left = 25 - static_cast<u32>(s->position);
        u32 n = std::min(wanted, left);
        std::memcpy(buffer, kSource + s->position, n);
        s->position += static_cast<i32>(n);
        return n;
    });
    char out[32] = {};
    EXPECT_EQ(pipe.Read(&pipe, 5, out, 12), 12u);
    EXPECT_EQ(std::string(out, 12), "fghijklmnopq");
    EXPECT_EQ(pipe.Read(&pipe, -1, out, 30), 8u);  // from 17: a short delivery ends the read
    EXPECT_EQ(std::string(out, 8), "rstuvwxy");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(pipe.Read(&pipe, 25, out, 4), 0u);
    pipe.Destroy(&pipe);
}

TEST_F(NetUtilTest, FieldListsNameFieldsHitFieldsAndNumberedRanges) {
    auto* t = static_cast<FieldTableObject_t*>(GenericFieldTableCreate(nullptr, nullptr));
    t->Activate(t);
    auto add = [&](const char* name, u32 position, u32 first, u32 last, u32 flags) {
        FieldInfo_t r{};
        std::strncpy(r.shortName, name, sizeof r.shortName - 1);
        r.position = position;
        r.firstNumber = first;
        r.lastNumber = last;
        r.flags = flags;
        t->AddField(t, &r);
    };
    add("TI", 0, 1, 1, 0);
    add("AB", 1, 2, 2, 0);
    add("P5", 2, 5, 5, FIELD_FULL_TEXT);
    add("PR", 3, 6, 9, FIELD_FULL_TEXT);
    add("FT", 4, 256, 0x7FFF, FIELD_FULL_TEXT);
    FieldTableHitField(t, "HT", "Hits", "Hits", 5, 0);
    t->DeActivate(t);

    struct Case {
        const char* pattern;
        const char* text;
        u32 count;
    } cases[] = {
        {"*f", "*F", 1},
        {"", "TI,AB,#5,#6:#9,FT,*H", 6},
        {"AB,TI", "TI,AB", 2},
        {"ZZ", "ZZ", 0},
    };
    for (const Case& c : cases) {
        u32 count = 99;
        mmHandle text = NetFieldListText(t, c.pattern, &count);
        EXPECT_STREQ(static_cast<const char*>(text), c.text) << c.pattern;
        EXPECT_EQ(count, c.count) << c.pattern;
        mmFree(text);
    }
    EXPECT_EQ(t->activations, 0u);
    t->Destroy(t);
    mmFree(t);
}

TEST_F(NetUtilTest, ConfigurationCopiesHoldEveryItemInOrder) {
    mmHandle h = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(mmLock(h));
    ConfigActivate(config);
    ConfigStoreItem(config, "L24", "TI", 3);
    ConfigStoreItem(config, "D01", "6", 2);
    ConfigStoreItem(config, "GONE", "x", 2);
    ConfigDeleteItem(config, "GONE");
    ConfigStoreItem(config, "EMPTY", nullptr, 0);
    mmHandle c = NetConfigCopy(config);
    auto* copy = static_cast<ConfigObject_t*>(mmLock(c));
    ConfigActivate(copy);
    std::vector<std::string> tags;
    for (const char* tag = ConfigFirstItem(copy, nullptr, nullptr); tag != nullptr;
         tag = ConfigNextItem(copy, nullptr, nullptr))
        tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"L24", "D01", "EMPTY"}));
    char text[8];
    EXPECT_STREQ(ConfigGetItemText(copy, "L24", text, sizeof text), "TI");
    // The copy is its own: a change to the original does not reach it.
    ConfigStoreItem(config, "L24", "AB", 3);
    EXPECT_STREQ(ConfigGetItemText(copy, "L24", text, sizeof text), "TI");
    ConfigDeActivate(copy);
    ConfigDestroy(copy);
    mmFree(c);
    ConfigDeActivate(config);
    ConfigDestroy(config);
    mmFree(h);
}

// ---- the term-list reply cache ----------------------------------------------------------

// An entry record: the term (the key part), then where the full entry goes.
struct Term {
    char key[48];
    std::string* full;
};

void ReadTerm(u32 index, void* entry, i32) {
    auto* t = static_cast<Term*>(entry);
    if (FindRespRec(index) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    RespRecDescriptor d[] = {{t->key, static_cast<u16>(RESP_CHARS + sizeof t->key)}, {}};
    UnpackRespRec(d, nullptr);
    if (t->full != nullptr)
        *t->full = std::string("full ") + t->key;
}

i32 CompareTerms(const void* a, const void* b) {
    return std::strcmp(static_cast<const Term*>(a)->key, static_cast<const Term*>(b)->key);
}

i32 CopyTerm(void* destination, const void* entry) {
    const auto* t = static_cast<const Term*>(entry);
    i32 size = static_cast<i32>(std::strlen(t->key)) + 1;
    if (destination != nullptr)
        std::memcpy(destination, t->key, static_cast<size_t>(size));
    return size;
}

class TermCacheTest : public remotetest::RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        handle_ = NetTermListCacheCreate(3, sizeof(Term), ReadTerm, CompareTerms, CopyTerm);
        cache_ = NetTermListCacheLock(handle_);
    }
    void TearDown() override {
        NetTermListCacheUnlock(cache_);
        NetTermListCacheDestroy(cache_);
        EXPECT_EQ(mmGetStateForTests().vmused, vmStart_);
        RemoteTest::TearDown();
    }

    // Stores a reply of the terms (flag 0x10 when more follow) for a lookup
    // of kind from position.
    void Store(i32 owner, i32 kind, const char* position, const std::vector<std::string>& terms,
               bool more, const char* text1 = "PAT", const char* text2 = "TI") {
        std::vector<fakeneb::Record> records;
        for (const std::string& t : terms)
            records.push_back(fakeneb::Record().Text(t));
        fakeneb::ReplyOptions options;
        options.lastFlags = more ? 0x10 : 0;
        bytes_ = fakeneb::EncodeReply(KRS_READIX, 1, records, options)[0];
        ASSERT_EQ(SetResponse(bytes_.data(), static_cast<u32>(bytes_.size())), 0u);
        Term p = At(position);
        NetTermListCacheStore(cache_, owner, kind, &p, text1, text2, GetMsgHeader(), 8);
    }

    Term At(const char* key, std::string* full = nullptr) {
        Term t{};
        std::snprintf(t.key, sizeof t.key, "%s", key);
        t.full = full;
        return t;
    }

    // The answer and the key it leaves in the position.
    std::pair<i32, std::string> Look(i32 owner, i32 kind, const char* from,
                                     const char* text1 = "PAT", const char* text2 = "TI") {
        std::string full;
        Term p = At(from, &full);
        i32 answer = NetTermListCacheLookup(cache_, owner, kind, &p, text1, text2);
        if (answer == TLC_FOUND) {
            EXPECT_EQ(full, std::string("full ") + p.key);
        }
        return {answer, p.key};
    }

    u32 vmStart_ = mmGetStateForTests().vmused;
    mmHandle handle_ = nullptr;
    TermListCache_t* cache_ = nullptr;
    fakeneb::Bytes bytes_;
};

TEST_F(TermCacheTest, LookupsWalkAStoredPageInEveryDirection) {
    Store(7, TLC_LOCATE, "C", {"C", "D", "F", "G"}, true);
    using R = std::pair<i32, std::string>;
    EXPECT_EQ(Look(7, TLC_LOCATE, "E"), R(TLC_FOUND, "F"));
    EXPECT_EQ(Look(7, TLC_NEXT, "F"), R(TLC_FOUND, "G"));
    EXPECT_EQ(Look(7, TLC_PREV, "G"), R(TLC_FOUND, "F"));
    EXPECT_EQ(Look(7, TLC_PREV, "D"), R(TLC_FOUND, "C"));
    // From a remembered entry after the position, the walk starts again.
    EXPECT_EQ(Look(7, TLC_NEXT, "F"), R(TLC_FOUND, "G"));
    EXPECT_EQ(Look(7, TLC_LOCATE, "D"), R(TLC_FOUND, "D"));
    // From a remembered entry before the position, a previous-lookup too.
    EXPECT_EQ(Look(7, TLC_PREV, "H"), R(TLC_NOT_HELD, "H"));  // past the page, more follow
    EXPECT_EQ(Look(7, TLC_PREV, "G"), R(TLC_FOUND, "F"));
    // Before the page, the start is not known: ask the server.
    EXPECT_EQ(Look(7, TLC_PREV, "C").first, TLC_NOT_HELD);
    EXPECT_EQ(Look(7, TLC_FIRST, "").first, TLC_NOT_HELD);
    // Another owner, other texts, texts differing only in case: not held.
    EXPECT_EQ(Look(8, TLC_LOCATE, "D").first, TLC_NOT_HELD);
    EXPECT_EQ(Look(7, TLC_LOCATE, "D", "PAT", "AB").first, TLC_NOT_HELD);
    EXPECT_EQ(StrHashNoCase("pat"), StrHashNoCase("PAT"));
    EXPECT_EQ(Look(7, TLC_LOCATE, "D", "pat").first, TLC_NOT_HELD);
}

TEST_F(TermCacheTest, EndsAreKnownFromEmptyRepliesAndLastPages) {
    // An empty reply to a next-lookup: nothing follows the position.
    Store(1, TLC_NEXT, "M", {}, false);
    EXPECT_EQ(Look(1, TLC_NEXT, "M").first, TLC_PAST_END);
    // A page without flag 0x10 reaches the end.
    Store(1, TLC_LOCATE, "P", {"P", "Q"}, false, "X");
    EXPECT_EQ(Look(1, TLC_NEXT, "Q", "X").first, TLC_PAST_END);
    EXPECT_EQ(Look(1, TLC_LAST, "", "X"), std::make_pair(TLC_FOUND, std::string("Q")));
    // The first page reaches the start; a previous-lookup at remembered
    // position 0 starts at the last entry.
    Store(1, TLC_FIRST, "", {"A", "B", "C"}, true, "Y");
    EXPECT_EQ(Look(1, TLC_FIRST, "", "Y"), std::make_pair(TLC_FOUND, std::string("A")));
    EXPECT_EQ(Look(1, TLC_PREV, "Bz", "Y"), std::make_pair(TLC_FOUND, std::string("B")));
    EXPECT_EQ(Look(1, TLC_PREV, "A", "Y").first, TLC_BEFORE_START);
    NetTermListCacheDropEnds(cache_);
    EXPECT_EQ(NetTermListCacheUsedSlots(cache_), 0u);
}

TEST_F(TermCacheTest, AFullTableReplacesTheLeastRecentlyUsedSlot) {
    Store(1, TLC_LOCATE, "A", {"A", "B"}, true, "one");
    Store(1, TLC_LOCATE, "A", {"A", "B"}, true, "two");
    Store(1, TLC_LOCATE, "A", {"A", "B"}, true, "three");
    ASSERT_EQ(Look(1, TLC_LOCATE, "A", "one").first, TLC_FOUND);  // "one" is now younger
    Store(1, TLC_LOCATE, "A", {"A", "B"}, true, "four");
    EXPECT_EQ(Look(1, TLC_LOCATE, "A", "one").first, TLC_FOUND);
    EXPECT_EQ(Look(1, TLC_LOCATE, "A", "two").first, TLC_NOT_HELD);
    EXPECT_EQ(Look(1, TLC_LOCATE, "A", "three").first, TLC_FOUND);
    EXPECT_EQ(Look(1, TLC_LOCATE, "A", "four").first, TLC_FOUND);
}

// A reply whose header counts one record more than it holds: reading the
// highest key jumps out of the store, which must leave no copy of the reply
// and no slot behind (TearDown counts the memory).
TEST_F(TermCacheTest, ADamagedReplyJumpsOutAndKeepsNothing) {
    bytes_ = fakeneb::EncodeReply(KRS_READIX, 1, {fakeneb::Record().Text("A")})[0];
    const size_t recordCountAt = 14;
    fakeneb::Put16(bytes_, recordCountAt, 2);
    ASSERT_EQ(SetResponse(bytes_.data(), static_cast<u32>(bytes_.size())), 0u);
    Term p = At("A");
    EXPECT_NE(ErrorTrapRun([&] {
                  NetTermListCacheStore(cache_, 1, TLC_LOCATE, &p, "x", "y", GetMsgHeader(), 0);
              }),
              0);
    ClearError();
    EXPECT_EQ(NetTermListCacheUsedSlots(cache_), 0u);
}

TEST_F(TermCacheTest, TheMemoryManagerTakesRepliesBack) {
    Store(1, TLC_LOCATE, "A", {"A", "B"}, true, "one");
    Store(1, TLC_LOCATE, "A", {"A", "B"}, true, "two");
    NetTermListCacheDiscard(cache_, 1, nullptr);
    EXPECT_EQ(NetTermListCacheUsedSlots(cache_), 0u);
    EXPECT_EQ(Look(1, TLC_LOCATE, "A", "one").first, TLC_NOT_HELD);
    // Replies that continue in a further message are never stored.
    std::vector<fakeneb::Record> records;
    for (int i = 0; i < 80; ++i)
        records.push_back(fakeneb::Record().Text("term number " + std::to_string(100 + i)));
    bytes_ = fakeneb::EncodeReply(KRS_READIX, 1, records)[0];
    ASSERT_EQ(SetResponse(bytes_.data(), static_cast<u32>(bytes_.size())), 0u);
    Term p = At("A");
    NetTermListCacheStore(cache_, 1, TLC_LOCATE, &p, "x", "y", GetMsgHeader(), 0);
    EXPECT_EQ(NetTermListCacheUsedSlots(cache_), 0u);
}

}  // namespace
