// The record range controls in the history's delete dialog, on real
// windows: a preset list, from 5 to 3 refused with To selected, a list
// with a number above the count refused with the bad part selected, typing
// that switches the choice, and one entry that leaves only All.
#include "app/frame/ranges.h"

#include <functional>

#include "VXBASE/VXAPP.h"
#include "app/search/historydialogs.h"
#include "app/tests/apptest.h"

using namespace apptest;

namespace ranges_test {

// The delete dialog with steps run once it is up.
class Driven : public uiDeleteHistoryDialog {
  public:
    Driven(vxApp* app, unsigned long highest, prMultipleRange* range,
           std::function<void(Driven*)> steps)
        : uiDeleteHistoryDialog(app, nullptr, highest, range), steps_(std::move(steps)) {}
    using uiDeleteHistoryDialog::EndDialog;

    HWND Item(int id) { return ::GetDlgItem(Handle(), id); }
    bool IsChecked(int id) { return ::SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // Sets the text and then calls the range controls' EditChange directly, so the switch of
    // choice has been handled by the time the next step reads it.
    void Type(int id, const char* text) {
        ::SetWindowTextA(Item(id), text);
        Range().EditChange(id);
    }
    std::string Text(int id) {
        char text[300] = "";
        ::GetWindowTextA(Item(id), text, sizeof text);
        return text;
    }
    // Answers the selection as zero-based offsets with the end exclusive: (4, 6) covers the fifth
    // and sixth characters, and equal numbers mean that nothing is selected.
    std::pair<int, int> Selection(int id) {
        DWORD start = 0, end = 0;
        ::SendMessageA(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&end));
        return {static_cast<int>(start), static_cast<int>(end)};
    }

  protected:
    // The base goes first, because the steps read and change controls it has filled from the
    // range. The steps also end the dialog from in here, and the base's answer is passed on
    // unchanged.
    int WinInit(vxEvent& e) override {
        const int answer = uiDeleteHistoryDialog::WinInit(e);
        steps_(this);
        return answer;
    }

  private:
    // The tests' steps capture locals by reference, so those locals are declared before the dialog
    // and outlive it.
    std::function<void(Driven*)> steps_;
};

class RecordRangeTest : public AppTest {
  protected:
    HostApp app;
};

TEST_F(RecordRangeTest, ChoicesAreCheckedAndRefusedWhereTheyAreWrong) {
    prMultipleRange range;
    range.Add(1, 2);
    range.Add(4, 4);
    // Each flag starts at the value that fails its check, so steps that never ran cannot pass.
    bool presetList = false, fromTo = false, backToAll = false, stayed = false;
    std::string presetText;
    std::pair<int, int> toSelected, badPart;
    bool listRefused = false;
    Driven dialog(&app, 10, &range, [&](Driven* d) {
        presetList = d->IsChecked(uiRecordRange::kList);
        presetText = d->Text(uiRecordRange::kListText);
        // Typing into From chooses From-to; clearing both goes back to All.
        d->Type(uiRecordRange::kFrom, "5");
        fromTo = d->IsChecked(uiRecordRange::kFromTo) && d->Text(uiRecordRange::kListText).empty();
        d->Type(uiRecordRange::kTo, "3");
        // OK goes to the range controls alone, which check the entry; the dialog stays up for the
        // next steps, and IsValid tells the outcome.
        d->Range().ButtonClick(IDOK);
        stayed = !d->Range().IsValid();
        toSelected = d->Selection(uiRecordRange::kTo);
        d->Type(uiRecordRange::kFrom, "");
        d->Type(uiRecordRange::kTo, "");
        // Read only after both edits are cleared, since To still held 3 when From was emptied.
        backToAll = d->IsChecked(uiRecordRange::kAll);
        // A number above the count.
        d->Type(uiRecordRange::kListText, "1-3,12");
        d->Range().ButtonClick(IDOK);
        listRefused = !d->Range().IsValid();
        // In "1-3,12" the characters "1-3," take offsets 0 to 3, so the refused 12 is selected
        // from 4 to 6.
        badPart = d->Selection(uiRecordRange::kListText);
        d->Type(uiRecordRange::kListText, "3,2");
        d->Range().ButtonClick(IDOK);
        if (d->Range().IsValid())
            d->EndDialog(1);
        else
            d->EndDialog(0);
    });
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(presetList);
    EXPECT_EQ(presetText, "1-2,4");
    EXPECT_TRUE(fromTo);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(toSelected, std::make_pair(0, 1));
    EXPECT_TRUE(backToAll);
    EXPECT_TRUE(listRefused);
    EXPECT_EQ(badPart, std::make_pair(4, 6));
    EXPECT_EQ(dialog.GetResult(), 1);
    // The entry "3,2" comes back in ascending order with its neighbours joined, replacing the
    // preset 1-2,4.
    EXPECT_STREQ(range.GetString().GetPtr(), "2-3");
}

TEST_F(RecordRangeTest, OneEntryLeavesOnlyAll) {
    prMultipleRange range;
    bool all = false, fromToOff = false, listOff = false;
    Driven dialog(&app, 1, &range, [&](Driven* d) {
        all = d->IsChecked(uiRecordRange::kAll);
        fromToOff = !::IsWindowEnabled(d->Item(uiRecordRange::kFromTo));
        listOff = !::IsWindowEnabled(d->Item(uiRecordRange::kList));
        d->Range().ButtonClick(IDOK);
        d->EndDialog(d->Range().IsValid() ? 1 : 0);
    });
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(all);
    EXPECT_TRUE(fromToOff);
    EXPECT_TRUE(listOff);
    // The range went in empty; OK with All chosen fills it with 1 up to the highest number, here
    // also 1, written as a single number.
    EXPECT_STREQ(range.GetString().GetPtr(), "1");
}

}  // namespace ranges_test
