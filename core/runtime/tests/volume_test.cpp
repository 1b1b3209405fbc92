// The volume table over a scripted system: drives with types, media and
// labels, reads that take time, directory listings, free space. The same
// tests run on both platforms (the system is the replaceable VolumeOs table).
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"

namespace {

// A scripted system stands in for the operating system: SetUp puts the Fake functions into the
// VolumeOs table, and the volume code calls them there. They answer from one shared object, which
// a test edits to change a label, take out a disc, slow down a read or move the clock. SetUp
// resets that object and fills the table before a test calls NativeFSInitialize. Tests then check
// the names and states the volume code reports, and the read counters show when it went to a drive
// and when it relied on what it knew.
struct FakeDrive {
    int type = VOLUME_DRIVE_FIXED;
    bool medium = true;
    std::string label;
    u32 readTime = 0;  // hundredths one label read takes
};

struct FakeSystem {
    std::map<char, FakeDrive> drives;
    // A letter here; FakeCurrent turns it into an index counted from A, so C becomes 2.
    char current = 'C';
    // Counted in hundredths of a second. It moves only when a test adds to it or a label read
    // takes time.
    u32 clock = 5000;
    std::map<std::string, std::vector<VolumeOsFound>> listings;  // dir -> entries
    // Label reads tried on each drive, failed ones included.
    std::map<char, int> reads;
    u64 freeBytes = 0;
};

// The table holds plain functions without a context argument, so their shared state has to be
// global.
FakeSystem fake;

// Bit 0 is A. The drives A, C and E of SetUp give 1 + 4 + 16 = 21.
u32 FakeDrives() {
    u32 mask = 0;
    for (auto& [letter, drive] : fake.drives) {
        mask |= 1u << (letter - 'A');
    }
    return mask;
}
int FakeCurrent() {
    return fake.current - 'A';
}
int FakeType(const char* root) {
    auto it = fake.drives.find(root[0]);
    return it == fake.drives.end() ? VOLUME_DRIVE_NO_ROOT : it->second.type;
}
int FakeInfo(const char* root, char* label, u32 size) {
    auto it = fake.drives.find(root[0]);
    if (it == fake.drives.end()) {
        return 0;
    }
    // The count and the clock move before the medium is checked, so a read that fails still costs
    // its time. The tests of slow drives depend on this.
    ++fake.reads[root[0]];
    fake.clock += it->second.readTime;
    if (!it->second.medium) {
        return 0;
    }
    std::snprintf(label, size, "%s", it->second.label.c_str());
    return 1;
}
// The drive is ignored: each one reports the same free space.
int FakeFree(const char*, u64* bytes) {
    *bytes = fake.freeBytes;
    return 1;
}
struct FakeSearch {
    // A copy of the listing, so a search under way is not disturbed when a test edits the
    // listings.
    std::vector<VolumeOsFound> entries;
    size_t next;
};
// The pattern is ignored and the directory must equal a listing's key, trailing backslash
// included. Choosing the names that match is therefore left to the volume code. The search belongs
// to the caller until FakeFindClose deletes it.
void* FakeFindFirst(const char* dir, const char*, VolumeOsFound* found) {
    auto it = fake.listings.find(dir);
    // An unknown directory and an empty one look alike: no search is made, so there is nothing to
    // close.
    if (it == fake.listings.end() || it->second.empty()) {
        return nullptr;
    }
    // Entry 0 is handed out right here, so the next call starts at index 1.
    auto* s = new FakeSearch{it->second, 1};
    *found = s->entries[0];
    return s;
}
int FakeFindNext(void* search, VolumeOsFound* found) {
    auto* s = static_cast<FakeSearch*>(search);
    if (s->next >= s->entries.size()) {
        return 0;
    }
    *found = s->entries[s->next++];
    return 1;
}
void FakeFindClose(void* search) {
    delete static_cast<FakeSearch*>(search);
}
u32 FakeClock() {
    return fake.clock;
}

VolumeOsFound Entry(const char* name, bool directory) {
    // Zeroed first, so fields not set below hold no leftovers.
    VolumeOsFound f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.isDirectory = directory ? 1 : 0;
    return f;
}

class VolumeTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Drops the drives, listings, counters and clock of the test before.
        fake = FakeSystem();
        fake.drives['A'] = FakeDrive{VOLUME_DRIVE_REMOVABLE, true, "FLOPPY", 0};
        fake.drives['C'] = FakeDrive{VOLUME_DRIVE_FIXED, true, "SYS", 0};
        fake.drives['E'] = FakeDrive{VOLUME_DRIVE_CDROM, true, "DISC1", 0};
        VolumeOs& os = VolumeOsCalls();
        // The functions are matched to the table's members by position, so this order must follow
        // the declaration of VolumeOs.
        os = VolumeOs{FakeDrives,    FakeCurrent,  FakeType,      FakeInfo, FakeFree,
                      FakeFindFirst, FakeFindNext, FakeFindClose, FakeClock};
    }
    void TearDown() override {
        NativeFSTerminate();
        RuntimeTest::TearDown();
    }
    // Takes over the handle and frees it once the text is copied; a refused path shows up as
    // (null).
    static std::string PathOf(mmHandle h) {
        std::string s = h ? static_cast<const char*>(h) : "(null)";
        mmFree(h);
        return s;
    }
    static std::string Str(const char* s) { return s ? s : "(null)"; }
    // Looks straight into the table, so a test can see a drive's state without a lookup that might
    // read the drive and change it. Local directories are skipped, and an unknown letter gives
    // null.
    NativeFSVolume* Drive(char letter) {
        for (u32 i = 0; i < NativeFSVolumeCountForTests(); ++i) {
            NativeFSVolume* v = NativeFSVolumeAtForTests(i);
            if (!v->local && v->drive == letter - 'A') {
                return v;
            }
        }
        return nullptr;
    }
};

