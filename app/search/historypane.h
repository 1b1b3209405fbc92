// The history pane: the middle pane of the search screen. Its list shows
// the search history model's items (rows formatted when they show), and it
// answers the history commands of the bus whoever sends them: refresh (78),
// the note of a new session (12), loading (57) and saving (58) a history
// file (named, or chosen in the file dialogs), running every entry again
// (55), editing (117) and showing (118) the selected entry, deleting a range
// (34, its dialog), the list as clipboard source (122) and its focus (126).
// Buttons 108-111 send the commands of show, field search, edit and delete.
// While the pane fills the screen (the records pane, which carries the
// layout buttons, hidden) it shows layout buttons of its own.
#pragma once

#include "app/frame/panes.h"
#include "app/logic/historyrows.h"
#include "outside/lsth/lhkslist.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"

class uiBitmapButton;
class uiSearchRunner;
class vxPushButton;

// The history list: rows asked of the model when drawn.
class uiHistoryListHandler : public lhKSListHandler {
  public:
    static constexpr int kId = IDC_HISTORY_LIST;
    uiHistoryListHandler(vxApp* app, vxDialogWindow* pane, uiSearchHistory* history,
                         uiMessageSink& messages);
    void GetRowText(unsigned row, char* buffer, unsigned size, uptr a, uptr b, uptr c) override;
    // Command 78's refresh with the entry to select (kNone: none).
    void Refresh(unsigned select);

  private:
    uiSearchHistory* history_;
    uiMessageSink& messages_;
};

class uiHistoryPane : public uiPane, private uiColumnHeader::Owner {
  public:
    static constexpr int kTemplate = IDD_HISTORY_PANE;
    static constexpr unsigned kHelp = HELP_SEARCH_SCREEN;
    // The height the search screen gives the pane when it fills the screen.
    static constexpr int kFullHeight = 100;
    enum Button {
        kShow = IDC_HISTORY_SHOW,
        kFieldSearch = IDC_HISTORY_FIELDS,
        kEdit = IDC_HISTORY_EDIT,
        kDelete = IDC_HISTORY_DELETE
    };
    enum Header {
        kHitsHeader = IDC_HISTORY_HITS_HEADER,
        kSearchHeader = IDC_HISTORY_SEARCH_HEADER
    };
    // The plate under the layout buttons, shown with them.
    static constexpr int kLayoutPlate = IDC_LAYOUT_PLATE;

    // runner: the session's runner (may be null, and set later).
    uiHistoryPane(vxApp* app, uiScreenWindow* screen, uiSearchHistory* history,
                  uiMessageSink& messages);
    ~uiHistoryPane() override;

    void SetRunner(uiSearchRunner* runner) { runner_ = runner; }
    uiHistoryListHandler* List() const { return list_; }
    void UpdateButtons();
    // At kFullHeight the layout buttons show (the list at full height
    // latched), at any other height they hide.
    void SetHeight(int height) override;
    // The tab stops: the headers' left edges, from the list's.
    void SetTabStops() override;

  protected:
    int WinInit(vxEvent& e) override;
    // The list takes the pane's width and, in whole rows, what the buttons
    // and headers above it leave of its height.
    int Resize(vxResizeEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;

  private:
    intptr_t OnRefresh(uiCommand& e);
    intptr_t OnSession(uiCommand& e);
    intptr_t OnDelete(uiCommand& e);
    intptr_t OnLoad(uiCommand& e);
    intptr_t OnSave(uiCommand& e);
    intptr_t OnRerunAll(uiCommand& e);
    intptr_t OnEdit(uiCommand& e);
    intptr_t OnShow(uiCommand& e);
    intptr_t OnClipboard(uiCommand& e);
    intptr_t OnFocus(uiCommand& e);
    intptr_t OnFieldSearch(uiCommand& e);
    std::vector<unsigned> Selected();
    void FollowSelection();
    uiSearchRunner* Runner();
    std::string DefaultDescription();
    void ShowLayoutButtons(bool show);
    void NoteTemplatePlaces();

    uiSearchHistory* history_;
    uiMessageSink& messages_;
    uiSearchRunner* runner_ = nullptr;
    uiHistoryListHandler* list_ = nullptr;
    vxPushButton* buttons_[4] = {};
    vxPushButton* plate_ = nullptr;
    uiBitmapButton* layout_[3] = {};
    // The template's places: the list's, and the layout buttons and their
    // plate, which keep to the pane's right edge.
    RECT list_place_{};
    int template_height_ = 0;
    uiRightEdgeItems right_kept_;
};
