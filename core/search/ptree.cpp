// Parse trees: reading engine form into nodes, and the operations every node
// offers (activation, conversion back to text, collapsing, matching,
// optimisation against cached results, counts).
#include "core/search/ptree.h"

#include <cstring>
#include <vector>

#include "core/runtime/util.h"

namespace {

// Memory category for the id payload of CACHE nodes, whichever category the rest of the tree is
// read with.
constexpr u32 kCacheCategory = 16;

// The node-kind table, tried in order: text, kind, characters compared.
struct KindRow {
    const char* text;
    u32 kind;
    // The number of leading characters that select the row. Read then demands the next character
    // of `text` as well, so "OR(" is picked by "OR" and the "(" is checked afterwards. For "ALL",
    // "AL" selects and the second "L" is checked. Text after that character, such as "%u,", only
    // documents the form.
    u32 compared;
};
const KindRow kKindTable[] = {
    {"\"", PN_TERM, 1},
    {"OR(", PN_OR, 2},
    {"AND(", PN_AND, 3},
    {"WNEAR(%u,", PN_WNEAR, 5},
    {"IN(", PN_IN, 2},
    {"THESAURUS(", PN_THESAURUS, 9},
    {"NOT(", PN_NOT, 3},
    {"FNEAR(", PN_FNEAR, 5},
    {"SNEAR(", PN_SNEAR, 5},
    {"WSEQ(%u,", PN_WSEQ, 4},
    {"VX$BITMAP(", PN_BITMAP, 9},
    {"VX$BUFFER(", PN_BUFFER, 9},
    {"RECORDS(", PN_RECORDS, 7},
    {"ALL", PN_ALL, 2},
    {"PHRASE(", PN_PHRASE, 6},
    // Not written by the find parser, but by SEParseConvert after optimising.
    {"CACHE(", PN_CACHE, 5},
};

// Relies on the numbering in ptree.h: the operator kinds must stay at or below PN_WSEQ, and no
// other kind may be numbered there, since a true result makes callers treat the payload as a
// PNodeOperator_t.
bool IsOperator(u32 kind) {
    return kind <= PN_WSEQ;
}
bool IsTextKind(u32 kind) {
    return kind == PN_TERM || kind == PN_PHRASE || kind == PN_THESAURUS;
}
bool IsFieldList(u32 kind) {
    return kind == PN_IN || kind == PN_RECORDS;
}
bool IsWrapped(u32 kind) {
    return kind == PN_BITMAP || kind == PN_BUFFER;
}

// Payload accessors (valid for any node: locking is the identity).
PNodeOperator_t* Op(const PNode_t* n) {
    return static_cast<PNodeOperator_t*>(mmLock(n->payload));
}
PNodeFieldList_t* Fl(const PNode_t* n) {
    return static_cast<PNodeFieldList_t*>(mmLock(n->payload));
}
PNodeWrapped_t* Wr(const PNode_t* n) {
    return static_cast<PNodeWrapped_t*>(mmLock(n->payload));
}
// The child nodes lie directly behind the operator header in the same allocation. They are
// computed from the payload, not from op->children, so this works on nodes that are not activated.
PNode_t* Kids(const PNode_t* n) {
    return reinterpret_cast<PNode_t*>(Op(n) + 1);
}
// As with Kids, the entries follow the PNodeFieldList_t header in one block and can be reached
// without activation.
PNodeEntry_t* Entries(const PNode_t* n) {
    return reinterpret_cast<PNodeEntry_t*>(Fl(n) + 1);
}
const char* TextOf(const PNode_t* n) {
    return reinterpret_cast<const char*>(static_cast<PNodeText_t*>(mmLock(n->payload)) + 1);
}

void Destroy(PNode_t* n);

void DestroyAll(std::vector<PNode_t>& nodes) {
    for (PNode_t& n : nodes)
        Destroy(&n);
    nodes.clear();
}

// Frees what the node holds, children first, but not the node itself, because child nodes are
// stored inside their parent's payload. A null payload ends it at once, which covers PN_ALL and
// nodes whose reading failed early. Activation counts are ignored here; Discard and MakeCache
// bring them to zero beforehand.
void Destroy(PNode_t* n) {
    if (n->payload == nullptr)
        return;
    if (IsOperator(n->kind)) {
        PNodeOperator_t* op = Op(n);
        for (u32 i = 0; i < op->childCount; ++i)
            Destroy(&Kids(n)[i]);
    } else if (IsFieldList(n->kind)) {
        PNodeFieldList_t* fl = Fl(n);
        Destroy(&fl->child);
        for (u32 i = 0; i < fl->entryCount; ++i)
            mmFree(Entries(n)[i].text);
    } else if (IsWrapped(n->kind)) {
        // Both the child and the text form belong to the wrapper, so they go before the payload
        // that refers to them.
        Destroy(&Wr(n)->child);
        mmFree(Wr(n)->form);
    }
    mmFree(n->payload);
    // Clearing the payload makes a second Destroy of the same node harmless.
    n->payload = nullptr;
    n->data = nullptr;
}

// Rewrites an operator's payload to hold exactly these children.
void SetChildren(PNode_t* n, u32 distance, const std::vector<PNode_t>& kids, u32 category) {
    u32 size = static_cast<u32>(sizeof(PNodeOperator_t) + kids.size() * sizeof(PNode_t));
    mmHandle h = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, category, 0);
    auto* op = static_cast<PNodeOperator_t*>(mmLock(h));
    op->distance = distance;
    op->childCount = static_cast<u32>(kids.size());
    op->children = reinterpret_cast<PNode_t*>(op + 1);
    if (!kids.empty())
        std::memcpy(op->children, kids.data(), kids.size() * sizeof(PNode_t));
    // Frees just the old block, after the copy. Children left out of `kids` must already have been
    // discarded, or their payloads are lost.
    mmFree(n->payload);
    n->payload = h;
    // An activated node exposes its payload through `data`, which would otherwise still point at
    // the freed block.
    if (n->activations > 0)
        n->data = op;
}