TEST_F(VolumeTest, DrivesAreEntriesInLetterOrderAndFloppiesAreSkipped) {
    NativeFSInitialize(nullptr);
    ASSERT_EQ(NativeFSVolumeCountForTests(), 3u);
    const char* roots[] = {"A:\\", "C:\\", "E:\\"};
    // F is a removable drive, H a fixed one and C a CD-ROM; these are states, not drive letters.
    const u8 states[] = {'F', 'H', 'C'};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_STREQ(NativeFSVolumeAtForTests(i)->root, roots[i]);
        EXPECT_EQ(NativeFSVolumeAtForTests(i)->state, states[i]);
        EXPECT_STREQ(NativeFSVolumeAtForTests(i)->alias, "NO_ALIAS");
    }
    // Only the current drive was read at start; its name is the default.
    EXPECT_EQ(fake.reads['C'], 1);
    EXPECT_EQ(fake.reads['E'], 0);
    EXPECT_EQ(Str(NativeFSLookupVolume(nullptr, 0)), "SYS:C");

    NativeFSActivate();
    // With 0 the walk leaves out the floppy; with 1, as further down, it starts at A.
    EXPECT_EQ(Str(NativeFSFirstVolume(0)), "SYS:C");
    EXPECT_EQ(Str(NativeFSNextVolume()), "DISC1:E");
    // The walk has made DISC1:E current, so this 'C' means CD-ROM, while the letter comes from
    // NativeFSGetDrive.
    EXPECT_EQ(NativeFSGetDriveType(), 'C');
    EXPECT_EQ(Str(NativeFSGetDrive()), "E");
    EXPECT_EQ(NativeFSNextVolume(), nullptr);
    EXPECT_EQ(Str(NativeFSFirstVolume(1)), "FLOPPY:A");
    NativeFSDeActivate();
}

