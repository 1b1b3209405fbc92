// What the program's file dialogs share (the history, download and graphic
// save dialogs): the check of a chosen file against the drives the settings
// permit, and the filter text in the form the common dialogs read.
#pragma once

#include <string>

// Whether the file may be used: no drives given permit every file,
// otherwise its first character (in either case) must be one of them.
bool DrivePermitted(const std::string& drives, const char* file);
// A filter text of the language library ("Name|*.x|...|") in the form the
// file dialogs read (each '|' a terminator).
std::string FileDialogFilter(const std::string& text);