// Stores header, characters and terminating zero in one block. The text is kept as written,
// backslashes included, which lets Convert put it back between quotes without escaping it again.
mmHandle NewTextPayload(const char* text, size_t len, u32 category) {
    mmHandle h = mmAlloc(static_cast<u32>(sizeof(PNodeText_t) + len + 1), MM_SINGLE, category, 0);
    auto* t = static_cast<PNodeText_t*>(mmLock(h));
    char* chars = reinterpret_cast<char*>(t + 1);
    std::memcpy(chars, text, len);
    chars[len] = 0;
    t->text = chars;
    return h;
}

mmHandle NewString(const char* text, size_t len, u32 category) {
    mmHandle h = mmAlloc(static_cast<u32>(len + 1), MM_SINGLE, category, 0);
    std::memcpy(mmLock(h), text, len);
    static_cast<char*>(mmLock(h))[len] = 0;
    return h;
}

// ---- reading -------------------------------------------------------------------

class Reader {
  public:
    Reader(const char* text, u32 category) : s_(text), n_(std::strlen(text)), cat_(category) {}

    // The whole text has to be used up: "ALL)" reads a valid node but fails because one character
    // remains. On failure `out` may hold a complete tree, which the caller destroys.
    bool ReadAll(PNode_t* out) { return Read(out, 0) && i_ == n_; }

  private:
    const char* s_;
    size_t n_;
    size_t i_ = 0;
    u32 cat_;

    bool At(char c) const { return i_ < n_ && s_[i_] == c; }
    bool Eat(char c) {
        if (!At(c))
            return false;
        ++i_;
        return true;
    }

    // The end of text that stops at an unescaped character of `stops`;
    // escapes are consumed in pairs. npos when the text ends first (or a
    // backslash is the last character).
    size_t ScanTo(size_t from, const char* stops) const {
        for (size_t j = from; j < n_; ++j) {
            if (s_[j] == '\\') {
                if (j + 1 >= n_)
                    return std::string::npos;
                ++j;
                continue;
            }
            // The scan stays below the terminating zero, which matters because strchr would also
            // find a zero character in `stops`.
            if (std::strchr(stops, s_[j]) != nullptr)
                return j;
        }
        return std::string::npos;
    }

