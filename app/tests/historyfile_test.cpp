// Search history files in the real program: Lorvanex.exe searches (with the
// intermediate searches of a statement as entries of their own), saves its
// searches with File > Save searches, starts a new session and loads the
// file with File > Load searches, into an empty history and into one that
// already holds a search; and a file loaded over another database runs
// there. Every entry is read as another process reads it: chosen in the
// history list and shown, its records are downloaded, and the download's
// history listing (number, records found, statement) and first record's
// title are what the entry shows. A picture of the loaded history is kept (HISTORY_SHOT
// names the file).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/history.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace historyfile_test {

constexpr int kEntry = 10003;
constexpr int kHistoryList = 107;
constexpr int kShowButton = 108;
constexpr int kMenuSaveSearches = IDM_SAVE_SEARCHES;
constexpr int kMenuLoadSearches = IDM_LOAD_SEARCHES;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kMenuNewSession = IDM_NEW_SESSION;

// What one entry of the history shows: its row and the title of its first
// record.
struct ShownEntry {
    std::string row;    // "#n\trecords\tstatement", as the history list shows it
    std::string title;  // the first record's title
    bool operator==(const ShownEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownEntry& e) {
    return out << "{" << e.row << " | " << e.title << "}";
}

// Two databases of the same words found in different records: the word
// counts and first records differ between them and from word to word.
volbuild::DatabaseSpec HistorySpec(const std::string& code,
                                   const std::vector<std::string>& titles) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.code = code;
    spec.title = code + " history test database";
    spec.records.clear();
    for (const std::string& title : titles)
        spec.records.push_back({{{"TI", title}}, {}});
    return spec;
}

// alpha 1, beta 2, gamma 3, delta 4, gamma and delta 2.
const std::vector<std::string> kFirstTitles = {
    "delta one",  "gamma delta two", "beta three", "gamma delta four",
    "alpha five", "beta gamma six",  "delta seven"};
// alpha 4, beta 2, gamma 2, delta 2, gamma and delta 1.
const std::vector<std::string> kOtherTitles = {"alpha one", "beta alpha two", "gamma alpha three",
                                               "delta alpha four", "beta gamma delta five"};

void Menu(HWND frame, int item) {
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(item, 0), 0);
}

