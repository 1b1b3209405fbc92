// Pattern matching (PatternMatch, PatternIMatch).
//
// A pattern is compiled into a small automaton and the text is run through
// it keeping the set of live pattern positions (no backtracking), so the cost
// is bounded by pattern length times text length whatever the user types:
// "*a*a*a*a*b" against a long text cannot hang the program.
//
// Pattern language:
//   *        any run of characters (also none)
//   ?        up to one character; a run of k "?" takes 0 to k characters
//   $        exactly one character
//   [a,b,c]  one of the alternatives (up to the first "]"), each of which may
//            hold wildcards, followed by the rest of the pattern; a "[" with
//            no "]" after it is an ordinary character
//   \x       the character x exactly (PatternMatch only)
// Wildcards keep their meaning whatever the text holds at that point: "ab*"
// matches "ab*cd", and in fold mode "new*" matches "NEW YORK".
#include <cstring>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/util.h"

namespace {

constexpr size_t kMaxPattern = 128;  // patterns this long or longer match nothing

enum class Op : u8 {
    Literal,   // one character, compared by the matching mode
    Exact,     // one escaped character, compared exactly
    Any,       // "$"
    Optional,  // one "?": one character or none
    Star,      // "*"
    Split,     // "[": continue at each alternative
    Jump,      // end of an alternative: continue after the group
    Match,     // end of the pattern
};

struct Node {
    Op op;
    u8 ch = 0;
    int target = 0;            // Jump
    std::vector<int> targets;  // Split
};

enum class Mode { Plain, Fold, NoCase };

class Matcher {
  public:
    Matcher(const char* pattern, Mode mode, bool escapes) : mode_(mode), escapes_(escapes) {
        Compile(pattern, pattern + std::strlen(pattern));
    }

    bool Run(const char* text) {
        size_t n = nodes_.size();
        std::vector<int> current, next;
        std::vector<size_t> seen(n, 0);  // generation stamps
        size_t generation = 1;
        AddClosure(0, current, seen, generation);
        for (const u8* t = reinterpret_cast<const u8*>(text); *t; ++t) {
            if (current.empty())
                return false;
            ++generation;
            next.clear();
            for (int s : current) {
                const Node& node = nodes_[s];
                switch (node.op) {
                    case Op::Literal:
                        if (Same(node.ch, *t))
                            AddClosure(s + 1, next, seen, generation);
                        break;
                    case Op::Exact:
                        if (node.ch == *t)
                            AddClosure(s + 1, next, seen, generation);
                        break;
                    case Op::Any:
                    case Op::Optional:
                        AddClosure(s + 1, next, seen, generation);
                        break;
                    case Op::Star:
                        AddClosure(s, next, seen, generation);
                        break;
                    default:
                        break;
                }
            }
            current.swap(next);
        }
        for (int s : current)
            if (nodes_[s].op == Op::Match)
                return true;
        return false;
    }

  private:
    bool Same(u8 p, u8 t) const;

    // Adds the state and every state reachable from it without taking a text
    // character. Only states that consume a character, and Match, are kept.
    void AddClosure(int start, std::vector<int>& set, std::vector<size_t>& seen,
                    size_t generation) {
        std::vector<int>& stack = stack_;
        stack.clear();
        stack.push_back(start);
        while (!stack.empty()) {
            int s = stack.back();
            stack.pop_back();
            if (seen[s] == generation)
                continue;
            seen[s] = generation;
            const Node& node = nodes_[s];
            switch (node.op) {
                case Op::Split:
                    for (auto it = node.targets.rbegin(); it != node.targets.rend(); ++it)
                        stack.push_back(*it);
                    break;
                case Op::Jump:
                    stack.push_back(node.target);
                    break;
                case Op::Optional:
                case Op::Star:
                    set.push_back(s);
                    stack.push_back(s + 1);  // standing for nothing
                    break;
                default:
                    set.push_back(s);
                    break;
            }
        }
    }

    void Emit(Op op, u8 ch = 0) {
        Node n;
        n.op = op;
        n.ch = ch;
        nodes_.push_back(std::move(n));
    }

