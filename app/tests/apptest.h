// Shared pieces of the program's tests: process-wide state put back around
// every test, the language library beside the test program, message boxes
// recorded instead of shown, and temporary directories.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace apptest {

// One box the program asked for: a system box (its MB_ type, kind -1) or
// one of the program's message boxes (its kind, help id and message number;
// the caption is the one it was given, "" for the kind's own).
struct Box {
    std::string text;
    std::string caption;
    unsigned type;
    int kind = -1;
    unsigned help = 0;
    int number = 0;
};

// The boxes shown since the test began, and the answer the next ones get.
std::vector<Box>& Boxes();
void AnswerBoxesWith(int reply);
// Runs during a box, as the user would act while it is on screen.
void WhileBoxShown(void (*action)());

// The directory of the test program (with its backslash) and the language
// library beside it.
std::string ExeDir();
HMODULE LanguageLibrary();

// The text of string id of the language library.
std::string LibraryString(int id);

// Writes a 24-bit BMP of the window as the screen shows it (tests keep
// pictures of real windows as build artifacts); false when it failed.
bool SaveWindowPicture(HWND window, const std::string& path);

// A fresh directory for the test (with its backslash), removed at its end.
std::string TempDir(const std::string& name);
void WriteFileText(const std::string& path, const std::string& text);

// Puts back everything the frame and the core keep process-wide, and records
// boxes instead of showing them.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    std::vector<std::string> dirs_;
    friend std::string TempDir(const std::string& name);
};

}  // namespace apptest
