// The program asks for its texts and dialogs by the names of
// resources/*_res.h, which the resource scripts use too: no message or
// dialog template constant of the program is a bare number any more (the
// Windows tests check every name against the built language library).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace resourcenames_test {

namespace fs = std::filesystem;

std::string ReadProgramSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "kMsg... = 1234;" and "kTemplate... = 1234;": a text or dialog by number.
std::vector<std::string> BareResourceNumbers(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string key : {"kMsg", "kTemplate"}) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                continue;
            std::size_t p = at + key.size();
            while (p < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_'))
                ++p;
            if (text.compare(p, 3, " = ") != 0)
                continue;
            std::size_t digits = p + 3;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
                ++digits;
            // Small numbers are a dialog's standard buttons (IDOK, IDCANCEL).
            if (digits - (p + 3) >= 3 && text[digits] == ';')
                found.push_back(text.substr(at, digits - at));
        }
    }
    // "k...Template = 1234;": a dialog by number under another name.
    for (std::size_t at = text.find("Template = "); at != std::string::npos;
         at = text.find("Template = ", at + 1)) {
        std::size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == '_'))
            --start;
        const std::size_t value = at + 11;
        if (text[start] == 'k' && std::isdigit(static_cast<unsigned char>(text[value])))
            found.push_back(text.substr(start, text.find(';', value) - start));
    }
    return found;
}

TEST(ResourceNameTest, NoTextOrDialogOfTheProgramIsABareNumber) {
    const fs::path app = fs::path(KV_SOURCE_DIR) / "app";
    int files = 0;
    for (const fs::path& dir : {app, app / "logic"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            ++files;
            for (const std::string& use : BareResourceNumbers(ReadProgramSource(entry.path())))
                ADD_FAILURE() << fs::relative(entry.path(), KV_SOURCE_DIR).string() << ": " << use
                              << " (name it in resources/*_res.h)";
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace resourcenames_test
