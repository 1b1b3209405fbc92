/*
 * Keeps the chosen terms and carries them through asking, searching and listing. A term enters
 * through AddSelectedTerm once its subheadings are chosen, AskSelectedTerms decides whether the
 * list is searched, and RunSelectedTermSearches turns each term into a statement, runs it and
 * joins the results. The dialog rows are decorated texts that are taken apart again by length, so
 * building and parsing must work from the same texts, levels and tree file flag. The mapping
 * functions at the end are independent of the list.
 */
#include "app/logic/selectedterms.h"

#include "app/logic/history.h"
#include "app/logic/runner.h"
#include "app/logic/termtexts.h"
#include "app/logic/thesaurus.h"

namespace {

// The runner's answer for a statement that could not be parsed: the entry
// pane keeps the statement then.
constexpr unsigned kResultNotParsed = 2;

std::string Formatted(const std::string& format, int value) {
    char out[kMessageSize];
    return FormatBoundedF(out, sizeof out, format.c_str(), value);
}

}  // namespace

// ---- the list --------------------------------------------------------------------------

void uiSelectedTerms::SetAside(bool aside) {
    if (aside) {
        // An empty list is not kept apart, so a later SetAside(false) may find nothing to bring
        // back and then leaves terms_ as it stands.
        if (!terms_.empty()) {
            stashed_ = std::move(terms_);
            // A moved-from vector need not be empty, so the new list is emptied explicitly.
            terms_.clear();
        }
    } else if (stashed_) {
        terms_ = std::move(*stashed_);
        stashed_.reset();
    }
}

bool uiSelectedTerms::TakeSkip() {
    const bool was = skipQuestion_;
    skipQuestion_ = false;
    return was;
}

void uiSelectionMode::Set(int mode) {
    // At most one of the two flags is set: -1 gives modeAll, 3 gives modeLevels, 0 gives neither,
    // and Levels() then hands on -1, 3 or 0.
    modeAll = mode == -1 ? 1 : 0;
    modeLevels = mode != -1 && mode != 0 ? 1 : 0;
    modeValue = mode;
}

int AddSelectedTerm(uiSelectedTerms& list, const std::string& text, const uiSelectionMode& mode,
                    uiMessageSink& messages, const std::string& noneMarker,
                    const uiChooseSubheadings& choose) {
    // Tested before choose runs, so nobody picks subheadings for a term that has no room.
    if (list.Full()) {
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kTermMsgTooMany);
        return 0;
    }
    const int explode = mode.Explode();
    std::optional<std::vector<uiSubheadingChoice>> chosen = choose(explode);
    if (!chosen)
        return 0;
    uiSelectedTerm term{text, explode, mode.Levels(), std::move(*chosen)};
    SortSubheadingChoices(term.subheadings, noneMarker);
    list.Terms().push_back(std::move(term));
    return 1;
}

int AskSelectedTerms(uiSelectedTerms& list, const std::function<int()>& ask,
                     const std::function<void()>& edit) {
    // Both tests are repeated after each edit, because editing can empty the list; that ends the
    // loop with 0 and no further question.
    for (;;) {
        if (list.Empty())
            return 0;
        if (list.TakeSkip())
            return 1;
        const int answer = ask();
        if (answer == kTermAnswerClear) {
            list.Clear();
            return 0;
        }
        if (answer != kTermAnswerEdit)
            return answer == 1 ? 1 : 0;
        edit();
    }
}

// ---- searching ---------------------------------------------------------------------------

void RunSelectedTermSearches(const std::vector<uiSelectedTerm>& terms, uiThesaurus& thesaurus,
                             uiMessageSink& messages, uiSearchHistory& history,
                             uiSearchRunner& runner, const uiTermSearchHooks& hooks) {
    // Read before any search runs, as the number the first search will take. CombineEntries later
    // gets it with the count searched to name the results.
    const unsigned first = history.GetNextNumber();
    const int intermediate = history.GetIntermediate();
    history.SetIntermediate(1);
    thesaurus.Activate();
    const uiTermStatementTexts texts = uiTermStatementTexts::From(messages);
    std::string statement;
    if (terms.size() == 1) {
        if (BuildTermStatement(terms[0], thesaurus, texts, messages, statement))
            hooks.runStatement(statement);
    } else if (terms.size() > 1) {
        unsigned searched = 0;
        bool failed = false;
        for (const uiSelectedTerm& term : terms) {
            if (!BuildTermStatement(term, thesaurus, texts, messages, statement))
                continue;
            hooks.redraw();
            hooks.entryText(statement);
            const unsigned result = runner.Run(statement.c_str(), 1, 0);
            hooks.redraw();
            // After a parse failure the statement stays in the entry pane; every other result
            // clears it.
            if (result != kResultNotParsed)
                hooks.entryText(std::string());
            if (result != 0) {
                failed = true;
                break;
            }
            ++searched;
        }
        if (!failed && searched > 0) {
            const std::string connector = messages.MessageFormat(kTermTextCombination);
            const std::string item = messages.MessageFormat(kTermTextEntryReference);
            hooks.runStatement(CombineEntries(first, searched, connector, [&](unsigned n) {
                return Formatted(item, static_cast<int>(n));
            }));
        }
    }
    // SetIntermediate takes 1 for off and 2 for on, while the saved value is a flag, so it is
    // translated on its way back.
    history.SetIntermediate(intermediate ? 2 : 1);
    thesaurus.DeActivate();
}

