// Tests of structure indexes.
#include "core/dbfiles/structidx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/mm.h"
#include "core/runtime/tagfile.h"
#include "tools/testsupport/fixtures.h"
#include "tools/volbuild/features.h"

namespace structidx_test {

// A database configuration loaded from the builder's feature file.
ConfigObject_t* MakeConfig(const char* code, const std::vector<volbuild::StructureDef>& defs) {
    auto* c = static_cast<ConfigObject_t*>(ConfigCreate());
    // The activation is held for the rest of the test. TearDown gives it back before it destroys
    // the object.
    ConfigActivate(c);
    volbuild::NewFeatureSpec spec;
    spec.wordDefinitions = false;
    spec.structures = defs;
    volbuild::Bytes image = volbuild::NewFeatureFile(spec).Image();
    // The loader takes the image as an mmHandle, so the bytes are copied into a block of the
    // runtime's allocator. The block still belongs to this function, which frees it after the
    // load.
    mmHandle h = mmAlloc(static_cast<u32>(image.size()), MM_SINGLE, 9, 0);
    std::memcpy(h, image.data(), image.size());
    ConfigLoadFeatureFile(c, h);
    mmFree(h);
    // The length counts the terminating zero, so "AB" is stored as 3 bytes. The code has to be in
    // place before Database builds the records, because it becomes the ":AB" suffix of their
    // elements.
    ConfigStoreItem(c, CFG_L07_FAMILY, code, static_cast<u32>(std::strlen(code) + 1));
    return c;
}

volbuild::StructureDef Def(const char* name, const char* elements, const char* longName = "") {
    volbuild::StructureDef d;
    d.name = name;
    d.elements = elements;
    d.longName = longName;
    return d;
}

// Group databases stand in as numbers 1..n; database k's configuration is
// configs[k - 1]; the group is any other number.
std::vector<ConfigObject_t*> g_members;
// The pointer is a number in disguise and must not be dereferenced; the callbacks in kAccess turn
// it back into an index.
VirtualDatabase_t* Db(uptr k) {
    return reinterpret_cast<VirtualDatabase_t*>(k);
}
// Member index 0 becomes Db(1), whose configuration is g_members[0]. The last callback has no
// range check, so it may be given member numbers but not the group's own number.
const DatabaseGroupAccess kAccess = {
    [](VirtualDatabase_t*) {},
    [](VirtualDatabase_t*) {},
    [](VirtualDatabase_t*) { return static_cast<u32>(g_members.size()); },
    [](VirtualDatabase_t*, u32 i) { return Db(i + 1); },
    [](VirtualDatabase_t*) -> FieldTableObject_t* { return nullptr; },
    [](VirtualDatabase_t* d) { return g_members[reinterpret_cast<uptr>(d) - 1]; },
};

// Configurations made through Database belong to the fixture, which terminates their indexes and
// frees them in TearDown. Tests use the returned pointers without freeing them.
class StructIdxTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        g_members.clear();
    }
    void TearDown() override {
        for (auto* c : configs_) {
            // The group test has already terminated two of its configurations by now, so this call
            // must also work a second time.
            SITerminateStructureIndexInformation(c);
            EXPECT_EQ(HandleRegCount(c, ":SI."), 0u);
            ConfigDeActivate(c);
            ConfigDestroy(c);
            // ConfigDestroy leaves the object's own memory, which came from ConfigCreate.
            mmFree(c);
        }
        g_members.clear();
        ProcessTest::TearDown();
    }
    ConfigObject_t* Database(const char* code, const std::vector<volbuild::StructureDef>& defs) {
        ConfigObject_t* c = MakeConfig(code, defs);
        configs_.push_back(c);
        SIInitializeStructureIndexInformation(c);
        return c;
    }
    // A failed lookup comes back as the text "<null>", so tables can compare hits and misses as
    // strings.
    std::string Elements(ConfigObject_t* c, const char* name, VirtualDatabase_t* group = nullptr,
                         int* status = nullptr) {
        StructureIndex_t* r = SILookupStructureIndex(c, name, group, status);
        return r ? SIGetElements(r) : "<null>";
    }
    std::vector<ConfigObject_t*> configs_;
};

