// The local database list over volumes built by the volume builder: disc
// lists and DISC.VFF volumes, sorting and the heading, lazy Locate and
// LocateVolume, Refresh after a disc swap, the core resource file, Open of
// entries and groups, and volumes whose files are damaged.
#include "core/localdb/dblist.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/dirfile.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/searchcache.h"
#include "tools/testsupport/fixtures.h"
#include "tools/volbuild/database.h"
#include "tools/volbuild/dirfiles.h"
#include "tools/volbuild/volbuild.h"

namespace dblist_test {

namespace fs = std::filesystem;

u32 gClock = 10000;
u32 TestClock() {
    return gClock;
}

// Counts directory searches, to see which volumes a scan looked at.
u32 gSearches = 0;
void* (*gPlatformFindFirst)(const char*, const char*, VolumeOsFound*) = nullptr;
void* CountingFindFirst(const char* dir, const char* pattern, VolumeOsFound* found) {
    ++gSearches;
    return gPlatformFindFirst(dir, pattern, found);
}

// One database of a disc-list volume.
struct Db {
    std::string code;
    std::string title;
    std::vector<std::pair<std::string, std::string>> settings;  // CODE.TAG items
};

// The shared volume fixture (a scratch directory reached as drive C:,
// local-directory volumes under VOLS, the core resource file in the override
// directory RSC) with the volume table's clock and directory searches in the
// test's hands.
class DbListTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        gSearches = 0;
        gClock = 10000;
    }

    void ChooseVolumeOs(VolumeOs& os) override {
        VolumeTest::ChooseVolumeOs(os);
        os.clock = TestClock;
        gPlatformFindFirst = VolumeOsPlatform().findFirst;
        os.findFirst = CountingFindFirst;
    }
    DBList_t* MakeList(ConfigObject_t* config = nullptr) {
        DestroyList();
        StartVolumes();
        list_ = LocalDBListCreate(config);
        return list_;
    }

    // A disc-list volume: directory file, DISC.DBL, every database's T0 file.
    static void WriteDiscList(const fs::path& dir, const std::string& dirFile,
                              const std::vector<Db>& dbs) {
        std::vector<volbuild::DirectoryDatabase> entries;
        std::vector<volbuild::DiscEntry> records;
        for (const Db& db : dbs) {
            entries.push_back({db.code, {{"T0", db.code + ".T0"}}, db.settings});
            records.push_back({db.code, db.title, "About " + db.code});
        }
        volbuild::WriteFile((dir / dirFile).string(),
                            volbuild::DirectoryFileText(entries, {{"HLP", "DISC.HLP"}}));
        volbuild::WriteFile((dir / "DISC.DBL").string(), volbuild::DiscList(records));
    }
    void LocalDiscList(const std::string& volume, const std::vector<Db>& dbs) {
        WriteDiscList(dir_ / "VOLS" / volume, volume + ".DIR", dbs);
    }

    std::string Item(ConfigObject_t* config, const char* tag) {
        ConfigActivate(config);
        u32 length = ConfigGetItemLength(config, tag);
        const char* value = ConfigGetItem(config, tag, nullptr, 0);
        std::string text = length == CONFIG_NO_ITEM ? "(absent)"
                           : value                  ? std::string(value, strnlen(value, length))
                                                    : "(empty)";
        ConfigDeActivate(config);
        return text;
    }
    std::string Info(u32 index, const char* tag) {
        ConfigObject_t* c = list_->GetInfo(list_, index);
        return c ? Item(c, tag) : "(no entry)";
    }
    // The codes in list order.
    std::string Codes() {
        std::string codes;
        for (u32 i = 0; i < list_->Count(list_); ++i) {
            codes += (i ? " " : "") + Info(i, CFG_L01_CODE);
        }
        return codes;
    }
};

// ---- disc lists and DISC.VFF ---------------------------------------------------------