    bool ReadNumber(u32* value) {
        u64 v = 0;
        size_t b = i_;
        while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') {
            v = v * 10 + static_cast<u64>(s_[i_] - '0');
            // Checked after each digit, so the 64-bit value cannot wrap however many digits
            // follow. 4294967295 is accepted; 4294967296 fails on its last digit.
            if (v > 0xFFFFFFFFull)
                return false;
            ++i_;
        }
        *value = static_cast<u32>(v);
        // At least one digit is required, so "WNEAR(,a)" is rejected.
        return i_ > b;
    }

    // Reads a term from the current position, which for a quoted term is just behind the opening
    // quote. An unescaped comma ends a quoted term too, so a comma within it has to be written
    // with a backslash. The empty quoted term is accepted, an empty bare one is not.
    bool ReadTerm(PNode_t* out, bool quoted) {
        size_t b = i_;
        size_t e = ScanTo(b, quoted ? "\"," : "\",)");
        if (e == std::string::npos && !quoted)
            e = n_;  // a bare term may run to the end of the text
        if (e == std::string::npos || (!quoted && e == b))
            return false;
        out->kind = PN_TERM;
        out->payload = NewTextPayload(s_ + b, e - b, cat_);
        // A leading "@@" marks the term as free text; the two characters stay in the stored text.
        if (e - b >= 2 && s_[b] == '@' && s_[b + 1] == '@')
            out->flags |= PN_FLAG_FREE_TEXT;
        i_ = e;
        if (quoted && s_[e] == '"')
            ++i_;
        return true;
    }

    // Operands up to and including the closing parenthesis.
    bool ReadList(std::vector<PNode_t>& kids, u32 depth) {
        for (;;) {
            PNode_t kid{};
            if (!Read(&kid, depth + 1)) {
                Destroy(&kid);
                return false;
            }
            kids.push_back(kid);
            if (Eat(','))
                continue;
            return Eat(')');
        }
    }

    // Reads the operand and its quoted field names, where the name "@@" stands for free text. The
    // result depends on the mix: names alone give a plain field list, "@@" alone gives a flagged
    // operator, and both together give an OR of the two searches.
    bool ReadFieldList(PNode_t* out, u32 kind, u32 depth) {
        size_t childStart = i_;
        PNode_t child{};
        if (!Read(&child, depth + 1)) {
            Destroy(&child);
            return false;
        }
        std::vector<std::string> entries;
        while (Eat(',')) {
            if (!Eat('"'))
                break;
            size_t e = ScanTo(i_, "\"");
            if (e == std::string::npos)
                break;
            entries.emplace_back(s_ + i_, e - i_);
            i_ = e + 1;
        }
        if (!Eat(')') || entries.empty()) {
            Destroy(&child);
            return false;
        }
        // Remembered because the mixed case below goes back to read the operand a second time.
        size_t afterNode = i_;
        std::vector<std::string> named;
        for (const std::string& f : entries)
            if (f != "@@")
                named.push_back(f);

        if (named.empty()) {
            // Free text only: the operand itself, marked.
            std::vector<PNode_t> kids{child};
            // Children need an operator to hold them, so a term is put under AND: IN(a,"@@")
            // becomes a flagged AND(a). An operand that is an operator lends its kind, so
            // IN(OR(a,b),"@@") becomes a flagged OR(OR(a,b)), which SEParseCollapse can flatten to
            // OR(a,b).
            out->kind = IsOperator(child.kind) ? child.kind : PN_AND;
            out->flags = PN_FLAG_FREE_TEXT_IN;
            SetChildren(out, 0, kids, cat_);
            return true;
        }
        PNode_t list{};
        list.kind = kind;
        u32 size = static_cast<u32>(sizeof(PNodeFieldList_t) + named.size() * sizeof(PNodeEntry_t));
        list.payload = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, cat_, 0);
        PNodeFieldList_t* fl = Fl(&list);
        // The list owns the operand from here on, so the failure path below destroys `list` and
        // must not destroy `child` as well.
        fl->child = child;
        fl->entryCount = static_cast<u32>(named.size());
        for (size_t k = 0; k < named.size(); ++k)
            Entries(&list)[k].text = NewString(named[k].c_str(), named[k].size(), cat_);
        if (named.size() == entries.size()) {
            *out = list;
            return true;
        }
        // Some fields and free text: OR of the restricted search and a
        // flagged SNEAR over a second copy of the operand.
        i_ = childStart;
        PNode_t copy{};
        bool ok = Read(&copy, depth + 1);
        // Continues behind the closing parenthesis, as the second read stopped at the end of the
        // operand.
        i_ = afterNode;
        if (!ok) {
            Destroy(&copy);
            Destroy(&list);
            return false;
        }
        PNode_t freeText{};
        freeText.kind = PN_SNEAR;
        freeText.flags = PN_FLAG_FREE_TEXT;
        SetChildren(&freeText, 0, {copy}, cat_);
        out->kind = PN_OR;
        SetChildren(out, 0, {list, freeText}, cat_);
        return true;
    }

    // Reads one node at the current position. `out` is reset first, so callers can pass it to
    // Destroy after any failure. The root has depth 0 and each nested operand adds one, which
    // bounds the recursion by PN_MAX_DEPTH.
    bool Read(PNode_t* out, u32 depth) {
        *out = PNode_t{};
        if (depth > PN_MAX_DEPTH || i_ >= n_)
            return false;
        const KindRow* row = nullptr;
        for (const KindRow& r : kKindTable) {
            if (std::strncmp(s_ + i_, r.text, r.compared) == 0) {
                row = &r;
                break;
            }
        }
        // No row fits, so the text is a bare term. Once a row is selected there is no way back to
        // this: "ORB" selects "OR", lacks the "(" and fails, so such a word has to be quoted.
        if (row == nullptr)
            return ReadTerm(out, false);
        size_t keyword = i_;
        if (row->kind == PN_TERM) {
            ++i_;
            return ReadTerm(out, true);
        }
        i_ += row->compared + 1;
        // The length test comes first: when the text ends with the keyword, the position is now
        // one past the end.
        if (i_ > n_ || s_[i_ - 1] != row->text[row->compared])
            return false;
        out->kind = row->kind;
        switch (row->kind) {
            case PN_ALL:
                return true;
            case PN_CACHE: {
                u32 id = 0;
                if (!ReadNumber(&id) || !Eat(')'))
                    return false;
                out->payload = mmAlloc(sizeof(u32), MM_SINGLE, kCacheCategory, 0);
                *static_cast<u32*>(mmLock(out->payload)) = id;
                return true;
            }
            case PN_WNEAR:
            case PN_WSEQ: {
                u32 distance = 0;
                if (!ReadNumber(&distance) || !Eat(','))
                    return false;
                std::vector<PNode_t> kids;
                if (!ReadList(kids, depth)) {
                    DestroyAll(kids);
                    return false;
                }
                // ReadNumber has already fixed the distance: WNEAR(5,a,b) gives distance 5 and two
                // children.
                SetChildren(out, distance, kids, cat_);
                return true;
            }
            case PN_IN:
            case PN_RECORDS:
                return ReadFieldList(out, row->kind, depth);
            case PN_THESAURUS:
            case PN_PHRASE: {
                if (!Eat('"'))
                    return false;
                size_t e = ScanTo(i_, "\"");
                // The closing quote must be followed directly by the parenthesis. Unlike in a
                // quoted term, commas are ordinary characters here.
                if (e == std::string::npos || e + 1 >= n_ || s_[e + 1] != ')')
                    return false;
                out->payload = NewTextPayload(s_ + i_, e - i_, cat_);
                i_ = e + 2;
                return true;
            }
            case PN_BITMAP:
            case PN_BUFFER: {
                PNode_t child{};
                if (!Read(&child, depth + 1) || !Eat(')')) {
                    Destroy(&child);
                    return false;
                }
                out->payload = mmAlloc(sizeof(PNodeWrapped_t), MM_SINGLE | MM_ZEROFILL, cat_, 0);
                Wr(out)->child = child;
                // Keeps the node's source text from its keyword to the closing parenthesis. It is
                // a snapshot: optimising the child later does not update it, and Convert writes
                // from the child instead.
                Wr(out)->form = NewString(s_ + keyword, i_ - keyword, cat_);
                return true;
            }
            default: {
                std::vector<PNode_t> kids;
                if (!ReadList(kids, depth)) {
                    DestroyAll(kids);
                    return false;
                }
                SetChildren(out, 0, kids, cat_);
                return true;
            }
        }
    }
};

