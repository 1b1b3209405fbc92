// Client character transformations: shared between members, replaced,
// cleared, and applied to typed text.
#include "core/runtime/clienttx.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/trie.h"

namespace {

// A database handle as the group access sees it: a configuration and its
// members (a single database is its own only member).
struct FakeDatabase {
    ConfigObject_t config;
    std::vector<FakeDatabase*> members;
    int activations = 0;
};

FakeDatabase* Fake(VirtualDatabase_t* d) {
    return reinterpret_cast<FakeDatabase*>(d);
}
VirtualDatabase_t* Handle(FakeDatabase* d) {
    return reinterpret_cast<VirtualDatabase_t*>(d);
}

const DatabaseGroupAccess kAccess = {
    [](VirtualDatabase_t* d) { ++Fake(d)->activations; },
    [](VirtualDatabase_t* d) { --Fake(d)->activations; },
    [](VirtualDatabase_t* d) { return static_cast<u32>(Fake(d)->members.size()); },
    [](VirtualDatabase_t* d, u32 i) { return Handle(Fake(d)->members[i]); },
    [](VirtualDatabase_t*) -> FieldTableObject_t* { return nullptr; },
    [](VirtualDatabase_t* d) { return &Fake(d)->config; },
};

class ClientTxTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        for (FakeDatabase* d : {&a_, &b_, &group_}) {
            ConfigPtrCreate(&d->config);
            ConfigActivate(&d->config);
        }
        a_.members = {&a_};
        b_.members = {&b_};
        group_.members = {&a_, &b_};
        for (FakeDatabase* d : {&a_, &b_})
            ConfigStoreItem(&d->config, CFG_C00_ALL, "pc-437", 7);
        DatabaseGroupAccessSet(&kAccess);
    }
    void TearDown() override {
        VDBClearClientTransformations(Handle(&group_));
        for (FakeDatabase* d : {&a_, &b_, &group_}) {
            ConfigDeActivate(&d->config);
            ConfigDestroy(&d->config);
        }
        RuntimeTest::TearDown();
    }
    static Trie* TrieOf(FakeDatabase& d, const char* tag = "ct.win.pc-437") {
        return reinterpret_cast<Trie*>(HandleRegGet(&d.config, tag));
    }
    static std::string Transform(FakeDatabase& d, const char* text) {
        mmHandle h = ClientTransformString(&d.config, text);
        if (!h)
            return "(none)";
        std::string out(static_cast<char*>(h));
        mmFree(h);
        return out;
    }
    FakeDatabase a_, b_, group_;
};

TEST_F(ClientTxTest, SharedBetweenMembersAndFreedWithTheLast) {
    EXPECT_EQ(VDBSetClientTransformation(Handle(&group_), "win", "pc-437", "82=E9"), 2u);
    Trie* shared = TrieOf(a_);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(TrieOf(b_), shared);
    EXPECT_EQ(TrieRefCount(shared), 2u);
    EXPECT_EQ(group_.activations, 0);

    // Replaced for one member: the first trie loses one holder.
    EXPECT_EQ(VDBSetClientTransformation(Handle(&a_), "win", "pc-437", "82=45"), 1u);
    EXPECT_NE(TrieOf(a_), shared);
    EXPECT_EQ(TrieOf(b_), shared);
    EXPECT_EQ(TrieRefCount(shared), 1u);
    // Replaced for the group: the first trie is freed (checked by the
    // sanitizer), both members share the newest.
    VDBSetClientTransformation(Handle(&group_), "win", "pc-437", "82=4B");
    EXPECT_EQ(TrieOf(a_), TrieOf(b_));

    EXPECT_EQ(VDBSetCurrentCharset(Handle(&group_), "win"), 2u);
    EXPECT_EQ(Transform(a_, "caf\x82"), "cafK");
    EXPECT_EQ(Transform(b_, "\x82\x82"), "KK");
}

TEST_F(ClientTxTest, TransformStringNeedsACurrentSetAndATrie) {
    EXPECT_EQ(Transform(a_, "abc"), "(none)");  // no "CurrentCharset"
    VDBSetCurrentCharset(Handle(&a_), "win");
    EXPECT_EQ(Transform(a_, "abc"), "(none)");  // no transformation for the pair
    VDBSetClientTransformation(Handle(&a_), "win", "pc-437", "61=585858");
    // Three bytes for each: cut to twice the text's length, with its NUL.
    EXPECT_EQ(Transform(a_, "ab"), "XXX");
    EXPECT_EQ(Transform(a_, ""), "");
    VDBSetCurrentCharset(Handle(&a_), "");
    EXPECT_EQ(ConfigGetItemLength(&a_.config, "CurrentCharset"), CONFIG_NO_ITEM);
    EXPECT_EQ(Transform(a_, "ab"), "(none)");
    VDBSetCurrentCharset(Handle(&a_), nullptr);  // already gone: nothing to do
}

// A database that names no character set stores code page 437, as does one
// that names any PC set: typed text is transformed for them as for
// "pc-437"; another set has its own transformations.
TEST_F(ClientTxTest, ADatabaseWithoutACharacterSetIsAPcDatabase) {
    VDBSetClientTransformation(Handle(&group_), "win", "pc-437", "E4=84");
    VDBSetCurrentCharset(Handle(&group_), "win");
    struct Case {
        const char* databaseSet;  // null: no "C00.ALL"
        const char* transformed;
    };
    const Case cases[] = {{nullptr, "Matth\x84i"},
                          {"pc-437", "Matth\x84i"},
                          {"PC-437", "Matth\x84i"},
                          {"PC", "Matth\x84i"},
                          {"iso-8859-1", "(none)"}};
    for (const Case& c : cases) {
        ConfigDeleteItem(&a_.config, CFG_C00_ALL);
        if (c.databaseSet)
            ConfigStoreItem(&a_.config, CFG_C00_ALL, c.databaseSet,
                            static_cast<u32>(std::strlen(c.databaseSet) + 1));
        EXPECT_EQ(Transform(a_, "Matth\xE4i"), c.transformed)
            << (c.databaseSet ? c.databaseSet : "none");
    }
}

TEST_F(ClientTxTest, ClearKeepsTheD11Items) {
    VDBSetClientTransformation(Handle(&group_), "win", "pc-437", "41=61");
    VDBSetClientTransformation(Handle(&group_), "mac", "pc-437", "41=62");
    VDBSetClientTransformation(Handle(&group_), "d110", "x", "41=63");
    EXPECT_EQ(HandleRegCount(&a_.config, "ct."), 3u);
    EXPECT_EQ(VDBClearClientTransformations(Handle(&group_)), 2u);
    EXPECT_EQ(HandleRegCount(&a_.config, "ct."), 1u);
    EXPECT_NE(TrieOf(a_, "CT.D110.X"), nullptr);
    EXPECT_EQ(TrieOf(b_, "ct.win.pc-437"), nullptr);
    // The kept items go with the database's other handle items.
    EXPECT_EQ(HandleRegRelease(&a_.config, nullptr), 1u);
    EXPECT_EQ(HandleRegRelease(&b_.config, nullptr), 1u);
}

TEST_F(ClientTxTest, NoMembersWithoutGroupAccess) {
    DatabaseGroupAccessSet(nullptr);
    EXPECT_EQ(VDBSetClientTransformation(Handle(&a_), "win", "pc-437", "41=61"), 0u);
    EXPECT_EQ(VDBSetCurrentCharset(Handle(&a_), "win"), 0u);
    EXPECT_EQ(HandleRegCount(&a_.config, nullptr), 0u);
}

}  // namespace
