// The settings object on Windows: the settings file through the system's
// profile functions, the option sets built from it (fonts from the file or
// the language library, the fixed-pitch fallback), the brushes, the option
// dialogs through their seam, the window state written back and nothing
// else, and the display options' copies.
#include "app/frame/settings.h"

#include <fstream>
#include <sstream>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/recopts.h"
#include "app/tests/apptest.h"
#include "outside/text/tdwin.h"
#include "resources/app_res.h"

using namespace apptest;

namespace settings_test {

// Points the application's settings path at a file in a temporary directory before a test reads
// anything, so the real file functions run on text the test controls. The language library is set
// in the same step because several expected fonts and labels come from its resources.
class SettingsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("settings");
        ini_ = dir_ + "LORVANEX.INI";
        AppUseIniPathForTests(ini_);
    }
    // Replaces the whole settings file and reads it with a new object, so a test that calls this
    // twice starts the second time from the new text alone. The object is built on app_ and, as a
    // local of the test, is destroyed before it.
    std::unique_ptr<uiSettings> Read(const std::string& text) {
        WriteFileText(ini_, text);
        auto settings = std::make_unique<uiSettings>(&app_);
        settings->Read();
        return settings;
    }
    HostApp app_;
    std::string dir_, ini_;
};

TEST_F(SettingsTest, WarningsGoToTheMessageBoxesCaptionedWithTheFile) {
    auto s = Read("[GENERAL]\nVERSION=2\nPHRASE_LIMIT=0\n[PRINT]\nMARGINS=10,10\n");
    // Both entries warn in the order of the file, and neither stops the read: the values are still
    // filled in below.
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(5428, Boxes()[0].number);
    EXPECT_EQ(1, Boxes()[0].kind);
    EXPECT_EQ(ini_, Boxes()[0].caption);
    EXPECT_EQ("GENERAL, PHRASE_LIMIT: \"0\" must be a whole number from 1 to 9999.",
              Boxes()[0].text);
    EXPECT_EQ(5429, Boxes()[1].number);
    // The 0 in the file lies below the range 1 to 9999 and ends up as 1.
    EXPECT_EQ(1, s->Values().phrase_limit);
    // MARGINS gave only two numbers, yet the fourth margin (index 3) has a usable value.
    EXPECT_EQ(10, s->Values().margins[3]);
}