// ---- conversion ----------------------------------------------------------------

const char* Keyword(u32 kind) {
    switch (kind) {
        case PN_OR:
            return "OR(";
        case PN_NOT:
            return "NOT(";
        case PN_AND:
            return "AND(";
        case PN_FNEAR:
            return "FNEAR(";
        case PN_SNEAR:
            return "SNEAR(";
        case PN_WNEAR:
            return "WNEAR(";
        case PN_WSEQ:
            return "WSEQ(";
        case PN_IN:
            return "IN(";
        case PN_RECORDS:
            return "RECORDS(";
        case PN_BITMAP:
            return "VX$BITMAP(";
        case PN_BUFFER:
            return "VX$BUFFER(";
        // Text kinds, ALL and CACHE have no entry here; Convert writes them itself.
        default:
            return "";
    }
}

// Appends the engine form of the subtree. Flags are not written, so a tree built from
// IN(a,"T","@@") comes out as OR(IN("a","T"),SNEAR("a")). Stored texts still carry their escapes
// and are written unchanged.
void Convert(const PNode_t* n, std::string& out) {
    if (IsOperator(n->kind)) {
        out += Keyword(n->kind);
        if (n->kind == PN_WNEAR || n->kind == PN_WSEQ)
            out += std::to_string(Op(n)->distance) + ",";
        for (u32 i = 0; i < Op(n)->childCount; ++i) {
            if (i)
                out += ',';
            Convert(&Kids(n)[i], out);
        }
        out += ')';
    } else if (IsFieldList(n->kind)) {
        out += Keyword(n->kind);
        Convert(&Fl(n)->child, out);
        for (u32 i = 0; i < Fl(n)->entryCount; ++i)
            out += std::string(",\"") + static_cast<const char*>(mmLock(Entries(n)[i].text)) + "\"";
        out += ')';
    } else if (IsWrapped(n->kind)) {
        out += Keyword(n->kind);
        Convert(&Wr(n)->child, out);
        out += ')';
    } else if (n->kind == PN_THESAURUS) {
        out += std::string("THESAURUS(\"") + TextOf(n) + "\")";
    } else if (n->kind == PN_TERM || n->kind == PN_PHRASE) {
        // A phrase takes the same form as a quoted term, so it reads back as PN_TERM.
        out += std::string("\"") + TextOf(n) + "\"";
    } else if (n->kind == PN_ALL) {
        out += "ALL";
    } else if (n->kind == PN_CACHE) {
        out += "CACHE(" + std::to_string(*static_cast<u32*>(mmLock(n->payload))) + ")";
    }
}

