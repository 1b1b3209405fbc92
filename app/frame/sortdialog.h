// The sort dialog: the fields and the direction by which the records pane
// sorts its record set, or the unsorted order. Opened by the records pane
// (command 124) with the set's sort string; after OK GetSortString is the
// string for ceRecordSet::GetSortedSet (none: the unsorted order).
#pragma once

#include <optional>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

class uiDatabaseSession;
class uiFieldListHandler;
class vxRadioButton;

class uiSortDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_SORT_DIALOG;
    static constexpr unsigned kHelpId = HELP_SORTING;
    static constexpr int kFieldList = IDC_SORT_FIELDS;
    static constexpr int kAscending = IDC_SORT_ASCENDING;
    static constexpr int kDescending = IDC_SORT_DESCENDING;
    static constexpr int kUnsorted = IDC_SORT_UNSORTED;

    // sortString: the set's sort string (null or empty: unsorted).
    uiSortDialog(vxApp* app, vxWindow* parent, uiDatabaseSession* session, const char* sortString);
    ~uiSortDialog() override;

    // After OK (1): the sort string, none for the unsorted order.
    const std::optional<std::string>& GetSortString() const { return sort_; }
    uiFieldListHandler* List() const { return list_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    void Choose(int button);

    uiDatabaseSession* session_;
    std::optional<std::string> sort_;
    uiFieldListHandler* list_ = nullptr;
    vxRadioButton* radios_[3] = {};  // ascending, descending, unsorted
};