TEST_F(SettingsTest, OptionSetsFromTheFileAndTheLanguageLibrary) {
    auto s = Read(
        "[GENERAL]\nVERSION=2\n[SHOW]\nLABELS=1\nFIXED_PITCH_FONT=Courier-LD\n"
        "[PRINT]\nFONT=Times New Roman,12,0,0,0,700,0,0,0,0,0,0,0,0\nSOFT_LIMIT=40\n"
        "ONE_PER_PAGE=1\n[DOWNLOAD]\nRECORDS_FILENAME=out.txt\nLINE_BREAKS=1\n"
        "BREAK_CHAR=60\n[SCHEME2]\nTitle_Colour=1,2,3\n");
    const uiRecordOptions& show = s->BaseShowOptions();
    EXPECT_EQ(rdOptions::Show, show.GetUsage());
    EXPECT_STREQ("*C", show.GetFieldList());
    // LABELS=1 selects the long names. A set read without that key uses the display names, which
    // the dialog test below relies on.
    EXPECT_EQ(rdOptions::LongNameLabels, show.GetFieldLabels());
    // The SHOW section has no key for the margin, the markers or the record numbers, so this check
    // and the next three pin what applies when a key is absent.
    EXPECT_EQ(7, show.GetLeftMargin());
    EXPECT_EQ(1, show.GetMarkerIcons());
    EXPECT_EQ(1, show.GetMarkerBorder());
    EXPECT_EQ(0, show.GetRecordNumbers());
    EXPECT_STREQ("Arial", show.TextFont().GetDesc().face);  // font resource 5459
    // "Courier-LD" is not installed: the Courier New description is used.
    EXPECT_STREQ("Courier New", show.FixedFont().GetDesc().face);
    // In the Windows font convention a negative height asks for a character height and a positive
    // one, such as the 12 of the print font below, for a cell height, so the sign has to survive.
    EXPECT_EQ(-9, show.FixedFont().GetDesc().height);
    EXPECT_EQ(LibraryString(IDS_APP_LONG_LABEL), show.GetString(1));
    EXPECT_EQ(LibraryString(IDS_APP_HIERARCHY), show.GetString(4));

    const uiRecordOptions& print = s->BasePrintOptions();
    EXPECT_EQ(rdOptions::Print, print.GetUsage());
    EXPECT_STREQ("*D", print.GetFieldList());
    EXPECT_STREQ("Times New Roman", print.TextFont().GetDesc().face);
    EXPECT_EQ(12, print.TextFont().GetDesc().height);
    EXPECT_STREQ("Courier New", print.FixedFont().GetDesc().face);  // font resource 5462
    EXPECT_EQ(40, print.soft_limit);
    EXPECT_EQ(1, print.GetRecordBreaks());
    EXPECT_EQ(1, print.GetRecordNumbers());
    EXPECT_EQ(LibraryString(IDS_APP_PRINT_TITLE), print.GetString(3));

    const uiRecordOptions& download = s->BaseDownloadOptions();
    EXPECT_STREQ("out.txt", download.file_name);
    EXPECT_STREQ("*E", download.GetFieldList());
    // Starts at -1 so that the 0 checked below proves that GetRulerWidth wrote it.
    int mode = -1;
    EXPECT_EQ(60, download.GetRulerWidth(mode));
    EXPECT_EQ(0, mode);
    EXPECT_EQ(0, download.GetRecordBreaks());  // record numbers are on
    EXPECT_EQ(LibraryString(IDS_APP_DOWNLOAD_TITLE), download.GetString(3));

    // The working sets are copies with the schemes' colours.
    uiRecordOptions& working = s->ShowOptions();
    // Compares addresses, not contents: the working set has a font object of its own instead of
    // sharing the base set's.
    EXPECT_NE(&working.TextFont(), &show.TextFont());
    EXPECT_EQ(::GetSysColor(COLOR_WINDOW), working.colours[kTextBackColour]);
    // Windows colour values keep red in the lowest byte, so 0x0000FF is pure red.
    EXPECT_EQ(0x0000FFu, working.colours[kHitHilite]);
    // The colour set under SCHEME2 arrives in the print set, and the current colours read next
    // still have the system's button face for the panel.
    EXPECT_EQ(MakeColour(1, 2, 3), s->PrintOptions().colours[kTitleColour]);
    uiColour colours[kSchemeColours];
    EXPECT_EQ(0, s->GetCurrentColours(colours));
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), colours[kPanelColour]);
}

TEST_F(SettingsTest, BrushesAreTakenAndGivenBack) {
    auto s = Read("[GENERAL]\nVERSION=2\n");
    // The number is the key of the brush in the application's cache, so the entry can be looked up
    // again once the settings object is gone.
    unsigned panel = s->GetPanelBrush();
    ASSERT_NE(0u, panel);
    const vxBrushInfo* info = app_.GetBrushCache().GetEntry(panel);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), info->colour);
    // Taken before the reset because the entry belongs to the cache and may vanish with its last
    // reference.
    int before = info->ref_count;
    s.reset();
    info = app_.GetBrushCache().GetEntry(panel);
    // Either this was the last use and the entry is gone, or exactly one reference fell away: a
    // count of 3 before must be 2 now.
    EXPECT_TRUE(!info || info->ref_count == before - 1);
}

// 1 and 2 are the Windows values of IDOK and IDCANCEL. The value outlives a test, so it is set
// before each phase that depends on it.
int edit_answer = 1;
// Runs of EditLabels since the program started; nothing sets it back to 0.
int edits = 0;
// Changes the copy whatever it is going to answer, so the test can tell from the working set
// whether the caller assigned the copy or dropped it.
int EditLabels(vxApp*, int usage, vxWindow*, uiRecordOptions& copy, const uiRecordOptions& base,
               uiBusSession*) {
    ++edits;
    EXPECT_EQ(static_cast<rdOptions::Usage>(usage), base.GetUsage());
    copy.SetFieldLabels(rdOptions::NoLabels);
    copy.edited = 1;
    return edit_answer;
}