TEST_F(VolumeTest, LookupBySpec) {
    // A disc without a label goes by its drive alone, as :F.
    fake.drives['F'] = FakeDrive{VOLUME_DRIVE_CDROM, true, "", 0};
    NativeFSInitialize(nullptr);
    // Initialize has read only drive C. This lookup reads E's label, so the alias can be set by
    // the name DISC1:E.
    NativeFSLookupVolume("DISC1", 0);
    NativeFSSetVolumeAlias("DISC1:E", "MEDLINE");
    // When a spec gives both label and drive, both must fit, so DISC1:F finds nothing. A floppy is
    // found by label only with the flag set, but naming its drive, as in :A, works without it.
    struct Case {
        const char* spec;
        int flag;
        const char* name;
    } cases[] = {
        {"DISC1", 0, "DISC1:E"},   {"disc1", 0, "DISC1:E"},
        {"DISC1:E", 0, "DISC1:E"}, {":E", 0, "DISC1:E"},
        {":e", 0, "DISC1:E"},      {"E", 0, "DISC1:E"},
        {":F", 0, ":F"},           {"F", 0, ":F"},
        {"DISC1:F", 0, "(null)"},  {"FLOPPY", 0, "(null)"},
        {"FLOPPY", 1, "FLOPPY:A"}, {":A", 0, "FLOPPY:A"},
        {"NOSUCH", 0, "(null)"},   {"medline", 0, "DISC1:E"},
        {"SYS", 0, "SYS:C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(Str(NativeFSLookupVolume(c.spec, c.flag)), c.name);
    }
    // Each successful lookup made its volume current.
    NativeFSLookupVolume("DISC1", 0);
    EXPECT_EQ(Str(NativeFSCurrentVolume()), "DISC1:E");
}

TEST_F(VolumeTest, CompareVolumes) {
    // A spec with a label is compared by the whole label, ignoring case and the drive: DISC1:E
    // matches DISC1:F, but DISC does not match DISC1:E. A spec without a label is compared by
    // drive, so :E cannot match DB1, which has none.
    struct Case {
        const char* spec;
        const char* name;
        int match;
    } cases[] = {
        {":E", "DISC1:E", 1},      {":E", "DISC1:F", 0},   {":E", "DB1", 0},
        {"DB1", "db1", 1},         {"DB1", "DB12", 0},     {"DISC1", "disc1:F", 1},
        {"DISC1:E", "DISC1:F", 1}, {"DISC", "DISC1:E", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " / " + c.name);
        EXPECT_EQ(NativeFSCompareVolumes(c.spec, c.name), c.match);
    }
}

TEST_F(VolumeTest, SlowFailuresParkADriveThenGiveItUp) {
    NativeFSInitialize(nullptr);
    fake.drives['E'].medium = false;
    // The failed read moves the clock from 5000 to 5060, and the drive is parked in state E from
    // about then.
    fake.drives['E'].readTime = 60;  // slower than half a second
    EXPECT_EQ(NativeFSLookupVolume(":E", 0), nullptr);
    EXPECT_EQ(Drive('E')->state, 'E');
    EXPECT_EQ(fake.reads['E'], 1);

    // Parked: nothing is read for 30 seconds.
    fake.clock += 2000;
    // Only 2000 of the 3000 hundredths have passed, so the lookup fails without touching the
    // drive.
    EXPECT_EQ(NativeFSLookupVolume(":E", 0), nullptr);
    EXPECT_EQ(fake.reads['E'], 1);

    // Then one retry; a second failure gives the drive up.
    fake.clock += 1100;
    // The clock is now 3100 past the first failure. The retry fails slowly as well, which moves
    // the drive to state N.
    EXPECT_EQ(NativeFSLookupVolume(":E", 0), nullptr);
    EXPECT_EQ(fake.reads['E'], 2);
    EXPECT_EQ(Drive('E')->state, 'N');
    fake.drives['E'].medium = true;
    fake.clock += 5000;
    // A disc is in again and plenty of time has passed, yet the counter stays at 2: waiting does
    // not bring back a drive in state N.
    EXPECT_EQ(NativeFSLookupVolume(":E", 0), nullptr);
    EXPECT_EQ(fake.reads['E'], 2);

    // Until the volumes are reset.
    NativeFSResetVolumes();
    // This read takes 60 hundredths too, but it succeeds, and a slow success does not park the
    // drive.
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC1:E");
    EXPECT_EQ(Drive('E')->state, 'H');
}

TEST_F(VolumeTest, ParkedDriveComesBackAsCdRom) {
    NativeFSInitialize(nullptr);
    fake.drives['E'].medium = false;
    fake.drives['E'].readTime = 60;
    EXPECT_EQ(NativeFSLookupVolume(":E", 0), nullptr);
    fake.drives['E'].medium = true;
    // Just past the 30 seconds, counted from the end of the failed read.
    fake.clock += 3001;
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC1:E");
    // The state after a successful retry is a question mark, yet NativeFSGetDriveType still
    // answers C for CD-ROM.
    EXPECT_EQ(Drive('E')->state, '?');
    EXPECT_EQ(NativeFSGetDriveType(), 'C');
}

TEST_F(VolumeTest, FastFailureLeavesTheDriveInPlace) {
    NativeFSInitialize(nullptr);
    fake.drives['E'].medium = false;  // fails at once: an empty drive
    EXPECT_EQ(NativeFSLookupVolume(":E", 0), nullptr);
    EXPECT_EQ(Drive('E')->state, 'C');
    fake.drives['E'].medium = true;
    fake.clock += 1;
    // One hundredth later the drive is read again: after a quick failure there is neither parking
    // nor a one-second wait.
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC1:E");
}

TEST_F(VolumeTest, LabelsOfCdRomsAreReadAtMostOncePerSecond) {
    NativeFSInitialize(nullptr);
    NativeFSLookupVolume("DISC1", 0);
    NativeFSLookupVolume("DISC1", 0);
    EXPECT_EQ(fake.reads['E'], 1);
    // Exactly one second is enough for the label to be read again.
    fake.clock += 100;
    NativeFSLookupVolume("DISC1", 0);
    EXPECT_EQ(fake.reads['E'], 2);
    // A fixed drive is read once for good.
    fake.clock += 1000;
    NativeFSLookupVolume("SYS", 0);
    EXPECT_EQ(fake.reads['C'], 1);

    // With changes ruled out, the known label is kept however much time passes, so the counter
    // stays at 2.
    NativeFSSetVolumesMayChange(0);
    fake.clock += 1000;
    NativeFSLookupVolume("DISC1", 0);
    EXPECT_EQ(fake.reads['E'], 2);
    EXPECT_EQ(NativeFSVolumesChanged(), 0);
}

TEST_F(VolumeTest, ChangedMediaAreNoticed) {
    NativeFSInitialize(nullptr);
    EXPECT_EQ(NativeFSVolumesChanged(), 0);  // first reads are no change
    fake.clock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 0);

    fake.drives['E'].label = "DISC2";  // another disc
    // Each step waits a full second, because a label read less than a second ago would not be read
    // again and the change would go unseen.
    fake.clock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 1);
    fake.clock += 100;
    // A change is reported once; the new label is then the one to compare with.
    EXPECT_EQ(NativeFSVolumesChanged(), 0);

    fake.drives['E'].medium = false;  // disc taken out
    fake.clock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 1);
    fake.drives['E'].medium = true;  // and a disc put in
    fake.clock += 100;
    // Taking a disc out and putting one in are two changes, even when the label that returns is
    // the same.
    EXPECT_EQ(NativeFSVolumesChanged(), 1);

    // A removable drive never counts.
    fake.drives['A'].label = "OTHER";
    fake.clock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 0);
}

