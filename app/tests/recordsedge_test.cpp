// The search screen's records pane in the program's process, over a
// database of 1001 records that all hold "common" (one of them "lone"
// too): the record buttons move by one record, the swap command goes back
// to the place before the last move and then forward again, sorting stops
// at sets of more than 1000 records, and the session's marked set outlives
// being shown while another set replaces it, and once the marked set
// shown was downloaded and every record unmarked, the pane shows nothing; a
// download whose write fails midway tells the user and goes on in the file
// chosen next.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/dialogs.h"
#include "app/frame/recopts.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/sortdialog.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/history.h"
#include "app/logic/runner.h"
#include "app/output/download.h"
#include "app/search/searchrecords.h"
#include "app/tests/apptest.h"
#include "core/runtime/volumes.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdfile.h"
#include "outside/text/tdwinctl.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace recordsedge_test {

constexpr int kRecords = 1001;

int sort_dialogs = 0;
void CancelSortDialog(vxDialogWindow* dialog) {
    if (dialog->GetTemplateId() == uiSortDialog::kTemplate)
        ++sort_dialogs;
    ::PostMessageA(dialog->Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog->Handle(), IDCANCEL)));
}

// The download file's writes, counted; the one at fail_at puts half of its
// bytes out and the write of the rest puts nothing (a disc that fills
// midway), once.
struct FailingWrites {
    static inline unsigned writes = 0, fail_at = 0;
    static inline tdFileCalls real{};
    static std::size_t Write(const void* data, std::size_t size, std::FILE* file) {
        ++writes;
        if (fail_at != 0 && writes == fail_at + 1)
            return 0;
        return real.write(data, writes == fail_at ? size / 2 : size, file);
    }
};
// The retry dialog answered with the next file.
std::string retry_file;
int retries = 0;
bool ChooseNextFile(std::string& fileName, bool& append) {
    ++retries;
    fileName = retry_file;
    append = false;
    return true;
}

class RecordsEdgeTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        sort_dialogs = 0;
        uiSetDialogHookForTests(CancelSortDialog);
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("recordsedge");
        const std::string ini = dir_ + "LORVANEX.INI";
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "EDGE";
        spec.title = "Edge records";
        spec.records.clear();
        // Every record is longer than the display is high, so that each
        // move to the next record brings a new record to the top line.
        std::string abstract;
        for (int k = 1; k <= 150; ++k)
            abstract += "Sentence " + std::to_string(k) + " of a long abstract. ";
        for (int i = 1; i <= kRecords; ++i) {
            volbuild::RecordSpec record;
            record.values.push_back(
                {"TI", i == kRecords ? "lone common title" : "common title " + std::to_string(i)});
            record.values.push_back({"AB", abstract});
            spec.records.push_back(record);
        }
        volbuild::VolumeSpec volume;
        volume.label = "EDGE1";
        volume.databases.push_back(spec);
        volbuild::BuildVolume(dir_ + "VOLS\\EDGE1", volume);
        WriteFileText(ini, "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[CORE]\r\nDRIVES = " +
                               dir_ + "VOLS\\*\r\n");
        StartFrameApp(dir_, env_, app_);
        session_ = OpenDatabase(*app_, "EDGE");
        ASSERT_NE(nullptr, session_);
        // The main window hands the session to the search host; here the
        // frame is a plain one.
        if (!app_->GetSearchHost()->SessionDatabase())
            app_->GetSearchHost()->SetSession(session_->GetDatabase(), {});
        if (!app_->GetSearchHost()->Runner())
            app_->GetSearchHost()->SetRunner(session_->GetSearchRunner());
        app_->GetSearchHistory()->SetDatabase(session_);
        if (!app_->GetCommandBus()->GetSession())
            app_->GetCommandBus()->SetSession(session_);
        ASSERT_NE(nullptr, app_->GetSearchHost()->Runner());
        vxTopWindow* frame = app_->GetMainWindow();
        ASSERT_NE(nullptr, frame);
        ::MoveWindow(frame->Handle(), 0, 0, 700, 500, TRUE);
        ::ShowWindow(frame->Handle(), SW_SHOWNA);
        screen_ = new uiScreenWindow(app_.get(), frame);
        ASSERT_TRUE(screen_->Create());
        pane_ = new uiSearchRecordsPane(app_.get(), screen_, app_->GetSearchHistory());
        ASSERT_TRUE(pane_->Create());
        ::MoveWindow(screen_->Handle(), 0, 0, 680, 240, TRUE);
        ::ShowWindow(screen_->Handle(), SW_SHOWNA);
        screen_->Activate(1);
    }
    void TearDown() override {
        uiSetDialogHookForTests(nullptr);
        delete screen_;
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }

    uiCommandBus& Bus() { return *app_->GetCommandBus(); }

    // Runs the statement and shows its entry's records: the records shown.
    unsigned long Show(const char* statement) {
        uiSearchHistory* history = app_->GetSearchHistory();
        app_->GetSearchHost()->Runner()->Run(statement, 0, 0);
        uiHistoryItem* item = history->GetItem(history->Count() - 1);
        if (!item)
            return 0;
        Bus().ShowSearchRecords(nullptr,
                                reinterpret_cast<void*>(static_cast<uptr>(item->GetSerial())));
        return pane_->GetRecordSet() ? pane_->GetRecordSet()->GetCount() : 0;
    }
    // The place shown: the position in the set of the record at the top.
    unsigned long Place() {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        std::unique_ptr<rdRecordsSelPosition> place(pane_->GetDisplay()->GetPosition(0));
        return place ? place->info.record : HIGHVAL;
    }
    void Press(int id) {
        HWND button = ::GetDlgItem(pane_->Handle(), id);
        ASSERT_NE(nullptr, button) << id;
        ::SendMessageA(button, BM_CLICK, 0, 0);
    }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<FrameApp> app_;
    uiDatabaseSession* session_ = nullptr;
    uiScreenWindow* screen_ = nullptr;
    uiSearchRecordsPane* pane_ = nullptr;
};

}  // namespace recordsedge_test