TEST_F(SettingsTest, OptionDialogsEditACopyAndOnlyOKAssignsIt) {
    auto s = Read("[GENERAL]\nVERSION=2\n");
    EXPECT_EQ(0, s->EditPrintOptions(nullptr, nullptr));  // no program, no dialog
    // Set on the class, not on s, so it is not tied to this settings object.
    uiSettings::SetOptionsDialog(EditLabels);
    edit_answer = 2;
    EXPECT_EQ(0, s->EditPrintOptions(nullptr, nullptr));
    EXPECT_EQ(rdOptions::DisplayNameLabels, s->PrintOptions().GetFieldLabels());
    edit_answer = 1;
    EXPECT_EQ(1, s->EditPrintOptions(nullptr, nullptr));
    EXPECT_EQ(rdOptions::NoLabels, s->PrintOptions().GetFieldLabels());
    EXPECT_EQ(1, s->PrintOptions().edited);
    EXPECT_EQ(1, s->EditShowOptions(nullptr, nullptr));
    EXPECT_EQ(0, s->ShowOptions().edited);  // cleared for showing
    EXPECT_EQ(rdOptions::DisplayNameLabels, s->BaseShowOptions().GetFieldLabels());
    // One refused and one accepted print edit plus one show edit make 3. The first call came
    // before a dialog was set and does not count.
    EXPECT_EQ(3, edits);
    // A new session puts the base field set and lists back.
    s->PrintOptions().field_set = 2;
    s->PrintOptions().SetFieldList("TI,AU");
    s->ResetWorkingOptions();
    EXPECT_EQ(0, s->PrintOptions().field_set);
    EXPECT_STREQ("*D", s->PrintOptions().GetFieldList());
    // The accepted print edit had set this to 1, so the reset has to clear it along with the field
    // set and the list.
    EXPECT_EQ(0, s->PrintOptions().edited);
}

TEST_F(SettingsTest, OnlyTheWindowStateIsWrittenBack) {
    const std::string text =
        "[GENERAL]\nVERSION=2\nSAVE_WINDOWPOS=1\n[NEB]\nUSERNAME=ann\nPASSWORD=Secret-NEB\n"
        "[SERVER]\nPASSWORD=Secret-SRV\n";
    auto s = Read(text);
    // The position is taken from a real window, so the frame has to be created and moved before
    // the state is written.
    auto* frame = new vxTopWindow(&app_, nullptr);
    ASSERT_TRUE(frame->Create());
    ::MoveWindow(frame->Handle(), 30, 40, 300, 200, FALSE);
    s->WriteWindowState(frame);
    delete frame;
    std::string written = ReadFileText(ini_);
    // Left, top, width and height, in the order MoveWindow took them; right and bottom edges would
    // read 330 and 240.
    EXPECT_NE(std::string::npos, written.find("WINDOWPOS=30,40,300,200"));
    EXPECT_NE(std::string::npos, written.find("CMDSHOW=1"));
    EXPECT_NE(std::string::npos, written.find("COLOUR_SCHEME=1"));
    // Everything that was there stays as it was; nothing else is added.
    for (const char* line : {"USERNAME=ann", "PASSWORD=Secret-NEB", "PASSWORD=Secret-SRV"})
        EXPECT_NE(std::string::npos, written.find(line)) << line;
    // The file may hold carriage returns that the text lacks, so they are left out of the count.
    // The growth must be exactly the three new lines: 24, 10 and 16 characters, 50 in all.
    EXPECT_EQ(
        text.size() + std::string("WINDOWPOS=30,40,300,200\nCMDSHOW=1\nCOLOUR_SCHEME=1\n").size(),
        written.size() - std::count(written.begin(), written.end(), '\r'));
    // Without SAVE_WINDOWPOS nothing is written.
    auto off = Read("[GENERAL]\nVERSION=2\n");
    auto* other = new vxTopWindow(&app_, nullptr);
    ASSERT_TRUE(other->Create());
    off->WriteWindowState(other);
    delete other;
    EXPECT_EQ("[GENERAL]\nVERSION=2\n", ReadFileText(ini_));
}

