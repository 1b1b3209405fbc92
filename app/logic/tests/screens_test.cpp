// Button bar rules, the countdown, digit entries and the file-access test.
#include "app/logic/screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// A later pair with the same id overwrites an earlier one. Lookups use at(), which throws for an
// id the list lacks, so a button that is not mentioned fails the test instead of passing as
// disabled.
std::map<int, bool> AsMap(const uiEnableList& list) {
    std::map<int, bool> m;
    for (const auto& [id, on] : list)
        m[id] = on;
    return m;
}

TEST(ButtonBar, SessionSetScreenActivatedAndOutput) {
    uiSessionFlags none;
    auto set = AsMap(BarOnSessionSet(none));
    EXPECT_FALSE(set.at(kBarPrint));
    EXPECT_FALSE(set.at(kBarDownload));
    EXPECT_FALSE(set.at(kBarTerm));
    EXPECT_FALSE(set.at(kBarToc));
    EXPECT_TRUE(set.at(kBarIndex));
    uiSessionFlags full{true, true, true};
    set = AsMap(BarOnSessionSet(full));
    EXPECT_TRUE(set.at(kBarTerm));
    // The index and term buttons trade places: without the session flags index is on and term off,
    // with all three flags set it is the reverse.
    EXPECT_FALSE(set.at(kBarIndex));

    // EXCHANGE 0 keeps the open button disabled on every screen.
    for (int kind : {kBarOfSearch, kBarOfIndex, kBarOfToc, kBarOfTerm})
        EXPECT_FALSE(AsMap(BarOnScreenActivated(kind, false, full)).at(kBarOpen)) << kind;
    // Without a thesaurus the term button is enabled only on its own screen.
    for (int kind : {kBarOfSearch, kBarOfIndex, kBarOfToc})
        EXPECT_FALSE(AsMap(BarOnScreenActivated(kind, true, none)).at(kBarTerm)) << kind;
    EXPECT_TRUE(AsMap(BarOnScreenActivated(kBarOfTerm, true, none)).at(kBarTerm));
    EXPECT_TRUE(AsMap(BarOnScreenActivated(kBarOfToc, true, none)).at(kBarToc));
    // Here the index button must be absent from the list, which differs from being listed as
    // disabled, as it is on the term screen below. Hence count() and not at().
    EXPECT_EQ(0u, AsMap(BarOnScreenActivated(kBarOfToc, true, none)).count(kBarIndex));
    EXPECT_FALSE(AsMap(BarOnScreenActivated(kBarOfTerm, true, full)).at(kBarIndex));

    auto out = AsMap(BarOnOutput(true, 8));
    EXPECT_TRUE(out.at(kBarDownload));
    EXPECT_FALSE(out.at(kBarPrint));
    // 0x7F includes the 8 that enabled the download button above, so it is the false first
    // argument that keeps both buttons off.
    out = AsMap(BarOnOutput(false, 0x7F));
    EXPECT_FALSE(out.at(kBarDownload));
    EXPECT_FALSE(out.at(kBarPrint));
}

TEST(Countdown, From120ToTheEndAfterThe121stSecond) {
    // The start lies 4096 ticks before the 32-bit wrap, so start + 120999 has wrapped to 116903.
    // The elapsed time comes out right only if it is taken by unsigned subtraction.
    const u32 start = 0xFFFFF000u;  // across the tick counter's wrap
    EXPECT_EQ(120, CountdownLeft(start, start));
    EXPECT_EQ(120, CountdownLeft(start, start + 999));
    EXPECT_EQ(119, CountdownLeft(start, start + 1000));
    // Whole seconds are counted: 120999 ms is 120 seconds and leaves 0, while 121000 ms is 121 and
    // gives -1. Zero therefore lasts a full second before the end is reported.
    EXPECT_EQ(0, CountdownLeft(start, start + 120999));
    EXPECT_EQ(-1, CountdownLeft(start, start + 121000));
}

TEST(NumberEdit, ValuesInTheirRange) {
    EXPECT_EQ(7, NumberEditValue("007", 1, 10));
    EXPECT_EQ(-1, NumberEditValue("12", 1, 10));
    // Leading blanks are skipped and the text after the digits is ignored.
    EXPECT_EQ(3, NumberEditValue(" 3x", 1, 10));
    EXPECT_EQ(0, NumberEditValue("", 0, 10));
    // The upper bound is the largest int, so a number clamped on overflow would still be in range.
    // The -1 shows that overflow is refused.
    EXPECT_EQ(-1, NumberEditValue("99999999999999999999", 0, 2147483647));
}

TEST(FileAccess, ExistingCreatableAndImpossible) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    auto dir =
        std::filesystem::temp_directory_path() / ("lvx_access_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string existing = (dir / "there.txt").string();
    std::ofstream(existing) << "x";
    std::filesystem::permissions(existing, std::filesystem::perms::owner_read);
    EXPECT_EQ(1, CheckFileAccess(existing.c_str(), 1));
    EXPECT_EQ(0, CheckFileAccess(existing.c_str(), 0));
    std::string fresh = (dir / "new.txt").string();
    EXPECT_EQ(0, CheckFileAccess(fresh.c_str(), 1));
    EXPECT_EQ(1, CheckFileAccess(fresh.c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(fresh));  // deleted again
    // The directory "no" is never created, so the path can be neither opened nor created and both
    // modes answer 0.
    std::string missing = (dir / "no" / "such.txt").string();
    EXPECT_EQ(0, CheckFileAccess(missing.c_str(), 1));
    EXPECT_EQ(0, CheckFileAccess(missing.c_str(), 0));
    // Write permission comes back before the removal, because some platforms refuse to delete a
    // read-only file.
    std::filesystem::permissions(existing, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
}

}  // namespace
