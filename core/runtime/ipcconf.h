// Client configuration files, the message log, debug lines and a seconds
// clock of the remote server client.
//
// Settings come from plain text files of "name = value" lines: the client
// configuration file (nebclnt.cfg) and, when the application passes one, a
// second file (its own settings file), which is searched first. Syntax:
//   - a line is at most 79 characters; the rest of a longer line is skipped
//     (it is never read as further lines);
//   - leading blanks are skipped; a line that then begins with "/*" is a
//     comment;
//   - the name runs up to the first blank or "="; after optional blanks an
//     "=" must follow, otherwise the line is ignored (section headers...);
//   - the value starts after the "=" and its blanks and ends at the line end
//     or at "/*"; trailing blanks are removed;
//   - names are compared exactly (letter case included); the first matching
//     line wins, the second file before the first.
//
// Items read here: "logfile" (the log, opened for appending) and
// "show_debugn" (31 switches debug lines on). A configuration file is read
// whole, through the native file calls, when IPC_Init names it; the log
// stays open for the life of the process. Single-threaded: looked-up values share one line buffer.
#pragma once

#include <cstdio>

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"

// Error codes of this module.
//   IPC_ERR_NEED_ITEM: a required item is missing
//   IPC_ERR_OPEN_FILE: a file cannot be opened (path, reason)

// Opens the configuration files given (a null path leaves that file as it
// was; a path replaces the file opened before). A log handle given becomes
// the log (the caller keeps ownership); otherwise the "logfile" item, when
// present, is opened for appending. Then reads "show_debugn": 31 switches
// debug lines on, anything else off. Answers that number (0 when absent).
//
// A configuration file that does not exist means "no configuration": a
// warning goes to the debug output and the log, and the rest goes on. Any
// other file that cannot be opened or read whole sets error 0xFBA3 (path and
// reason) and the answer is -1; the file read before it stays in use, and
// the files that were read are in use.
int IPC_Init(const char* firstPath, const char* secondPath, std::FILE* log);

// The value of the item, or null. The text lives in a line buffer that the
// next look-up overwrites.
const char* IPC_GetConfItem(const char* name);

// As IPC_GetConfItem; a missing item sets error 0xFBA1 (with the name) and
// answers null.
const char* IPC_NeedConfItem(const char* name);

// The item's value as a decimal integer, 0 when missing.
i32 IPC_GetConfNumber(const char* name);

// With echo non-zero prints the formatted text to standard output; when the
// log is open writes the local time (the C library's time text, ending with
// a line end), the formatted text and a line end. Callers must never pass a
// password.
void IPC_LogMsg(int echo, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints the formatted text to standard output when debug lines are on.
void IPC_Debug(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The same; the level is not used.
void IPC_DebugN(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// True when debug lines are on.
bool IPC_DebugOn();

// Whole seconds since the first call (which answers 0).
u32 IPC_Interval();

// Does nothing (kept for callers).
void IPC_Term();

// The remote server service's root directory, or null when it is not set.
// Windows: the registry value "vxroot" of the key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\RUZuvev\Parameters.
// Elsewhere: the environment
// variable LORVANEX_SERVER_ROOT. Kept once found; asked again while absent.
const char* GetServerRootDir();

// Rewrites a path in place: every "/" becomes "\", and every run of
// backslashes becomes one, except a pair at the very start (a network path)
// and a pair right after a colon that stands before the first backslash and
// beyond the second character (a scheme such as "http:\\").
void NormalizePathSeparators(char* path);

// Closes the files this module opened and forgets everything (tests).
void IPC_ResetForTests();