TEST_F(SettingsTest, PrintMarginsWithoutAPrinter) {
    auto s = Read("[GENERAL]\nVERSION=2\n[PRINT]\nMARGINS=5,6,7,8\n");
    // Four different numbers, so two swapped sides would show.
    EXPECT_EQ(prRectangle(5, 6, 7, 8), s->GetPrintMargins(nullptr));
}

TEST_F(SettingsTest, ARefusedShareWarnsWithTheShareInCapitals) {
    auto s = Read(
        "[GENERAL]\nVERSION=2\n[SITE]\nMap1=\\\\nohost\\books\nMap2=\\\\nohost\\maps\n"
        "[SERVER]\nPASSWORD=Secret-MAP\n");
    // Drops whatever reading the file may have shown, so the boxes counted below come from
    // MapDrives alone.
    Boxes().clear();
    // A share that cannot be mapped costs a warning, not the result: the answer is still 1, and no
    // mapping is recorded.
    EXPECT_EQ(1, s->MapDrives("SITE"));
    EXPECT_EQ(0u, s->DriveMappings().Count());
    ASSERT_EQ(2u, Boxes().size());  // the second key is still tried
    EXPECT_EQ(5486, Boxes()[0].number);
    EXPECT_NE(std::string::npos, Boxes()[0].text.find("\\\\NOHOST\\BOOKS")) << Boxes()[0].text;
    EXPECT_NE(std::string::npos, Boxes()[1].text.find("\\\\NOHOST\\MAPS"));
    // The server password stands in the same file and must not turn up in a warning.
    for (const Box& b : Boxes())
        EXPECT_EQ(std::string::npos, b.text.find("Secret"));
}

TEST(RecordOptions, CopiesCloneTheFontsAndAssignmentsCopyTheDownloadWord) {
    uiRecordOptions source;
    source.SetTextFont(new tdWinFont("Arial,11,0,0,0,700,0,0,0,0,0,0,0,0"));
    source.SetFileName("records.txt");
    source.SetFieldList("TI");
    // Not 0, so the two ways of copying can be told apart: the constructor leaves 0, the
    // assignment brings over the 5.
    source.download_word = 5;
    source.soft_limit = 30;
    source.colours[kHitHilite] = 0xFF;
    {
        // The block ends the copy's life early. A font shared by both sets would then be released
        // while the source still uses it.
        uiRecordOptions copy(source);
        EXPECT_NE(&copy.TextFont(), &source.TextFont());
        EXPECT_NE(&copy.FixedFont(), &source.FixedFont());
        EXPECT_TRUE(copy.TextFont().GetDesc() == source.TextFont().GetDesc());
        EXPECT_STREQ("records.txt", copy.file_name);
        // Compares addresses: the name has to lie in storage of the copy's own.
        EXPECT_NE(copy.file_name, source.file_name);
        EXPECT_STREQ("TI", copy.GetFieldList());
        EXPECT_EQ(0, copy.download_word);  // a copy starts at 0
        EXPECT_EQ(30, copy.soft_limit);
        EXPECT_EQ(0xFFu, copy.colours[kHitHilite]);
    }
    // The source's fonts outlived the copy.
    EXPECT_EQ(11, source.TextFont().GetDesc().height);
    uiRecordOptions target;
    target = source;
    EXPECT_EQ(5, target.download_word);  // an assignment copies it
    EXPECT_NE(&target.TextFont(), &source.TextFont());
    EXPECT_STREQ("records.txt", target.file_name);
    const tdWinFont* before = &target.TextFont();
    // Releasing the old fonts before cloning would here destroy the very fonts to be cloned. The
    // unchanged address shows that they were left in place.
    target = target;  // nothing happens
    EXPECT_EQ(before, &target.TextFont());
    // Defaults of a new set.
    uiRecordOptions fresh;
    // White is the start value; the settings object puts the system's window colour in its place,
    // as the option set test shows.
    EXPECT_EQ(0xFFFFFFu, fresh.colours[kTextBackColour]);
    EXPECT_EQ(72, fresh.break_column);
    EXPECT_EQ(1, fresh.holdings_message);
}

}  // namespace settings_test
