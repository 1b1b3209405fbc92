/*
 * Turns one selected term into a search statement shorter than kTermStatementLimit.
 * BuildTermStatement looks the term up, writes the explode text, the quoted key form and the tree
 * position as needed, then may end with the clause from AppendSubheadingClause or with the
 * thesaurus label. The pieces go through BoundedText, so one that does not fit is refused whole,
 * and the caller's statement is filled only when everything fitted. The clause compares the
 * choices with the term's list position by position, so they must have been through
 * SortSubheadingChoices first.
 */
#include "app/logic/termstatement.h"

#include <algorithm>
#include <memory>

#include "app/logic/termtexts.h"
#include "app/logic/thesaurus.h"

namespace {

// The part buffers of the subheading clause.
constexpr size_t kClausePartLimit = 500;

// Appends to a text that must stay below a limit; one append that would
// reach it leaves the text as it was and makes every later append fail.
class BoundedText {
  public:
    BoundedText(std::string& text, size_t limit) : text_(text), limit_(limit) {}
    BoundedText& operator+=(const std::string& more) {
        // Strictly below: with a limit of 250, 245 characters plus 4 make 249 and fit, plus 5 make
        // 250 and do not.
        if (ok_ && text_.size() + more.size() < limit_)
            text_ += more;
        else
            ok_ = false;
        return *this;
    }
    bool Ok() const { return ok_; }

  private:
    std::string& text_;
    size_t limit_;
    bool ok_ = true;
};

}  // namespace

void SortSubheadingChoices(std::vector<uiSubheadingChoice>& choices,
                           const std::string& noneMarker) {
    std::stable_sort(choices.begin(), choices.end(),
                     [&](const uiSubheadingChoice& a, const uiSubheadingChoice& b) {
                         // Two markers fall through to the code comparison and come out equal, as
                         // the strict ordering of std::stable_sort demands.
                         const bool aNone = a.code == noneMarker, bNone = b.code == noneMarker;
                         if (aNone != bNone)
                             return aNone;
                         return a.code < b.code;  // std::string compares bytes (as unsigned)
                     });
}

uiTermStatementTexts uiTermStatementTexts::From(uiMessageSink& messages) {
    uiTermStatementTexts t;
    t.noneMarker = messages.MessageFormat(kTermTextNone);
    t.explode = messages.MessageFormat(kTermTextExplode);
    t.levels = messages.MessageFormat(kTermTextLevels);
    t.separator = messages.MessageFormat(kTermTextSubheadingSep);
    t.open = messages.MessageFormat(kTermTextSubheadingOpen);
    t.all = messages.MessageFormat(kTermTextSubheadingAll);
    t.fieldConnector = messages.MessageFormat(kTermTextFieldConnector);
    return t;
}

bool AppendSubheadingClause(std::string& statement, const std::vector<uiSubheadingChoice>& choices,
                            const uiSubheadingList& list, const uiTermStatementTexts& texts) {
    std::string plainText, flaggedText;
    // A part may outgrow the statement's 250 characters, since "all" can still replace it; one
    // that reaches 500 fails the clause even then.
    BoundedText plain(plainText, kClausePartLimit), flagged(flaggedText, kClausePartLimit);
    bool firstPlain = true, firstFlagged = true, allPlain = true, allFlagged = true;
    unsigned iPlain = 0, iFlagged = 0;
    size_t k = 0;
    // A leading "none" choice opens the plain part and still lets the
    // part stand for all subheadings.
    if (!choices.empty() && choices[0].code == texts.noneMarker) {
        plain += texts.open;
        plain += texts.noneMarker;
        firstPlain = false;
        k = 1;
    } else {
        // Without the marker the plain part is spelled out, even when every plain subheading was
        // chosen.
        allPlain = false;
    }
    for (; k < choices.size(); ++k) {
        const std::string& code = choices[k].code;
        if (list.FlagsOf(code) & kSubheadingFlagged) {
            if (firstFlagged) {
                // The flagged part can become "all" only when its first choice is "*NA", which
                // iFlagged does not count.
                if (code != "*NA")
                    allFlagged = false;
            } else if (allFlagged) {
                if (list.NthFlagged(iFlagged).code != code)
                    allFlagged = false;
                else
                    ++iFlagged;
            }
            flagged += firstFlagged ? texts.open : texts.separator;
            firstFlagged = false;
            flagged += code == "*NA" ? texts.noneMarker : code;
        } else {
            // The choices must follow the list without a gap: with DT and SU listed, the marker,
            // DT, SU count to 2 and give "all", while the marker, SU already fail against DT.
            if (allPlain) {
                if (list.NthPlain(iPlain).code != code)
                    allPlain = false;
                else
                    ++iPlain;
            }
            plain += firstPlain ? texts.open : texts.separator;
            firstPlain = false;
            plain += code;
        }
    }
    if (allPlain && !(iPlain == 0 && plainText.empty()))
        allPlain = iPlain == list.CountPlain();
    // iFlagged is still 0 when no flagged subheading was chosen, or just "*NA"; neither may read
    // as "all".
    if (allFlagged && (iFlagged == 0 || iFlagged != list.CountFlagged()))
        allFlagged = false;
    if (!plain.Ok() || !flagged.Ok())
        return false;

    BoundedText out(statement, kTermStatementLimit);
    if (allPlain) {
        out += texts.open;
        out += texts.all;
    } else {
        out += plainText;
        out += " ";
    }
    if (allFlagged) {
        out += texts.open;
        out += texts.all;
    } else {
        out += flaggedText;
    }
    return out.Ok();
}

bool BuildTermStatement(const uiSelectedTerm& term, uiThesaurus& thesaurus,
                        const uiTermStatementTexts& texts, uiMessageSink& messages,
                        std::string& statement) {
    statement.clear();
    std::unique_ptr<uiThesaurusTerm> looked = thesaurus.LookupTerm(term.text.c_str());
    // Only the subheadings need the looked-up term, so an unknown term without them goes on with
    // looked null.
    if (!looked && !term.subheadings.empty()) {
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kTermMsgNotInThesaurus, term.text.c_str());
        return false;
    }
    std::string built;
    BoundedText out(built, kTermStatementLimit);
    if (term.explode)
        out += texts.explode;
    out += "\"";
    std::string key = term.text;
    const bool joined = ToKeyForm(key);
    out += key;
    // A single word such as Lung becomes "Lung-" inside the quotes; Lung Diseases becomes
    // "Lung-Diseases" with nothing added.
    if (!term.explode && term.subheadings.empty() && !joined)
        out += "-";
    out += "\"";
    if (term.levels > 0) {
        char level[kMessageSize];
        out += FormatBoundedF(level, sizeof level, texts.levels.c_str(), term.levels);
    }
    // Checked before the clause, whose own BoundedText over built starts afresh and would not know
    // of an earlier refusal.
    bool ok = out.Ok();
    if (ok && !term.subheadings.empty()) {
        std::unique_ptr<uiSubheadingList> list = looked->MakeSubheadingList(term.explode ? 1 : 0);
        ok = AppendSubheadingClause(built, term.subheadings, *list, texts);
    } else if (ok && !term.explode && !thesaurus.Label().empty()) {
        out += texts.fieldConnector;
        out += thesaurus.Label();
        ok = out.Ok();
    }
    if (!ok) {
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kTermMsgTooLong, term.text.c_str());
        return false;
    }
    statement = built;
    return true;
}