TEST_F(DbListTest, DiscListVolumeListsItsDatabases) {
    LocalDiscList("DISC1", {{"ABCD1234", "BOOK LIST", {}},
                            {"EFGH", "Journals", {{CFG_L07_FAMILY, "JX"}}},
                            {"IJKL", "Maps", {}}});
    MakeList();
    EXPECT_EQ(LastErrorCode(), 0u);
    list_->Activate(list_);
    EXPECT_EQ(list_->Count(list_), 0u);  // nothing is scanned before it is asked for
    EXPECT_EQ(list_->Refresh(list_), 1);
    ASSERT_EQ(list_->Count(list_), 3u);
    EXPECT_EQ(Codes(), "ABCD1234 EFGH IJKL");
    struct Case {
        u32 index;
        const char* tag;
        std::string value;
    } cases[] = {
        {0, CFG_L03_TITLE, "BOOK LIST"},
        {0, CFG_L08_SHORT_NAME, "BOOK"},
        {0, CFG_L07_FAMILY, "AB"},
        {0, CFG_L04_SECOND_TEXT, "About ABCD1234"},
        {1, CFG_L07_FAMILY, "JX"},
        {0, CFG_49_DISC_LIST_INDEX, "0"},
        {1, CFG_49_DISC_LIST_INDEX, "1"},
        {2, CFG_49_DISC_LIST_INDEX, "2"},
        {2, CFG_50_DISC_LIST_COUNT, "3"},
        {0, CFG_54_VOLUME, "DISC1"},
        {0, CFG_58_MEMBER_VOLUMES, "DISC1"},
        {0, CFG_57_DIRECTORY_FILE, "DISC1.DIR"},
        {1, CFG_L32_IS_DATABASE, "1"},
        {1, CFG_L31_FOUND_ON_VOLUME, "1"},
        {1, CFG_L36_ON_VOLUME, "1"},
        {1, CFG_L23_KIND, "0"},
        {2, CFG_L14_HELP_FILE, native_ + "VOLS\\DISC1\\DISC.HLP"},
        {2, CFG_21_RECORD_TEXT, native_ + "VOLS\\DISC1\\IJKL.T0"},
        {0, "CORE.MapTo", "****"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Info(c.index, c.tag), c.value) << c.index << " " << c.tag;
    }
    EXPECT_EQ(Info(0, CFG_L00_CORE_NOTICE), LocalDBListNotice);
    EXPECT_EQ(list_->GetInfo(list_, 3), nullptr);
    EXPECT_EQ(list_->Refresh(list_), 0);  // nothing changed
    list_->DeActivate(list_);
}

TEST_F(DbListTest, FeatureFileVolumeListsItsCodesAndSetsTheAlias) {
    fs::path vol = dir_ / "VOLS" / "VFF1";
    fs::create_directories(dir_ / "VOLS" / "MEMBER");
    std::string longCode(20, 'Q');
    volbuild::FeatureFile vff = volbuild::DiscVff({
        {"AAAA",
         {{CFG_L03_TITLE, volbuild::TextValue("First")},
          {CFG_L05_PRIVATE, volbuild::TextValue("x")}}},
        {"bbbb",
         {{CFG_L03_TITLE, volbuild::TextValue("Second")},
          {CFG_58_MEMBER_VOLUMES, volbuild::TextValue("MEMBER 1, VFF1 2")},
          {CFG_51_FEATURE_FILE, volbuild::TextValue("SUB\\BBBB.DFF")}}},
        {"CCCC",
         {{CFG_58_MEMBER_VOLUMES, volbuild::TextValue("NOWHERE 1")}}},  // member volume absent
        {longCode, {}},
    });
    volbuild::WriteFile((vol / "DISC.VFF").string(), vff.Image());
    WriteDiscList(vol, "X.DIR", {{"XXXX", "Not read", {}}});  // DISC.VFF wins
    MakeList();
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "AAAA BBBB");
    EXPECT_EQ(Info(0, CFG_L03_TITLE), "First");
    EXPECT_EQ(Info(0, CFG_L07_FAMILY), "#P");
    EXPECT_EQ(Info(1, CFG_58_MEMBER_VOLUMES), "MEMBER,VFF1");
    EXPECT_EQ(Info(1, CFG_51_FEATURE_FILE), native_ + "VOLS\\VFF1\\SUB\\BBBB.DFF");
    EXPECT_EQ(Info(1, CFG_54_VOLUME), "VFF1");
    EXPECT_EQ(Info(1, CFG_L32_IS_DATABASE), "1");
    EXPECT_EQ(std::string(NativeFSLookupVolume("AAAA", 0)), "VFF1");  // the alias
    EXPECT_EQ(LastErrorCode(), 0u);
}

