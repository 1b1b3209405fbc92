// The records pane of the search screen: it shows the records of one entry
// of the search history (44, by the history item's key), finds its entry
// again after entries were deleted (9) and renumbered, and names the entry
// in its status line ("Record 1 of 2 in search #3").
#pragma once

#include "app/frame/recordspane.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"

class uiSearchHistory;

class uiSearchRecordsStatus : public uiRecordsStatus {
  public:
    static constexpr unsigned kNoMember = 0xFFFF;

    uiSearchRecordsStatus(uiRecordsPane* pane, tdDevice& device, const tdFont& font)
        : uiRecordsStatus(pane, device, font) {}

    // The entry shown and its member (kNoMember: a search of the session).
    void SetEntry(unsigned number, unsigned member) {
        entry_number_ = number;
        member_index_ = member;
    }
    unsigned GetEntryNumber() const { return entry_number_; }
    void GetTextAtEnd() override;

  private:
    unsigned entry_number_ = 0;
    unsigned member_index_ = kNoMember;
};

class uiSearchRecordsPane : public uiRecordsPane {
  public:
    static constexpr int kTemplate = IDD_INDEX_RECORDS_PANE;
    static constexpr unsigned kHelp = HELP_SEARCH_SCREEN;

    uiSearchRecordsPane(vxApp* app, uiScreenWindow* screen, uiSearchHistory* history);
    ~uiSearchRecordsPane() override;

    unsigned GetShownKey() const { return shown_key_; }
    unsigned GetShownNumber() const { return shown_number_; }

  protected:
    int ButtonClick(vxControlEvent& e) override;
    uiRecordsStatus* MakeStatusDisplay(tdDevice& device, const tdFont& font) override;
    unsigned OutputEntryNumber() const override { return shown_number_ ? shown_number_ : 0xFFFF; }
    void ClearShownRecords() override;

  private:
    intptr_t OnShowEntry(uiCommand& e);
    intptr_t OnHistoryDeleted(uiCommand& e);
    intptr_t OnScreenActivated(uiCommand& e);
    intptr_t OnLeaveScreen(uiCommand& e);
    uiSearchRecordsStatus* SearchStatus() const;

    uiSearchHistory* history_;
    unsigned shown_key_ = 0;
    unsigned shown_number_ = 0;
};
