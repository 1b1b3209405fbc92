// What the program hands to a web browser and takes from DDE clients:
// a web link's target from record text, the check that it is a web address
// and nothing else, the browser's program from a registry command line, and
// the execute commands other programs send.
//
// Record text comes from databases and servers, so a link's target is
// opened only when it is an absolute http or https address with a host:
// the shell would otherwise run programs, open files or other protocols it
// names.
#pragma once

#include <string>

// The target of a web link: a last quotation mark that opens a quotation
// never closed is dropped ("a?b=1\"" gives "a?b=1").
std::string WebLinkTarget(const char* text);

// An absolute "http://" or "https://" address (scheme in either case) with
// a host, without control characters, blanks, quotation marks or
// backslashes.
bool IsWebAddress(const std::string& address);

// The browser's program from a command line such as a registry's
// "http\shell\open\command": leading quotation marks removed, cut at the
// first character a file name cannot hold (":" and "\" can) and at the
// first blank followed by "-", trailing blanks and dots removed.
// "\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\"" gives
// "C:\\Program Files\\Web\\web.exe".
std::string BrowserProgram(const char* commandLine);

// An execute command of a DDE client: "WORD[argument]" or "WORD [argument]".
struct uiDdeCommand {
    enum Kind { kNone = 0, kSearch, kOpenDatabases };
    Kind kind = kNone;
    std::string argument;
};
// The longest argument processed: a search statement the find pane would
// take.
constexpr std::size_t kDdeLongestArgument = 250;
// The command word is the text before the first "[" that follows it
// (leading "[" skipped), one trailing blank removed; the argument runs to
// the next "]" (leading "]" skipped). Anything else, a command without an
// argument, an argument longer than kDdeLongestArgument or holding control
// characters: kNone.
uiDdeCommand ParseDdeCommand(const char* text, std::size_t length);