using recordsedge_test::RecordsEdgeTest;

// The record buttons go to the next and the previous record. Two moves,
// then the swap command returns to the place before the second; a second
// swap goes forward to it again.
TEST_F(RecordsEdgeTest, RecordButtonsMoveAndTheSwapGoesBackThenForward) {
    ASSERT_EQ(static_cast<unsigned long>(recordsedge_test::kRecords), Show("common"));
    const unsigned long first = Place();
    Press(uiRecordsPane::kNextRecord);
    EXPECT_EQ(first + 1, Place());
    Press(uiRecordsPane::kPreviousRecord);
    EXPECT_EQ(first, Place());

    EXPECT_EQ(1, Bus().NextRecord());
    EXPECT_EQ(1, Bus().NextRecord());
    EXPECT_EQ(first + 2, Place());
    EXPECT_EQ(1, Bus().RestorePosition());
    EXPECT_EQ(first + 1, Place());
    EXPECT_EQ(1, Bus().RestorePosition());
    EXPECT_EQ(first + 2, Place());
}

// A set of 1001 records is refused with 5844 before any dialog; one of
// 1000 brings the sort dialog.
TEST_F(RecordsEdgeTest, SetsOfMoreThanAThousandRecordsAreNotSorted) {
    ASSERT_EQ(static_cast<unsigned long>(recordsedge_test::kRecords), Show("common"));
    EXPECT_EQ(0, Bus().SortRecords());
    ASSERT_EQ(1u, Messages().size());
    EXPECT_EQ(5844, Messages()[0].number);
    EXPECT_NE(std::string::npos, Messages()[0].text.find("1000")) << Messages()[0].text;
    EXPECT_EQ(0, recordsedge_test::sort_dialogs);

    ASSERT_EQ(static_cast<unsigned long>(recordsedge_test::kRecords - 1), Show("common not lone"));
    EXPECT_EQ(0, Bus().SortRecords());  // cancelled
    EXPECT_EQ(1, recordsedge_test::sort_dialogs);
    EXPECT_EQ(1u, Messages().size());
}

// The marked set shown, then another set in its place: the marked set is
// the session's and stays, with its mark, to be shown again.
TEST_F(RecordsEdgeTest, TheMarkedSetOutlivesAnotherSetShownInItsPlace) {
    ASSERT_EQ(static_cast<unsigned long>(recordsedge_test::kRecords), Show("common"));
    EXPECT_EQ(1, Bus().MarkMode0());
    EXPECT_EQ(1u, Bus().GetMarkedCount());
    EXPECT_EQ(1, Bus().ShowMarkedRecords(0));
    ASSERT_NE(nullptr, pane_->GetRecordSet());
    EXPECT_TRUE(pane_->GetRecordSet()->IsMarkedSet());
    EXPECT_EQ(1u, pane_->GetRecordSet()->GetCount());

    EXPECT_EQ(1ul, Show("lone"));
    EXPECT_FALSE(pane_->GetRecordSet()->IsMarkedSet());
    EXPECT_EQ(1u, Bus().GetMarkedCount());
    EXPECT_EQ(1, Bus().ShowMarkedRecords(0));
    ASSERT_NE(nullptr, pane_->GetRecordSet());
    EXPECT_TRUE(pane_->GetRecordSet()->IsMarkedSet());
    EXPECT_EQ(1u, pane_->GetRecordSet()->GetCount());
}