// ---- the selected-terms dialog -------------------------------------------------------------

uiSelectedTermRowTexts uiSelectedTermRowTexts::From(uiMessageSink& messages) {
    return {messages.MessageFormat(kTermTextExplodedRow),
            messages.MessageFormat(kTermTextAllLevelsRow),
            messages.MessageFormat(kTermTextLevelsRow)};
}

namespace {

// The level text after an exploded term ("" without one).
std::string LevelSuffix(int levels, bool hasTreeFile, const uiSelectedTermRowTexts& texts) {
    // Used both to build a row and to measure what to cut from it, so a change here alters both
    // directions together.
    if (!hasTreeFile)
        return std::string();
    if (levels == -1)
        return texts.allLevels;
    return levels > 0 ? Formatted(texts.levels, levels) : std::string();
}

}  // namespace

std::string SelectedTermRowText(const uiSelectedTerm& term, bool hasTreeFile,
                                const uiSelectedTermRowTexts& texts) {
    if (!term.explode)
        return term.text;
    return texts.exploded + term.text + LevelSuffix(term.levels, hasTreeFile, texts);
}

std::string SelectedTermFromRow(const std::string& row, int explode, int levels, bool hasTreeFile,
                                const uiSelectedTermRowTexts& texts) {
    if (!explode)
        return row;
    // With a prefix of 2 characters and a suffix of 4, a row of 11 gives the 5 in between. A row
    // shorter than the decorations gives an empty text instead of a range error.
    std::string text = row.size() >= texts.exploded.size() ? row.substr(texts.exploded.size()) : "";
    const size_t cut = LevelSuffix(levels, hasTreeFile, texts).size();
    text.resize(text.size() >= cut ? text.size() - cut : 0);
    return text;
}

std::string SubheadingChoiceRowText(const uiSubheadingChoice& choice,
                                    const std::string& noneChoiceText) {
    if (choice.code == "*NA")
        return noneChoiceText;
    return choice.code + " - " + choice.text;
}

uiSubheadingChoice NoneRowChoice(const std::string& row) {
    const size_t blank = row.find(' ');
    if (blank == std::string::npos)
        return {std::string(), row};
    // For "*NA - none" the blank is at 3 and the text starts at 6, which gives the code "*NA" and
    // the text "none".
    const size_t textAt = blank + 3;
    return {textAt < row.size() ? row.substr(textAt) : std::string(), row.substr(0, blank)};
}

// ---- term mapping ------------------------------------------------------------------------------

uiMapSettings uiMapSettings::From(long l28, long l29, long l30) {
    uiMapSettings s;
    // Zero or a negative number keeps the default, which also keeps the cast to unsigned from
    // producing a huge count.
    if (l28 > 0)
        s.records = static_cast<unsigned>(l28);
    if (l29 > 0)
        s.minimum = static_cast<unsigned>(l29);
    if (l30 > 0)
        s.terms = static_cast<unsigned>(l30);
    return s;
}

std::string MappedStatement(const std::string& statement) {
    constexpr size_t kMappedLimit = 119;
    return statement.size() > kMappedLimit ? statement.substr(0, kMappedLimit) : statement;
}

std::string MappingDialogCaption(const std::string& templ, const std::string& statement) {
    constexpr size_t kTemplateLimit = 80, kShownLimit = 40, kShownCut = 37;
    // 41 characters become 37 and two dots, while 40 pass whole. The statement is handed over as
    // an argument, so a percent sign in it is not taken as a format.
    const std::string shown =
        statement.size() > kShownLimit ? statement.substr(0, kShownCut) + ".." : statement;
    const std::string format = templ.substr(0, kTemplateLimit);
    char out[kMessageSize];
    return FormatBoundedF(out, sizeof out, format.c_str(), shown.c_str());
}
