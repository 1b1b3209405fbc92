// The database selection dialog: every database the database list knows
// (with the heading lines of a structured list) on the left, the chosen
// ones on the right, buttons to move rows between them, an information
// button, a rescan command and the check box that runs the search history
// again on the new databases. The open flow runs it modally and reads the
// chosen entries back. Cancelled while no open session can be gone back to,
// it ends the program.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXDIALOG.h"
#include "core/runtime/kvtypes.h"
#include "resources/dblist_res.h"
#include "resources/help_contexts.h"

class lhListHandler;
class uiSortedListHandler;
class uiListPair;
class uiHandlerRows;
class uiDialogButton;
class uiDatabaseList;
class uiDatabaseSession;
class uiServers;

// Messages of the dialog.
constexpr int kMsgEndProgram =
    IDS_DBLIST_END_PROGRAM;  // the Cancel button's text without a session
constexpr int kMsgMixedFamilies = IDS_DBLIST_MIXED_FAMILIES;
constexpr int kMsgNoDescription = IDS_DBLIST_NO_DESCRIPTION;
constexpr int kMsgLocalHeading = IDS_DBLIST_LOCAL_HEADING;

class uiDatabaseDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_DBLIST_SELECT;
    static constexpr unsigned kHelpId = HELP_OPEN_DATABASES;
    static constexpr int kAvailable = IDC_DBLIST_AVAILABLE;
    static constexpr int kChosen = IDC_DBLIST_CHOSEN;
    static constexpr int kAdd = IDC_DBLIST_ADD;
    static constexpr int kRemove = IDC_DBLIST_REMOVE;
    static constexpr int kInformation = IDC_DBLIST_INFO;
    static constexpr int kRescan = IDC_DBLIST_RESCAN;
    static constexpr int kRerun = IDC_DBLIST_RERUN;
    static constexpr int kServerNotices = 9999;
    static constexpr int kHelpButton = 8;

    // current: the open session to show as chosen (null at the start).
    uiDatabaseDialog(vxApp* app, vxWindow* parent, uiDatabaseList& list,
                     uiDatabaseSession* current);
    ~uiDatabaseDialog() override;

    // After OK: the list indexes of the chosen databases and the check box.
    const std::vector<unsigned>& GetChosen() const { return chosen_; }
    int GetRerunHistory() const { return rerun_; }
    int IsCurrentUsable() const { return current_usable_; }

    // The data word of an available row: the entry's index shifted by 8,
    // the row's flags below.
    static uptr RowWord(unsigned index, int flags) { return (uptr{index} << 8) | uptr(flags); }

    // Tests: called at the end of WinInit (the dialog is up).
    using Hook = void (*)(uiDatabaseDialog* dialog);
    static void SetHookForTests(Hook hook);
    lhListHandler* Available() const { return available_; }
    uiSortedListHandler* Chosen() const { return chosen_list_; }
    uiListPair* Pair() const { return pair_.get(); }
    // The 5-second tick (the window timer's; tests call it).
    void Tick();

  protected:
    int WinInit(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int Timer(vxEvent& e) override;

  private:
    void Fill();
    void Preselect();
    void UpdateCancel();
    void Accept();
    void Cancel();
    void Rescan();
    void ShowInformation();
    uiServers* Servers() const;
    bool ShowServerNotice(unsigned index);

    uiDatabaseList& list_;
    uiDatabaseSession* current_;
    lhListHandler* available_ = nullptr;
    uiSortedListHandler* chosen_list_ = nullptr;
    std::unique_ptr<uiHandlerRows> available_rows_, chosen_rows_;
    std::unique_ptr<uiDialogButton> add_, remove_, info_, ok_;
    std::unique_ptr<uiListPair> pair_;
    std::vector<unsigned> chosen_;
    int rerun_ = 0;
    int current_usable_ = 1;
    int first_expose_ = 1;
};
