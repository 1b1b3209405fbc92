// Directory files and file tags: disc-list records (codes, clamped lengths,
// missing end record), directory files read with their file names resolved,
// and directory items translated into a database's tags.
#include "core/dbfiles/dirfile.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/dirfiles.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
char gTestDrive = 'C';
// A bit mask with A as bit 0: for drive C it is 1 << 2, which is 4.
u32 TestDriveOnly() {
    return 1u << (gTestDrive - 'A');
}
// Here the drive is an index counted from 0, so C is 2 and not the mask value 4.
int TestDriveCurrent() {
    return gTestDrive - 'A';
}
#endif

// A scratch directory reached as a drive, holding local-directory volumes
// under VOLS (each sub-directory is a volume named by it).
class DirFileTest : public errtest::RuntimeTest {
  protected:
    // Both branches leave native_ ending in a backslash, because OnDisc and the volume pattern
    // append to it directly. On Windows it is the real path of the scratch directory; elsewhere
    // that directory is mapped as the root of drive C.
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
#if defined(_WIN32)
        native_ = dir_.string() + "\\";
        gTestDrive = native_[0];
        VolumeOsCalls().logicalDrives = TestDriveOnly;
        VolumeOsCalls().currentDrive = TestDriveCurrent;
#else
        NativeFSLoadDriveMap("");
        NativeFSMapDrive('C', dir_.c_str(), VOLUME_DRIVE_FIXED, "SYS");
        VolumeOsSetCurrentDrive('C');
        native_ = "C:\\";
#endif
        // The directories must exist before the pattern in the next call is looked up, since DISC1
        // becomes a volume by being a sub-directory of VOLS.
        fs::create_directories(dir_ / "VOLS" / "DISC1" / "SUB");
        NativeFSInitialize((native_ + "VOLS\\*").c_str());
        // config_ is a member set up in place, so TearDown destroys it without freeing a handle.
        ConfigPtrCreate(&config_);
        ConfigActivate(&config_);
    }
    // Undoes SetUp backwards: the configuration first, then the volumes, and the drive map they
    // were found through last.
    void TearDown() override {
        ConfigDeActivate(&config_);
        ConfigDestroy(&config_);
        NativeFSTerminate();
#if !defined(_WIN32)
        NativeFSLoadDriveMap("");
#endif
        RuntimeTest::TearDown();
    }
    // Writes through the host path, not through the volume layer under test.
    void WriteOnVolume(const std::string& name, const std::string& text) {
        volbuild::WriteFile((dir_ / "VOLS" / "DISC1" / name).string(), text);
    }
    // The native path of a file on the DISC1 volume, as the volume table spells it.
    std::string OnDisc(const std::string& file) const {
        return native_ + "VOLS\\DISC1\\" + file;
    }
    // Keeps three cases apart: "(absent)" for no such tag, "(empty)" for a tag stored without a
    // value, otherwise the text. strnlen drops a terminator counted in the stored length and never
    // reads past that length.
    std::string Item(ConfigObject_t* config, const char* tag) {
        u32 length = ConfigGetItemLength(config, tag);
        if (length == CONFIG_NO_ITEM)
            return "(absent)";
        const char* value = ConfigGetItem(config, tag, nullptr, 0);
        return value ? std::string(value, strnlen(value, length)) : "(empty)";
    }

    std::string native_;
    ConfigObject_t config_;
};

// ---- disc list ---------------------------------------------------------------------