// An element gains "@@" in front and the database code behind, and the separators stay: "TI.AU"
// becomes "@@TI:AB.@@AU:AB". Empty elements fall back to the structure's name, and an "@@" already
// present is not doubled.
TEST_F(StructIdxTest, DefinitionsBecomeRecords) {
    ConfigObject_t* c = Database("AB", {Def("SEC", "SE", "Sections"), Def("PATH", "TI.AU"),
                                        Def("ALT", "TI,AU"), Def("NOEL", ""), Def("PRE", "@@XX")});
    EXPECT_EQ(Elements(c, "SEC"), "@@SE:AB");
    EXPECT_EQ(Elements(c, "sec"), "@@SE:AB");
    EXPECT_EQ(Elements(c, "PATH"), "@@TI:AB.@@AU:AB");
    EXPECT_EQ(Elements(c, "ALT"), "@@TI:AB,@@AU:AB");
    EXPECT_EQ(Elements(c, "NOEL"), "@@NOEL:AB");
    EXPECT_EQ(Elements(c, "PRE"), "@@XX:AB");
    StructureIndex_t* sec = SILookupStructureIndex(c, "SEC", nullptr, nullptr);
    EXPECT_STREQ(SIGetLongName(sec), "Sections");
    EXPECT_STREQ(SIGetShortName(sec), "SEC");
    EXPECT_EQ(SIIsNestable(sec), 1);
    EXPECT_EQ(SIIsNestable(SILookupStructureIndex(c, "ALT", nullptr, nullptr)), 0);
    EXPECT_EQ(SIIsUniversal(sec), 0);
    EXPECT_STREQ(ConfigGetItem(c, ":HasStructureIndexes", nullptr, 0), "1");
    // The records are never ordinary items: a feature file written now holds none.
    EXPECT_EQ(ConfigGetItemLength(c, ":SI.SEC"), CONFIG_NO_ITEM);
}

// Status 30 covers an unknown name, a foreign code and an empty step in a path; 31 is a path
// through the non-nestable ALT. A database without structures gives null with status 0, so null
// alone does not mean an error.
TEST_F(StructIdxTest, LookupStatusTable) {
    ConfigObject_t* c = Database("AB", {Def("SEC", "SE"), Def("PAR", "PA"), Def("ALT", "TI,AU")});
    ConfigObject_t* none = Database("CD", {});
    struct Case {
        ConfigObject_t* config;
        const char* name;
        const char* elements;
        int status;
    } cases[] = {
        {c, "SEC.PAR", "@@SE:AB.@@PA:AB", 0}, {c, "SEC.PAR.", "@@SE:AB.@@PA:AB", 0},
        {c, "SEC:AB", "@@SE:AB", 0},          {c, "SEC:ab", "@@SE:AB", 0},
        {c, "SEC:CD", "<null>", 30},          {c, "NOPE", "<null>", 30},
        {c, "SEC.NOPE", "<null>", 30},        {c, "SEC.ALT", "<null>", 31},
        {c, "SEC..PAR", "<null>", 30},        {none, "SEC", "<null>", 0},
    };
    for (const Case& k : cases) {
        // No case expects -1, so a lookup that leaves the status unwritten fails.
        int status = -1;
        EXPECT_EQ(Elements(k.config, k.name, nullptr, &status), k.elements) << k.name;
        EXPECT_EQ(status, k.status) << k.name;
    }
    // The path made a derived record that the walk skips.
    StructureIndex_t* derived = SILookupStructureIndex(c, "SEC.PAR", nullptr, nullptr);
    EXPECT_EQ(derived->derived, 1);
    std::vector<std::string> walked;
    for (StructureIndex_t* r = SIFirstStructureIndex(c); r; r = SINextStructureIndex(c))
        walked.emplace_back(SIGetShortName(r));
    // The order is by name, not the SEC, PAR, ALT order of the definitions.
    EXPECT_EQ(walked, (std::vector<std::string>{"ALT", "PAR", "SEC"}));
}

TEST_F(StructIdxTest, GroupsMergeAndAskTheirMembers) {
    ConfigObject_t* one = Database("AB", {Def("SEC", "SE"), Def("ONLY", "ON")});
    ConfigObject_t* two = Database("CD", {Def("SEC", "SX")});
    ConfigObject_t* group = Database("GR", {});
    // The members and the access table must be set before the group calls below, which reach the
    // configurations through them.
    g_members = {one, two};
    DatabaseGroupAccessSet(&kAccess);
    SIInitializeGroupStructureIndexInformation(group, Db(1));
    SIInitializeGroupStructureIndexInformation(group, Db(2));
    // SEC exists in both members, so its elements are joined by a comma in the order the members
    // were added. ONLY comes from one member and stays as it was.
    EXPECT_EQ(Elements(group, "SEC"), "@@SE:AB,@@SX:CD");
    EXPECT_EQ(Elements(group, "ONLY"), "@@ON:AB");
    // A name qualified by a member's code is asked of the members.
    int status = -1;
    EXPECT_EQ(Elements(group, "SEC:CD", Db(100), &status), "@@SX:CD");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Elements(group, "SEC:XY", Db(100), &status), "<null>");
    EXPECT_EQ(status, 30);
    // The copies belong to the group: members may close first.
    SITerminateStructureIndexInformation(one);
    EXPECT_EQ(Elements(group, "ONLY"), "@@ON:AB");

    // The copy belongs to the caller: it must stay readable after the group's records are gone,
    // and is released with SIFreeStructureIndex.
    StructureIndex_t* copy =
        SICopyStructureIndex(SILookupStructureIndex(group, "SEC", nullptr, nullptr));
    SITerminateStructureIndexInformation(group);
    EXPECT_STREQ(SIGetElements(copy), "@@SE:AB,@@SX:CD");
    SIFreeStructureIndex(copy);
}

}  // namespace structidx_test
