// The screens use the window they are given: the real program opens THES in
// a main window made larger than its first size; the search screen's
// history list spans the window's width and shows whole rows, the index
// list spans it with a heading over each column (the occurrence count's
// among them), and the term screen's lists (the term list, then the term
// detail with its text under it) fill the screen below their buttons.
// Pictures of the four screens are kept beside the search screen's
// (SEARCH_SHOT's directory): filled_search.bmp, filled_index.bmp,
// filled_terms.bmp, filled_term_detail.bmp.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace screenfill_test {

constexpr int kEntry = 10003;
constexpr int kLookUp = 10004;
constexpr int kIndexButton = 6681;
constexpr int kTermButton = 6683;
constexpr int kHistoryList = 107;
constexpr int kIndexList = 107;
constexpr int kOccurrencesHeader = 105;
constexpr int kTermHeader = 106;
constexpr int kTermList = 6198;
constexpr int kTermDetailButton = 6199;
constexpr int kTermDisplay = 6229;
// What a list may leave of the screen at its sides and below it: the
// template's margin (4 dialog units) and no more.
constexpr int kMargin = 12;

std::string FilledShot(const std::string& name) {
    const char* target = std::getenv("SEARCH_SHOT");
    if (target && *target) {
        const std::string search = target;
        const size_t slash = search.find_last_of("\\/");
        return (slash == std::string::npos ? std::string() : search.substr(0, slash + 1)) + name;
    }
    return ExeDir() + name;
}

// The main window's client area on the screen.
RECT ClientOnScreen(HWND frame) {
    RECT r{};
    ::GetClientRect(frame, &r);
    ::MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT PlaceOf(HWND window) {
    RECT r{};
    if (window)
        ::GetWindowRect(window, &r);
    return r;
}

std::string Describe(const RECT& r) {
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return out.str();
}

// "" when the control spans the client area's width (and, with toBottom,
// reaches its foot) up to the margin, else what it covers.
std::string Spans(HWND frame, HWND control, bool toBottom) {
    if (!control)
        return "not shown";
    const RECT client = ClientOnScreen(frame), place = PlaceOf(control);
    const bool wide = place.left <= client.left + kMargin && place.right >= client.right - kMargin;
    const bool tall = !toBottom || place.bottom >= client.bottom - kMargin;
    return wide && tall ? "" : Describe(place) + " of the screen's " + Describe(client);
}

// "" when the list box shows whole rows, else its rows' and its height.
std::string WholeRows(HWND list) {
    if (!list)
        return "not shown";
    RECT inside{};
    ::GetClientRect(list, &inside);
    const int row = static_cast<int>(::SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    if (row > 0 && inside.bottom >= row && inside.bottom % row == 0)
        return "";
    std::ostringstream out;
    out << "rows of " << row << " px in " << inside.bottom << " px";
    return out.str();
}

std::string TermSelected(HWND frame) {
    HWND list = Control(frame, kTermList);
    const int row = list ? static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0)) : -1;
    return row >= 0 ? ListBoxRowText(list, row) : "";
}

void PressIn(HWND frame, int id) {
    ::PostMessageA(Control(frame, id), BM_CLICK, 0, 0);
}

void LookUpTerm(HWND frame, const char* text) {
    ::SendMessageA(Control(frame, kEntry), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    PressIn(frame, kLookUp);
}

class ScreenFillTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("screenfill");
        exe_ = InstallProgram(dir_);
        volbuild::BuildVolume(dir_ + "VOLS\\THES1", volbuild::ThesVolume());
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }
    std::string dir_, exe_;
    std::size_t steps_done_ = 0;
};

TEST_F(ScreenFillTest, TheScreensUseTheWindowTheyAreGiven) {
    std::string history, historyRows, index, indexRows, occurrences, headers, terms, detail;
    std::vector<std::string> boxes;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) {
             ::MoveWindow(frame, 0, 0, 1100, 820, TRUE);
             TypeAndRun(frame, "lung");
         }},
        {Settled([](HWND frame) { return HistoryListRows(frame) >= 1; }),
         [&](HWND frame) {
             history = Spans(frame, Control(frame, kHistoryList), false);
             historyRows = WholeRows(Control(frame, kHistoryList));
             SaveWindowPicture(frame, FilledShot("filled_search.bmp"));
             PressIn(frame, kIndexButton);
         }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kIndexList);
             return list && ::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0 &&
                    Control(frame, kTermHeader);
         }),
         [&](HWND frame) {
             HWND list = Control(frame, kIndexList);
             index = Spans(frame, list, false);
             indexRows = WholeRows(list);
             HWND heading = Control(frame, kOccurrencesHeader);
             char text[64] = "";
             if (heading)
                 ::GetWindowTextA(heading, text, sizeof text);
             occurrences = text;
             // The heading stands over the second column: right of the
             // record counts' and left of the terms'.
             const RECT o = PlaceOf(heading), t = PlaceOf(Control(frame, kTermHeader));
             const RECT l = PlaceOf(list);
             if (!heading || o.left <= l.left + kMargin || o.right > t.left)
                 headers = "occurrences " + Describe(o) + ", term " + Describe(t) + ", list " +
                           Describe(l);
             SaveWindowPicture(frame, FilledShot("filled_index.bmp"));
             PressIn(frame, kTermButton);
         }},
        {Settled([](HWND frame) { return Control(frame, kLookUp) && Control(frame, kTermList); }),
         [](HWND frame) { LookUpTerm(frame, "lung tum"); }},
        {Settled([](HWND frame) { return TermSelected(frame) == "Lung Tumours"; }),
         [&](HWND frame) {
             terms = Spans(frame, Control(frame, kTermList), true);
             SaveWindowPicture(frame, FilledShot("filled_terms.bmp"));
             PressIn(frame, kTermDetailButton);
         }},
        {Settled([](HWND frame) {
             return Control(frame, kTermDisplay) &&
                    ListBoxRows(Control(frame, kTermList)).size() >= 3;
         }),
         [&](HWND frame) {
             // The detail's list and its text under it share the screen.
             HWND list = Control(frame, kTermList), display = Control(frame, kTermDisplay);
             detail = Spans(frame, list, false) + Spans(frame, display, true);
             if (PlaceOf(list).bottom > PlaceOf(display).top)
                 detail += " the list " + Describe(PlaceOf(list)) + " covers the text " +
                           Describe(PlaceOf(display));
             SaveWindowPicture(frame, FilledShot("filled_term_detail.bmp"));
         }},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 120000;
    options.answer = [&](const ChildDialog& d) {
        if (!AnswerBoxOrFile(d, boxes, ""))
            PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    ASSERT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_EQ("", history) << "the history list";
    EXPECT_EQ("", historyRows) << "the history list";
    EXPECT_EQ("", index) << "the index list";
    EXPECT_EQ("", indexRows) << "the index list";
    EXPECT_EQ("Occurrences", occurrences) << "the index list's second number column";
    EXPECT_EQ("", headers);
    EXPECT_EQ("", terms) << "the term list";
    EXPECT_EQ("", detail) << "the term detail";
}

}  // namespace screenfill_test
