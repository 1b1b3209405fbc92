// The string tables of the language library's resource scripts, read by
// the native tests so that they run with the program's own texts.
#pragma once

#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace applogic {

// id -> text of every STRINGTABLE line of resources/<name>.
inline std::map<int, std::string> ResourceScriptStrings(const std::string& name) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/resources/" + name);
    std::map<int, std::string> out;
    std::string line;
    bool inside = false;
    const std::regex entry(R"re(^\s*([0-9]+)\s*,\s*"(.*)"\s*$)re");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.find("STRINGTABLE") != std::string::npos)
            inside = true;
        else if (inside && line.find("END") == 0)
            inside = false;
        else if (inside && std::regex_match(line, m, entry))
            out[std::stoi(m[1])] = m[2];
    }
    return out;
}

}  // namespace applogic
