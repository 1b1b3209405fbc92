// The settings file: every key with its range and default, the warnings for
// malformed and out-of-range values with the values then used, list values
// (colours, window position, margins, drives), the credentials check, and
// what is written back.
#include <gtest/gtest.h>

#include "app/logic/settingsfile.h"
#include "app/logic/tests/fakes.h"

using namespace applogic;

namespace {

// Given to the reader as the name of the settings file and expected again as the caption of each
// range warning. The text itself comes from the FakeProfile.
constexpr char kPath[] = "C:\\LVX\\LORVANEX.INI";

// Runs one settings text through the reader and the settings file, with fakes for the profile, the
// message boxes and the desktop. Members are built in the order they are declared, so the fakes
// must stay above the reader and the reader above the file. A test makes a new one for each text
// so that the boxes it counts belong to that text alone.
struct Settings {
    // With exists false the profile plays a settings file that is not there, which is a different
    // case from an empty file. The constructor body runs after all members are built, so the
    // values and warnings are ready once the object exists. The result of this Read() is dropped;
    // a test that needs it calls Read() again.
    explicit Settings(const std::string& text, bool exists = true) : profile(text, exists) {
        file.Read();
    }
    FakeProfile profile;
    FakeMessages messages;
    FakeDesktop desktop;
    uiProfileReader reader{profile, messages, kPath};
    uiSettingsFile file{reader, desktop};
    // Not const, because the IntRow readers take a plain reference.
    uiSettingsValues& v() { return file.values; }
};

// Every numeric key of the file: its section, key, range and default, and
// how to read its value back.
struct IntRow {
    const char* section;
    const char* key;
    // Both ends belong to the range: the minimum and the maximum themselves are accepted without a
    // warning.
    long minimum, maximum, dflt;
    // Turns the stored value into the number as the file writes it, so that flags, permission bits
    // and plain numbers can all be compared with the three numbers of the row.
    std::function<long(uiSettingsValues&)> value;
};

// A key added here gets its default, both ends of its range, one value too high and a malformed
// value tested without further code.
std::vector<IntRow> IntRows() {
    using V = uiSettingsValues;
    // Makes a reader for one permission bit. The bit is captured by value because the returned
    // lambda is used long after this call has ended. The answer is 1 or 0 rather than the masked
    // bit, to fit the 0 to 1 range of the rows.
    auto perm = [](int bit) {
        return [bit](V& v) -> long { return (v.permissions & bit) ? 1 : 0; };
    };
    // COLOUR_SCHEME counts from 1 in the file and from 0 in memory, hence the + 1 in its row. Its
    // range is 1 to 1, so 2 already warns and is held at 1, which is stored as 0.
    return {
        {"GENERAL", "COLOUR_SCHEME", 1, 1, 1, [](V& v) -> long { return v.colour_scheme + 1; }},
        {"GENERAL", "DEDICATED_WORKSTATION", 0, 1, 0,
         [](V& v) -> long { return v.dedicated_workstation; }},
        {"GENERAL", "TIMEOUT", 0, 999, 0, [](V& v) -> long { return v.timeout; }},
        {"GENERAL", "QUITAFTERTIMEOUT", 0, 1, 0, [](V& v) -> long { return v.quit_after_timeout; }},
        {"GENERAL", "INTERMEDIATE", 0, 1, 1, [](V& v) -> long { return v.intermediate; }},
        {"GENERAL", "FAST_PHRASE_SEARCH", 0, 1, 0,
         [](V& v) -> long { return v.fast_phrase_search; }},
        {"GENERAL", "PHRASE_LIMIT", 1, 9999, 20, [](V& v) -> long { return v.phrase_limit; }},
        {"GENERAL", "CROSS_FAMILY", 0, 1, 1, [](V& v) -> long { return v.cross_family; }},
        {"GENERAL", "START_BUTTON", 0, 1, 1, [](V& v) -> long { return v.start_button; }},
        {"GENERAL", "SAVE_WINDOWPOS", 0, 1, 0, [](V& v) -> long { return v.save_window_position; }},
        {"GENERAL", "DEFAULT_FIELDS", 0, 1, 0, [](V& v) -> long { return v.default_fields; }},
        {"GENERAL", "ADDTOSEARCHMSG", 0, 1, 1,
         [](V& v) -> long { return v.add_to_search_message; }},
        {"GENERAL", "AUTOSCANDRIVES", 0, 1, 1, [](V& v) -> long { return v.autoscan_drives; }},
        {"GENERAL", "GENERICGUIDES", 0, 1, 0, [](V& v) -> long { return v.generic_guides; }},
        {"NEB", "NEBCLIENT", 0, 1, 0, [](V& v) -> long { return v.neb_client; }},
        {"NEB", "NEBONLY", 0, 1, 0, [](V& v) -> long { return v.neb_only; }},
        {"GENERAL", "SAVEHISTORYAFTER", 0, 999, 0,
         [](V& v) -> long { return v.save_history_after; }},
        {"GENERAL", "EXCHANGE", 0, 1, 1, perm(kPermitExchange)},
        {"PRINT", "PERMIT_RECORDS", 0, 1, 1, perm(kPermitPrintRecords)},
        {"PRINT", "PERMIT_GRAPHICS", 0, 1, 1, perm(kPermitPrintGraphics)},
        {"DOWNLOAD", "PERMIT_RECORDS", 0, 1, 1, perm(kPermitDownloadRecords)},
        {"DOWNLOAD", "PERMIT_LOAD_HISTORY", 0, 1, 1, perm(kPermitLoadHistory)},
        {"DOWNLOAD", "PERMIT_SAVE_HISTORY", 0, 1, 1, perm(kPermitSaveHistory)},
        {"DOWNLOAD", "PERMIT_GRAPHICS", 0, 1, 1, perm(kPermitDownloadGraphics)},
        {"SHOW", "LABELS", 0, 2, 0, [](V& v) -> long { return v.show.labels; }},
        {"SHOW", "RECORDS_FULL_SCREEN", 0, 1, 0, [](V& v) -> long { return v.show.fullScreen; }},
        {"SHOW", "INDENT_TEXT", 0, 1, 1, [](V& v) -> long { return v.show.indent; }},
        {"SHOW", "HOLDINGS_MESSAGE", 0, 1, 1, [](V& v) -> long { return v.show.holdingsMessage; }},
        {"SHOW", "EMBEDDED_GRAPHICS", 0, 1, 1,
         [](V& v) -> long { return v.show.embeddedGraphics; }},
        {"PRINT", "LABELS", 0, 2, 0, [](V& v) -> long { return v.print.labels; }},
        {"PRINT", "ONE_PER_PAGE", 0, 1, 0, [](V& v) -> long { return v.print.onePerPage; }},
        {"PRINT", "SEARCHES", 0, 1, 1, [](V& v) -> long { return v.print.searches; }},
        {"PRINT", "INDENT_TEXT", 0, 1, 1, [](V& v) -> long { return v.print.indent; }},
        {"PRINT", "HOLDINGS_MESSAGE", 0, 1, 1,
         [](V& v) -> long { return v.print.holdingsMessage; }},
        {"PRINT", "GRAPHICS", 0, 1, 1, [](V& v) -> long { return v.print.graphics; }},
        {"PRINT", "CLIP_GRAPHICS", 0, 1, 0, [](V& v) -> long { return v.print.clipGraphics; }},
        {"PRINT", "SOFT_LIMIT", 0, 9999, 25, [](V& v) -> long { return v.print.softLimit; }},
        {"PRINT", "HARD_LIMIT", 0, 9999, 0, [](V& v) -> long { return v.print.hardLimit; }},
        {"PRINT", "FIELD_SET", 0, 2, 0, [](V& v) -> long { return v.print.fieldSet; }},
        {"PRINT", "RECORD_NUMBERS", 0, 1, 1, [](V& v) -> long { return v.print.recordNumbers; }},
        {"PRINT", "EMBEDDED_GRAPHICS", 0, 1, 1,
         [](V& v) -> long { return v.print.embeddedGraphics; }},
        {"PRINT", "ONE_TABLE_PER_PAGE", 0, 1, 0,
         [](V& v) -> long { return v.print.oneTablePerPage; }},
        {"DOWNLOAD", "LABELS", 0, 2, 0, [](V& v) -> long { return v.download.labels; }},
        {"DOWNLOAD", "SEARCHES", 0, 1, 1, [](V& v) -> long { return v.download.searches; }},
        {"DOWNLOAD", "INDENT_TEXT", 0, 1, 1, [](V& v) -> long { return v.download.indent; }},
        {"DOWNLOAD", "HOLDINGS_MESSAGE", 0, 1, 1,
         [](V& v) -> long { return v.download.holdingsMessage; }},
        {"DOWNLOAD", "FIELD_SET", 0, 2, 0, [](V& v) -> long { return v.download.fieldSet; }},
        {"DOWNLOAD", "RECORD_NUMBERS", 0, 1, 1,
         [](V& v) -> long { return v.download.recordNumbers; }},
        {"DOWNLOAD", "LINE_BREAKS", 0, 1, 0, [](V& v) -> long { return v.download.lineBreaks; }},
        {"DOWNLOAD", "BREAK_CHAR", 1, 999, 72, [](V& v) -> long { return v.download.breakChar; }},
    };
}

// VERSION=2 comes first because without it the version box would be added to the warnings that the
// tests count. For the GENERAL section the header appears twice in the text, and the tests rely on
// keys under the second one being found.
std::string Ini(const std::string& section, const std::string& body) {
    return "[GENERAL]\nVERSION=2\n[" + section + "]\n" + body + "\n";
}

// The text of a range warning as FakeMessages records it: the message number, then its arguments,
// divided by bars. PHRASE_LIMIT=0 gives "5428|GENERAL|PHRASE_LIMIT|0|1|9999". The text argument is
// what the file said, not the value used instead.
std::string RangeWarning(const char* section, const char* key, const std::string& text, long lo,
                         long hi) {
    return "5428|" + std::string(section) + "|" + key + "|" + text + "|" + std::to_string(lo) +
           "|" + std::to_string(hi);
}

TEST(SettingsFile, EveryKeyHasItsDefaultAndItsRange) {
    // A file of VERSION 2 only: every default, no box.
    Settings plain("[GENERAL]\nVERSION=2\n");
    EXPECT_TRUE(plain.messages.boxes.empty());
    for (const IntRow& row : IntRows()) {
        SCOPED_TRACE(std::string(row.section) + " " + row.key);
        EXPECT_EQ(row.dflt, row.value(plain.v()));
        // Each end of the range is taken as it is; one past it warns and is held.
        for (long good : {row.minimum, row.maximum}) {
            // A key on its own must not set off a warning about another key, so the box list has
            // to stay empty here.
            Settings s(Ini(row.section, std::string(row.key) + "=" + std::to_string(good)));
            EXPECT_EQ(good, row.value(s.v()));
            EXPECT_TRUE(s.messages.boxes.empty());
        }
        // For BREAK_CHAR this is 1000, which is held at 999. One below the minimum is not tried
        // for each row: where the minimum is 0 it would be -1, and a negative number counts as too
        // high. PHRASE_LIMIT=0 in the next test covers the lower end.
        Settings above(
            Ini(row.section, std::string(row.key) + "=" + std::to_string(row.maximum + 1)));
        EXPECT_EQ(row.maximum, row.value(above.v()));
        // ASSERT, as boxes[0] is read next. A failure here ends the whole test, so the rows after
        // it are not tried.
        ASSERT_EQ(1u, above.messages.boxes.size());
        EXPECT_EQ(RangeWarning(row.section, row.key, std::to_string(row.maximum + 1), row.minimum,
                               row.maximum),
                  above.messages.boxes[0].text);
        EXPECT_EQ(kMsgWarning, above.messages.boxes[0].kind);
        EXPECT_EQ(kPath, above.messages.boxes[0].caption);
        // A malformed value falls back to the default and is not held at an end: BREAK_CHAR=x
        // gives 72 where BREAK_CHAR=1000 gives 999.
        Settings junk(Ini(row.section, std::string(row.key) + "=x"));
        EXPECT_EQ(row.dflt, row.value(junk.v()));
        EXPECT_EQ(1u, junk.messages.boxes.size());
    }
}

// Numbers as the file may write them: what is used, and whether it warns.
TEST(SettingsFile, NumbersAsWritten) {
    // PHRASE_LIMIT serves for these cases because its minimum 1, default 20 and maximum 9999 all
    // differ, so the value shows which way the reader went.
    struct Case {
        const char* text;
        long value;
        bool warns;
    } cases[] = {
        {"0", 1, true},                        // below the minimum: held at 1
        {"x", 20, true},                       // malformed: the default
        {"", 20, false},                       // empty: the default, silently
        {"+5", 5, false},                      // a sign is allowed
        {"-1", 9999, true},                    // negative: above every maximum
        {"0x10", 20, true},                    // no hexadecimal
        {"12 3", 20, true},                    // no inner blanks
        {"1234567890", 9999, true},            // ten digits: out of range, never cut
        {"0000000001", 9999, true},            // ... even when it would read 1
        {"99999999999999999999", 9999, true},  // beyond 64 bits: above the maximum
        {"\x01\xff\x7f", 20, true},            // garbage bytes
        {"9999", 9999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s(Ini("GENERAL", std::string("PHRASE_LIMIT=") + c.text));
        EXPECT_EQ(c.value, s.v().phrase_limit);
        EXPECT_EQ(c.warns ? 1u : 0u, s.messages.boxes.size());
    }
    Settings zero(Ini("GENERAL", "PHRASE_LIMIT=0"));
    EXPECT_EQ(RangeWarning("GENERAL", "PHRASE_LIMIT", "0", 1, 9999),
              zero.messages.boxes.at(0).text);
    // Default and maximum are both 1 for this key, so the result is 1 whichever of the two is
    // used; the point is that -1 is not stored as it stands.
    Settings minus(Ini("GENERAL", "INTERMEDIATE=-1"));
    EXPECT_EQ(1, minus.v().intermediate);
    Settings scheme(Ini("GENERAL", "COLOUR_SCHEME=2"));
    EXPECT_EQ(0, scheme.v().colour_scheme);
    EXPECT_EQ(1u, scheme.messages.boxes.size());
    // An overlong value warns with its first nine characters.
    Settings longValue(Ini("GENERAL", "TIMEOUT=" + std::string(300, '7')));
    // The number is far too high and is held at 999. Only the text in the warning is cut, from 300
    // digits to nine.
    EXPECT_EQ(999, longValue.v().timeout);
    EXPECT_EQ(RangeWarning("GENERAL", "TIMEOUT", "777777777", 0, 999),
              longValue.messages.boxes.at(0).text);
}

// Read() answers 0 for a missing file and 1 for one that is there. A missing file leaves the
// defaults in place and does not complain about the version, while a present file without
// VERSION=2 gets box 5464 with the version expected.
TEST(SettingsFile, TheVersionMustBeTwoButAMissingFileIsSilent) {
    Settings missing("", false);
    EXPECT_TRUE(missing.messages.boxes.empty());
    EXPECT_EQ(20, missing.v().phrase_limit);
    // The constructor has already read once, so this also shows that a second Read() gives the
    // same kind of answer.
    EXPECT_EQ(0, missing.file.Read());
    Settings noVersion("[GENERAL]\nTIMEOUT=5\n");
    ASSERT_EQ(1u, noVersion.messages.boxes.size());
    EXPECT_EQ("5464|2", noVersion.messages.boxes[0].text);
    EXPECT_EQ(5, noVersion.v().timeout);  // reading goes on
    Settings three("[GENERAL]\nVERSION=3\n");
    EXPECT_EQ("5464|2", three.messages.boxes.at(0).text);
    EXPECT_EQ(1, Settings("[GENERAL]\nVERSION=2\n").file.Read());
}

TEST(SettingsFile, ColourSchemes) {
    // The three parts of a colour may be divided by commas, blanks, tabs or a mix of them, and the
    // values here use each form.
    Settings s(
        "[GENERAL]\nVERSION=2\n[SCHEME1]\nHit_Hilite=10, 20 30\nPanel_Colour=1,2,3\n"
        "Text_Colour=300,0,0\n[SCHEME2]\nTitle_Colour=1\t2\t3\nField_Colour=1,2\n");
    // These refer into s, so s must outlive them. SCHEME1 in the file is index 0.
    const uiColourScheme& one = s.v().schemes[0];
    const uiColourScheme& two = s.v().schemes[1];
    EXPECT_EQ(MakeColour(10, 20, 30), one.colour[kHitHilite]);
    // Red sits in the lowest byte. The constants below read from the right: 0xC0FFFF is red 255,
    // green 255, blue 192.
    EXPECT_EQ(0x0000FFu, MakeColour(255, 0, 0));
    // The panel and text background come from the system whatever the file says.
    EXPECT_EQ(0x100u, one.colour[kPanelColour]);
    // These are the fake desktop's system colours. Had Panel_Colour=1,2,3 been used, the panel
    // would be 0x030201.
    EXPECT_EQ(0x101u, one.colour[kPanelShadow]);
    EXPECT_EQ(0x102u, one.colour[kPanelHilite]);
    EXPECT_EQ(0x103u, one.colour[kTextBackColour]);
    EXPECT_EQ(0xC0FFFFu, one.colour[kActiveColour]);  // default
    EXPECT_EQ(0x000000u, one.colour[kTextColour]);    // 300 is no colour: default kept
    EXPECT_EQ(0x008000u, one.colour[kHotlinkColour]);
    EXPECT_EQ(MakeColour(1, 2, 3), two.colour[kTitleColour]);
    // Two parts are not a colour, so the default, black, stays and the second warning below is
    // shown.
    EXPECT_EQ(0u, two.colour[kFieldColour]);
    // Printing puts black text on the page itself, no background cell.
    EXPECT_EQ(0u, two.colour[kTextColour]);
    EXPECT_EQ(kColourNone, two.colour[kTextBackColour]);
    // The text background of the second scheme does follow the file; it has no background only
    // while the key is absent.
    Settings tinted("[SCHEME2]\nText_Back_Colour=255,255,240\n");
    EXPECT_EQ(MakeColour(255, 255, 240), tinted.v().schemes[1].colour[kTextBackColour]);
    // The last part of each warning is a sample of a well-formed colour, not the value used: both
    // colours concerned ended up as 0. Panel_Colour is passed over without a warning.
    EXPECT_EQ((std::vector<std::string>{"5429|SCHEME1|Text_Colour|300,0,0|128,128,128",
                                        "5429|SCHEME2|Field_Colour|1,2|128,128,128"}),
              s.messages.Shown());
}

TEST(SettingsFile, DriveLists) {
    struct Case {
        const char* value;
        // The letters stored after reading, in upper case and in the order of the file. Reading
        // stops at the first fault and keeps what came before: "A,,B" gives "A", and ",A" gives
        // nothing. A comma at the end is no fault.
        const char* letters;
        bool warns;
    } cases[] = {
        {"a , c", "AC", false}, {"A;B", "A", true}, {"", "", false},
        {"B,", "B", false},     {"AB", "A", true},  {",A", "", true},
        {"A,,B", "A", true},    {"1", "", true},    {"z,y,x", "ZYX", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Settings s(Ini("DOWNLOAD", std::string("RECORDS_DRIVES=") + c.value));
        EXPECT_EQ(c.letters, s.v().records_drives);
        EXPECT_EQ(c.warns ? 1u : 0u, s.messages.boxes.size());
    }
    Settings semi(Ini("DOWNLOAD", "RECORDS_DRIVES=A;B"));
    // The warning quotes the whole value, including the part that was accepted, followed by a
    // sample list.
    EXPECT_EQ("5429|DOWNLOAD|RECORDS_DRIVES|A;B|A,B,C,D", semi.messages.boxes.at(0).text);
    Settings plain("[GENERAL]\nVERSION=2\n");
    // Without keys the drives are the defaults, A for records and graphics and AB for both history
    // actions. A permission that has no drive list answers with an empty string.
    EXPECT_EQ("A", plain.file.GetDrives(kPermitDownloadRecords));
    EXPECT_EQ("AB", plain.file.GetDrives(kPermitSaveHistory));
    EXPECT_EQ("AB", plain.file.GetDrives(kPermitLoadHistory));
    EXPECT_EQ("A", plain.file.GetDrives(kPermitDownloadGraphics));
    EXPECT_EQ("", plain.file.GetDrives(kPermitExchange));
}

TEST(SettingsFile, FileNames) {
    Settings s(
        "[GENERAL]\nVERSION=2\nHOLDINGS_DIRECTORY=H:\\HOLD\n[NEB]\nNEBPATH=N:\\\n"
        "[DOWNLOAD]\nHISTORY_FILENAME=my.his\nRECORDS_FILENAME=" +
        std::string(300, 'r') + "\n");
    EXPECT_EQ(std::string(256, 'r'), s.file.GetFileName(kPermitDownloadRecords));
    EXPECT_EQ("my.his", s.file.GetFileName(kPermitSaveHistory));
    EXPECT_EQ("my.his", s.file.GetFileName(kPermitLoadHistory));
    EXPECT_EQ("graphic.tif", s.file.GetFileName(kPermitDownloadGraphics));
    // Directories are asked for through the same function as the permission bits, so their
    // selectors must not coincide with the bits used above.
    EXPECT_EQ("H:\\HOLD", s.file.GetFileName(kFileHoldings));
    EXPECT_EQ("N:\\", s.file.GetFileName(kFileNebPath));
}

TEST(SettingsFile, Margins) {
    // Margins left out are 10, and an incomplete list also warns.
    Settings two(Ini("PRINT", "MARGINS=15,20"));
    EXPECT_EQ((std::vector<int>{15, 20, 10, 10}),
              std::vector<int>(std::begin(two.v().margins), std::end(two.v().margins)));
    EXPECT_EQ((std::vector<std::string>{"5429|PRINT|MARGINS|15,20|10,10,10,10"}),
              two.messages.Shown());
    // Each part is judged in its own place: 5 and 7 stay, while 100 and x become 10. An
    // out-of-range margin is replaced by the default rather than held at an end. Two faults in one
    // value still give a single box.
    Settings bad(Ini("PRINT", "MARGINS=5 100 x 7"));
    EXPECT_EQ((std::vector<int>{5, 10, 10, 7}),
              std::vector<int>(std::begin(bad.v().margins), std::end(bad.v().margins)));
    EXPECT_EQ(1u, bad.messages.boxes.size());
}

TEST(SettingsFile, WindowPlacementOnTheWorkArea) {
    struct Case {
        const char* ini;
        // Expected after fitting to the fake desktop's work area of 1024 by 768. A width or height
        // of zero or less means the full extent, so 5000,-5 becomes 1024,768. A width of 10 is
        // raised to 20, and a left edge of -10 moves to 0.
        long x, y, width, height;
        // The CMDSHOW value used: 1 when the key is absent, and 12 is held at 9 with a warning.
        int show;
        // Fitting the window to the work area is silent; only a malformed part or an out-of-range
        // CMDSHOW warns. In 1,2,x,400 the x alone is replaced, by the full width.
        bool warns;
    } cases[] = {
        // Without SAVE_WINDOWPOS: the work area, whatever WINDOWPOS says.
        {"WINDOWPOS=5,5,100,100", 0, 0, 1024, 768, 1, false},
        // The size is held in the work area, the position where the window stays reachable.
        {"SAVE_WINDOWPOS=1\nWINDOWPOS=900,50,600,400", 580, 50, 600, 400, 1, false},
        {"SAVE_WINDOWPOS=1\nWINDOWPOS=0,0,0,0\nCMDSHOW=3", 0, 0, 1024, 768, 3, false},
        {"SAVE_WINDOWPOS=1\nWINDOWPOS=10,10,5000,-5", 10, 10, 1024, 768, 1, false},
        {"SAVE_WINDOWPOS=1\nWINDOWPOS=-10,5,10,30", 0, 5, 20, 30, 1, false},
        {"SAVE_WINDOWPOS=1\nWINDOWPOS=1,2,x,400", 1, 2, 1024, 400, 1, true},
        {"SAVE_WINDOWPOS=1\nWINDOWPOS=1,2,300,400\nCMDSHOW=12", 1, 2, 300, 400, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Settings s(Ini("GENERAL", c.ini));
        const uiWindowPlacement& w = s.v().window;
        EXPECT_EQ(c.x, w.x);
        EXPECT_EQ(c.y, w.y);
        EXPECT_EQ(c.width, w.width);
        EXPECT_EQ(c.height, w.height);
        EXPECT_EQ(c.show, w.show);
        EXPECT_EQ(c.warns ? 1u : 0u, s.messages.boxes.size());
    }
    // The four numbers at the end are a sample of the form, not the placement used.
    Settings bad(Ini("GENERAL", "SAVE_WINDOWPOS=1\nWINDOWPOS=1,2,x,400"));
    EXPECT_EQ("5429|GENERAL|WINDOWPOS|1,2,x,400|0,0,200,150", bad.messages.boxes.at(0).text);
}

TEST(SettingsFile, CredentialsKeepOnlyThatAPasswordWasGiven) {
    // USERNAMEalpha without the dot names the same server as USERNAME.alpha, so it counts as a
    // second user name. MSGLOG is no credential and is passed over, and a user name of blanks
    // makes no entry and no box.
    Settings s(
        "[GENERAL]\nVERSION=2\n[NEB]\nUSERNAME.alpha=anna\nUSERNAMEalpha=bert\n"
        "USERNAME.Alpha=carl\nPASSWORD.alpha=Secret-1\nPASSWORD.alpha=Secret-2\n"
        "PASSWORD.beta=Secret-3\nUSERNAME=dora\nPASSWORD=Secret-4\nMSGLOG=1\n"
        "USERNAME.gamma=   \n");
    // In turn: a second user name, a second password, and a password for a server without a user
    // name. The last kind makes no entry, which is why beta is missing from the credentials below.
    EXPECT_EQ((std::vector<std::string>{"5471|alpha", "5470|alpha", "5469|beta"}),
              s.messages.Shown());
    ASSERT_EQ(3u, s.v().credentials.size());
    EXPECT_EQ("alpha", s.v().credentials[0].server);
    EXPECT_EQ("bert", s.v().credentials[0].user);  // the later one wins
    EXPECT_EQ(1, s.v().credentials[0].password_given);
    // Server names are compared exactly (the system reads the key
    // USERNAME.Alpha as its first spelling, USERNAME.alpha).
    EXPECT_EQ("Alpha", s.v().credentials[1].server);
    EXPECT_EQ(0, s.v().credentials[1].password_given);
    // A key without a server name belongs to the default server, stored under an empty name.
    EXPECT_EQ("", s.v().credentials[2].server);
    EXPECT_EQ(1, s.v().credentials[2].password_given);
    // Quoting the value, as the range and list warnings do, would show a password on the screen.
    for (const ShownBox& b : s.messages.boxes)
        EXPECT_EQ(std::string::npos, b.text.find("Secret"));
    EXPECT_TRUE(s.profile.writes.empty());
}

TEST(SettingsFile, ASecondPasswordAndTheDefaultServer) {
    // PASSWORD and PASSWORD. both mean the default server, so the second is a repeat. No user name
    // goes with them, so nothing is stored. The messages write 'default' where the server name
    // would be empty.
    Settings s("[GENERAL]\nVERSION=2\n[NEB]\nPASSWORD=one\nPASSWORD.=two\n");
    EXPECT_EQ((std::vector<std::string>{"5470|'default'", "5469|'default'"}), s.messages.Shown());
    EXPECT_TRUE(s.v().credentials.empty());
}

TEST(SettingsFile, OutputValues) {
    Settings s(
        "[GENERAL]\nVERSION=2\n[SHOW]\nFONT=Arial,10,0,0,0,400,0,0,0,0,0,0,0,0\n"
        "LABELS=2\n[PRINT]\nFIXED_PITCH_FONT=Courier-LD\nSOFT_LIMIT=40\n"
        "[DOWNLOAD]\nLINE_BREAKS=1\nBREAK_CHAR=80\n[FONT]\nOEM=1\n");
    // The commas belong to the font description, which is kept as one string and not split into a
    // list.
    EXPECT_EQ("Arial,10,0,0,0,400,0,0,0,0,0,0,0,0", s.v().show.font);
    EXPECT_EQ("", s.v().show.fixedFont);
    EXPECT_EQ(2, s.v().show.labels);
    // Differs from printing and downloading, where record numbers are on by default.
    EXPECT_EQ(0, s.v().show.recordNumbers);
    EXPECT_EQ("Courier-LD", s.v().print.fixedFont);
    EXPECT_EQ(40, s.v().print.softLimit);
    EXPECT_EQ(1, s.v().download.lineBreaks);
    EXPECT_EQ(80, s.v().download.breakChar);
    EXPECT_EQ("1", s.v().oem_fonts);
}

TEST(SettingsFile, OnlyTheWindowStateIsWrittenAndOnlyWithSaveWindowPos) {
    Settings off("[GENERAL]\nVERSION=2\n");
    off.file.WriteWindowState(true, uiArea{10, 20, 410, 320}, false, false);
    EXPECT_TRUE(off.profile.writes.empty());
    Settings on("[GENERAL]\nVERSION=2\nSAVE_WINDOWPOS=1\n[NEB]\nPASSWORD=Secret-9\nUSERNAME=x\n");
    on.file.WriteWindowState(false, uiArea{10, 20, 410, 320}, false, false);
    EXPECT_TRUE(on.profile.writes.empty());  // no main window
    // The area holds edges while the file holds position and size: the width is 396 - (-4) = 400
    // and the height 320 - 20 = 300. The left edge of -4 is written as 0.
    on.file.WriteWindowState(true, uiArea{-4, 20, 396, 320}, true, false);
    // The whole list is compared, so a write of the user name or the password would fail here. The
    // scheme is stored as 0 and goes back as 1, the way the file counts.
    EXPECT_EQ((std::vector<std::string>{"GENERAL.WINDOWPOS=0,20,400,300", "GENERAL.CMDSHOW=3",
                                        "GENERAL.COLOUR_SCHEME=1"}),
              on.profile.writes);
    // The fake keeps adding to its list, so it is emptied before the next call. CMDSHOW is then
    // the second write, after WINDOWPOS.
    on.profile.writes.clear();
    on.file.WriteWindowState(true, uiArea{1, 2, 3, 4}, false, true);
    EXPECT_EQ("GENERAL.CMDSHOW=2", on.profile.writes.at(1));
}

}  // namespace

namespace {

TEST(SettingsFile, PrintableAreaFromTheMargins) {
    // A4 at 600 dpi: 4960 x 7016 pixels, 210 x 297 mm.
    const int ten[4] = {10, 10, 10, 10};
    // Starts as true so that the check below proves that the call sets it to false.
    bool small = true;
    uiArea a = PrintableArea(ten, 4960, 7016, 210, 297, small);
    EXPECT_FALSE(small);
    EXPECT_EQ(236, a.left);  // 10 × 4960 / 210 = 236.19
    EXPECT_EQ(236, a.top);   // 10 × 7016 / 297 = 236.23
    EXPECT_EQ(4960 - 236, a.right);
    EXPECT_EQ(7016 - 236, a.bottom);
    // Margins that leave less than a quarter: a quarter of the page, warned.
    const int wide[4] = {99, 5, 99, 5};
    a = PrintableArea(wide, 4960, 7016, 210, 297, small);
    EXPECT_TRUE(small);
    // Side margins of 99 mm leave 12 of 210 mm, less than the quarter of 52.5. The left margin is
    // kept and the right edge is set 4960 / 4 = 1240 pixels from it. Top and bottom leave enough
    // room and keep their 5 mm, 118 pixels each.
    EXPECT_EQ(a.left + 4960 / 4, a.right);
    EXPECT_EQ(7016 - MulDivRound(5, 7016, 297), a.bottom);
    EXPECT_EQ(3, MulDivRound(5, 3, 5));
    EXPECT_EQ(3, MulDivRound(5, 1, 2));  // halves away from zero
    EXPECT_EQ(-3, MulDivRound(-5, 1, 2));
    // A divisor of zero answers -1 instead of dividing.
    EXPECT_EQ(-1, MulDivRound(1, 1, 0));
}

// The replacement is made only when the description is exactly Courier-LD and the second argument
// names another face. With a size added, or with another font chosen, the description comes back
// unchanged.
TEST(SettingsFile, TheFixedPitchFallback) {
    // The same layout as the FONT value in the settings file: the face name, then thirteen
    // numbers.
    const std::string courierNew = "Courier New,-9,0,0,0,400,0,0,0,0,3,2,1,49";
    EXPECT_EQ(courierNew, FixedPitchDescription("Courier-LD", "Courier New"));
    EXPECT_EQ("Courier-LD", FixedPitchDescription("Courier-LD", "Courier-LD"));
    EXPECT_EQ("Courier-LD,10", FixedPitchDescription("Courier-LD,10", "Courier"));
    EXPECT_EQ("Lucida Console", FixedPitchDescription("Lucida Console", "Courier"));
}

}  // namespace
