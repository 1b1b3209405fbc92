/*
 * Runs core_Config, the wrapper around a ConfigObject_t record, through the life of that record
 * and of the items in it. A wrapper activates its record when it is built and deactivates it when
 * it goes, and an owning wrapper also frees it, so several tests read the activation count and the
 * allocator's figures around a scope. Other tests follow items from storing through lookup,
 * printing, copying and files, and give the line parser its cases directly. Tests that measure
 * core memory switch the handles over with prHandle::UseMM(1) before they take their baseline.
 */
#include "core/runtime/config.h"

#include <cstdio>
#include <string>

#include "wrap/config.h"
#include "wrap/handles.h"
#include "wrap/tests/wrap_test_support.h"

namespace {

class ConfigTest : public WrapTest {};

// Exposes the counted activation.
class OpenConfig : public core_Config {
  public:
    using core_Config::core_Config;
    using core_Config::pActivate;
    using core_Config::pDeActivate;
};

// The second constructor argument decides ownership: with 0 the record outlives the wrapper and
// keeps its items, with 1 the wrapper's end is also the record's end.
TEST_F(ConfigTest, OwnershipOfTheCoreObject) {
    auto* record = static_cast<ConfigObject_t*>(prAlloc(sizeof(ConfigObject_t)));
    ConfigPtrCreate(record);
    {
        core_Config borrowed(record, 0);
        EXPECT_EQ(1u, record->activations);
        borrowed.StoreItem("KEEP", "yes");
    }
    EXPECT_EQ(0u, record->activations);  // alive, deactivated
    // The borrowed wrapper left the count at 0, so the direct read is bracketed by an activation
    // of its own; the pair brings the count back to 0 before the owner takes over.
    ConfigActivate(record);
    EXPECT_STREQ("yes", ConfigGetStringValue(record, "KEEP", nullptr));
    ConfigDeActivate(record);
    { core_Config owner(record, 1); }  // destroys and frees the record
    // (the fixture checks that the record went back to the allocator)
}

// Two counts are at work: the wrapper's own, and the one in the core record, which stands at 1
// however many activations the wrapper holds.
TEST_F(ConfigTest, SetConfigKeepsTheActivationCount) {
    OpenConfig config;
    // The constructor made the first activation and this call makes the second, hence 2 below.
    config.pActivate();
    EXPECT_EQ(2, config.GetActivations());
    auto* record = static_cast<ConfigObject_t*>(prAlloc(sizeof(ConfigObject_t)));
    ConfigPtrCreate(record);
    config.SetConfig(record, 1);
    EXPECT_EQ(record, config.GetCoreObject());
    EXPECT_EQ(2, config.GetActivations());
    EXPECT_EQ(1u, record->activations);  // the core object is activated once
    config.pDeActivate();
    EXPECT_EQ(1u, record->activations);
    // The wrapper's count goes from 1 to 0 here, and with that step the core record is deactivated
    // too.
    config.pDeActivate();
    EXPECT_EQ(0u, record->activations);
    // Gives back the activation that the constructor had made, so that the destructor has one to
    // release.
    config.pActivate();
}

TEST_F(ConfigTest, ItemsThroughTheCore) {
    core_Config config;
    // Length 0 means the length is taken from the string: four characters and the zero make 5.
    EXPECT_EQ(1, config.StoreItem("TEXT", "abcd", 0));
    EXPECT_EQ(5u, config.GetItemLength("TEXT"));  // with its terminating zero
    // The cast selects the string overload. A null value creates no item, which is why the count
    // below is 3 and not 4.
    EXPECT_EQ(0, config.StoreItem("NONE", static_cast<const char*>(nullptr)));
    EXPECT_EQ(CONFIG_NO_ITEM, config.GetItemLength("NONE"));
    // The largest 32-bit value, kept as decimal text: config[1u] shows the digits, and GetItem
    // converts them back.
    config.StoreItem("NUM", 4294967295ul);
    // With a length given, exactly these four bytes are the item and no zero is counted.
    config.StoreItem("BIN", "\x01\x02\x03\x04", 4);
    EXPECT_EQ(3u, config.GetCount());
    EXPECT_EQ(4294967295ul, config.GetItem("NUM", 7ul));
    EXPECT_EQ(7ul, config.GetItem("MISSING", 7ul));
    char dflt[] = "default";
    EXPECT_STREQ("abcd", config.GetItem("TEXT", dflt));
    // Compares addresses: a missing tag gives back the caller's own default pointer, not a copy of
    // it.
    EXPECT_EQ(dflt, config.GetItem("MISSING", dflt));
    char buffer[3] = {'x', 'x', 'x'};
    // The form with a buffer has no default to fall back on, so a missing tag gives null.
    EXPECT_EQ(nullptr, config.GetItem("MISSING", buffer, 3));
    EXPECT_STREQ("abcd", config["text"]);  // tags fold case
    EXPECT_STREQ("abcd", config[0u]);
    EXPECT_STREQ("4294967295", config[1u]);
    // Indexes follow the order of storing: TEXT 0, NUM 1, BIN 2. Index 3 is the first one past the
    // end.
    EXPECT_EQ(nullptr, config[3u]);
    EXPECT_EQ(1, config.DeleteItem("NUM"));
    EXPECT_EQ(2u, config.GetCount());
    // Adds to the items already there and returns how many it read. Blanks around the equals sign
    // and the quotes around the value are dropped.
    EXPECT_EQ(2u, config.LoadFromString("A=1;B = \"two\"", ';'));
    EXPECT_STREQ("two", config["B"]);
    void* value = nullptr;
    unsigned length = 0;
    EXPECT_STREQ("TEXT", config.FirstItem(&value, &length));
    EXPECT_EQ(5u, length);
    // With NUM deleted, BIN follows TEXT directly. Both output pointers may be null when just the
    // tag is wanted.
    EXPECT_STREQ("BIN", config.NextItem(nullptr, nullptr));

    std::string out = Path("print.txt");
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    config.Print(f);
    // The file has to be closed before ReadFile, or the text might still sit in the stream's
    // buffer.
    std::fclose(f);
    EXPECT_EQ(
        "CONFIGURATION>>>>>>>>>>>>>>>>>>>>>>>>>>>\n  TEXT=abcd\n  BIN=\x01\x02\x03\x04\n"
        "  A=1\n  B=two\n<<<<<<<<<<<<<<<<<<<<<<<<<<<CONFIGURATION\n",
        ReadFile("print.txt"));
}

TEST_F(ConfigTest, CopiesHoldTheirOwnItems) {
    core_Config source;
    source.StoreItem("A", "1");
    core_Config copy(source);
    // Storing under an existing tag replaces the value, so the source now holds 2 while the
    // earlier copy must still hold 1.
    source.StoreItem("A", "2");
    EXPECT_STREQ("1", copy["A"]);
    core_Config assigned;
    assigned.StoreItem("GONE", "x");
    // Assignment replaces the whole set of items instead of merging, so GONE disappears.
    assigned = source;
    EXPECT_STREQ("2", assigned["A"]);
    EXPECT_EQ(nullptr, assigned["GONE"]);
}

TEST_F(ConfigTest, CoreHandleMovesTheRecordIntoCoreMemory) {
    prHandle::UseMM(1);
    u32 before = mmGetStateForTests().vmused;
    long blocks = prAllocLiveBlocks();
    {
        core_Config config;
        config.StoreItem("KEY", "value");
        EXPECT_EQ(blocks + 1, prAllocLiveBlocks());  // the record
        // Asking for the core handle is what moves the record, so any record pointer taken before
        // this call is out of date.
        ConfigObjectHandle handle = config.GetCoreHandle();
        EXPECT_EQ(0, handle.Owns());
        EXPECT_EQ(blocks, prAllocLiveBlocks());  // the record went to core memory
        EXPECT_EQ(handle.Handle(), config.GetCoreObject());
        EXPECT_STREQ("value", config["KEY"]);
        EXPECT_EQ(handle.Handle(), config.GetCoreHandle().Handle());  // moved once
        // Both the copied handle and the view are declared after config, so they are destroyed
        // before it, while the block they refer to still exists.
        ConfigObjectHandle copy(handle);
        core_Config over(copy);  // a second view, not owning
        EXPECT_STREQ("value", over["KEY"]);
    }
    EXPECT_EQ(before, mmGetStateForTests().vmused);  // block and items freed
}

TEST_F(ConfigTest, TagAndFeatureFiles) {
    std::string tags = WriteFile("a.cfg", "NAME = first\nCOUNT = 12\n");
    core_Config config;
    EXPECT_EQ(1, config.LoadFile(tags.c_str(), core_Config::TagFile));
    EXPECT_EQ(0, config.LoadFile(Path("none.cfg").c_str(), core_Config::TagFile));
    std::string feature = Path("a.ftr");
    // The file saved with TagFile is one that LoadFile accepts as a FeatureFile, while the
    // handwritten text file is refused in that role below.
    ASSERT_EQ(1, config.SaveFile(feature.c_str(), core_Config::TagFile));
    core_Config loaded;
    EXPECT_EQ(1, loaded.LoadFile(feature.c_str(), core_Config::FeatureFile));
    EXPECT_STREQ("first", loaded["NAME"]);
    EXPECT_EQ(12ul, loaded.GetItem("COUNT", 0ul));
    EXPECT_EQ(0, loaded.LoadFile(tags.c_str(), core_Config::FeatureFile));  // not a feature file
}

TEST_F(ConfigTest, ResolveTagValue) {
    // One input line with the end character and the results expected from it. In the case a=1;b=2
    // the tag is a, the value is 1, and rest points at b=2, just after the semicolon.
    struct Case {
        const char* line;
        char end;
        const char* tag;
        const char* value;
        const char* rest;  // null: no end character
    } cases[] = {
        {"NAME = \"A\\\"B\" // comment", ';', "NAME", "A\"B", nullptr},
        {"a=1;b=2", ';', "a", "1", "b=2"},
        {"X =1", ';', "X", "1", nullptr},
        {"X=1", ';', "X", "1", nullptr},
        {"  KEY /* note */ = value \r", ';', "KEY", "value", nullptr},
        {"ESC\\=APED = v", ';', "ESC=APED", "v", nullptr},
        {"ONLY", ';', "ONLY", "", nullptr},
        {"EMPTY =   ", ';', "EMPTY", "", nullptr},
        {"   // all comment", ';', "", "", nullptr},
        {";next", ';', "", "", "next"},
        {"Q = \"\\\\\"", ';', "Q", "\"", nullptr},
    };
    for (const Case& c : cases) {
        // The parser takes a modifiable char pointer, so each literal is copied first. The copy
        // must live as long as rest is read, since rest points into the line.
        std::string line = c.line;
        // Starting from old text shows that both outputs are overwritten even when the result is
        // empty, as for the line that is all comment.
        prString tag("stale"), value("stale");
        char* rest = core_Config::ResolveTagValue(line.data(), tag, value, c.end);
        EXPECT_STREQ(c.tag, tag.GetPtr()) << c.line;
        EXPECT_STREQ(c.value, value.GetPtr()) << c.line;
        if (c.rest) {
            ASSERT_NE(nullptr, rest) << c.line;
            EXPECT_STREQ(c.rest, rest) << c.line;
        } else {
            EXPECT_EQ(nullptr, rest) << c.line;
        }
    }
    std::string line = "T = v";
    prString tag;
    // Passing prNullString says that the value is not wanted. It is a shared constant, so the
    // parser must leave it empty, as the size check confirms.
    core_Config::ResolveTagValue(line.data(), tag, const_cast<prString&>(prNullString), ';');
    EXPECT_STREQ("T", tag.GetPtr());
    EXPECT_EQ(0u, prNullString.GetSize());
}

TEST_F(ConfigTest, TypedHandlesHoldRecords) {
    {
        ConfigObjectHandle heap;  // the primitives heap before the environment
        EXPECT_EQ(0, heap.IsCoreBlock());
        ASSERT_NE(nullptr, heap.Lock());
        EXPECT_EQ(0u, heap.Lock()->activations);
        heap.Unlock();
    }
    prHandle::UseMM(1);
    u32 before = mmGetStateForTests().vmused;
    {
        charHandle text(1, 100u);
        EXPECT_EQ(1, text.IsCoreBlock());
        EXPECT_EQ(100u, mmGetSize(text.Handle()));
        char* p = text.Lock();
        // Index 99 is the last of the 100 characters, so the write touches the very end of the
        // block.
        p[99] = 'z';
        EXPECT_EQ(p, static_cast<char*>(text));
        DBListHandle lists(1, 2u);
        // The second argument counts elements, not bytes: two records need at least twice the
        // record size.
        EXPECT_GE(mmGetSize(lists.Handle()), 2 * sizeof(DBList_t));
    }
    EXPECT_EQ(before, mmGetStateForTests().vmused);
}

}  // namespace
