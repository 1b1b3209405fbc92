// The error code catalogue against its texts and its users: every code has
// its text in the language library's core_errors.rc (and the native build
// serves that text), every text there belongs to a code, and no module
// writes an error code as a bare number.
#include "core/runtime/errcodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/runtime/native.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/readtext.h"

namespace errcodes_test {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    return kvtest::ReadTextOrFail(path);
}

// code -> text of the STRINGTABLE lines of resources/core_errors.rc.
std::map<u32, std::string> ErrorTexts() {
    std::istringstream script(ReadText(fs::path(KV_SOURCE_DIR) / "resources" / "core_errors.rc"));
    std::map<u32, std::string> texts;
    bool inside = false;
    for (std::string line; std::getline(script, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0)
            continue;
        if (line.compare(first, 11, "STRINGTABLE") == 0) {
            inside = true;
        } else if (inside && line.compare(first, 3, "END") == 0) {
            inside = false;
        } else if (inside && std::isdigit(static_cast<unsigned char>(line[first]))) {
            const std::size_t open = line.find('"');
            const std::size_t close = line.rfind('"');
            EXPECT_NE(open, close) << "core_errors.rc: " << line;
            if (open != close)
                texts[static_cast<u32>(std::stoul(line.substr(first), nullptr, 0))] =
                    line.substr(open + 1, close - open - 1);
        }
    }
    return texts;
}

TEST(ErrorCodeCatalogueTest, CodesAreDistinctAscendingAndNamedOnce) {
    u32 last = 0;
    std::set<std::string> names;
    for (const ErrorCodeInfo& row : kErrorCodeTable) {
        SCOPED_TRACE(row.name);
        EXPECT_GT(row.code, last) << "codes ascend, each once";
        EXPECT_TRUE(names.insert(row.name).second) << "name listed twice";
        EXPECT_NE(std::string(row.meaning), "");
        last = row.code;
    }
}

// The process as the core runs it, with its text module: the built
// KVR_ENU.DLL on Windows, the texts compiled in from the scripts natively.
class ErrorCodeTextTest : public kvtest::ProcessTest {};

TEST_F(ErrorCodeTextTest, EveryCodeHasItsTextAndEveryTextItsCode) {
    const std::map<u32, std::string> texts = ErrorTexts();
    ASSERT_FALSE(texts.empty());
    std::set<u32> codes;
    for (const ErrorCodeInfo& row : kErrorCodeTable) {
        SCOPED_TRACE(row.name);
        codes.insert(row.code);
        const auto text = texts.find(row.code);
        ASSERT_NE(text, texts.end()) << "no text in resources/core_errors.rc";
        // The text module serves the same text.
        char served[ERROR_LOOKUP_SIZE] = {};
        EXPECT_GT(NativeLoadString(row.code, served, sizeof served), 0);
        EXPECT_EQ(std::string(served), text->second);
    }
    for (const auto& [code, text] : texts)
        EXPECT_TRUE(codes.count(code)) << "core_errors.rc has text for " << std::hex << code
                                       << " that no code of the catalogue has: " << text;
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Places in the text that write an error code as a number: a constant
// "..ERR.. = <number>" or a call "SetError(<number>", "BadEnd(<number>",
// "FollowErrorTrap(<number>".
std::set<std::string> BareCodes(const std::string& text) {
    std::set<std::string> found;
    for (const char* call : {"SetError(", "BadEnd(", "FollowErrorTrap("}) {
        const std::string key = call;
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            const std::size_t arg = at + key.size();
            const std::size_t lineStart = text.rfind('\n', at) + 1;
            if (text.find("//", lineStart) < at)
                continue;  // a comment's mention
            if ((at == 0 || !IsWordChar(text[at - 1])) && arg < text.size() &&
                std::isdigit(static_cast<unsigned char>(text[arg])))
                found.insert(text.substr(at, text.find_first_of(",)", arg) - at + 1));
        }
    }
    // Only core codes (u32): the find parser numbers its own messages (i32).
    for (std::size_t at = text.find("constexpr u32 "); at != std::string::npos;
         at = text.find("constexpr u32 ", at + 1)) {
        const std::size_t name = at + 14;
        const std::size_t eol = text.find('\n', name);
        if (text.substr(name, eol - name).find("ERR_") == std::string::npos ||
            text.compare(name, 25, "NATIVE_ERR_NOT_CONFIGURED") == 0 ||  // a system's last error
            text.compare(name, 9, "ERR_NONE ") == 0)                     // no error pending
            continue;                                                    // not a core code
        std::size_t end = name;
        while (end < text.size() && IsWordChar(text[end]))
            ++end;
        const std::size_t value = text.find_first_not_of(" \t", end);
        if (value == std::string::npos || text[value] != '=')
            continue;
        const std::size_t number = text.find_first_not_of(" \t", value + 1);
        if (number != std::string::npos && std::isdigit(static_cast<unsigned char>(text[number])))
            found.insert(text.substr(name, text.find(';', number) - name));
    }
    return found;
}

TEST(ErrorCodeCatalogueTest, NoModuleWritesAnErrorCodeAsANumber) {
    const fs::path root = KV_SOURCE_DIR;
    for (const char* dir : {"core", "wrap"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const fs::path& path = entry.path();
            const std::string ext = path.extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") ||
                path.filename() == "errcodes.h" || path.parent_path().filename() == "tests")
                continue;
            for (const std::string& use : BareCodes(ReadText(path)))
                ADD_FAILURE() << fs::relative(path, root).string() << ": " << use
                              << " (name the code in core/runtime/errcodes.h)";
        }
    }
}

}  // namespace errcodes_test