// ---- matching ------------------------------------------------------------------

bool Match(const PNode_t* a, const PNode_t* b);

// True if `kid` matches a child of `other` at any position; `other` must be an operator.
bool AnyMatch(const PNode_t* kid, const PNode_t* other) {
    for (u32 j = 0; j < Op(other)->childCount; ++j)
        if (Match(kid, &Kids(other)[j]))
            return true;
    return false;
}

// Structural comparison of two subtrees. Equal kinds are established first, which makes it valid
// to read both payloads as the same type. Flags and activation state play no part.
bool Match(const PNode_t* a, const PNode_t* b) {
    if (a->kind != b->kind)
        return false;
    if (IsTextKind(a->kind))
        return ut_stricmp(TextOf(a), TextOf(b)) == 0;
    if (a->kind == PN_ALL)
        return true;
    // A cache reference matches nothing, not even the same id, so CACHE children survive the
    // removal of repeats.
    if (a->kind == PN_CACHE)
        return false;
    // Compares the operands, not the stored forms, which may differ in spelling.
    if (IsWrapped(a->kind))
        return Match(&Wr(a)->child, &Wr(b)->child);
    // The order of the field names does not matter: IN(a,"T","U") matches IN(a,"U","T").
    if (IsFieldList(a->kind)) {
        PNodeFieldList_t* x = Fl(a);
        PNodeFieldList_t* y = Fl(b);
        if (!Match(&x->child, &y->child) || x->entryCount != y->entryCount)
            return false;
        for (u32 i = 0; i < x->entryCount; ++i) {
            bool found = false;
            for (u32 j = 0; j < y->entryCount && !found; ++j)
                found = ut_stricmp(static_cast<const char*>(mmLock(Entries(a)[i].text)),
                                   static_cast<const char*>(mmLock(Entries(b)[j].text))) == 0;
            if (!found)
                return false;
        }
        return true;
    }
    PNodeOperator_t* x = Op(a);
    PNodeOperator_t* y = Op(b);
    if (x->distance != y->distance || x->childCount != y->childCount)
        return false;
    // For these kinds children are compared position by position. For the others OR(a,b) matches
    // OR(b,a).
    bool ordered = a->kind == PN_NOT || a->kind == PN_WNEAR || a->kind == PN_WSEQ;
    for (u32 i = 0; i < x->childCount; ++i) {
        if (ordered ? !Match(&Kids(a)[i], &Kids(b)[i]) : !AnyMatch(&Kids(a)[i], b))
            return false;
    }
    return true;
}

// Turns the node into CACHE(id), freeing what it held.
void MakeCache(PNode_t* n, u32 id) {
    // Deactivating down to zero also releases the activation this node holds on its children,
    // before they are freed.
    while (n->activations > 0)
        SEParseDeActivate(n);
    Destroy(n);
    *n = PNode_t{};
    n->kind = PN_CACHE;
    n->payload = mmAlloc(sizeof(u32), MM_SINGLE, kCacheCategory, 0);
    *static_cast<u32*>(mmLock(n->payload)) = id;
    n->data = mmLock(n->payload);
    // The node ends up with one activation, whatever count it had. SEParseOptimize resets this
    // where the parent is inactive.
    n->activations = 1;
}