TEST_F(VolumeTest, MovedDiscIsFoundByLabelOnAnotherDrive) {
    fake.drives['F'] = FakeDrive{VOLUME_DRIVE_CDROM, false, "", 0};
    NativeFSInitialize(nullptr);
    EXPECT_EQ(Str(NativeFSLookupVolume("DISC1", 0)), "DISC1:E");
    fake.drives['E'].medium = false;
    fake.drives['F'] = FakeDrive{VOLUME_DRIVE_CDROM, true, "DISC1", 0};
    // Makes the stored label of E due for another read; until then it would still count as DISC1.
    fake.clock += 100;
    EXPECT_EQ(Str(NativeFSLookupVolume("DISC1", 0)), "DISC1:F");
    // A spec that names the drive does not follow the disc to F.
    EXPECT_EQ(NativeFSLookupVolume("DISC1:E", 0), nullptr);
}

TEST_F(VolumeTest, LocalDirectoriesBecomeVolumes) {
    fake.listings["C:\\DATA\\"] = {Entry("DBA", true), Entry(".hidden", true),
                                   Entry("notes.txt", false), Entry("DBB", true)};
    fake.listings["D:\\"] = {};
    // The star stands for the subdirectories of C:\DATA, without names that begin with a dot and
    // without plain files. The blank item is skipped. D:\DB1 is taken as given, though D is not
    // among the drives and its listing is empty.
    NativeFSInitialize("C:\\DATA\\*,  , D:\\DB1");
    // Three drives plus DBA, DBB and DB1.
    ASSERT_EQ(NativeFSVolumeCountForTests(), 6u);
    struct Case {
        const char* root;
        const char* label;
    } cases[] = {{"C:\\DATA\\", "DBA"}, {"C:\\DATA\\", "DBB"}, {"D:\\", "DB1"}};
    for (u32 i = 0; i < 3; ++i) {
        // Local directories come after the drives, in the order of the list, so they start at
        // index 3.
        NativeFSVolume* v = NativeFSVolumeAtForTests(3 + i);
        EXPECT_EQ(v->local, 1);
        EXPECT_EQ(v->state, 'H');
        // The root is the parent directory with its backslash, and the last part of the path
        // becomes the label.
        EXPECT_STREQ(v->root, cases[i].root);
        EXPECT_STREQ(v->label, cases[i].label);
    }
    EXPECT_EQ(Str(NativeFSLookupVolume("DBB", 0)), "DBB");
    // The lookup made DBB current, and a local volume has no drive letter to give.
    EXPECT_EQ(NativeFSGetDrive(), nullptr);

    // The files of a local volume.
    fake.listings["D:\\DB1\\"] = {Entry("DB1.DIR", false), Entry("X.T0", false),
                                  Entry("y.dir", false)};
    NativeFSActivate();
    ASSERT_NE(NativeFSLookupVolume("DB1", 0), nullptr);
    std::vector<std::string> found;
    // The fake search returns all three entries, so X.T0 is dropped by the volume code. The match
    // ignores case, and y.dir keeps its spelling.
    for (const char* n = NativeFSLookupFilename("*.DIR"); n; n = NativeFSNextFilename()) {
        found.push_back(n);
    }
    NativeFSDeActivate();
    EXPECT_EQ(found, (std::vector<std::string>{"DB1.DIR", "y.dir"}));
}

