// The served volumes' thesaurus answers: a term's detail, steps through its
// trees and its permuted index, and its subheadings, answered by the
// database's own thesaurus components.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/thesobj.h"
#include "core/runtime/collate.h"
#include "core/runtime/util.h"
#include "core/search/virtualdb.h"
#include "tools/fakeneb/volserve_internal.h"
#include "tools/testsupport/pipetext.h"

namespace fakeneb {

namespace {

// Text bytes a descriptive-text record carries (a text runs over records
// while MORE is 1).
constexpr std::size_t kTextChunk = 400;

// The counts of a term, in the order of their keywords; every record of
// the reply carries them (a tree's record its own broader and narrower
// counts and its number in RELTREE).
enum DetailCount {
    kTexts,
    kBroader,
    kNarrower,
    kRelated,
    kTrees,
    kTree,
    kExploded,
    kAllowed,
    kExplodable,
    kDetailCounts
};

const char* const kCountWords[kDetailCounts][2] = {
    {"NTEXT", "NT"},      {"NBROADER", "NB"},  {"NNAROWER", "NN"},
    {"NRELATED", "NR"},   {"NSUBTREES", "NS"}, {"RELTREE", "RE"},
    {"PREEXPLODE", "PX"}, {"NSUBHEADS", "NH"}, {"NXSUBHEADS", "NX"},
};

// One item of the reply: its type letter, its term and title, and for
// texts a part of the text from its offset.
struct DetailItem {
    long counts[kDetailCounts] = {};
    char type = 'X';
    std::string term;
    std::string title;
    std::size_t start = 0;
    bool more = false;
    std::string data;
};

Record DetailRecord(const DetailItem& item, const Body& body) {
    Record r;
    for (const std::string& want : body.info) {
        bool counted = false;
        for (int c = 0; c < kDetailCounts && !counted; ++c)
            if (Asked(want, kCountWords[c][0], kCountWords[c][1])) {
                r.Num(item.counts[c]);
                counted = true;
            }
        if (counted)
            continue;
        if (Asked(want, "ITEMTYPE", "IT"))
            r.Text(std::string(1, item.type));
        else if (Asked(want, "TERM", "TM"))
            r.Text(item.term);
        else if (Asked(want, "TITLE", "TI"))
            r.Text(item.title);
        else if (Asked(want, "STARTOFFSET", "SO"))
            r.Num(static_cast<long long>(item.start));
        else if (Asked(want, "MORE", "MO"))
            r.Num(item.more ? 1 : 0);
        else if (Asked(want, "DATA", "DA"))
            r.Bin(Bytes(item.data.begin(), item.data.end()));
        else
            r.Num(0);
    }
    return r;
}

// Reads a term detail's entries of one kind (a getter answering non-zero
// past the last).
template <class Get>
std::vector<std::string> Entries(u32 count, Get get) {
    std::vector<std::string> out;
    for (u32 i = 0; i < count; ++i) {
        char text[TD_TEXT_SIZE] = "";
        get(i, text);
        out.emplace_back(text);
    }
    return out;
}

// The term detail's items of the current term in the order of the item
// letters asked for. With trees, broader and narrower terms are each
// tree's ('b', 'n', numbered by RELTREE from 1); a term outside every tree
// still sends tree 1's record and terms, so that its broader and narrower
// terms reach the client.
class DetailWriter {
  public:
    DetailWriter(TermDetailObject_t* td, ThesaurusObject_t* th, bool trees, const char* heading)
        : td_(td), trees_(trees) {
        base_.counts[kTexts] = td->CountDescriptiveField(td);
        base_.counts[kRelated] = td->CountRelateds(td, nullptr);
        base_.counts[kTrees] = td->CountTree(td);
        base_.counts[kExploded] = th->IsTerm(th, heading) != 0 ? 1 : 0;
        base_.counts[kAllowed] = td->CountAllowableSubheading(td);
        base_.counts[kExplodable] = td->CountExplodableSubheading(td);
        treeCount_ = std::max<u32>(1, static_cast<u32>(base_.counts[kTrees]));
        if (trees_)
            td->SetTree(td, 0, nullptr, nullptr);
        base_.counts[kBroader] = td->CountBroaders(td, nullptr);
        base_.counts[kNarrower] = td->CountNarrowers(td, nullptr);
        heading_ = heading;
    }