TEST_F(DirFileTest, DiscListRecordsDecodeCodesTitlesAndClampedLengths) {
    struct Case {
        const char* name;
        volbuild::DiscEntry entry;
        std::string patch;  // bytes written over offset 4 (empty: none)
        int titleLength;    // written at offset 20 (-1: as built)
        int textLength;     // offset 21
        const char* code;
        // The first two characters of the code: ABCD1234 gives AB.
        const char* family;
        std::string title;
        // The title up to its first space: "BOOK LIST" gives BOOK, while a title of one word is
        // kept whole, even at 38 characters.
        const char* shortName;
        std::string text;
    } cases[] = {
        {"eight",
         {"ABCD1234", "BOOK LIST", "Second"},
         "",
         -1,
         -1,
         "ABCD1234",
         "AB",
         "BOOK LIST",
         "BOOK",
         "Second"},
        {"four", {"WXYZ", "Title", ""}, "", -1, -1, "WXYZ", "WX", "Title", "Title", ""},
        {"dash", {"ABCD", "T", ""}, "-X", -1, -1, "ABCD", "AB", "T", "T", ""},
        {"long lengths",
         {"ABCD", std::string(38, 'T'), std::string(36, 'S')},
         "",
         255,
         255,
         "ABCD",
         "AB",
         std::string(38, 'T'),
         "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT",
         std::string(36, 'S')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volbuild::Bytes record = volbuild::DiscRecord(c.entry);
        // The dash case puts "-X" at offsets 4 and 5, behind a code of four characters, and the
        // code must still read ABCD. An empty patch copies nothing.
        std::memcpy(record.data() + 4, c.patch.data(), c.patch.size());
        // A length byte of 255 claims more than the texts hold. The title must come back as 38
        // characters and the second text as 36.
        if (c.titleLength >= 0)
            record[20] = static_cast<u8>(c.titleLength);
        if (c.textLength >= 0)
            record[21] = static_cast<u8>(c.textLength);
        ASSERT_EQ(DiscListCount(record.data(), static_cast<u32>(record.size())), 1u);
        DiscListRecord out;
        ASSERT_EQ(DiscListRecordRead(record.data(), static_cast<u32>(record.size()), 0, &out), 1);
        EXPECT_STREQ(out.code, c.code);
        EXPECT_STREQ(out.family, c.family);
        EXPECT_EQ(std::string(out.title), c.title);
        EXPECT_STREQ(out.shortName, c.shortName);
        EXPECT_EQ(std::string(out.secondText), c.text);
    }
}

TEST_F(DirFileTest, DiscListEndsAtTheEndRecordOrTheLastWholeRecord) {
    std::vector<volbuild::DiscEntry> entries = {{"AAAA", "A", ""}, {"BBBB", "B", ""}};
    volbuild::Bytes list = volbuild::DiscList(entries);
    u32 size = static_cast<u32>(list.size());
    EXPECT_EQ(DiscListCount(list.data(), size), 2u);
    // Without its end record, and with a short record after the last whole one.
    volbuild::Bytes open(list.begin(), list.begin() + 2 * DISC_RECORD_SIZE);
    EXPECT_EQ(DiscListCount(open.data(), static_cast<u32>(open.size())), 2u);
    // 50 bytes are less than a record, so the count stays 2 although these bytes do not look like
    // an end record.
    open.resize(open.size() + 50, 'Z');
    EXPECT_EQ(DiscListCount(open.data(), static_cast<u32>(open.size())), 2u);
    DiscListRecord out;
    // Index 2 is one past the last whole record, so the read answers 0 although some bytes follow.
    EXPECT_EQ(DiscListRecordRead(open.data(), static_cast<u32>(open.size()), 2, &out), 0);
    // The third record of the built list is the end record; starting on it counts 0.
    EXPECT_EQ(DiscListCount(list.data() + 2 * DISC_RECORD_SIZE, DISC_RECORD_SIZE), 0u);
    EXPECT_EQ(DiscListCount(nullptr, 0), 0u);
}

// ---- DIRLoad -----------------------------------------------------------------------

TEST_F(DirFileTest, DirectoryFileNamesResolveOnTheDirectoryVolume) {
    // None of the listed files is written to the volume, so the names must resolve without the
    // files being there.
    WriteOnVolume("DISC1.DIR", volbuild::DirectoryFileText({{"ABCD",
                                                             {{"T0", "abcd.t0"},
                                                              {"I0", "+A.I0+B.I0"},
                                                              {"X", "DISC1:SUB\\ABCD.X"},
                                                              {"D", "NOSUCH:ABCD.D"},
                                                              {"V", "A.V++B.V"}},
                                                             {{CFG_L07_FAMILY, "XY"}}}},
                                                           {{"HLP", "HELP.HLP"}}));
    // The name is given in lower case while the file was written as DISC1.DIR. The last argument,
    // 1, demands a DISC.DBL item, which the builder adds without being asked.
    ASSERT_EQ(DIRLoad(&config_, "DISC1", nullptr, "disc1.dir", 1), 1);
    EXPECT_EQ(Item(&config_, "DISC.DBL"), OnDisc("DISC.DBL"));
    EXPECT_EQ(Item(&config_, "ABCD.T0"), OnDisc("ABCD.T0"));
    // A plus separates the parts, and one in front does not count as an empty part. The parts are
    // resolved one by one and joined with a comma.
    EXPECT_EQ(Item(&config_, "ABCD.I0"), OnDisc("A.I0") + "," + OnDisc("B.I0"));
    EXPECT_EQ(Item(&config_, "ABCD.X"), OnDisc("SUB\\ABCD.X"));
    // The tag stays, stored without a value. TranslateDIRTags reads such an item as a file that
    // was not found.
    EXPECT_EQ(Item(&config_, "ABCD.D"), "(empty)");      // unknown volume
    EXPECT_EQ(Item(&config_, "ABCD.V"), OnDisc("A.V"));  // an empty part ends the list
    // Not a file name, so the value is stored as given, with no path in front.
    EXPECT_EQ(Item(&config_, "ABCD.L07"), "XY");
    EXPECT_EQ(Item(&config_, "DISC.HLP"), OnDisc("HELP.HLP"));
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DirFileTest, DiscListDirectoriesAreRefusedWithoutADiscList) {
    // Written by hand because the builder would add DISC.DBL, and this file must lack it.
    WriteOnVolume("PLAIN.DIR", "ABCD.T0 = ABCD.T0\n");
    WriteOnVolume("RSV.DIR", volbuild::DirectoryFileText({{"RSV", {{"T0", "RSV.T0"}}, {}}}, {}));
    struct Case {
        const char* file;
        const char* reserved;
        int flag;
        int result;
    } cases[] = {
        {"PLAIN.DIR", nullptr, 1, 0},  // no DISC.DBL
        {"PLAIN.DIR", nullptr, 0, 1},
        {"RSV.DIR", nullptr, 1, 1},
        {"RSV.DIR", "RSV", 1, 0},  // the reserved code's small directory
        {"RSV.DIR", "RSV", 0, 1},
        {"MISSING.DIR", nullptr, 0, 0},
        {"..\\DISC1\\RSV.DIR", nullptr, 0, 0},  // no escape from the volume
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.flag));
        // Set on each pass, null included, so a reserved code does not carry over into the next
        // case. The last case passes null and leaves none set for later tests.
        DIRSetReservedCode(c.reserved);
        EXPECT_EQ(DIRLoad(&config_, "DISC1", nullptr, c.file, c.flag), c.result);
        // A refusal shows in the result alone: a missing file or a name leading out of the volume
        // raises no error.
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

// ---- TranslateDIRTags ----------------------------------------------------------------

TEST_F(DirFileTest, DirectoryItemsBecomeTheDatabaseTags) {
    ConfigObject_t db;
    ConfigPtrCreate(&db);
    ConfigActivate(&db);
    // The order matters, because the copy stops at DISC.ME: ABCD.V behind it must not arrive,
    // while the items before it must.
    struct Given {
        const char* tag;
        const char* value;  // null: the file was not found
    } items[] = {
        {"DISC.DBL", "V:DISC.DBL"},
        {"ABCD.T0", "V:ABCD.T0"},
        {"ABCD.L07", "XY"},
        {"ABCD.FOO", "1"},
        {"DISC.TXT", "V:README"},
        {"EFGH.T0", "V:EFGH.T0"},
        {"EFGH.I0", nullptr},
        {"FOO.HLP", "V:FOO.HLP"},
        {"ABCD1234.X", "V:ABCD1234.X"},
        {CFG_L08_SHORT_NAME, "short"},
        {CFG_L23_KIND, "4"},
        {"OTHER.TNT", "V:O.TNT"},
        {"DISC.ME", nullptr},  // missing: the copy ends here
        {"ABCD.V", "V:ABCD.V"},
    };
    for (const Given& i : items) {
        // A null value is stored with length 0, the form of a file not found; otherwise the length
        // counts the terminator.
        ConfigStoreItem(&config_, i.tag, i.value, i.value ? std::strlen(i.value) + 1 : 0);
    }
    // The code is given in lower case and must match ABCD. The result is 1 when a missing file
    // stopped the copy and 0 when it ran to the end.
    EXPECT_EQ(TranslateDIRTags(&config_, &db, "abcd"), 1);
    // Codes are compared whole, up to the dot: ABCD1234.X keeps its full tag and does not supply
    // the text index that ABCD.X would. The short name is left behind while the kind is copied,
    // and the TNT item is translated although its code is OTHER.
    struct Expect {
        const char* tag;
        const char* value;
    } expected[] = {
        {"DISC.DBL", "V:DISC.DBL"},
        {CFG_21_RECORD_TEXT, "V:ABCD.T0"},
        {CFG_L07_FAMILY, "XY"},
        {"FOO", "1"},
        {CFG_34_THESAURUS_TEXT, "V:README"},
        {"EFGH.T0", "V:EFGH.T0"},          // another database's file: no tag for it
        {"EFGH.I0", "(absent)"},           // ... and skipped when it was not found
        {CFG_L14_HELP_FILE, "V:FOO.HLP"},  // a help file for a database with none
        {"ABCD1234.X", "V:ABCD1234.X"},    // not a file of ABCD
        {CFG_20_TEXT_INDEX, "(absent)"},
        {CFG_L08_SHORT_NAME, "(absent)"},
        {CFG_L23_KIND, "4"},
        {CFG_39_TREE_TEXTS, "V:O.TNT"},
        {"DISC.ME", "(empty)"},  // a disc file not found keeps its name
        {CFG_18_FIELD_INDEX, "(absent)"},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(Item(&db, e.tag), e.value) << e.tag;
    }
    ConfigDeActivate(&db);
    ConfigDestroy(&db);
}

TEST_F(DirFileTest, HelpFilesAndCodesThatShareABeginning) {
    ConfigObject_t db;
    ConfigPtrCreate(&db);
    ConfigActivate(&db);
    // The lengths include the terminator: "V:OWN.HLP" has 9 characters and is stored with 10.
    ConfigStoreItem(&config_, "DISCO.HLP", "V:OWN.HLP", 10);
    ConfigStoreItem(&config_, "FOO.HLP", "V:FOO.HLP", 10);
    ConfigStoreItem(&config_, "DISCO.T0", "V:DISCO.T0", 11);
    // A database whose code begins with DISC keeps its own files and help.
    EXPECT_EQ(TranslateDIRTags(&config_, &db, "DISCO"), 0);
    // FOO.HLP would serve a database without a help file; here it must not replace the database's
    // own.
    EXPECT_EQ(Item(&db, CFG_L14_HELP_FILE), "V:OWN.HLP");
    // DISCO.T0 must be taken as a file of the database DISCO, not as an item of the disc because
    // of its first four letters.
    EXPECT_EQ(Item(&db, CFG_21_RECORD_TEXT), "V:DISCO.T0");
    ConfigDeActivate(&db);
    ConfigDestroy(&db);

    // DISC.HLP gives every database its help file.
    ConfigObject_t other;
    ConfigPtrCreate(&other);
    ConfigActivate(&other);
    // config_ still holds FOO.HLP, which would also do for WXYZ, but the help file of the disc has
    // to win.
    ConfigStoreItem(&config_, "DISC.HLP", "V:HELP.HLP", 11);
    EXPECT_EQ(TranslateDIRTags(&config_, &other, "WXYZ"), 0);
    EXPECT_EQ(Item(&other, CFG_L14_HELP_FILE), "V:HELP.HLP");
    ConfigDeActivate(&other);
    ConfigDestroy(&other);
}

TEST_F(DirFileTest, AMissingFileOfTheDatabaseStopsTheCopy) {
    ConfigObject_t db;
    ConfigPtrCreate(&db);
    ConfigActivate(&db);
    ConfigStoreItem(&config_, "ABCD.T0", "V:ABCD.T0", 10);
    // Placed between two good files, so the test sees both what was copied before the stop and
    // what was not copied after it.
    ConfigStoreItem(&config_, "ABCD.I0", nullptr, 0);
    ConfigStoreItem(&config_, "ABCD.X", "V:ABCD.X", 9);
    EXPECT_EQ(TranslateDIRTags(&config_, &db, "ABCD"), 1);
    EXPECT_EQ(Item(&db, CFG_21_RECORD_TEXT), "V:ABCD.T0");
    // The missing file leaves its tag without the code, I0, untranslated and without a value. A
    // missing file of another database, such as EFGH.I0 above, is skipped instead.
    EXPECT_EQ(Item(&db, "I0"), "(empty)");
    // ABCD.X would fill this tag, but it comes after the missing file.
    EXPECT_EQ(Item(&db, CFG_20_TEXT_INDEX), "(absent)");
    ConfigDeActivate(&db);
    ConfigDestroy(&db);
}

}  // namespace
