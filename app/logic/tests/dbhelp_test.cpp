// Where a member's help file is: "L14" on the database's drive, with a
// drive of its own, as a full path, or stored inside the database; and the
// member codes a copied help file may be named by.
#include "app/logic/dbhelp.h"

#include <gtest/gtest.h>

TEST(DatabaseHelpPath, TheFormsOfL14) {
    struct Case {
        const char* volume;
        const char* l14;
        const char* path;
    } cases[] = {
        {"MINI1:E", "X:Y:NAME.HLP", "Y:NAME.HLP"},  // a drive between two colons
        {"MINI1:E", "NAME.HLP", "E:NAME.HLP"},      // the database's own drive
        {"MINI1:E", "X:\\HELP\\NAME.HLP", "E:\\HELP\\NAME.HLP"},
        {"MINI1", "C:\\HELP\\NAME.HLP", "C:\\HELP\\NAME.HLP"},  // a drive path
        {"MINI1", "\\\\SERVER\\HELP\\N.HLP", "\\\\SERVER\\HELP\\N.HLP"},
        {"MINI1", "HELPFILE", ""},  // stored inside the database
        {"MINI1:E", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path, HelpFilePath(c.volume, c.l14)) << c.volume << " " << c.l14;
    std::string longName(300, 'N');
    EXPECT_EQ(kLongestHelpPath, HelpFilePath("V:E", longName).size());
}

// Codes come from database files: one that could lead out of the program
// directory names no copy.
TEST(DatabaseHelpPath, OnlyPlainCodesNameACopy) {
    for (const char* code : {"MINI", "DEBN", "A_1-B"})
        EXPECT_TRUE(IsSafeHelpCode(code)) << code;
    for (const char* code : {"", "..", "A\\B", "A/B", "C:X", "A.B", "A B"})
        EXPECT_FALSE(IsSafeHelpCode(code)) << code;
}