    std::vector<Record> Items(const std::string& letters, const Body& body) {
        for (char letter : letters)
            Add(letter);
        std::vector<Record> records;
        for (const DetailItem& item : items_)
            records.push_back(DetailRecord(item, body));
        return records;
    }

  private:
    DetailItem Item(char type, const std::string& term, const std::string& title = "") {
        DetailItem item = base_;
        item.type = type;
        item.term = term;
        item.title = title;
        return item;
    }

    void Add(char letter) {
        TermDetailObject_t* td = td_;
        switch (letter) {
            case 'X':
                items_.push_back(Item('X', heading_));
                break;
            case 'T':
                for (u32 i = 0; i < static_cast<u32>(base_.counts[kTexts]); ++i)
                    AddText(i);
                break;
            case 'S':
                for (u32 t = 0; t < treeCount_; ++t) {
                    char number[TD_TEXT_SIZE] = "", label[TD_TEXT_SIZE] = "";
                    td->SetTree(td, t, number, label);
                    DetailItem item = Item('S', number, label);
                    item.counts[kTree] = t + 1;
                    item.counts[kBroader] = td->CountBroaders(td, nullptr);
                    item.counts[kNarrower] = td->CountNarrowers(td, nullptr);
                    items_.push_back(item);
                }
                break;
            case 'R': {
                char label[TD_TEXT_SIZE] = "";
                const u32 n = td->CountRelateds(td, label);
                for (const std::string& term :
                     Entries(n, [&](u32 i, char*out) { td->GetRelateds(td, i, out); }))
                    items_.push_back(Item('R', term, label));
                break;
            }
            case 'B':
            case 'N':
            case 'b':
            case 'n':
                AddRelations(letter);
                break;
            case 'H':
            case 'E': {
                const bool allowed = letter == 'H';
                const u32 n =
                    allowed ? td->CountAllowableSubheading(td) : td->CountExplodableSubheading(td);
                for (u32 i = 0; i < n; ++i) {
                    char code[TD_CODE_SIZE + 1] = "";
                    if (allowed)
                        td->GetAllowableSubheading(td, i, code);
                    else
                        td->GetExplodableSubheading(td, i, code);
                    items_.push_back(Item(letter, code));
                }
                break;
            }
            default:
                break;
        }
    }

    // Broader ('B', 'b') or narrower ('N', 'n') terms: with trees those of
    // each tree in turn.
    void AddRelations(char letter) {
        TermDetailObject_t* td = td_;
        const bool broader = letter == 'B' || letter == 'b';
        const bool perTree = letter == 'b' || letter == 'n';
        if (perTree != trees_)
            return;
        for (u32 t = 0; t < (perTree ? treeCount_ : 1); ++t) {
            if (perTree)
                td->SetTree(td, t, nullptr, nullptr);
            const u32 n =
                broader ? td->CountBroaders(td, nullptr) : td->CountNarrowers(td, nullptr);
            const auto terms = Entries(n, [&](u32 i, char* out) {
                if (broader)
                    td->GetBroaders(td, i, out);
                else
                    td->GetNarrowers(td, i, out);
            });
            for (const std::string& term : terms) {
                DetailItem item = Item(letter, term);
                if (perTree)
                    item.counts[kTree] = t + 1;
                items_.push_back(item);
            }
        }
    }

    // Descriptive text i, its cooked text in parts.
    void AddText(u32 i) {
        TermDetailObject_t* td = td_;
        char label[TD_TEXT_SIZE] = "";
        td->SetDescriptiveField(td, i, label);
        const std::string text = kvtest::PipeText(td->textPipe, 2048);
        std::size_t at = 0;
        do {
            DetailItem item = Item('T', "", label);
            item.start = at;
            item.data = text.substr(at, kTextChunk);
            at += item.data.size();
            item.more = at < text.size();
            items_.push_back(item);
        } while (at < text.size());
    }

