// Stage 4 of the find parser's statement grammar: the tokens reduced by
// operator class into a tree, with fields, stopwords, the thesaurus and the
// history looked up on the way (findparse_grammar.cpp).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/mm.h"
#include "core/runtime/util.h"
#include "core/search/findparse_grammar_internal.h"
#include "core/search/ptree.h"
#include "core/search/srchhist.h"

namespace fpgrammar {

// Turns the token list into one tree by precedence climbing: ParseExpr reads an operand through
// ParsePrimary, then joins it to what follows through Combine, which picks the node builder for
// the operator. Control moves through toks_ by the shared index pos_, and several methods look at
// the token after their own to choose what to build. Field, thesaurus, subheading and history
// lookups run while the tree is built, so an unknown name is reported before later tokens are
// read. Errors leave by Fail, which throws and abandons the partly built nodes to their unique_ptr
// owners.
constexpr size_t kReferenceDigitsMax = 40;

// ---- stage 4: reduction ---------------------------------------------------------

NodeP StatementParser::ParsePrimary() {
    // Reads one operand and leaves pos_ just after it: a group, a history reference, a thesaurus
    // term, a word or phrase, or a comma list. At the end of the tokens the error is laid on the
    // last token, so toks_ must not be empty here.
    const Token* tk = Cur();
    if (tk == nullptr) {
        const Token& last = toks_.back();
        Fail(FP_ERR_MISPLACED, last.start, last.len);
    }
    Token t = *tk;
    if (t.Is('(')) {
        ++pos_;
        // The token after "(" is tested here so that "()" or "( and" is reported at the
        // parenthesis and not at what follows it.
        const Token* next = Cur();
        if (next == nullptr || !(next->WordLike() || next->Is('(') || next->Is('#') ||
                                 next->Is('t') || next->Is('E') || next->Is('X')))
            Fail(FP_ERR_MISPLACED, t.start, t.len);
        // Counted before the recursion, because a run of "((((" descends through ParseExpr and
        // ParsePrimary before any node exists whose height could be tested. The count drops again
        // at the close, so groups side by side do not add up; only nesting does.
        if (++groups_ > PN_MAX_DEPTH)
            Fail(FP_ERR_TOO_MANY_TOKENS, t.start, t.len);
        NodeP inner = ParseExpr(1);
        --groups_;
        const Token* close = Cur();
        if (close == nullptr || !close->Is(')'))
            Fail(FP_ERR_PARENS, t.start, t.len);
        ++pos_;
        auto g = std::make_unique<Node>(NK::Group);
        g->start = t.start;
        // The span runs from the opening parenthesis to the end of the closing one, so an error on
        // the group covers both.
        g->len = close->start + close->len - t.start;
        g->dropParens = inner->mixed;
        g->height = inner->height + 1;
        g->kids.push_back(std::move(inner));
        return g;
    }
    if (t.Is(')'))
        Fail(FP_ERR_PARENS, t.start, t.len);
    if (t.Is(','))
        Fail(FP_ERR_COMMA, t.start, t.len);
    if (t.Is('#')) {
        ++pos_;
        return ParseReference(t);
    }
    if (t.Is('t') || t.Is('E')) {
        ++pos_;
        return ParseThesaurus(t);
    }
    // An operator may stand as an operand only in the word role; it then falls through and becomes
    // a Word leaf. An infix operator here means its left operand is absent.
    if (t.type == TT::Op && t.role != FP_ROLE_WORD)
        Fail(FP_ERR_MISPLACED, t.start, t.len);

    ++pos_;
    // A folded phrase keeps its parts in words and the whole token in tok; a single word has only
    // tok. ValueText relies on this difference.
    auto leaf = [&](const Token& w) {
        NodeP n;
        if (w.phrase) {
            n = std::make_unique<Node>(NK::Phrase);
            n->words = w.parts;
        } else {
            n = std::make_unique<Node>(NK::Word);
        }
        n->tok = w;
        n->start = w.start;
        n->len = w.len;
        return n;
    };
    NodeP first = leaf(t);
    // Without a comma the leaf is returned as it is, so a List always has at least two items.
    if (Cur() == nullptr || !Cur()->Is(','))
        return first;
    auto list = std::make_unique<Node>(NK::List);
    list->start = t.start;
    list->kids.push_back(std::move(first));
    while (Cur() != nullptr && Cur()->Is(',')) {
        Token comma = *Cur();
        ++pos_;
        const Token* item = Cur();
        // WordLike() also accepts operators in the word role, so the type is tested too. The end
        // of the text, a second comma or an operator after a comma all fail at that comma.
        if (item == nullptr || !item->WordLike() || item->type == TT::Op)
            Fail(FP_ERR_COMMA, comma.start, comma.len);
        ++pos_;
        list->kids.push_back(leaf(*item));
    }
    const Node& lastItem = *list->kids.back();
    list->len = lastItem.start + lastItem.len - list->start;
    return list;
}

// The error of an operator with nothing on its right.
static i32 MissingOperandError(const Token& op) {
    switch (op.code) {
        case 'I':
            return FP_ERR_IN_NO_FIELD;
        case '=':
            return FP_ERR_COMPARE_OPERANDS;
        case 'T':
            return FP_ERR_TREE_NUMBER;
        case '/':
            return FP_ERR_SUBHEAD;
        default:
            return FP_ERR_MISPLACED;
    }
}

// Joins operands whose operators have class minClass or higher; a higher class binds tighter. An
// operator of a lower class, or any token that is not infix, stays at pos_ for the caller. In "a X
// b Y c" with X of class 1 and Y of class 2, the right side of X is read with minimum 2 and takes
// "b Y c" whole.
NodeP StatementParser::ParseExpr(int minClass) {
    NodeP left = ParsePrimary();
    while (const Token* tk = Cur()) {
        if (!tk->Infix() || tk->cls < minClass)
            break;
        Token op = *tk;
        ++pos_;
        // Tested before the recursion so that the error suits the operator: "year =" gives the
        // comparison error, where ParsePrimary would only report a misplaced token.
        if (Cur() == nullptr || Cur()->Is(')'))
            Fail(MissingOperandError(op), op.start, op.len);
        // One class higher than the operator makes equal classes group to the left: "a X b X c"
        // becomes (a X b) X c, as the second X is left for this loop.
        NodeP right = ParseExpr(op.cls + 1);
        // The limit is tested before Combine, so a node that is too deep is not built. A long
        // chain of one operator counts as well, since each turn of the loop puts another level on
        // the left side.
        const u32 height = std::max(left->height, right->height) + 1;
        if (height > PN_MAX_DEPTH)
            Fail(FP_ERR_TOO_MANY_TOKENS, op.start, op.len);
        left = Combine(op, std::move(left), std::move(right));
        // Combine makes nodes with the default height of 1, so the true height is set here.
        // Without it the test above would not see the levels below.
        left->height = std::max(left->height, height);
    }
    return left;
}

// Takes ownership of both operands. The four special operators check their own operands; the
// others share the Binary record below.
NodeP StatementParser::Combine(const Token& op, NodeP left, NodeP right) {
    switch (op.code) {
        case '=':
            return MakeCompare(op, std::move(left), std::move(right));
        case 'I':
            return MakeIn(op, std::move(left), std::move(right));
        case '/':
            return MakeSubhead(op, std::move(left), std::move(right));
        case 'T':
            return MakeTree(op, std::move(left), std::move(right));
        default:
            break;
    }
    // A comma list has meaning only on the right of IN or "/", so it is refused as an operand of
    // the remaining operators.
    auto operand = [&](const Node& n) { return n.kind != NK::List; };
    if (!operand(*left) || !operand(*right))
        Fail(FP_ERR_MISPLACED, op.start, op.len);
    // Stopwords are refused here and not when the leaf is made, because MakeIn may still allow one
    // for a field that searches them.
    CheckNotStopword(*left);
    CheckNotStopword(*right);
    auto b = std::make_unique<Node>(NK::Binary);
    b->tok = op;
    b->start = left->start;
    b->len = right->start + right->len - left->start;
    // Records of another operator beside this one are shown in parentheses.
    for (NodeP* kid : {&left, &right}) {
        Node& k = **kid;
        // A Group is not a Binary, so parentheses that were typed are not marked a second time. A
        // record under the same operator is left unmarked too.
        if (k.kind == NK::Binary && k.tok.code != op.code)
            k.mixed = true;
    }
    b->kids.push_back(std::move(left));
    b->kids.push_back(std::move(right));
    return b;
}

// Looks only at a single word with stop 1. A phrase holding a stopword passes, and so does "..."
// (stop 2).
void StatementParser::CheckNotStopword(const Node& n) {
    if (n.kind == NK::Word && n.tok.stop == 1)
        Fail(FP_ERR_STOPWORDS, n.start, n.len);
}

// The engine names of a field: its members for an application-defined
// field, else the name itself.
static std::vector<std::string> FieldNames(const FindParserField& f, const std::string& name) {
    // Blanks are dropped and empty members skipped: "AB, CD,,EF" gives AB, CD and EF. The loop
    // ends only at the terminating zero, which LookupField sets beforehand. A list with nothing
    // but commas falls back to the field's own name, so the result is never empty.
    std::vector<std::string> out;
    if (f.type == 2 && f.members[0] != 0) {
        std::string cur;
        for (const char* c = f.members;; ++c) {
            if (*c == ',' || *c == 0) {
                if (!cur.empty())
                    out.push_back(cur);
                cur.clear();
                if (*c == 0)
                    break;
            } else if (*c != ' ') {
                cur += *c;
            }
        }
    }
    if (out.empty())
        out.push_back(name);
    return out;
}

// A field name: a field of the field table, else a structure index, which
// IN searches like a field under its element text (kept whole: its ","
// alternatives belong to the members of a group database). Answers the
// names the engine form carries.
std::vector<std::string> StatementParser::LookupField(const Token& name, FindParserField* out) {
    *out = FindParserField{};
    if (p_->db.lookupField != nullptr &&
        p_->db.lookupField(p_->db.context, name.text.c_str(), out) == 1) {
        // The callback fills a fixed buffer; the last byte is set to zero because FieldNames reads
        // up to a terminator.
        out->members[sizeof out->members - 1] = 0;
        return FieldNames(*out, name.text);
    }
    *out = FindParserField{};
    int status = FP_STRUCTURE_NONE;
    const char* elements =
        p_->db.lookupStructureIndex != nullptr
            ? p_->db.lookupStructureIndex(p_->db.context, name.text.c_str(), &status)
            : nullptr;
    // A null or empty element text counts as not found, and status only chooses which error is
    // reported.
    if (elements == nullptr || elements[0] == 0)
        Fail(status == FP_STRUCTURE_NOT_NESTABLE ? FP_ERR_STRUCTURE_PATH : FP_ERR_NO_FIELD,
             name.start, name.len);
    std::string element(elements);
    // The text goes between double quotes of the engine form.
    if (element.find('"') != std::string::npos)
        Fail(FP_ERR_NO_FIELD, name.start, name.len);
    // IN is the only use granted, so MakeIn accepts a structure index while MakeCompare refuses it
    // for want of a comparison flag.
    out->flags = FP_FIELD_IN;
    return {element};
}

// The value of a comparison or an IN over a field with ranges: a single
// hyphen becomes a range colon; numeric fields take digits and ".:" (",.:"
// in field lists; ".-" where the value holds two or more hyphens).
std::string StatementParser::RangeValue(const FindParserField& f, const std::string& value,
                                        const Node& where, bool inList) {
    // With ranges allowed "1990 - 1995" becomes "1990:1995", the blanks around the hyphen going
    // too. "1990-01-05" has two hyphens and is left alone. In a numeric field without ranges "5-7"
    // fails, since its one hyphen is neither converted nor in the permitted set.
    std::string v = value;
    size_t hyphens = 0;
    for (char c : v)
        if (c == '-')
            ++hyphens;
    if (f.allowsRanges && hyphens == 1) {
        size_t h = v.find('-');
        size_t b = h;
        while (b > 0 && v[b - 1] == ' ')
            --b;
        size_t e = h + 1;
        while (e < v.size() && v[e] == ' ')
            ++e;
        v = v.substr(0, b) + ":" + v.substr(e);
        hyphens = 0;
    }
    if (f.numeric == 1) {
        std::string allowed = hyphens >= 2 ? ".-" : ".:";
        // Commas and blanks pass only for IN; a numeric comparison refuses them.
        if (inList)
            allowed += ", ";
        for (char c : v)
            if (!CharIsDigit(c) && allowed.find(c) == std::string::npos)
                Fail(FP_ERR_VALUE, where.start, where.len);
    }
    return v;
}

// The words of a phrase as one text: words typed apart are separated by one
// blank, punctuation typed against a word stays against it ("Wounds, Gunshot").
static std::string JoinWords(const std::vector<Token>& words) {
    std::string v;
    const Token* prev = nullptr;
    for (const Token& w : words) {
        // Compares offsets in the statement: a word that starts beyond the end of the one before
        // had a gap, and any gap becomes one blank.
        if (prev != nullptr && w.start > prev->start + prev->len)
            v += ' ';
        v += w.text;
        prev = &w;
    }
    return v;
}

// Meant for Word and Phrase nodes; other kinds hold no words here and would give an empty text.
std::string StatementParser::ValueText(const Node& n) const {
    return n.kind == NK::Word ? n.tok.text : JoinWords(n.words);
}

NodeP StatementParser::MakeCompare(const Token& op, NodeP left, NodeP right) {
    // Comes before the operand test so that "a = b = c" is reported as a misplaced operator and
    // not as a bad operand.
    if (left->kind == NK::Compare)
        Fail(FP_ERR_MISPLACED, op.start, op.len);
    if (left->kind != NK::Word || left->tok.quoted ||
        (right->kind != NK::Word && right->kind != NK::Phrase))
        Fail(FP_ERR_COMPARE_OPERANDS, op.start, op.len);
    FindParserField f;
    std::vector<std::string> fieldNames = LookupField(left->tok, &f);
    // An ordered field takes every comparison sign, a field with only the equality flag takes just
    // "=". Signs other than "=" also need a field that allows ranges, because they are written as
    // open ranges.
    bool ordered = (f.flags & FP_FIELD_ORDERED) != 0;
    std::string sym = op.text;
    bool equal = sym == "=";
    if (!(ordered || (equal && (f.flags & FP_FIELD_EQUALITY) != 0)))
        Fail(FP_ERR_COMPARE_FIELD, left->start, left->len);
    if (!equal && !f.allowsRanges)
        Fail(FP_ERR_NO_RANGES, op.start, op.len);
    // Runs before the range signs are added, as its numeric check would refuse the "^".
    std::string value = RangeValue(f, ValueText(*right), *right, false);
    // "^" leaves out the bound beside it. For 1990, "<" gives ":^1990", "<=" gives ":1990", ">"
    // gives "1990^:" and ">=" gives "1990:"; "=" leaves the value as it is.
    if (sym == "<")
        value = ":^" + value;
    else if (sym == "<=")
        value = ":" + value;
    else if (sym == ">")
        value += "^:";
    else if (sym == ">=")
        value += ":";
    auto c = std::make_unique<Node>(NK::Compare);
    c->tok = op;
    c->term = value;
    c->fields = fieldNames;
    c->start = left->start;
    c->len = right->start + right->len - left->start;
    c->kids.push_back(std::move(left));
    c->kids.push_back(std::move(right));
    return c;
}

NodeP StatementParser::MakeIn(const Token& op, NodeP left, NodeP right) {
    // A comparison, a thesaurus term, a qualified term or another IN cannot be limited to a field.
    if (!(left->kind == NK::Word || left->kind == NK::Phrase || left->kind == NK::Group ||
          left->kind == NK::Binary || left->kind == NK::Ref))
        Fail(FP_ERR_MISPLACED, op.start, op.len);
    // A phrase on the right adds no name and so fails as a missing field; a phrase inside a list
    // is caught in the loop below.
    std::vector<const Node*> names;
    if (right->kind == NK::Word)
        names.push_back(right.get());
    else if (right->kind == NK::List)
        for (const NodeP& k : right->kids)
            names.push_back(k.get());
    if (names.empty())
        Fail(FP_ERR_IN_NO_FIELD, op.start, op.len);
    auto in = std::make_unique<Node>(NK::In);
    bool stopwordsSearchable = false;
    bool ranges = false;
    FindParserField rangeField{};
    for (const Node* n : names) {
        if (n->kind != NK::Word)
            Fail(FP_ERR_IN_NO_FIELD, op.start, op.len);
        FindParserField f;
        std::vector<std::string> fieldNames = LookupField(n->tok, &f);
        if ((f.flags & FP_FIELD_IN) == 0)
            Fail(FP_ERR_NO_FIELD, n->start, n->len);
        if (f.fieldClass == 2 || f.fieldClass == 3)
            in->subSearchField = true;
        // One such field in the list is enough to let a stopword through for the whole IN.
        if (f.flags & FP_FIELD_STOPWORDS_SEARCHABLE)
            stopwordsSearchable = true;
        if (f.allowsRanges || f.numeric == 1) {
            ranges = true;
            rangeField = f;
        }
        // A field with members adds several names, so fields can be longer than the list that was
        // typed.
        for (const std::string& name : fieldNames)
            in->fields.push_back(name);
    }
    // Must come before CheckNotStopword, which would otherwise refuse a stopword the field can
    // search. The range form overwrites the token's text; its offsets stay those of the statement.
    if (left->kind == NK::Word) {
        if (stopwordsSearchable)
            left->tok.stop = 0;
        if (ranges)
            left->tok.text = RangeValue(rangeField, left->tok.text, *left, true);
    }
    CheckNotStopword(*left);
    in->tok = op;
    in->start = left->start;
    in->len = right->start + right->len - left->start;
    in->kids.push_back(std::move(left));
    in->kids.push_back(std::move(right));
    return in;
}

// ---- history references and thesaurus ----------------------------------------------

NodeP StatementParser::ParseReference(const Token& hash) {
    const Token* num = Cur();
    if (num == nullptr || num->type == TT::Op)
        Fail(FP_ERR_REF_NO_NUMBER, hash.start, hash.len);
    Token nt = *num;
    ++pos_;
    // A "#" token of zero length has no place of its own in the text, so the span then starts at
    // the number.
    size_t spanStart = hash.len ? hash.start : nt.start;
    size_t spanLen = nt.start + nt.len - spanStart;
    if (nt.phrase || nt.text.empty() || nt.text.size() > kReferenceDigitsMax)
        Fail(FP_ERR_REF_NOT_NUMBER, spanStart, spanLen);
    u64 n = 0;
    bool overflow = false;
    for (char c : nt.text) {
        if (!CharIsDigit(c))
            Fail(FP_ERR_REF_NOT_NUMBER, spanStart, spanLen);
        // n is at most 0xFFFFFFFF before each step, so the u64 cannot wrap. After an overflow the
        // loop goes on only to look for other characters, so that digits mixed with letters are
        // still reported as not a number and not as beyond the history. Leading zeros are
        // accepted: "007" is entry 7.
        if (!overflow) {
            n = n * 10 + static_cast<u64>(c - '0');
            if (n > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    if (!overflow && n == 0)
        Fail(FP_ERR_REF_NOT_NUMBER, spanStart, spanLen);
    if (overflow || n > SrchHistGetCount())
        Fail(FP_ERR_REF_BEYOND, spanStart, spanLen);
    u32 number = static_cast<u32>(n);
    // Inside a history entry only lower entries may be named, and not too
    // deeply: a loaded file may hold cycles.
    if ((p_->referrer != 0 && number >= p_->referrer) || p_->depth > FP_MAX_REFERENCE_DEPTH)
        Fail(FP_ERR_REF_BAD, spanStart, spanLen);

    std::string form;
    SearchEntry_t* entry = SrchHistSkipto(number);
    if (entry == nullptr || entry->statement == nullptr)
        Fail(FP_ERR_REF_BAD, spanStart, spanLen);
    // An entry with an engine form is not parsed again. The form is copied into a string before
    // the handle goes back to the cache, so the node does not depend on that handle.
    if (entry->engineForm != nullptr) {
        mmHandle cached = entry->engineForm;
        SrchHistCacheInUse(cached);
        form = static_cast<const char*>(mmLock(cached));
        SrchHistCacheSearch(number, cached);
    } else {
        // A copy, so that the nested parse, which may resolve further history entries, does not
        // read through the entry's handle.
        std::string statement = static_cast<const char*>(mmLock(entry->statement));
        UIParserError_t ignored{};
        UIParserError_t* saved = p_->currentError;
        u32 savedReferrer = p_->referrer;
        int savedWorking = p_->subSearchWorking;
        // Errors of the nested parse have offsets in the entry's statement, which mean nothing in
        // this one. They go to a throwaway record, and the reference itself is reported instead.
        p_->currentError = &ignored;
        // The nested parse sees this entry as its referrer, so entry 5 may name 4 but not 5 or 6.
        // The numbers fall at each step, which ends the recursion even if the history holds a
        // cycle.
        p_->referrer = number;
        UIParserResult_t sub{};
        int ok = FPParseSearch(statement.c_str(), p_, &sub);
        // Restored before ok is tested, so that the failure below is also written to the outer
        // statement's record.
        p_->currentError = saved;
        p_->referrer = savedReferrer;
        p_->subSearchWorking = savedWorking;
        if (!ok)
            Fail(FP_ERR_REF_BAD, spanStart, spanLen);
        form = static_cast<const char*>(mmLock(sub.engineForm));
        mmFree(sub.statement);
        SrchHistCacheSearch(number, sub.engineForm);
    }
    auto ref = std::make_unique<Node>(NK::Ref);
    ref->engine = form;
    ref->refNumber = number;
    ref->tok = hash;
    ref->start = spanStart;
    ref->len = spanLen;
    return ref;
}

// Appends the automatic "/ ALL" qualifiers of a thesaurus term.
void StatementParser::AutoQualifiers(Node& n) {
    // The first qualifier is looked up as following the term, later ones as following a qualifier.
    // A database with no qualifier levels adds nothing. The node's start and len must already be
    // set, as a failed lookup reports them.
    for (u32 i = 0; i < p_->thesaurusQualifiers; ++i) {
        char name[128] = {0};
        char shortForm[64] = {0};
        if (p_->db.lookupSubheading == nullptr ||
            p_->db.lookupSubheading(p_->db.context, "ALL", FP_SUBHEAD_ALL,
                                    i == 0 ? FP_SUBHEAD_AFTER_TERM : FP_SUBHEAD_AFTER_QUALIFIER,
                                    name, sizeof name, shortForm, sizeof shortForm) != 1)
            Fail(FP_ERR_SUBHEAD, n.start, n.len);
        name[sizeof name - 1] = 0;
        n.subheads.push_back(name);
    }
}

NodeP StatementParser::ParseThesaurus(const Token& op) {
    const Token* next = Cur();
    if (next == nullptr || !next->WordLike() || next->type == TT::Op)
        Fail(FP_ERR_THES_NO_TERM, op.start, op.len);
    Token term = *next;
    ++pos_;
    auto n = std::make_unique<Node>(NK::Thes);
    n->tok = op;
    n->explode = op.code == 'E';
    std::string text = term.phrase ? JoinWords(term.parts) : term.text;
    char preferred[256] = {0};
    if (p_->db.thesaurusLookup == nullptr ||
        p_->db.thesaurusLookup(p_->db.context, text.c_str(), preferred, sizeof preferred) != 1)
        Fail(FP_ERR_THES_NOT_FOUND, term.start, term.len);
    preferred[sizeof preferred - 1] = 0;
    n->term = text;
    // What is shown and what is searched part here: the display keeps the typed text, while
    // n->term takes the preferred term if it differs. If "cancer" leads to "Neoplasms", the term
    // is "Neoplasms" and the display reads "cancer [searched Neoplasms] ".
    Token shown = term;
    shown.display = Span(term.start, term.len);
    if (preferred[0] != 0 && TermCompare(preferred, text.c_str()) != 0) {
        n->term = preferred;
        shown.display += std::string(" [searched ") + preferred + "] ";
    }
    auto termNode = std::make_unique<Node>(NK::Word);
    termNode->tok = shown;
    termNode->start = term.start;
    termNode->len = term.len;
    n->kids.push_back(std::move(termNode));
    n->start = op.start;
    n->len = term.start + term.len - op.start;
    // A following "/" brings typed qualifiers, and a following 'T' moves them to the tree node, so
    // the automatic ones are added only when neither comes next.
    const Token* after = Cur();
    if (after == nullptr || !(after->Is('/') || after->Is('T')))
        AutoQualifiers(*n);
    return n;
}

NodeP StatementParser::MakeTree(const Token& op, NodeP left, NodeP right) {
    if (left->kind != NK::Thes)
        Fail(FP_ERR_TREE_AFTER, op.start, op.len);
    // A tree can be chosen only for an exploded term, and by one word of digits.
    if (!left->explode || right->kind != NK::Word)
        Fail(FP_ERR_TREE_NUMBER, op.start, op.len);
    u64 n = 0;
    for (char c : right->tok.text) {
        if (!CharIsDigit(c))
            Fail(FP_ERR_TREE_NUMBER, right->start, right->len);
        // Stops growing at the 32-bit limit so that a long number cannot wrap round to a small
        // one; the remaining characters are still checked.
        if (n < 0xFFFFFFFFull)
            n = n * 10 + static_cast<u64>(c - '0');
    }
    u32 count = p_->db.thesaurusCountTrees != nullptr
                    ? p_->db.thesaurusCountTrees(p_->db.context, left->term.c_str())
                    : 0;
    char tree[128] = {0};
    // Trees are numbered from 1 in the statement and from 0 in the callback: 2 asks for index 1.
    // Zero is refused first, which keeps n - 1 from wrapping.
    if (n == 0 || n > count || p_->db.thesaurusGetTree == nullptr ||
        p_->db.thesaurusGetTree(p_->db.context, left->term.c_str(), static_cast<u32>(n - 1), tree,
                                sizeof tree) != 1)
        Fail(FP_ERR_TREE_NUMBER, right->start, right->len);
    tree[sizeof tree - 1] = 0;
    auto t = std::make_unique<Node>(NK::Tree);
    t->tok = op;
    t->term = tree;
    t->start = left->start;
    t->len = right->start + right->len - left->start;
    // The qualifiers belong to the tree record; left on the term as well, they would be held
    // twice.
    left->subheads.clear();
    t->kids.push_back(std::move(left));
    t->kids.push_back(std::move(right));
    const Token* after = Cur();
    if (after == nullptr || !after->Is('/'))
        AutoQualifiers(*t);
    return t;
}

NodeP StatementParser::MakeSubhead(const Token& op, NodeP left, NodeP right) {
    if (!(right->kind == NK::Word || right->kind == NK::Phrase || right->kind == NK::List))
        Fail(FP_ERR_SUBHEAD, op.start, op.len);
    u32 place = FP_SUBHEAD_AFTER_TERM;
    // Taken before left is moved away, as it is needed again for the second level at the end.
    bool plain = left->kind == NK::Word || left->kind == NK::Phrase;
    if (left->kind == NK::Subhead) {
        place = FP_SUBHEAD_AFTER_QUALIFIER;
    } else if (plain) {
        // A plain word may be qualified only if the thesaurus knows it. The text looked up is kept
        // in term.
        std::string text = ValueText(*left);
        char preferred[256] = {0};
        if (p_->db.thesaurusLookup == nullptr ||
            p_->db.thesaurusLookup(p_->db.context, text.c_str(), preferred, sizeof preferred) != 1)
            Fail(FP_ERR_SUBHEAD_TERM, left->start, left->len);
        left->term = text;
    } else if (left->kind != NK::Thes && left->kind != NK::Tree) {
        Fail(FP_ERR_SUBHEAD, op.start, op.len);
    }
    // A Subhead on the left keeps its names: they are the first qualifier level, and this node
    // adds the next.
    if (left->kind != NK::Subhead)
        left->subheads.clear();  // typed qualifiers replace the automatic ones
    auto s = std::make_unique<Node>(NK::Subhead);
    s->tok = op;
    std::vector<const Node*> items;
    if (right->kind == NK::List)
        for (const NodeP& k : right->kids)
            items.push_back(k.get());
    else
        items.push_back(right.get());
    for (const Node* it : items) {
        std::string word = ValueText(*it);
        u32 kind = FP_SUBHEAD_NAMED;
        // ALL and NONE count as such also where they are not operators
        // ("heart/ALL/DI": no blank ends the word).
        if (it->tok.code == '1' || ut_stricmp(word.c_str(), "all subheadings") == 0 ||
            IsRowWord('1', word))
            kind = FP_SUBHEAD_ALL;
        else if (it->tok.code == '2' || IsRowWord('2', word))
            kind = FP_SUBHEAD_NONE;
        // name goes to the engine form's list, while shortForm only serves the display.
        char name[128] = {0};
        char shortForm[64] = {0};
        if (p_->db.lookupSubheading == nullptr ||
            p_->db.lookupSubheading(p_->db.context, word.c_str(), kind, place, name, sizeof name,
                                    shortForm, sizeof shortForm) != 1)
            Fail(FP_ERR_SUBHEAD, it->start, it->len);
        name[sizeof name - 1] = 0;
        shortForm[sizeof shortForm - 1] = 0;
        s->subheads.push_back(name);
        std::string shown = Lower(shortForm);
        // Blanks in a short form become hyphens, so "A B" is shown as "a-b"; the two names tested
        // here keep their blanks.
        if (std::strcmp(name, "*AT") != 0 && std::strcmp(name, "*AA") != 0)
            for (char& c : shown)
                if (c == ' ')
                    c = '-';
        if (!s->subheadDisplay.empty())
            s->subheadDisplay += ",";
        s->subheadDisplay += shown;
    }
    s->start = left->start;
    s->len = right->start + right->len - left->start;
    // With two qualifier levels a plain word qualified once gets the second
    // level filled with "/ ALL" (not when a further "/" fills it).
    bool extraAll = plain && p_->thesaurusQualifiers == 2 && (Cur() == nullptr || !Cur()->Is('/'));
    s->kids.push_back(std::move(left));
    s->kids.push_back(std::move(right));
    // Applies to "heart/DI" when there are two levels. In "heart/DI/DT" the first "/" sees another
    // one coming and the second has a Subhead on its left, so neither adds the extra level.
    if (extraAll) {
        char name[128] = {0};
        char shortForm[64] = {0};
        if (p_->db.lookupSubheading == nullptr ||
            p_->db.lookupSubheading(p_->db.context, "ALL", FP_SUBHEAD_ALL,
                                    FP_SUBHEAD_AFTER_QUALIFIER, name, sizeof name, shortForm,
                                    sizeof shortForm) != 1)
            Fail(FP_ERR_SUBHEAD, s->start, s->len);
        name[sizeof name - 1] = 0;
        s->term = name;  // one more qualifier over this one
    }
    return s;
}

}  // namespace fpgrammar