TEST_F(VolumeTest, MakePath) {
    NativeFSInitialize("D:\\DB1");
    struct Case {
        const char* volume;
        const char* dir;
        const char* file;
        const char* path;
    } cases[] = {
        {"DB1", "ABC", "x.dir", "D:\\DB1\\ABC\\X.DIR"},
        {"DB1", "\\ABC\\", "x.dir", "D:\\DB1\\ABC\\X.DIR"},
        {"DB1", nullptr, "x.dir", "D:\\DB1\\X.DIR"},
        {"DISC1:E", nullptr, "x.dir", "DISC1:E:X.DIR"},
        {"DISC1:E", "\\DATA", "disc.dbl", "DISC1:E:\\DATA\\DISC.DBL"},
        {"DISC1:E", "\\DATA\\", "disc.dbl", "DISC1:E:\\DATA\\DISC.DBL"},
        {nullptr, "\\X", "f", "SYS:C:\\X\\F"},
        {"", "", "f", "SYS:C:F"},
        // Names from files may not climb out of the volume.
        {"DISC1:E", "..\\WINDOWS", "x", "(null)"},
        {"DISC1:E", "\\DATA", "..\\X", "(null)"},
        {"DISC1:E", "\\DATA", "\\X", "(null)"},
        {"DISC1:E", "\\DATA", "C:X", "(null)"},
        {"DB1\\..", "\\DATA", "X", "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volume ? c.volume : "-") + "|" + (c.dir ? c.dir : "-") + "|" +
                     c.file);
        EXPECT_EQ(PathOf(NativeFSMakePath(c.volume, c.dir, c.file, 0)), c.path);
    }
}

TEST_F(VolumeTest, OverridesReplaceFilesOfTheSameNameOnly) {
    fake.listings["C:\\LANG\\ENU\\"] = {Entry("ABC.DIR", false), Entry("XDEF.DIR", false)};
    NativeFSInitialize(nullptr);
    const char* given = "SYS:C:\\LANG\\ENU\\";
    // Room for the text and its closing null byte; the copy below takes both.
    mmHandle h = mmAlloc(static_cast<u32>(std::strlen(given) + 1), MM_SINGLE, 9, 0);
    std::memcpy(h, given, std::strlen(given) + 1);
    // The directory is listed during this call, so the listing has to be set up before it. The
    // test does not free the handle afterwards.
    NativeFSSetOverrideDirectory(h);
    ASSERT_EQ(NativeFSOverrideCount(), 2u);
    EXPECT_STREQ(NativeFSOverrideAt(0), "SYS:C:\\LANG\\ENU\\ABC.DIR");

    // The last argument turns overrides on. The file name alone decides; volume and directory of
    // the request are replaced.
    EXPECT_EQ(PathOf(NativeFSMakePath("DISC1:E", "\\DATA", "abc.dir", 1)),
              "SYS:C:\\LANG\\ENU\\ABC.DIR");
    EXPECT_EQ(PathOf(NativeFSMakePath("DISC1:E", "\\DATA", "abc.dir", 0)),
              "DISC1:E:\\DATA\\ABC.DIR");
    // XDEF.DIR ends with DEF.DIR but is another file.
    EXPECT_EQ(PathOf(NativeFSMakePath("DISC1:E", "\\DATA", "def.dir", 1)),
              "DISC1:E:\\DATA\\DEF.DIR");
    // The current volume and directory are as they were.
    EXPECT_EQ(Str(NativeFSCurrentVolume()), "SYS:C");
}