    TermDetailObject_t* td_;
    bool trees_;
    u32 treeCount_ = 1;
    std::string heading_;
    DetailItem base_;
    std::vector<DetailItem> items_;
};

// A tree entry as the client asks for it.
Record TreeRecord(const TreeEntry_t& e, const Body& body) {
    Record r;
    for (const std::string& want : body.info) {
        if (Asked(want, "KEY", "KY"))
            r.Text(e.treeNumber);
        else if (Asked(want, "TERM", "TM"))
            r.Text(e.term);
        else if (Asked(want, "LEVEL", "LV"))
            r.Num(e.level);
        else if (Asked(want, "COLLATE", "CO"))
            r.Text(e.collating);
        else
            r.Text("");
    }
    return r;
}

// The type letters of a subheading: "A" standing for all subheadings, "N"
// for none, "P" offered at the first qualifier level, "S" at the second.
std::string SubheadingType(u32 flags) {
    std::string type = (flags & SUBHEAD_ALL) ? "A" : (flags & SUBHEAD_NONE) ? "N" : "";
    if (flags & SUBHEAD_TOPICAL)
        type += 'P';
    if (flags & SUBHEAD_AGE)
        type += 'S';
    return type;
}

// The name a subheading is looked up by: the client asks with its dashes
// turned into blanks, so the search name the reply carries has blanks
// where the table's normalized name has dashes.
std::string SearchName(const char* normalized) {
    std::string name = normalized;
    std::replace(name.begin(), name.end(), '-', ' ');
    return name;
}

}  // namespace

// The term is looked up as the thesaurus looks it up locally; a term it
// does not know answers error 12, as does a database without a thesaurus.
std::vector<Output> ServeTermDetail(const Header& header, const Body& body, VirtualDatabase_t* db) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return Notice(header, 12, "TERM: no thesaurus");
    ComponentActive<ThesaurusObject_t> thesaurus(th);
    TermDetailObject_t* td = th->termDetail;
    if (td == nullptr)
        return Notice(header, 12, "TERM: no term detail");
    ComponentActive<TermDetailObject_t> detail(td);
    const std::string term = ValueOf(body, "TERM", "TM");
    char heading[TD_TEXT_SIZE] = "";
    if (term.empty() || !td->Lookup(td, nullptr, term.c_str(), heading))
        return Notice(header, 12, "TERM: " + term + " is not in the thesaurus");
    const std::string letters = ValueOf(body, "ITEMTYPE", "IT");
    const bool trees = letters.find('S') != std::string::npos;
    DetailWriter writer(td, th, trees, heading);
    return Reply(header, writer.Items(letters, body));
}

// The walk stays in the tree of the key (its first component), as the
// thesaurus's own tree walks it: the first or last places of that tree, or
// the places from the key on (backward: up to the key), as many as one
// message holds. A key that names no place answers error 12.
std::vector<Output> ServeTreeStep(const Header& header, const Body& body, VirtualDatabase_t* db) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return Notice(header, 12, "KEY: no tree");
    ComponentActive<ThesaurusObject_t> thesaurus(th);
    TreeObject_t* tree = th->tree;
    if (tree == nullptr)
        return Notice(header, 12, "KEY: no tree");
    ComponentActive<TreeObject_t> active(tree);
    const std::string key = ValueOf(body, "KEY", "KY");
    const std::string position = ValueOf(body, "POSITION", "PO");
    const bool backward = position == "L" || ValueOf(body, "DIRECTION", "DC") == "P";
    TreeEntry_t e{};
    if (!tree->Lookup(tree, nullptr, key.c_str(), &e))
        return Notice(header, 12, "KEY: " + key + " is not in the tree");
    bool at = true;
    if (position == "F")
        at = tree->First(tree, &e) != 0;
    else if (position == "L")
        at = tree->Last(tree, &e) != 0;
    std::vector<Record> records;
    std::size_t used = 0;
    bool more = false;
    while (at) {
        Record r = TreeRecord(e, body);
        if (used + r.Items().size() + 4 > kServedMessageBudget) {
            more = true;
            break;
        }
        used += r.Items().size() + 4;
        records.push_back(std::move(r));
        at = (backward ? tree->Prev(tree, &e) : tree->Next(tree, &e)) != 0;
    }
    if (backward)
        std::reverse(records.begin(), records.end());
    return Reply(header, records, more);
}