// The row chosen alone in the history list and shown, as a click on the
// row and on the Show button would.
void ShowRow(HWND frame, int row) {
    HWND list = Control(frame, kHistoryList);
    HWND pane = ::GetParent(list);
    ::SendMessageA(list, LB_SETSEL, FALSE, -1);
    ::SendMessageA(list, LB_SETSEL, TRUE, row);
    ::SendMessageA(pane, WM_COMMAND, MAKEWPARAM(kHistoryList, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
    ::PostMessageA(pane, WM_COMMAND, MAKEWPARAM(kShowButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(pane, kShowButton)));
}

// What a download shows of entry number: the history listing's line of the
// entry as a history row ("#n\trecords\tstatement") and the title of the
// first record; "" for what it lacks.
ShownEntry FromDownload(const std::string& download, int number) {
    ShownEntry shown;
    const std::string header = "Search statement\r\n";
    const std::size_t listed = download.find(header);
    std::istringstream listing(
        listed == std::string::npos ? "" : download.substr(listed + header.size()));
    for (std::string line; std::getline(listing, line) && line != "\r";) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        std::string first, records, statement;
        fields >> first >> records;
        std::getline(fields >> std::ws, statement);
        if (first == std::to_string(number))
            shown.row = "#" + first + "\t" + records + "\t" + statement;
    }
    const std::size_t record = download.find("Record 1 of ");
    const std::size_t title = record == std::string::npos ? record : download.find("TI: ", record);
    if (title != std::string::npos) {
        const std::size_t end = download.find("\r\n", title);
        shown.title = download.substr(title + 4, end == std::string::npos ? end : end - title - 4);
    }
    return shown;
}

class HistoryFileTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("historyfile");
        exe_ = InstallProgram(dir_);
    }
    // The program's only database is the one of the spec.
    void Install(const volbuild::DatabaseSpec& spec) {
        volbuild::VolumeSpec volume;
        volume.label = "HIST1";
        volume.databases.push_back(spec);
        volbuild::BuildVolume(dir_ + "VOLS\\HIST1", volume);
        const std::string drive(1, dir_[0]);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=1\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\nSAVE_HISTORY_DRIVES=" +
                          drive + "\r\nLOAD_HISTORY_DRIVES=" + drive +
                          "\r\n[CORE]\r\nDRIVES = " + dir_ + "VOLS\\*\r\n");
    }

    // Steps that type and run the statement and wait for the history to
    // show rows rows.
    void Search(const std::string& statement, int rows) {
        steps_.push_back({[](HWND frame) { return Control(frame, kEntry) != nullptr; },
                          [statement](HWND frame) { TypeAndRun(frame, statement); }});
        WaitForRows(rows);
    }
    void WaitForRows(int rows) {
        steps_.push_back(
            {Settled([rows](HWND frame) { return HistoryListRows(frame) == rows; }), [](HWND) {}});
    }
    // Steps that save the searches to the file.
    void Save() {
        steps_.push_back({[](HWND) { return true; },
                          [this](HWND frame) {
                              next_file_ = history_file_;
                              Menu(frame, kMenuSaveSearches);
                          }});
        steps_.push_back(
            {[this](HWND) { return std::filesystem::exists(history_file_); }, [](HWND) {}});
    }
    // Steps of File > New session (its question answered Yes): the search
    // screen of the new session with an empty history.
    void NewSession() {
        steps_.push_back(
            {[](HWND) { return true; }, [](HWND frame) { Menu(frame, kMenuNewSession); }});
        steps_.push_back({Settled([](HWND frame) {
                              return Control(frame, kEntry) != nullptr &&
                                     HistoryListRows(frame) == 0;
                          }),
                          [](HWND) {}});
    }
    // Steps that load the file: the history then shows rows rows.
    void Load(int rows) {
        steps_.push_back({[](HWND) { return true; },
                          [this](HWND frame) {
                              next_file_ = history_file_;
                              Menu(frame, kMenuLoadSearches);
                          }});
        WaitForRows(rows);
    }
    // Steps that read the entries of rows first .. last, numbered from
    // number on, into shown.
    void ReadEntries(int first, int last, int number, std::vector<ShownEntry>& shown) {
        for (int row = first; row <= last; ++row, ++number) {
            const std::string file = dir_ + "entry" + std::to_string(++downloads_) + ".txt";
            steps_.push_back(
                {[](HWND) { return true; }, [row](HWND frame) { ShowRow(frame, row); }});
            steps_.push_back({Settled([](HWND) { return true; }), [this, file](HWND frame) {
                                  next_file_ = file;
                                  Menu(frame, kMenuDownload);
                              }});
            steps_.push_back({[file](HWND) {
                                  return ReadFileText(file).find("Record 1 of ") !=
                                         std::string::npos;
                              },
                              [file, number, &shown](HWND) {
                                  shown.push_back(FromDownload(ReadFileText(file), number));
                              }});
        }
    }
    void Shoot() {
        steps_.push_back({[](HWND) { return true; },
                          [this](HWND frame) {
                              const std::string shot =
                                  PicturePath("HISTORY_SHOT", "history_loaded.bmp");
                              ::RedrawWindow(frame, nullptr, nullptr,
                                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN |
                                                 RDW_FRAME | RDW_UPDATENOW);
                              picture_ = SaveWindowPicture(frame, shot);
                          }});
    }
    ChildResult Run() {
        ChildOptions options;
        options.exe = exe_;
        options.give_up_ms = 240000;
        options.answer = [this](const ChildDialog& d) {
            if (IsFileDialog(d.window)) {
                ChooseFile(d.window, next_file_);
                return;
            }
            if (!d.number.empty())
                boxes_.push_back(d.number + " " + d.text);
            // The new session's question is answered Yes, the rest OK.
            PressButton(d.window, ::GetDlgItem(d.window, IDYES) ? IDYES : IDOK);
        };
        return RunSteps(options, steps_, steps_done_, kEntry);
    }

    std::string dir_, exe_;
    std::string history_file_;
    std::string next_file_;  // what the next file dialog is given
    std::vector<Step> steps_;
    std::vector<std::string> boxes_;
    std::size_t steps_done_ = 0;
    int downloads_ = 0;
    bool picture_ = false;
};