TEST_F(VolumeTest, SplitPath) {
    // A drive letter after a label is dropped, but a letter standing alone before the colon, as in
    // D:\DB1\X.DIR, is returned as the label. The directory loses its outer backslashes, and a
    // forward slash is an ordinary character of the name.
    struct Case {
        const char* path;
        const char* label;
        const char* dir;
        const char* file;
    } cases[] = {
        {"LABEL:E:\\DIR\\SUB\\FILE", "LABEL", "DIR\\SUB", "FILE"},
        {":E:\\DB\\X.T0", "", "DB", "X.T0"},
        {"DISC1:E:X.DIR", "DISC1", "", "X.DIR"},
        {"D:\\DB1\\X.DIR", "D", "DB1", "X.DIR"},
        {"FILE", "", "", "FILE"},
        {"/", "", "", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char label[VOLUME_TEXT_SIZE];
        char dir[VOLUME_TEXT_SIZE];
        char file[VOLUME_PATH_SIZE];
        // The call is given no sizes, so the buffers must have exactly these lengths or more.
        NativeFSSplitPath(c.path, label, dir, file);
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(file, c.file);
    }
    // Over-long parts are cut to their fields.
    std::string longPath =
        std::string(300, 'L') + ":E:\\" + std::string(300, 'D') + "\\" + std::string(400, 'F');
    char label[VOLUME_TEXT_SIZE];
    char dir[VOLUME_TEXT_SIZE];
    char file[VOLUME_PATH_SIZE];
    NativeFSSplitPath(longPath.c_str(), label, dir, file);
    EXPECT_EQ(std::strlen(label), VOLUME_TEXT_SIZE - 1);
    EXPECT_EQ(std::strlen(dir), VOLUME_TEXT_SIZE - 1);
    EXPECT_EQ(std::strlen(file), VOLUME_PATH_SIZE - 1);
}

TEST_F(VolumeTest, FreeSpaceIsSaturatedAbove4Gb) {
    NativeFSInitialize(nullptr);
    NativeFSLookupVolume("SYS", 0);
    // 6 GB is 6442450944 bytes, above the 4294967295 that 32 bits can hold, so the short form
    // stops at its maximum instead of wrapping to 2 GB.
    fake.freeBytes = 6ull << 30;
    EXPECT_EQ(NativeFSFreeSpace(), 0xFFFFFFFFu);
    EXPECT_EQ(NativeFSFreeSpace64(), 6ull << 30);
    fake.freeBytes = 123456;
    EXPECT_EQ(NativeFSFreeSpace(), 123456u);
}

TEST_F(VolumeTest, SplitVolpathResolvesThroughTheTable) {
    NativeFSInitialize(nullptr);
    NativeFSLookupVolume("SYS", 0);
    char volume[VOLUME_TEXT_SIZE] = "";
    char dir[VOLUME_TEXT_SIZE];
    char file[VOLUME_PATH_SIZE];
    EXPECT_EQ(ut_split_volpath("disc1:\\DATA\\X.DIR", volume, sizeof volume, dir, sizeof dir, file,
                               sizeof file),
              1);
    // The name comes from the table: the typed disc1 has gained its drive letter and the label's
    // own case.
    EXPECT_STREQ(volume, "DISC1:E");
    EXPECT_STREQ(file, "X.DIR");
    EXPECT_EQ(Str(NativeFSCurrentVolume()), "SYS:C");  // left as it was
    // An unknown label makes the split fail, even though the text itself could be taken apart.
    EXPECT_EQ(
        ut_split_volpath("NOPE:\\X", volume, sizeof volume, dir, sizeof dir, file, sizeof file), 0);
}

}  // namespace
