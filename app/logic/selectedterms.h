// The selected terms of the term screen without windows: the program-wide
// list of at most 30 terms (set aside while the term mapping searches a
// term of its own), the selection mode the term panes' radios set, adding a
// term, the question asked before leaving the term screen, searching the
// terms one by one and then together, the rows of the selected-terms dialog
// and their write-back, and the texts of the term mapping dialog.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/termstatement.h"

class uiSearchHistory;
class uiSearchRunner;

constexpr size_t kMaxSelectedTerms = 30;

// Resource numbers of the selected terms' texts and messages.
enum : int {
    kTermMsgTooMany = IDS_TERMS_TOO_MANY,
    kTermTextNoneRow =
        IDS_TERMS_NONE_ROW,  // the "no subheading" row: its code, a blank, " - " text
    kTermTextExplodedRow = IDS_TERMS_EXPLODED_ROW,
    kTermTextNoneChoice = IDS_TERMS_NONE_CHOICE,
    kTermTextLevelsRow = IDS_TERMS_LEVELS_ROW,  // format: the tree position of an exploded term
    kTermTextAllLevelsRow = IDS_TERMS_ALL_LEVELS_ROW,
    kTermAnswerClear = IDC_TERMS_ANSWER_CLEAR,  // the question's "clear the terms" button
    kTermAnswerEdit = IDC_TERMS_ANSWER_EDIT,    // its "edit the terms" button
};

// The list, with the list set aside by the term mapping and the flag that
// lets the next question pass.
class uiSelectedTerms {
  public:
    std::vector<uiSelectedTerm>& Terms() { return terms_; }
    const std::vector<uiSelectedTerm>& Terms() const { return terms_; }
    bool Empty() const { return terms_.empty(); }
    bool Full() const { return terms_.size() >= kMaxSelectedTerms; }
    void Clear() { terms_.clear(); }
    // Set aside (true): a non-empty list is kept apart and an empty one
    // starts. Back (false): the list kept apart, if any, returns.
    void SetAside(bool aside);
    bool HasSetAside() const { return stashed_.has_value(); }
    // Search button: the next question answers "search" without asking.
    void SkipNextQuestion() { skipQuestion_ = true; }
    bool TakeSkip();

  private:
    std::vector<uiSelectedTerm> terms_;
    std::optional<std::vector<uiSelectedTerm>> stashed_;
    bool skipQuestion_ = false;
};

// The selection mode of a term pane: the term alone (0), every level
// below it (-1), or one tree position (a count above 0).
struct uiSelectionMode {
    int modeAll = 0;
    int modeLevels = 0;
    int modeValue = 0;
    void Set(int mode);
    int Explode() const { return modeAll || modeLevels ? 1 : 0; }
    int Levels() const { return Explode() ? modeValue : 0; }
};

// Adds the term with the pane's mode. A full list shows 6180 (kind 1) and
// adds nothing. choose asks for the subheadings (explode flag in); no
// answer (cancelled, or the term is unknown) adds nothing. Answers 1 added,
// 0 not.
using uiChooseSubheadings =
    std::function<std::optional<std::vector<uiSubheadingChoice>>(int explode)>;
int AddSelectedTerm(uiSelectedTerms& list, const std::string& text, const uiSelectionMode& mode,
                    uiMessageSink& messages, const std::string& noneMarker,
                    const uiChooseSubheadings& choose);

// Whether to search the selected terms when the term screen is left:
// nothing selected 0; after the search button 1 without asking; else the
// question (6266 clears the list and answers 0; 6267 edits the list and
// asks again; OK answers 1, anything else 0).
int AskSelectedTerms(uiSelectedTerms& list, const std::function<int()>& ask,
                     const std::function<void()>& edit);

// What a search of the selected terms reaches outside the logic.
struct uiTermSearchHooks {
    std::function<void(const std::string&)> runStatement;  // one statement, as typed (75)
    std::function<void(const std::string&)> entryText;     // the entry pane's text (62)
    std::function<void()> redraw;
};

// Searches the terms (the thesaurus active meanwhile): one term as a typed
// statement; several one by one through the runner (a term whose statement
// cannot be built is skipped; a failed search stops them all), then their
// combination (IDS_INDEX_COMBINATION between the numbers formatted with
// IDS_INDEX_ENTRY_REFERENCE, below 250 characters) as a typed statement.
// The history's intermediate results are off meanwhile. The list is left as it was.
void RunSelectedTermSearches(const std::vector<uiSelectedTerm>& terms, uiThesaurus& thesaurus,
                             uiMessageSink& messages, uiSearchHistory& history,
                             uiSearchRunner& runner, const uiTermSearchHooks& hooks);

// ---- the selected-terms dialog -------------------------------------------------------

// The texts a row is decorated with.
struct uiSelectedTermRowTexts {
    std::string exploded;   // 6182, before an exploded term
    std::string allLevels;  // 6213, after it with every level
    std::string levels;     // 6212, format: its tree position
    static uiSelectedTermRowTexts From(uiMessageSink& messages);
};

// A dialog row: the term with its decorations (the level texts only with a
// tree file).
std::string SelectedTermRowText(const uiSelectedTerm& term, bool hasTreeFile,
                                const uiSelectedTermRowTexts& texts);
// The term's text back from its row (the decorations taken off by their
// exact lengths).
std::string SelectedTermFromRow(const std::string& row, int explode, int levels, bool hasTreeFile,
                                const uiSelectedTermRowTexts& texts);
// A row of the subheadings list: the none choice's text, else code - text.
std::string SubheadingChoiceRowText(const uiSubheadingChoice& choice,
                                    const std::string& noneChoiceText);
// The choice of the "no subheading" row: the code before the row's first
// blank, the text after the blank and the two characters after it.
uiSubheadingChoice NoneRowChoice(const std::string& row);

// ---- term mapping ---------------------------------------------------------------------

// The counts the mapper is made with ("L28", "L29", "L30"; 0 = absent).
struct uiMapSettings {
    unsigned records = 30, minimum = 2, terms = 20;
    static uiMapSettings From(long l28, long l29, long l30);
};
// The statement mapped: at most 119 characters.
std::string MappedStatement(const std::string& statement);
// The mapping dialog's static: its template text (a format with one "%s",
// at most 80 characters used) with the statement, cut to 37 characters and
// ".." when longer than 40.
std::string MappingDialogCaption(const std::string& templ, const std::string& statement);
// The rows the mapping dialog lists.
constexpr unsigned kMappingDialogRows = 10;