// The marked set shown is downloaded: the question after it (5848) unmarks
// every record when answered Yes, and the pane then shows nothing rather
// than records no longer marked; answered No, the set stays shown.
TEST_F(RecordsEdgeTest, DownloadingTheMarkedSetShownClearsThePaneOnceNothingIsMarked) {
    ASSERT_EQ(static_cast<unsigned long>(recordsedge_test::kRecords), Show("lone or common"));
    ASSERT_EQ(1, Bus().MarkMode0());
    ASSERT_EQ(1, Bus().ShowMarkedRecords(0));
    ASSERT_NE(nullptr, pane_->GetRecordSet());
    uiRecordOptions options;
    options.SetUsage(rdOptions::Download);
    const std::string file = dir_ + "marked.txt";
    for (int reply : {IDNO, IDYES}) {
        SCOPED_TRACE(reply == IDYES ? "Yes" : "No");
        Boxes().clear();
        AnswerBoxesWith(reply);
        EXPECT_EQ(
            1, Bus().DownloadRecords(reinterpret_cast<uptr>("1"), reinterpret_cast<uptr>(&options),
                                     reinterpret_cast<uptr>(file.c_str()), 0));
        ASSERT_EQ(1u, Messages().size()) << AllBoxes();
        EXPECT_EQ(5848, Messages()[0].number);
        EXPECT_NE(std::string::npos, ReadFileText(file).find("common title"));
        EXPECT_EQ(reply == IDYES ? 0u : 1u, Bus().GetMarkedCount());
        if (reply == IDNO) {
            ASSERT_NE(nullptr, pane_->GetRecordSet());
            EXPECT_TRUE(pane_->GetRecordSet()->IsMarkedSet());
        }
    }
    EXPECT_EQ(nullptr, pane_->GetRecordSet());
}

// The records shown downloaded while one write of the file fails midway:
// the user is told (5891, with the file's name), chooses another file, and
// the output goes on there; the two files hold the download once, as a
// download without the failure writes it.
TEST_F(RecordsEdgeTest, AWriteFailingMidwayIsToldAndTheDownloadGoesOnInTheNextFile) {
    ASSERT_EQ(static_cast<unsigned long>(recordsedge_test::kRecords), Show("common"));
    uiRecordOptions options;
    options.SetUsage(rdOptions::Download);
    options.SetRecordBreaks(1);  // a page to each record
    auto download = [&](const std::string& file) {
        Bus().DownloadRecords(reinterpret_cast<uptr>("1-3"), reinterpret_cast<uptr>(&options),
                              reinterpret_cast<uptr>(file.c_str()), 0);
        return ReadFileText(file);
    };
    recordsedge_test::FailingWrites::real = tdStandardFileCalls();
    tdFileCalls calls = tdStandardFileCalls();
    calls.write = recordsedge_test::FailingWrites::Write;
    const tdFileCalls before = tdSetFileCalls(calls);
    recordsedge_test::FailingWrites::writes = 0;
    recordsedge_test::FailingWrites::fail_at = 0;
    const std::string whole = download(dir_ + "whole.txt");
    const unsigned writes = recordsedge_test::FailingWrites::writes;
    ASSERT_GT(writes, 1u);
    ASSERT_NE(std::string::npos, whole.find("common title 3")) << whole;

    recordsedge_test::retry_file = dir_ + "next.txt";
    recordsedge_test::retries = 0;
    uiDownloadJob::SetRetryForTests(recordsedge_test::ChooseNextFile);
    recordsedge_test::FailingWrites::writes = 0;
    recordsedge_test::FailingWrites::fail_at = writes / 2 + 1;
    const std::string first = download(dir_ + "first.txt");
    uiDownloadJob::SetRetryForTests(nullptr);
    tdSetFileCalls(before);
    EXPECT_EQ(1, recordsedge_test::retries);
    ASSERT_EQ(1u, Messages().size()) << AllBoxes();
    EXPECT_EQ(5891, Messages()[0].number);
    EXPECT_NE(std::string::npos, Messages()[0].text.find("first.txt")) << Messages()[0].text;
    EXPECT_EQ(whole, first + ReadFileText(dir_ + "next.txt")) << "first: " << first;
}
