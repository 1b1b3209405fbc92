/*
 * Turns a database's volume and "L14" strings into a help file path, and checks a code before it
 * names a copied file. Both are pure string work without shared state: the disc is not looked at,
 * so a path returned may name no existing file.
 */
#include "app/logic/dbhelp.h"

std::string HelpFilePath(const std::string& volume, const std::string& l14) {
    if (l14.empty())
        return std::string();
    const std::size_t colon = volume.find(':');
    if (colon != std::string::npos && !volume.empty()) {
        char drive = volume.back();
        std::string name = l14;
        const std::size_t first = l14.find(':');
        if (first != std::string::npos) {
            // The length test comes first to keep the index in range. In "X:Y:NAME.HLP" the colons
            // stand at 1 and 3, so Y replaces the volume's drive; "X:NAME.HLP" keeps the volume's
            // drive and loses its X.
            if (first + 2 < l14.size() && l14[first + 2] == ':') {
                drive = l14[first + 1];
                name = l14.substr(first + 3);
            } else {
                name = l14.substr(first + 1);
            }
        }
        std::string path = std::string(1, drive) + ":" + name;
        return path.substr(0, kLongestHelpPath);
    }
    if (l14.find('\\') != std::string::npos || l14.find(":\\") != std::string::npos)
        return l14;
    return std::string();
}

bool IsSafeHelpCode(const std::string& code) {
    if (code.empty())
        return false;
    for (char c : code) {
        // Explicit ASCII ranges do not depend on the locale; dots, colons, slashes and accented
        // letters fail.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-')
            return false;
    }
    return true;
}