// Saved, then loaded into a new session's empty history and into one that
// holds a search: every entry shows its own count and its own records.
TEST_F(HistoryFileTest, ALoadedHistoryShowsEachSearchWithItsOwnResult) {
    Install(HistorySpec("HIST", kFirstTitles));
    history_file_ = dir_ + "SEARCHES.HIS";
    Search("alpha", 1);
    Search("beta", 2);
    Search("gamma and delta", 5);
    std::vector<ShownEntry> typed, loaded, added;
    ReadEntries(0, 4, 1, typed);
    Save();
    NewSession();
    Load(7);  // the notes before and after the five entries
    Shoot();
    ReadEntries(1, 5, 1, loaded);
    NewSession();
    Search("beta", 1);
    Load(8);
    ReadEntries(0, 0, 1, added);
    ReadEntries(2, 6, 2, added);
    ChildResult run = Run();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps_.size(), steps_done_);
    const std::vector<ShownEntry> expected = {
        {"#1\t1\talpha", "alpha five"},
        {"#2\t2\tbeta", "beta three"},
        {"#3\t3\tgamma", "gamma delta two"},
        {"#4\t4\tdelta", "delta one"},
        {"#5\t2\tgamma and delta", "gamma delta two"},
    };
    EXPECT_EQ(expected, typed);
    EXPECT_EQ(expected, loaded);
    const std::vector<ShownEntry> afterBeta = {
        {"#1\t2\tbeta", "beta three"}, {"#2\t1\talpha", "alpha five"},
        {"#3\t2\tbeta", "beta three"}, {"#4\t3\tgamma", "gamma delta two"},
        {"#5\t4\tdelta", "delta one"}, {"#6\t2\tgamma and delta", "gamma delta two"},
    };
    EXPECT_EQ(afterBeta, added);
    EXPECT_TRUE(picture_);
    for (const std::string& box : boxes_)
        ADD_FAILURE() << "box " << box;
}

// A history saved over one database runs again over another when loaded
// there: the counts and records are the other database's.
TEST_F(HistoryFileTest, AHistoryLoadedOverAnotherDatabaseRunsThere) {
    Install(HistorySpec("HISB", kOtherTitles));
    history_file_ = dir_ + "OTHER.HIS";
    volbuild::WriteFile(history_file_, volbuild::SearchHistoryText(
                                           {"alpha", "beta", "gamma", "delta", "gamma and delta"},
                                           "saved over HIST"));
    std::vector<ShownEntry> loaded;
    Load(7);
    ReadEntries(1, 5, 1, loaded);
    ChildResult run = Run();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps_.size(), steps_done_);
    const std::vector<ShownEntry> expected = {
        {"#1\t4\talpha", "alpha one"},
        {"#2\t2\tbeta", "beta alpha two"},
        {"#3\t2\tgamma", "gamma alpha three"},
        {"#4\t2\tdelta", "delta alpha four"},
        {"#5\t1\tgamma and delta", "beta gamma delta five"},
    };
    EXPECT_EQ(expected, loaded);
    for (const std::string& box : boxes_)
        ADD_FAILURE() << "box " << box;
}

// Typed in code page 1252: "Matthäi" (0xE4), "MATTHÄI" (0xC4) and "café"
// (0xE9) count as their plain forms do; the records keep code page 437
// ("ä" 0x84, "Ä" 0x8E, "é" 0x82).
TEST_F(HistoryFileTest, AnAccentedWordTypedCountsAsItsPlainForm) {
    Install(HistorySpec("ACCT", {"Matth\x84i one", "MATTH\x8EI two", "matthai three",
                                 "caf\x82 four", "cafe five"}));
    const std::vector<std::string> typed = {"MATTHAI", "Matth\xE4i", "MATTH\xC4I", "cafe",
                                            "caf\xE9"};
    for (std::size_t i = 0; i < typed.size(); ++i)
        Search(typed[i], static_cast<int>(i + 1));
    std::vector<ShownEntry> shown;
    ReadEntries(0, static_cast<int>(typed.size()) - 1, 1, shown);
    ChildResult run = Run();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps_.size(), steps_done_);
    std::vector<std::string> rows;
    for (const ShownEntry& entry : shown)
        rows.push_back(entry.row);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"#1\t3\tMATTHAI", "#2\t3\tMatth\xE4i", "#3\t3\tMATTH\xC4I",
                                        "#4\t2\tcafe", "#5\t2\tcaf\xE9"}));
    for (const std::string& box : boxes_)
        ADD_FAILURE() << "box " << box;
}

}  // namespace historyfile_test
