#include "resources/dblist_res.h"
// Where a member database's help file is, Win32-free: a path named by its
// "L14" (on the database's own drive, or a full path), or the name under
// which a help file stored inside the database is copied out. The copy's
// name comes from the member code, which comes from the database's files: a
// code that could name another directory is refused.
#pragma once

#include <string>

// Messages of the database help.
constexpr int kMsgNoHelp = IDS_DBLIST_NO_HELP;                   // the member's title
constexpr int kMsgHelpUnreadable = IDS_DBLIST_HELP_UNREADABLE;   // the member's "L06"
constexpr int kMsgHelpNotWritten = IDS_DBLIST_HELP_NOT_WRITTEN;  // the target path

// The longest help file path.
constexpr std::size_t kLongestHelpPath = 253;

// The help file path "L14" names, given the volume ":54" the database was
// found on: with a drive in ":54" (its last character, when it holds a
// colon), "L14" after its first colon on that drive, or on the drive named
// between two colons ("X:Y:NAME.HLP" gives "Y:NAME.HLP"); otherwise an
// "L14" with "\" or ":\" as it stands. Empty: the help file lies inside the
// database (or "L14" is empty).
std::string HelpFilePath(const std::string& volume, const std::string& l14);

// A member code that can name a copied help file: letters, digits, "_" and
// "-" only, not empty.
bool IsSafeHelpCode(const std::string& code);