bool Dedupes(u32 kind) {
    return kind == PN_OR || kind == PN_AND || kind == PN_FNEAR || kind == PN_SNEAR;
}

// Frees a child that leaves the tree.
void Discard(PNode_t* n) {
    while (n->activations > 0)
        SEParseDeActivate(n);
    Destroy(n);
}

// Flattens one operator from the bottom up: children are collapsed first, then nested operators of
// the same kind are merged, repeats dropped, and a single remaining child replaces the node.
// OR(a,OR(b,a)) becomes OR(a,b,a), then OR(a,b).
void CollapseOperator(PNode_t* n) {
    PNodeOperator_t* op = Op(n);
    u32 distance = op->distance;
    // Works on copies of the child nodes, since the payload is replaced at the end. From the first
    // collapse on, the nodes in the old payload may be out of date and must not be used.
    std::vector<PNode_t> kids(Kids(n), Kids(n) + op->childCount);
    std::vector<PNode_t> out;
    for (PNode_t& kid : kids) {
        SEParseCollapse(&kid);
        // NOT and WSEQ keep their nesting. WNEAR merges only at equal distance, because the merged
        // node can store just one. A child flagged PN_FLAG_FREE_TEXT_IN stays separate, since
        // splicing would drop its flag.
        bool splice = n->kind != PN_NOT && n->kind != PN_WSEQ && kid.kind == n->kind &&
                      kid.flags != PN_FLAG_FREE_TEXT_IN &&
                      (n->kind != PN_WNEAR || Op(&kid)->distance == distance);
        if (!splice) {
            out.push_back(kid);
            continue;
        }
        PNodeOperator_t* inner = Op(&kid);
        for (u32 i = 0; i < inner->childCount; ++i)
            out.push_back(Kids(&kid)[i]);
        // The grandchildren now belong here; free only the emptied payload.
        mmFree(kid.payload);
    }
    // The first of several matching children is kept, so the remaining order is stable.
    if (Dedupes(n->kind) && out.size() > 1) {
        std::vector<PNode_t> kept;
        for (PNode_t& kid : out) {
            bool repeat = false;
            for (const PNode_t& k : kept)
                if (Match(&kid, &k))
                    repeat = true;
            if (repeat)
                Discard(&kid);
            else
                kept.push_back(kid);
        }
        out.swap(kept);
    }
    // Applies to every operator kind: OR(a,a) ends as plain a. The node takes over the child's
    // flags along with its payload, so only the operator's own block is freed.
    if (out.size() == 1) {
        PNode_t only = out[0];
        i32 activations = n->activations;
        mmFree(n->payload);
        *n = only;
        // The child keeps its own activation state.
        (void)activations;
        return;
    }
    // Written back even if no child was merged or dropped, because the collapsed copies may have
    // new payloads. The new block gets category 0, whatever category the tree was read with.
    SetChildren(n, distance, out, 0);
}

}  // namespace

// Returns null for null text or text that does not read completely, after freeing any part already
// built. The root gets a block of its own and takes over the payload of the local node.
PNode_t* PNodeCreate(const char* text, u32 category) {
    if (text == nullptr)
        return nullptr;
    PNode_t node{};
    Reader reader(text, category);
    if (!reader.ReadAll(&node)) {
        Destroy(&node);
        return nullptr;
    }
    auto* root = static_cast<PNode_t*>(mmAlloc(sizeof(PNode_t), MM_SINGLE, category, 0));
    *root = node;
    return root;
}

// Counts activations and returns the new count. The first one sets `data` and the pointers inside
// the payload, then activates the children once; further calls raise only this node's count. Field
// entries have a null `ptr` until then, whereas the PNode accessors at the end work without
// activation.
i32 SEParseActivate(PNode_t* n) {
    if (n->activations++ > 0)
        return n->activations;
    // PN_ALL has no payload: it is counted, but `data` stays null.
    if (n->payload == nullptr)
        return n->activations;
    n->data = mmLock(n->payload);
    if (IsOperator(n->kind)) {
        PNodeOperator_t* op = Op(n);
        op->children = Kids(n);
        for (u32 i = 0; i < op->childCount; ++i)
            SEParseActivate(&op->children[i]);
    } else if (IsFieldList(n->kind)) {
        PNodeFieldList_t* fl = Fl(n);
        fl->entries = Entries(n);
        for (u32 i = 0; i < fl->entryCount; ++i)
            fl->entries[i].ptr = static_cast<const char*>(mmLock(fl->entries[i].text));
        SEParseActivate(&fl->child);
    } else if (IsWrapped(n->kind)) {
        SEParseActivate(&Wr(n)->child);
    } else if (IsTextKind(n->kind)) {
        static_cast<PNodeText_t*>(n->data)->text = TextOf(n);
    }
    return n->activations;
}