    // Compiles the characters from p to end that contain no group.
    void CompileSimple(const char* p, const char* end) {
        while (p < end) {
            u8 c = static_cast<u8>(*p);
            if (c == '\\' && escapes_) {
                // The escaped character must be present; a backslash ending
                // the pattern can never match.
                if (p + 1 < end) {
                    Emit(Op::Exact, static_cast<u8>(p[1]));
                    p += 2;
                } else {
                    Emit(Op::Exact, 0);  // NUL never occurs inside a text
                    p += 1;
                }
                continue;
            }
            switch (c) {
                case '*':
                    Emit(Op::Star);
                    break;
                case '?':
                    Emit(Op::Optional);
                    break;
                case '$':
                    Emit(Op::Any);
                    break;
                default:
                    Emit(Op::Literal, c);
                    break;
            }
            ++p;
        }
    }

    void Compile(const char* p, const char* end) {
        while (p < end) {
            const char* open = p;
            while (open < end && *open != '[') {
                if (*open == '\\' && escapes_ && open + 1 < end)
                    ++open;
                ++open;
            }
            const char* close =
                open < end ? static_cast<const char*>(std::memchr(open, ']', end - open)) : nullptr;
            if (open == end || close == nullptr) {
                CompileSimple(p, end);
                break;
            }
            CompileSimple(p, open);
            CompileGroup(open + 1, close);
            p = close + 1;
        }
        Emit(Op::Match);
    }

    // A group of alternatives between "[" and "]".
    void CompileGroup(const char* p, const char* end) {
        int split = static_cast<int>(nodes_.size());
        Emit(Op::Split);
        std::vector<int> jumps;
        for (;;) {
            const char* comma = static_cast<const char*>(std::memchr(p, ',', end - p));
            const char* altEnd = comma ? comma : end;
            nodes_[split].targets.push_back(static_cast<int>(nodes_.size()));
            CompileSimple(p, altEnd);
            jumps.push_back(static_cast<int>(nodes_.size()));
            Emit(Op::Jump);
            if (!comma)
                break;
            p = comma + 1;
        }
        int after = static_cast<int>(nodes_.size());
        for (int j : jumps)
            nodes_[j].target = after;
    }

    Mode mode_;
    bool escapes_;
    std::vector<Node> nodes_;
    std::vector<int> stack_;  // scratch of AddClosure
};

// Two characters the same in the mode (what a literal of the automaton
// tests).
bool SameIn(Mode mode, u8 p, u8 t) {
    if (p == t)
        return true;
    switch (mode) {
        case Mode::Plain:
            return false;
        case Mode::Fold:
            return p < 128 && t < 128 && CharKeyClass(p) == CharKeyClass(t);
        case Mode::NoCase:
            return CharToUpper(p) == CharToUpper(t);
    }
    return false;
}

bool Matcher::Same(u8 p, u8 t) const {
    return SameIn(mode_, p, t);
}

// A pattern without any character of meaning (the dictionary's look-ups of
// one term, mostly) matches a text of its length character by character:
// what the automaton would answer, without building it.
bool IsLiteral(const char* pattern, bool escapes) {
    for (const char* c = pattern; *c; ++c) {
        if (*c == '*' || *c == '?' || *c == '$' || *c == '[' || (escapes && *c == '\\')) {
            return false;
        }
    }
    return true;
}

int MatchWith(const char* pattern, const char* text, Mode mode, bool escapes) {
    if (pattern == nullptr || text == nullptr)
        return 0;
    if (std::strlen(pattern) >= kMaxPattern)
        return 0;
    if (IsLiteral(pattern, escapes)) {
        const u8* p = reinterpret_cast<const u8*>(pattern);
        const u8* t = reinterpret_cast<const u8*>(text);
        for (; *p && *t; ++p, ++t) {
            if (!SameIn(mode, *p, *t))
                return 0;
        }
        return *p == 0 && *t == 0 ? 1 : 0;
    }
    Matcher m(pattern, mode, escapes);
    return m.Run(text) ? 1 : 0;
}

}  // namespace

int PatternMatch(const char* pattern, const char* text, int fold) {
    return MatchWith(pattern, text, fold ? Mode::Fold : Mode::Plain, true);
}

int PatternIMatch(const char* pattern, const char* text) {
    return MatchWith(pattern, text, Mode::NoCase, false);
}
