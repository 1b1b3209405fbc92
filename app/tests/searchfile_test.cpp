// The search file of a start request: a connection file's search, written to
// the temporary directory for the program to load once a database is open.
// A disc that takes a write in part, fills up half-way or refuses the write
// must never leave a cut search behind to be run as if whole: the file is
// whole or there is no file (and the program says the search could not be
// written). The writes go through the file layer, whose write call the test
// replaces with a disc of each kind.
#include "app/frame/searchfile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "app/tests/apptest.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"

namespace searchfile_test {

// How the disc takes the writes it is given.
enum class Disc { Takes, TakesHalfOnce, FillsUp, Refuses };

Disc g_disc = Disc::Takes;
int g_writes = 0;

i32 DiscWrite(int fd, const void* data, u32 size, int* error) {
    const int nth = ++g_writes;
    switch (g_disc) {
        case Disc::Takes:
            break;
        case Disc::TakesHalfOnce:
            if (nth == 1 && size > 1)
                size /= 2;
            break;
        case Disc::FillsUp:
            if (nth > 1) {
                *error = NATIVE_OS_FAILED;
                return -1;
            }
            if (size > 1)
                size /= 2;
            break;
        case Disc::Refuses:
            *error = NATIVE_OS_FAILED;
            return -1;
    }
    return NativeOsPlatform().write(fd, data, size, error);
}

// The names of the temporary directory's files that start as the program's
// search files do.
std::set<std::string> SearchFilesInTemp() {
    char directory[MAX_PATH] = "";
    ::GetTempPathA(sizeof directory, directory);
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((std::string(directory) + "lvx*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.insert(found.cFileName);
    while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

class SearchFileTest : public ::testing::Test {
  protected:
    void SetUp() override { NativeOsCalls().write = DiscWrite; }
    void TearDown() override {
        NativeOsCalls().write = NativeOsPlatform().write;
        g_disc = Disc::Takes;
    }
};

// Each disc in turn, then a disc that takes everything again: a search file
// is whole or absent, and a failure leaves nothing that stops the next write.
TEST_F(SearchFileTest, AFileIsWholeOrAbsentOnEveryDisc) {
    std::string search = "Search file of a start request\n";
    for (int i = 0; search.size() < 6000; ++i)
        search += "(compiler" + std::to_string(i) + " or debugger) and ";
    search += "gnu\n";
    const struct {
        const char* name;
        Disc disc;
        bool written;
    } rows[] = {
        {"a disc that takes the writes", Disc::Takes, true},
        {"a write taken in part", Disc::TakesHalfOnce, true},
        {"a disc that fills up half-way", Disc::FillsUp, false},
        {"a disc that refuses the write", Disc::Refuses, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::set<std::string> before = SearchFilesInTemp();
        g_disc = row.disc;
        g_writes = 0;
        const std::string path = WriteTemporarySearchFile(search);
        g_disc = Disc::Takes;
        EXPECT_EQ(0u, LastErrorCode());
        if (row.written) {
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(search, apptest::ReadFileText(path));
            ::DeleteFileA(path.c_str());
        } else {
            EXPECT_EQ("", path);
            EXPECT_EQ(before, SearchFilesInTemp()) << "a cut search file was left";
        }
        const std::string again = WriteTemporarySearchFile(search);
        ASSERT_FALSE(again.empty());
        EXPECT_EQ(search, apptest::ReadFileText(again));
        ::DeleteFileA(again.c_str());
    }
}

}  // namespace searchfile_test