// Undoes SEParseActivate: the children are released when this node's count reaches zero, matching
// the single activation they received. An inactive node is left alone and gives 0.
i32 SEParseDeActivate(PNode_t* n) {
    if (n->activations <= 0)
        return 0;
    if (--n->activations > 0)
        return n->activations;
    if (IsOperator(n->kind)) {
        for (u32 i = 0; i < Op(n)->childCount; ++i)
            SEParseDeActivate(&Kids(n)[i]);
    } else if (IsFieldList(n->kind)) {
        SEParseDeActivate(&Fl(n)->child);
    } else if (IsWrapped(n->kind)) {
        SEParseDeActivate(&Wr(n)->child);
    }
    n->data = nullptr;
    return 0;
}

// Frees the contents of the tree but not the block of `node` itself, which PNodeCreate allocates
// separately.
void SEParseDestroy(PNode_t* node) {
    Destroy(node);
}

std::string SEParseConvertString(PNode_t* node) {
    std::string out;
    Convert(node, out);
    return out;
}

// Returns the length without the terminating zero, or 0 if the text does not fit. "ALL" needs a
// size of 4; with 3 the buffer receives an empty string. With size 0 the buffer is not touched.
u32 SEParseConvert(PNode_t* node, char* buffer, u32 size) {
    std::string s = SEParseConvertString(node);
    if (size == 0)
        return 0;
    if (s.size() + 1 > size) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<u32>(s.size());
}

// The handle refers to a fresh copy of the text, independent of the tree.
mmHandle SEParseConvertToHandle(PNode_t* node, u32 category) {
    std::string s = SEParseConvertString(node);
    return NewString(s.c_str(), s.size(), category);
}

void SEParseCollapse(PNode_t* node) {
    if (IsOperator(node->kind)) {
        CollapseOperator(node);
    } else if (IsFieldList(node->kind)) {
        SEParseCollapse(&Fl(node)->child);
    } else if (IsWrapped(node->kind)) {
        PNode_t* child = &Wr(node)->child;
        SEParseCollapse(child);
        // The child was collapsed first, so deeper chains shrink from the inside out. Two nested
        // buffers are merged the same way.
        if (child->kind == node->kind) {
            // A bitmap of a bitmap is the inner bitmap.
            PNode_t inner = *child;
            // The inner node has been copied out of the payload, so the outer form and block can
            // go while the inner payload lives on.
            mmFree(Wr(node)->form);
            mmFree(node->payload);
            *node = inner;
        }
    }
}

int SEParseExactMatch(PNode_t* node, PNode_t* other) {
    return Match(node, other) ? 1 : 0;
}