// Request 284: the subheadings of one qualifier level (SHTYPE "P" the
// first, "S" the second) from the whole table as the thesaurus walks it,
// each with its code, name and search name.
// Their notes are not served: no file tag goes with them.
std::vector<Output> ServeSubheadings(const Header& header, const Body& body,
                                     VirtualDatabase_t* db) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return Notice(header, 12, "SHTYPE: no subheadings");
    ComponentActive<ThesaurusObject_t> thesaurus(th);
    SubheadingObject_t* sh = th->subheadings;
    if (sh == nullptr)
        return Notice(header, 12, "SHTYPE: no subheadings");
    ComponentActive<SubheadingObject_t> active(sh);
    const u32 level = ValueOf(body, "SHTYPE", "SY") == "S" ? SUBHEAD_AGE : SUBHEAD_TOPICAL;
    std::vector<Record> records;
    SubheadResult_t e{};
    for (int more = sh->Lookup(sh, nullptr, nullptr, &e); more; more = sh->Next(sh, &e)) {
        if ((e.flags & level) == 0)
            continue;
        Record r;
        for (const std::string& want : body.info) {
            if (Asked(want, "SHTYPE", "SY"))
                r.Text(SubheadingType(e.flags));
            else if (Asked(want, "SHABBREV", "SA"))
                r.Text(e.code);
            else if (Asked(want, "SHNAME", "SN"))
                r.Text(e.name);
            else if (Asked(want, "SHSRCHNAME", "SR"))
                r.Text(SearchName(e.normalized));
            else
                r.Text("");
        }
        records.push_back(std::move(r));
    }
    return Reply(header, records);
}

namespace {

// One term of a word of the permuted index, as the steps hand it out.
struct Rotation {
    std::string word;
    std::string collating;  // the word's
    int rotation = 0;       // 1-based
    int rotations = 0;
    std::string term;
    std::string searchTerm;  // an entry term's preferred term, else empty
};

// The terms of the index's current word into out, the index left on that
// word; false past the end (no current word).
bool WordHere(PermutedObject_t* pm, std::vector<Rotation>* out) {
    out->clear();
    u32 count = 0;
    const char* word = pm->GetWord(pm, &count);
    if (word == nullptr)
        return false;
    const std::string w = word;
    const char* collating = pm->GetCollatingWord(pm);
    const std::string key = collating != nullptr ? collating : w;
    for (u32 i = 0; i < count; ++i) {
        PermutedEntry_t e{};
        if (pm->GetEntry(pm, static_cast<i32>(i), &e) < 0)
            break;
        Rotation r;
        r.word = w;
        r.collating = key;
        r.rotation = static_cast<int>(i) + 1;
        r.rotations = static_cast<int>(count);
        r.term = e.term;
        r.searchTerm = e.crossReference;
        out->push_back(std::move(r));
    }
    pm->Lookup(pm, w.c_str());  // GetEntry may have moved the index
    pm->GetWord(pm, nullptr);
    return true;
}

int CompareWords(const std::string& a, const std::string& b) {
    return CmpOrderCompare(a.c_str(), b.c_str());
}

// The bytes an entry takes in a reply message.
std::size_t EntrySize(const Rotation& e) {
    return e.word.size() * 2 + e.term.size() + e.searchTerm.size() + e.collating.size() + 24;
}

// A step's place in the index: the entries before it are those a backward
// step takes (nearest first), the others those a forward step takes.
struct StepPlace {
    std::string position;  // "F" (or none), "L", "N", "P", "G"
    std::string word;
    int rotation = 1;
    bool backward = false;

    // The place is at WORD, not at either end.
    bool AtWord() const { return position == "N" || position == "P" || position == "G"; }