// ---- sorting, heading, Locate, LocateVolume --------------------------------------------

TEST_F(DbListTest, EntriesAreSortedByVolumeThenByScanOrder) {
    LocalDiscList("VOLB", {{"BBB2", "b2", {}}, {"BBB1", "b1", {}}});
    LocalDiscList("VOLA", {{"AAAA", "a", {}}});
    ConfigObject_t settings;
    ConfigPtrCreate(&settings);
    ConfigActivate(&settings);
    ConfigStoreItem(&settings, "CORE.StructuredDBList", "1", 2);
    MakeList(&settings);
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "$LOCAL AAAA BBB2 BBB1");  // the heading first
    EXPECT_EQ(Info(0, CFG_L32_IS_DATABASE), "0");
    EXPECT_EQ(list_->Open(list_, 0), nullptr);  // a heading opens nothing...
    EXPECT_EQ(LastErrorCode(), 0u);             // ...and that is no error
    EXPECT_EQ(list_->Open(list_, 9), nullptr);
    EXPECT_EQ(LastErrorCode(), 0u);

    DestroyList();

    // Another order of volumes; a volume looked at first, then all: one heading.
    LocalDatabaseListSetCompare([](const char* a, const char* b) { return -std::strcmp(a, b); });
    MakeList(&settings);
    u32 count = 0;
    EXPECT_EQ(list_->LocateVolume(list_, "VOLA", &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "BBB2 BBB1 AAAA $LOCAL");
    ConfigDeActivate(&settings);
    ConfigDestroy(&settings);
}

TEST_F(DbListTest, LocateScansVolumesOnlyUntilTheCodeIsFound) {
    LocalDiscList("VOL1", {{"ONE1", "1", {}}});
    LocalDiscList("VOL2", {{"TWO2", "2", {}}});
    LocalDiscList("VOL3", {{"THRE", "3", {}}});
    MakeList();
    // The volume table lists directories in the system's order: find the
    // code of the second volume scanned.
    std::vector<std::string> order;
    NativeFSActivate();
    for (const char* v = NativeFSFirstVolume(0); v; v = NativeFSNextVolume()) {
        if (v[0] == 'V')
            order.push_back(v);
    }
    NativeFSDeActivate();
    ASSERT_EQ(order.size(), 3u);
    const char* second = order[1] == "VOL1" ? "one1" : order[1] == "VOL2" ? "two2" : "thre";

    i32 index = list_->Locate(list_, second);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ut_stricmp(Info(static_cast<u32>(index), CFG_L01_CODE).c_str(), second), 0);
    EXPECT_EQ(list_->Count(list_), 2u);  // the third volume is not read yet

    EXPECT_EQ(list_->Locate(list_, "NONE"), -1);  // reads the rest
    EXPECT_EQ(list_->Count(list_), 3u);
    u32 searches = gSearches;
    EXPECT_EQ(list_->Locate(list_, "NONE"), -1);
    EXPECT_EQ(gSearches, searches);  // a full scan is not repeated

    u32 count = 0;
    index = list_->LocateVolume(list_, "vol3", &count);
    ASSERT_GE(index, 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Info(static_cast<u32>(index), CFG_L01_CODE), "THRE");
}

