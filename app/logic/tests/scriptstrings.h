// The string tables of the language library's resource scripts, read by
// the native tests so that they run with the program's own texts. A script
// or header that cannot be read, or holds no texts, fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tools/testsupport/readtext.h"

namespace applogic {

// NAME -> number of the "#define NAME NUMBER" lines of resources/*_res.h,
// the names the scripts give their texts.
inline std::map<std::string, int> ResourceScriptNames() {
    std::map<std::string, int> names;
    const std::regex define(R"re(^#define\s+(ID\w+)\s+([0-9]+)\b.*$)re");
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/resources")) {
        const std::string file = entry.path().filename().string();
        if (file.size() < 6 || file.compare(file.size() - 6, 6, "_res.h") != 0)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_match(line, m, define))
                names[m[1]] = std::stoi(m[2]);
    }
    if (names.empty())
        ADD_FAILURE() << "no resources/*_res.h named a text";
    return names;
}

// id -> text of every STRINGTABLE line of resources/<name>, whether the
// line gives the text's number or its name.
inline std::map<int, std::string> ResourceScriptStrings(const std::string& name) {
    std::istringstream in(
        kvtest::ReadTextOrFail(std::string(KV_SOURCE_DIR) + "/resources/" + name));
    const std::map<std::string, int> names = ResourceScriptNames();
    std::map<int, std::string> out;
    std::string line;
    bool inside = false;
    const std::regex entry(R"re(^\s*(\w+)\s*,?\s*"(.*)"\s*$)re");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.find("STRINGTABLE") != std::string::npos) {
            inside = true;
        } else if (inside && line.find("END") == 0) {
            inside = false;
        } else if (inside && std::regex_match(line, m, entry)) {
            const std::string id = m[1];
            if (std::isdigit(static_cast<unsigned char>(id[0])))
                out[std::stoi(id)] = m[2];
            else if (names.count(id))
                out[names.at(id)] = m[2];
        }
    }
    if (out.empty())
        ADD_FAILURE() << "resources/" << name << " has no string table";
    return out;
}

}  // namespace applogic
