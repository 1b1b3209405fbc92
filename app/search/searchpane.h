// The find pane of the search screen: the statement edit with its run
// button (and the term-mapping button, enabled only where the session maps
// terms). It runs statements through the session's search runner (75),
// appends texts other screens send (146), shows the runner's errors with
// the bad part selected (68) and tells a new session that no mapping is
// available yet (12). Term mapping: the map button maps the statement
// through the session's term mapper (74) and then offers the mapped terms
// in the mapping dialog until the user cancels it (69), each chosen term
// searched through the thesaurus's selected terms when the session has a
// thesaurus that knows it, else by its own statement.
#pragma once

#include <string>

#include "app/frame/panes.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"

class uiMessageSink;

class uiFindPane : public uiEditPane {
  public:
    static constexpr int kTemplate = IDD_FIND_PANE;
    static constexpr unsigned kHelp = HELP_SEARCH_SCREEN;
    static constexpr int kMapButton = IDC_FIND_MAP;
    static constexpr int kLabel = IDC_PANE_LABEL;

    uiFindPane(vxApp* app, uiScreenWindow* screen);
    ~uiFindPane() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;
    // The entry's refusal of text past its limit (EN_MAXTEXT) and the
    // notice that follows it.
    vxResult Dispatch(vxEvent& e) override;

  private:
    // The message boxes of the pane, through the search host's message sink.
    uiMessageSink* Sink() const;
    void ShowBox(int kind, unsigned help, int number, ...);
    intptr_t OnSession(uiCommand& e);
    intptr_t OnRun(uiCommand& e);
    intptr_t OnAppend(uiCommand& e);
    intptr_t OnFieldPick(uiCommand& e);
    intptr_t OnError(uiCommand& e);
    intptr_t OnMap(uiCommand& e);
    intptr_t OnMappingDialog(uiCommand& e);
    // Searches mapped term row through the thesaurus (thesaurusButton: the
    // term exploded); answers false when the thesaurus does not know it.
    bool SearchMappedThesaurusTerm(const std::string& term, int thesaurusButton);
    void RunMappedStatement(const std::string& statement);
    // The edit's text as it stands, and without surrounding blanks.
    std::string EntryText();
    std::string Trimmed();
    void EmptyAndFocus();
    // Whether the entry holds more than a statement may have (set there by
    // a command or a program, past the limit typing keeps): then the part
    // beyond the limit is selected and a message names the limit.
    bool RefusedAsTooLong();

    // A notice of refused typing is posted and not yet shown: the rest of
    // the same burst of keys adds no second one.
    bool overflow_notice_due_ = false;
    // The entry's text and selection as the overflow found them: what a
    // refused paste leaves the entry with.
    std::string before_overflow_;
    prSelection selection_before_overflow_;

    vxPushButton* map_ = nullptr;
    // The mapping dialog's place, kept between showings; reset by 74.
    int chosen_row_ = 0;
    int first_visible_row_ = 0;
    std::string mapped_statement_;
};