TEST_F(DbListTest, LocateVolumeScansThatVolumeAlone) {
    LocalDiscList("VOL1", {{"ONE1", "1", {}}, {"ONE2", "2", {}}});
    LocalDiscList("VOL2", {{"TWO2", "2", {}}});
    MakeList();
    u32 count = 0;
    EXPECT_EQ(list_->LocateVolume(list_, "VOL1", &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list_->Count(list_), 2u);
    EXPECT_EQ(list_->LocateVolume(list_, "VOL9", &count), -1);
    EXPECT_EQ(count, 0u);
}

#if !defined(_WIN32)
// Drives come from the drive map: a CD in E is swapped for another.
TEST_F(DbListTest, RefreshFollowsADiscSwap) {
    for (const char* d : {"cd1", "cd2", "cdD"})
        fs::create_directories(dir_ / d);
    WriteDiscList(dir_ / "cd1", "DISC1.DIR", {{"OLD1", "Old", {}}});
    volbuild::WriteFile((dir_ / "cd1" / "OTHER.DIR").string(), "NOT.READ = 1\n");
    WriteDiscList(dir_ / "cd2", "DISC2.DIR", {{"NEW1", "New", {}}, {"NEW2", "New 2", {}}});
    WriteDiscList(dir_ / "cdD", "DDD.21", {{"DDDD", "On D", {}}});
    NativeFSMapDrive('E', (dir_ / "cd1").c_str(), VOLUME_DRIVE_CDROM, "DISC1");
    NativeFSMapDrive('D', (dir_ / "cdD").c_str(), VOLUME_DRIVE_CDROM, "DISCD");
    MakeList();
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "DDDD OLD1");  // drive D before drive E
    EXPECT_EQ(Info(1, CFG_54_VOLUME), "DISC1:E");
    EXPECT_EQ(Info(1, CFG_21_RECORD_TEXT), "DISC1:E:OLD1.T0");
    gClock += 101;
    EXPECT_EQ(list_->Refresh(list_), 0);

    NativeFSMapDrive('E', (dir_ / "cd2").c_str(), VOLUME_DRIVE_CDROM, "DISC2");
    gClock += 101;
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "DDDD NEW1 NEW2");
    u32 count = 0;
    EXPECT_EQ(list_->LocateVolume(list_, ":E", &count), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list_->Locate(list_, "OLD1"), -1);
}

// A list that was only scanned in part (Locate stops at its first hit) still
// drops the entries of a disc that was taken out of its drive.
TEST_F(DbListTest, RefreshAfterAPartialScanDropsASwappedDisc) {
    for (const char* d : {"cd1", "cd2"})
        fs::create_directories(dir_ / d);
    WriteDiscList(dir_ / "cd1", "DISC1.DIR", {{"OLD1", "Old", {}}});
    WriteDiscList(dir_ / "cd2", "DISC2.DIR", {{"NEW1", "New", {}}});
    NativeFSMapDrive('E', (dir_ / "cd1").c_str(), VOLUME_DRIVE_CDROM, "DISC1");
    MakeList();
    ASSERT_EQ(list_->Locate(list_, "OLD1"), 0);

    NativeFSMapDrive('E', (dir_ / "cd2").c_str(), VOLUME_DRIVE_CDROM, "DISC2");
    gClock += 101;
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "NEW1");
    EXPECT_EQ(list_->Locate(list_, "OLD1"), -1);
}
#endif

// ---- the core resource file and Open ---------------------------------------------------

