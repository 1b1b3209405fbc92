// The selected terms of the term screen and the search statement built for
// each: the term in its quoted key form, "explode" and the tree position
// when it is exploded, and the subheadings chosen with it (a clause of the
// plain subheadings and one of the flagged, each "all" when every one of
// its kind was chosen), or the thesaurus label's field when it has none.
#pragma once

#include <string>
#include <vector>

#include "app/logic/messages.h"
#include "resources/index_res.h"
#include "resources/terms_res.h"

class uiThesaurus;
class uiSubheadingList;

// Resource numbers of the statement texts and messages.
enum : int {
    kTermTextNone = IDS_TERMS_NONE,                // stands for the code "*NA" (and the "none" row)
    kTermTextCombination = IDS_INDEX_COMBINATION,  // between history numbers
    kTermTextExplode = IDS_TERMS_EXPLODE,          // before an exploded term
    kTermTextLevels = IDS_TERMS_TREE,              // format: the tree position searched
    kTermTextSubheadingSep = IDS_TERMS_SUBHEADING_SEP,    // between subheading codes
    kTermTextSubheadingOpen = IDS_TERMS_SUBHEADING_OPEN,  // opens a part of subheadings
    kTermTextSubheadingAll = IDS_TERMS_SUBHEADING_ALL,    // every subheading of a part
    kTermTextFieldConnector = IDS_INDEX_FIELD_CONNECTOR,  // before the thesaurus label's field
    kTermMsgTooLong = IDS_TERMS_STATEMENT_TOO_LONG,
    kTermTextEntryReference = IDS_INDEX_ENTRY_REFERENCE,  // format: one history number
    kTermMsgNotInThesaurus = IDS_TERMS_CHOOSE_ANOTHER,
};

struct uiSubheadingChoice {
    std::string text;  // shown
    std::string code;  // searched
};

struct uiSelectedTerm {
    std::string text;
    int explode = 0;
    // Exploded: the tree position searched (from 1), or -1 for all; else 0.
    int levels = 0;
    // Kept in code order (SortSubheadingChoices).
    std::vector<uiSubheadingChoice> subheadings;
};

// Byte-wise order of the codes, except that the code standing for "no
// subheading" (the none marker) comes first: the search language takes it
// only at the head of a list of subheadings ("/NONE,DT", not "/DT,NONE").
void SortSubheadingChoices(std::vector<uiSubheadingChoice>& choices, const std::string& noneMarker);

// The texts a statement is built from (the language library's).
struct uiTermStatementTexts {
    std::string noneMarker, explode, levels, separator, open, all, fieldConnector;
    static uiTermStatementTexts From(uiMessageSink& messages);
};

// The statement of one selected term over the thesaurus (which the caller
// has activated), below 250 characters. A statement that would not fit
// shows message 6191; a term with subheadings that the thesaurus does not
// know (another thesaurus was chosen since) shows 6210. Answers false then.
bool BuildTermStatement(const uiSelectedTerm& term, uiThesaurus& thesaurus,
                        const uiTermStatementTexts& texts, uiMessageSink& messages,
                        std::string& statement);

// The subheading clause of the choices (not empty, in code order) over the
// term's subheading list. Answers false when the statement would reach the
// limit.
bool AppendSubheadingClause(std::string& statement, const std::vector<uiSubheadingChoice>& choices,
                            const uiSubheadingList& list, const uiTermStatementTexts& texts);
