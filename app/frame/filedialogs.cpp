/*
 * Checks a chosen file's drive letter against the permitted ones and rewrites filter text for the
 * Windows file dialogs.
 */
#include "app/frame/filedialogs.h"

#include <cctype>

bool DrivePermitted(const std::string& drives, const char* file) {
    if (drives.empty())
        return true;
    if (!file || !*file)
        return false;
    const unsigned char first = static_cast<unsigned char>(file[0]);
    for (char d : drives) {
        const unsigned char drive = static_cast<unsigned char>(d);
        if (std::toupper(drive) == std::toupper(first))
            return true;
    }
    return false;
}

// "Text|*.txt|" becomes two terminated strings and one more terminator, which ends the list.
std::string FileDialogFilter(const std::string& text) {
    std::string filter = text;
    for (char& c : filter)
        if (c == '|')
            c = '\0';
    // The list ends with two terminators.
    filter.push_back('\0');
    return filter;
}