TEST_F(DbListTest, CoreSettingsAndResourcesReachTheEntryAtOpen) {
    volbuild::FeatureFile rsc;
    rsc.SetText("CORE.KEPT", "resource");
    rsc.SetText("CORE.RSCONLY", "resource");
    rsc.SetText("D110.AB", "family AB");
    rsc.SetText("D111.ABCD", "code ABCD");
    rsc.SetText("D112.EF", "other family");
    rsc.SetText("CORE.MapTo.AB", "MAPPED");
    volbuild::WriteFile((dir_ / "RSC" / "MINE.RSC").string(), rsc.Image());
    LocalDiscList("DISC1", {{"ABCD", "A", {}}});
    ConfigObject_t settings;
    ConfigPtrCreate(&settings);
    ConfigActivate(&settings);
    for (auto [tag, value] :
         std::vector<std::pair<const char*, const char*>>{{"CORE.KEPT", "program"},
                                                          {"CORE.ResourceFileName", "mine.rsc"},
                                                          {"ILSOPERATOR", "op"},
                                                          {"MM.VM_DESIRED", "9000000"},
                                                          {"CORE.OldKeyLimitCode", "abcd"},
                                                          {"CORE", "x"}}) {
        ConfigStoreItem(&settings, tag, value, static_cast<u32>(std::strlen(value) + 1));
    }
    MakeList(&settings);
    ConfigDeActivate(&settings);
    ConfigDestroy(&settings);
    ASSERT_EQ(LastErrorCode(), 0u);
    ASSERT_EQ(list_->Locate(list_, "ABCD"), 0);

    // The entry names no database files: the local database refuses it.
    EXPECT_EQ(list_->Open(list_, 0), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
    struct Case {
        const char* tag;
        const char* value;
    } cases[] = {
        {"CORE.KEPT", "program"},      {"CORE.RSCONLY", "resource"}, {"ILSOPERATOR", "op"},
        {"MM.VM_DESIRED", "(absent)"}, {"CORE", "(absent)"},         {"D110", "family AB"},
        {"D111", "code ABCD"},         {"D112", "(absent)"},         {"D112.EF", "other family"},
        {"CORE.MapTo", "MAPPED"},      {"CORE.MapFrom", "****"},     {CFG_71_OLD_KEY_LIMIT, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Info(0, c.tag), c.value) << c.tag;
    }
    EXPECT_EQ(SearchCacheGetLimit(), 0u);
    EXPECT_NE(SearchCacheCreate(), 0);  // registered with the memory manager
}

TEST_F(DbListTest, MissingOrDamagedResourceFileLeavesAListThatCannotOpen) {
    LocalDiscList("DISC1", {{"ABCD", "A", {}}});
    volbuild::Bytes damaged = volbuild::CoreResourceImage();
    damaged.back() ^= 0x55;  // the checksum no longer matches
    volbuild::WriteFile((dir_ / "RSC" / "BAD.RSC").string(), damaged);
    for (const char* name : {"nosuch.rsc", "bad.rsc", "..\\x.rsc"}) {
        SCOPED_TRACE(name);
        ConfigObject_t settings;
        ConfigPtrCreate(&settings);
        ConfigActivate(&settings);
        ConfigStoreItem(&settings, "CORE.ResourceFileName", name,
                        static_cast<u32>(std::strlen(name) + 1));
        DBList_t* list = MakeList(&settings);
        EXPECT_EQ(LastErrorCode(), DBLIST_ERR_NO_RESOURCE);
        ClearError();
        EXPECT_EQ(list->Locate(list, "ABCD"), 0);  // listing still works
        EXPECT_EQ(list->Open(list, 0), nullptr);
        EXPECT_EQ(LastErrorCode(), DBLIST_ERR_NO_RESOURCE);
        ClearError();
        list->Destroy(list);
        mmFree(list);
        list_ = nullptr;
        ConfigDeActivate(&settings);
        ConfigDestroy(&settings);
    }
}

TEST_F(DbListTest, GroupEntriesCheckTheirMembersBeforeOpening) {
    LocalDiscList("DISC1", {{"ABCD", "A", {}},
                            {"EFGH", "E", {}},
                            {"GRP1", "Group", {{CFG_L02_MEMBER_CODES, "ABCD, EFGH"}}},
                            {"GRP2", "Unknown member", {{CFG_L02_MEMBER_CODES, "ABCD NOPE"}}},
                            {"GRP3", "Itself", {{CFG_L02_MEMBER_CODES, "GRP3"}}},
                            {"GRP4", "Cycle", {{CFG_L02_MEMBER_CODES, "ABCD GRP5"}}},
                            {"GRP5", "Cycle", {{CFG_L02_MEMBER_CODES, "GRP6"}}},
                            {"GRP6", "Cycle", {{CFG_L02_MEMBER_CODES, "EFGH,GRP4"}}},
                            {"GRP7", "Nested", {{CFG_L02_MEMBER_CODES, "GRP1 ABCD"}}}});
    MakeList();
    struct Case {
        const char* code;
        u32 error;
    } cases[] = {
        {"GRP2", ERR_NO_MEMBER},
        {"GRP3", DBLIST_ERR_GROUP_CYCLE},
        {"GRP4", DBLIST_ERR_GROUP_CYCLE},
        {"GRP6", DBLIST_ERR_GROUP_CYCLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        i32 index = list_->Locate(list_, c.code);
        ASSERT_GE(index, 0);
        EXPECT_EQ(list_->Open(list_, static_cast<u32>(index)), nullptr);
        EXPECT_EQ(LastErrorCode(), c.error);
        ClearError();
    }
}

// ---- damaged volumes ---------------------------------------------------------------------

TEST_F(DbListTest, UnreadableDirectoriesContributeNothing) {
    LocalDiscList("GOOD", {{"GOOD", "Good", {}}});
    // A disc list without its end record, whose title length runs past the record.
    volbuild::Bytes list = volbuild::DiscList({{"OPEN", "Open end", ""}});
    list.resize(DISC_RECORD_SIZE);
    list[20] = 255;
    fs::path open = dir_ / "VOLS" / "OPEN";
    volbuild::WriteFile((open / "OPEN.DIR").string(),
                        volbuild::DirectoryFileText({{"OPEN", {}, {}}}, {}));
    volbuild::WriteFile((open / "DISC.DBL").string(), list);
    // A directory naming a disc list that is not there.
    volbuild::WriteFile((dir_ / "VOLS" / "NODBL" / "NODBL.DIR").string(),
                        volbuild::DirectoryFileText({{"NONE", {}, {}}}, {}));
    // A directory without a disc list item.
    volbuild::WriteFile((dir_ / "VOLS" / "NOITEM" / "NOITEM.DIR").string(), "X.T0 = X.T0\n");
    // A DISC.VFF that is no feature file, and one whose ":62" codes run on.
    volbuild::Bytes vff = volbuild::DiscVff({{"VFFA", {}}}).Image();
    vff[30] ^= 0x40;
    volbuild::WriteFile((dir_ / "VOLS" / "BADVFF" / "DISC.VFF").string(), vff);
    volbuild::FeatureFile noEnd;
    volbuild::Bytes runOn = volbuild::TextValue("RUNS");
    volbuild::PutText(runOn, "TAIL");  // no NUL after it: no second code
    noEnd.Set(CFG_62_VFF_CODES, runOn);
    volbuild::WriteFile((dir_ / "VOLS" / "RUNVFF" / "DISC.VFF").string(), noEnd.Image());
    MakeList();
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(LastErrorCode(), 0u);
    std::string codes = Codes();
    EXPECT_NE(codes.find("GOOD"), std::string::npos);
    EXPECT_NE(codes.find("OPEN"), std::string::npos);
    EXPECT_NE(codes.find("RUNS"), std::string::npos);
    EXPECT_EQ(list_->Count(list_), 3u) << codes;
    i32 index = list_->Locate(list_, "OPEN");
    ASSERT_GE(index, 0);
    EXPECT_EQ(Info(static_cast<u32>(index), CFG_L03_TITLE),
              std::string("Open end") + std::string(30, ' '));
    // A code not listed may be one an unreadable directory kept out: the
    // answer says which file.
    EXPECT_EQ(list_->Locate(list_, "NONE"), -1);
    EXPECT_EQ(LastErrorCode(), DBLIST_ERR_DAMAGED);
    const std::string message = LastErrorMsg() ? LastErrorMsg() : "";
    EXPECT_TRUE(message.find("NODBL") != std::string::npos ||
                message.find("NOITEM") != std::string::npos)
        << message;
    ClearError();
}

// A Locate that finds no code names a damaged volume only where the code
// could have been: in what of the volume's directory file and disc list can
// still be read, or anywhere when nothing of them can. Two volumes, each
// with one database, are damaged the same way; each code names its own
// volume and never the other, whichever was scanned first.
class DbListDamageTest : public DbListTest {
  protected:
    // Clean volumes ALFA1 (database ALFA) and BETA1 (BETA), built once and
    // copied in for each case.
    void BuildClean() {
        for (const char* code : {"ALFA", "BETA"}) {
            volbuild::DatabaseSpec spec = volbuild::MiniSpec({});
            spec.code = code;
            volbuild::VolumeSpec volume;
            volume.label = std::string(code) + "1";
            volume.databases.push_back(spec);
            volbuild::BuildVolume((dir_ / "CLEAN" / volume.label).string(), volume);
        }
    }
    void CopyClean() {
        fs::remove_all(dir_ / "VOLS");
        fs::copy(dir_ / "CLEAN", dir_ / "VOLS", fs::copy_options::recursive);
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(DbListDamageTest, ReportNamesOnlyAVolumeThatCouldHoldTheCode) {
    BuildClean();
    using Damage = void (*)(const fs::path& volume, const std::string& label);
    struct Case {
        const char* name;
        Damage damage;
        bool anyCode;  // nothing of the volume's lists can be read
    } cases[] = {
        {"disc list removed",
         [](const fs::path& v, const std::string&) { fs::remove(v / "DISC.DBL"); }, false},
        {"disc list record's code damaged",
         [](const fs::path& v, const std::string&) {
             std::string list = Read(v / "DISC.DBL");
             list[0] = '#';
             volbuild::WriteFile((v / "DISC.DBL").string(), list);
         },
         false},
        {"directory lost its disc list item",
         [](const fs::path& v, const std::string& label) {
             const fs::path file = v / (label + ".DIR");
             std::string text = Read(file);
             const size_t item = text.find("DISC.DBL");
             ASSERT_NE(item, std::string::npos);
             text.erase(item, text.find('\n', item) + 1 - item);
             volbuild::WriteFile(file.string(), text);
         },
         false},
        {"directory removed",
         [](const fs::path& v, const std::string& label) { fs::remove(v / (label + ".DIR")); },
         false},
        {"directory zeroed and disc list removed",
         [](const fs::path& v, const std::string& label) {
             const fs::path file = v / (label + ".DIR");
             volbuild::WriteFile(file.string(), std::string(fs::file_size(file), '\0'));
             fs::remove(v / "DISC.DBL");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyClean();
        for (const char* label : {"ALFA1", "BETA1"})
            c.damage(dir_ / "VOLS" / label, label);
        MakeList();
        list_->Activate(list_);
        const std::pair<const char*, const char*> owners[] = {{"ALFA", "ALFA1"}, {"BETA", "BETA1"}};
        for (const auto& [code, label] : owners) {
            SCOPED_TRACE(code);
            EXPECT_EQ(list_->Locate(list_, code), -1);
            EXPECT_EQ(LastErrorCode(), DBLIST_ERR_DAMAGED);
            const std::string message = LastErrorMsg() ? LastErrorMsg() : "";
            const char* other = std::string(label) == "ALFA1" ? "BETA1" : "ALFA1";
            if (c.anyCode) {
                // Either volume could have held it: the first one scanned.
                EXPECT_TRUE(message.find(label) != std::string::npos ||
                            message.find(other) != std::string::npos)
                    << message;
            } else {
                EXPECT_NE(message.find(label), std::string::npos) << message;
                EXPECT_EQ(message.find(other), std::string::npos) << message;
            }
            ClearError();
        }
        // A code neither volume ever held is simply absent, unless nothing
        // says what a volume held.
        EXPECT_EQ(list_->Locate(list_, "ZZZZ"), -1);
        EXPECT_EQ(LastErrorCode(), c.anyCode ? DBLIST_ERR_DAMAGED : 0u)
            << (LastErrorMsg() ? LastErrorMsg() : "");
        ClearError();
        list_->DeActivate(list_);
        DestroyList();
    }
}

}  // namespace dblist_test