    bool Before(const Rotation& e) const {
        if (position == "L")
            return true;
        if (!AtWord())
            return false;  // the first entry
        const int c = CompareWords(e.word, word);
        if (position == "N")
            return c <= 0;
        if (position == "P")
            return c < 0;
        // "G": backward up to the wanted entry itself.
        return c < 0 || (c == 0 && (backward ? e.rotation <= rotation : e.rotation < rotation));
    }
};

// The entries of a step from the place, in the index's order: word by word
// from the place on (backward: back from it), as many as one message holds
// (more set when some were left). The index is read from the place only.
std::vector<Rotation> StepFrom(PermutedObject_t* pm, const StepPlace& place, bool* more) {
    *more = false;
    if (place.position == "L") {
        pm->Last(pm);
    } else if (place.AtWord()) {
        pm->Lookup(pm, place.word.c_str());
    } else if (place.backward) {
        return {};  // nothing lies before the first entry
    } else {
        pm->First(pm);
    }
    std::vector<Rotation> taken;
    std::size_t used = 0;
    bool atWord = true;  // still on the word the place reached
    std::string last;    // the word read last
    std::vector<Rotation> here;
    for (std::size_t words = 0; words < 100000 && !*more; ++words) {
        if (!WordHere(pm, &here)) {
            // Past the last word: a backward step starts from the last.
            if (!place.backward || !atWord)
                break;
            pm->Last(pm);
            if (!WordHere(pm, &here))
                break;
        }
        const char* word = pm->GetWord(pm, nullptr);
        if (!atWord && last == word)
            break;  // a step at either end stays on its word
        atWord = false;
        last = word;
        if (place.backward)
            std::reverse(here.begin(), here.end());
        for (const Rotation& e : here) {
            if (place.Before(e) != place.backward)
                continue;
            if (used + EntrySize(e) > kServedMessageBudget) {
                *more = true;
                break;
            }
            used += EntrySize(e);
            taken.push_back(e);
        }
        if (place.backward)
            pm->Prev(pm);
        else
            pm->Next(pm);
    }
    if (place.backward)
        std::reverse(taken.begin(), taken.end());
    return taken;
}

}  // namespace

// Request 281. Its second form (TERM given) answers the rotation of a term
// within a word. Its first form is a step through the permuted index: from
// the first or last term, from the word after or before WORD ("N", "P"), or
// from WORD's rotation RELTERM ("G"; backward: up to it); as many terms as
// one message holds, the word on the first of its terms in the message.
std::vector<Output> ServePermutedStep(const Header& header, const Body& body,
                                      VirtualDatabase_t* db) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return Notice(header, 12, "WORD: no permuted index");
    ComponentActive<ThesaurusObject_t> thesaurus(th);
    PermutedObject_t* pm = th->permuted;
    if (pm == nullptr)
        return Notice(header, 12, "WORD: no permuted index");
    const std::string word = ValueOf(body, "WORD", "WD");
    if (body.Find({"TERM", "TM"}) != nullptr) {
        const std::string term = ValueOf(body, "TERM", "TM");
        std::vector<Record> records;
        // As the index locates a term within a word: its first term not
        // below the text.
        pm->Lookup(pm, word.c_str());
        pm->GetWord(pm, nullptr);
        const i32 found = pm->Locate(pm, term.c_str());
        if (found >= 0)
            records.push_back(Record().Num(found + 1));
        return Reply(header, records);
    }
    StepPlace place;
    place.position = ValueOf(body, "POSITION", "PO");
    place.word = word;
    place.rotation = static_cast<int>(NumberOf(body, "RELTERM", "RT", 1));
    place.backward = place.position == "L" || ValueOf(body, "DIRECTION", "DC") == "P";
    bool more = false;
    const std::vector<Rotation> entries = StepFrom(pm, place, &more);
    std::vector<Record> records;
    for (size_t n = 0; n < entries.size(); ++n) {
        const Rotation& e = entries[n];
        const bool first = n == 0 || entries[n - 1].word != e.word;
        Record r;
        for (const std::string& want : body.info) {
            if (Asked(want, "WORD", "WD"))
                r.Text(first ? e.word : "");
            else if (Asked(want, "NTERMS", "NT"))
                r.Num(e.rotations);
            else if (Asked(want, "RELTERM", "RT"))
                r.Num(e.rotation);
            else if (Asked(want, "TERM", "TM"))
                r.Text(e.term);
            else if (Asked(want, "SEARCHTERM", "ST"))
                r.Text(e.searchTerm);
            else if (Asked(want, "COLLATE", "CO"))
                r.Text(e.collating);
            else
                r.Text("");
        }
        records.push_back(std::move(r));
    }
    return Reply(header, records, more);
}

}  // namespace fakeneb
