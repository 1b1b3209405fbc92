// Term explosion: the headings that a thesaurus search of a term covers.
#include <cstring>

#include "core/dbfiles/termdetail.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/collate.h"

namespace {

// Turns one search text into the headings it covers, choosing the route by its first character:
// "#" walks the tree from a tree number, "*" goes through the term detail to a heading and its
// trees or narrower terms, and any other text gives a single heading. TermExplode activates and
// empties the caller's array before a route fills it. The tree cursor is shared with other users
// of the thesaurus, so the walks look the former entry up again when they finish.
constexpr u32 kFormSize = TD_TEXT_SIZE + 4;

// Appends the heading in its index form ("@" first when marked).
void Add(SArray_t* out, const char* heading, bool marked = false) {
    char form[kFormSize + 1];
    // The text is normalized one byte in, so slot 0 is free for the mark and form + 1 is the plain
    // heading.
    Cmp3To2Normalize(form + 1, heading ? heading : "");
    form[0] = '@';
    SArraySet(out, SArrayGetSize(out), marked ? form : form + 1);
}

void Sort(SArray_t* out) {
    SArrayQsort(out, SArrayGetSize(out), CmpOrderQcompare);
}

// The tree number's entry and every entry below it, sorted, into out (left
// as it is when the number is not in the tree). The tree's cursor and
// current entry end where they were.
void Descendants(TreeObject_t* tree, const char* number, SArray_t* out) {
    if (!tree)
        return;
    TreeEntry_t remembered{};
    const bool hadEntry = tree->Curr(tree, &remembered) != 0;
    TreeEntry_t e{};
    if (tree->Lookup(tree, nullptr, number, &e)) {
        char below[TREE_NUMBER_SIZE + 2];
        // Uses the entry's own spelling, because the local tree's Lookup ignores case while the
        // strncmp below does not.
        ThesCopy(below, sizeof below - 1, e.treeNumber);
        const size_t n = std::strlen(below);
        // The closing dot keeps siblings out: for "C10.300" the walk compares 8 characters with
        // "C10.300.", so "C10.300.540" is taken and "C10.3001" ends it.
        below[n] = '.';
        below[n + 1] = 0;
        Add(out, e.term);
        while (tree->Next(tree, &e) && std::strncmp(e.treeNumber, below, n + 1) == 0)
            Add(out, e.term);
        Sort(out);
    }
    if (hadEntry) {
        // The local tree refreshes its current entry only when Lookup gets an output record, so
        // passing null would move the cursor alone.
        TreeEntry_t scratch{};
        tree->Lookup(tree, nullptr, remembered.treeNumber, &scratch);
    }
}

// "*term": the term and everything below it.
int ExplodeByTerm(const char* term, SArray_t* out, ThesaurusObject_t* th, bool precomputed) {
    TermDetailObject_t* td = th->termDetail;
    char heading[TD_TEXT_SIZE] = "";
    if (!td || !td->Lookup(td, nullptr, term, heading)) {
        Add(out, term);
        return 0;
    }
    if (precomputed && th->IsTerm(th, heading)) {
        Add(out, heading, true);
        return 1;
    }
    const u32 trees = td->CountTree(td);
    if (trees == 0) {
        Add(out, heading);
        char narrower[TD_TEXT_SIZE];
        const u32 n = td->CountNarrowers(td, nullptr);
        for (u32 i = 0; i < n; ++i)
            if (td->GetNarrowers(td, i, narrower) == 0)
                Add(out, narrower);
        Sort(out);
        return 0;
    }
    for (u32 i = 0; i < trees; ++i) {
        char number[TD_TEXT_SIZE] = "";
        td->SetTree(td, i, number, nullptr);
        SArray_t more;
        SArrayPtrCreate(&more);
        SArrayActivate(&more);
        // Leaves this tree's entries sorted in the order the merge below is given.
        Descendants(th->tree, number, &more);
        SArrayDeActivate(&more);
        SArrayPtrMerge(out, &more, CmpOrderQcompare);
    }
    // Also reached when none of the term's numbers is found in the tree, since Descendants then
    // adds nothing.
    if (SArrayGetSize(out) == 0)
        Add(out, heading);  // no tree object to walk: the term itself
    return 0;
}

// "#number": the tree number's entry and everything below it.
int ExplodeByTree(const char* number, SArray_t* out, ThesaurusObject_t* th, bool precomputed) {
    TreeObject_t* tree = th->tree;
    if (!tree)
        return 0;
    // Remembered here too, because the Lookup below moves the cursor before Descendants can note
    // the caller's entry.
    TreeEntry_t remembered{};
    const bool hadEntry = tree->Curr(tree, &remembered) != 0;
    TreeEntry_t e{};
    int marked = 0;
    if (tree->Lookup(tree, nullptr, number, &e) && precomputed && th->IsTerm(th, e.term)) {
        Add(out, e.term, true);
        marked = 1;
    } else {
        // An unknown number leaves the array empty, unlike an unknown "*term", which stands for
        // itself.
        Descendants(tree, number, out);
    }
    if (hadEntry) {
        TreeEntry_t scratch{};
        tree->Lookup(tree, nullptr, remembered.treeNumber, &scratch);
    }
    return marked;
}

}  // namespace

int TermNarrowersStringCreate(const char* text, SArray_t* out, ThesaurusObject_t* th) {
    return TermExplode(text, out, th, true);
}

int TermExplode(const char* text, SArray_t* out, ThesaurusObject_t* th, bool precomputed) {
    if (!text || !out || !th)
        return 0;
    if (th->tree)
        th->tree->Activate(th->tree);
    SArrayActivate(out);
    SArraySetSize(out, 0);
    th->matched = 0;
    int marked = 0;
    TermDetailObject_t* td = th->termDetail;
    if (text[0] == '#') {
        marked = ExplodeByTree(text + 1, out, th, precomputed);
    } else {
        if (td)
            td->Activate(td);
        if (text[0] == '*') {
            marked = ExplodeByTerm(text + 1, out, th, precomputed);
        } else {
            char heading[TD_TEXT_SIZE] = "";
            const bool found = td && td->Lookup(td, nullptr, text, heading);
            Add(out, found ? heading : text);
        }
        if (td)
            td->DeActivate(td);
    }
    SArrayDeActivate(out);
    if (th->tree)
        th->tree->DeActivate(th->tree);
    return marked;
}
