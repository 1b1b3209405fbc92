// The term screen: the button bar, an entry pane where a word is typed and
// one of three term panes over the session's thesaurus: the term list (the
// permuted list around the word, scrolled on demand), the term detail (a
// term's tree positions with their broader and narrower terms, and its
// descriptive fields and related terms) and the hierarchy (one tree around
// a position of the term). Exactly one term pane shows; the panes share the
// selected terms, which the search button searches on the search screen,
// and the browse history of the views the user left. All work arrives as
// commands of the bus.
#pragma once

#include <memory>
#include <string>

#include "app/frame/panes.h"
#include "app/logic/browsehistory.h"
#include "app/logic/selectedterms.h"
#include "resources/help_contexts.h"
#include "resources/terms_res.h"

class uiTermEntryPane;
class uiTermPane;
class uiTermListPane;
class uiTermDetailPane;
class uiTermHierarchyPane;
class uiThesaurus;

// What the three term panes share: the selected terms, the browse history
// and the thesaurus they work on.
struct uiTermShared {
    uiSelectedTerms selected;
    BrowseHistory history;
    uiThesaurus* thesaurus = nullptr;
};

class uiTermScreen : public uiScreenWindow {
  public:
    static constexpr unsigned kListHelp = HELP_TERM_LIST;

    uiTermScreen(vxApp* app, vxWindow* parent);
    ~uiTermScreen() override;

    uiTermShared& Shared() { return shared_; }
    uiTermEntryPane* GetEntryPane() const { return entry_; }
    uiTermListPane* GetListPane() const { return list_; }
    uiTermDetailPane* GetDetailPane() const { return detail_; }
    uiTermHierarchyPane* GetHierarchyPane() const { return hierarchy_; }
    uiTermPane* CurrentPane() const { return current_; }
    int IsListPaneCurrent() const;

  protected:
    int WinInit(vxEvent& e) override;

    // Commands 70, 72 (each with a switch request), 14, 115 and 46.
    virtual intptr_t ShowListPane(uiCommand& e);
    virtual intptr_t ShowDetailPane(uiCommand& e);
    virtual intptr_t ShowHierarchyPane(uiCommand& e);
    virtual intptr_t ResetScreen(uiCommand& e);
    virtual intptr_t QueryState(uiCommand& e);

  private:
    intptr_t ShowPane(uiTermPane* pane, int request, unsigned prepare);
    void SwitchPane(uiTermPane* pane);

    uiTermShared shared_;
    uiButtonBar* bar_ = nullptr;
    uiTermEntryPane* entry_ = nullptr;
    uiTermListPane* list_ = nullptr;
    uiTermDetailPane* detail_ = nullptr;
    uiTermHierarchyPane* hierarchy_ = nullptr;
    uiTermPane* current_ = nullptr;
};

// The entry pane: its look-up button lists the permuted list around the
// typed text. Its help is the shown term pane's.
class uiTermEntryPane : public uiEditPane {
  public:
    static constexpr int kTemplate = IDD_TERM_ENTRY_PANE;

    uiTermEntryPane(vxApp* app, uiTermScreen* screen);
    ~uiTermEntryPane() override;

  protected:
    int ButtonClick(vxControlEvent& e) override;

  private:
    uiTermScreen* screen_;
};