// Replaces the parts of `node` that match `cached` by CACHE(id) and returns 1 if anything changed.
// It tries the whole node, then a subset of its children, then each child in turn; `topOnly`
// limits how far it goes.
int SEParseOptimize(PNode_t* node, PNode_t* cached, u32 id, int topOnly) {
    if (node->kind == PN_CACHE)
        return 0;
    if (Match(node, cached)) {
        MakeCache(node, id);
        return 1;
    }
    if (topOnly == PN_OPTIMIZE_TOP)
        return 0;
    const int below = topOnly;  // the mode the children are optimised in
    if (IsFieldList(node->kind)) {
        PNode_t* child = &Fl(node)->child;
        // Field lists are entered only for RECORDS over an AND; below any other list nothing is
        // replaced, as the cached result would have to match the list as a whole.
        if (node->kind == PN_RECORDS && child->kind == PN_AND)
            return SEParseOptimize(child, cached, id, below);
        return 0;
    }
    if (IsWrapped(node->kind))
        return SEParseOptimize(&Wr(node)->child, cached, id, below);
    if (!IsOperator(node->kind))
        return 0;

    PNodeOperator_t* op = Op(node);
    // In this mode the near operators and NOT keep their child lists intact, though a child that
    // matches as a whole can still be replaced further down.
    const bool partsAllowed =
        topOnly != PN_OPTIMIZE_NOT_NEAR_PARTS || node->kind == PN_OR || node->kind == PN_AND;
    // Looks for a cached operator whose children are a proper subset of this node's. With OR(a,b)
    // cached as 7, OR(a,b,c) becomes OR(c,CACHE(7)).
    if (partsAllowed && cached->kind == node->kind && Dedupes(node->kind) &&
        Op(cached)->childCount < op->childCount) {
        u32 matched = 0;
        for (u32 i = 0; i < op->childCount; ++i) {
            PNode_t* kid = &Kids(node)[i];
            if ((node->flags & PN_FLAG_FREE_TEXT_IN) && (kid->flags & PN_FLAG_FREE_TEXT))
                continue;
            if (AnyMatch(kid, cached))
                ++matched;
        }
        // Counting matches proves that the cached children are all present only if this node has
        // no repeated children, the state SEParseCollapse leaves.
        if (matched >= Op(cached)->childCount) {
            std::vector<PNode_t> kept;
            for (u32 i = 0; i < op->childCount; ++i) {
                PNode_t kid = Kids(node)[i];
                if (AnyMatch(&kid, cached))
                    Discard(&kid);
                else
                    kept.push_back(kid);
            }
            PNode_t cache{};
            MakeCache(&cache, id);
            // MakeCache returns an activated node; under an inactive parent its count must start
            // at zero like that of its siblings.
            if (node->activations <= 0)
                cache.activations = 0;
            // Appending at the end is fine because the kinds passed by Dedupes do not depend on
            // child order.
            kept.push_back(cache);
            SetChildren(node, op->distance, kept, 0);
            return 1;
        }
    }
    int any = 0;
    // The count and children are fetched anew on each pass, and results are gathered without
    // stopping, so several children can be replaced in one call.
    for (u32 i = 0; i < Op(node)->childCount; ++i)
        if (SEParseOptimize(&Kids(node)[i], cached, id, below))
            any = 1;
    return any;
}

// Buffers and field lists give 0 here, although PNodeChild returns their operand for index 0.
u32 SEParseChildCount(PNode_t* node) {
    if (IsOperator(node->kind))
        return Op(node)->childCount;
    return node->kind == PN_BITMAP ? 1 : 0;
}

// Counts the node and everything below it, but not field names: IN(OR(a,b),"T") gives 4.
u32 SEParseNodeCount(PNode_t* node) {
    if (IsOperator(node->kind)) {
        u32 total = 1;
        for (u32 i = 0; i < Op(node)->childCount; ++i)
            total += SEParseNodeCount(&Kids(node)[i]);
        return total;
    }
    if (IsFieldList(node->kind))
        return 1 + SEParseNodeCount(&Fl(node)->child);
    if (IsWrapped(node->kind))
        return 1 + SEParseNodeCount(&Wr(node)->child);
    return 1;
}

// The pointer leads into the parent's payload, so it becomes invalid when the parent is collapsed,
// optimised or destroyed. Out-of-range indexes and leaf nodes give null.
PNode_t* PNodeChild(PNode_t* node, u32 i) {
    if (IsOperator(node->kind))
        return i < Op(node)->childCount ? &Kids(node)[i] : nullptr;
    if (i != 0)
        return nullptr;
    if (IsFieldList(node->kind))
        return &Fl(node)->child;
    if (IsWrapped(node->kind))
        return &Wr(node)->child;
    return nullptr;
}

u32 PNodeDistance(PNode_t* node) {
    return node->kind == PN_WNEAR || node->kind == PN_WSEQ ? Op(node)->distance : 0;
}

// The returned text belongs to the node and still contains its escapes; kinds without text give
// null.
const char* PNodeText(PNode_t* node) {
    return IsTextKind(node->kind) ? TextOf(node) : nullptr;
}

u32 PNodeEntryCount(PNode_t* node) {
    return IsFieldList(node->kind) ? Fl(node)->entryCount : 0;
}

const char* PNodeEntry(PNode_t* node, u32 i) {
    if (!IsFieldList(node->kind) || i >= Fl(node)->entryCount)
        return nullptr;
    return static_cast<const char*>(mmLock(Entries(node)[i].text));
}

// A result of 0 does not tell a node of another kind from CACHE(0); check the kind where that
// matters.
u32 PNodeCacheId(PNode_t* node) {
    return node->kind == PN_CACHE ? *static_cast<u32*>(mmLock(node->payload)) : 0;
}
