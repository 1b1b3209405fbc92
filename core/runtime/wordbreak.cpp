// Word breaker: the character tests, the actions and the state machine.
#include "core/runtime/wordbreak.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/collate.h"
#include "core/runtime/trie.h"

namespace {

// Cuts a text into a flat array of entries in the order they open: phrases, the words, compounds,
// separators and markers inside them, and the parts inside compounds. WordBreakPrepareMarks first
// sorts the break values into the arrays the tests use; WordBreakText then alternates Step, where
// a state function picks the next state and an action, with that action. The tests leave the bytes
// they matched in matchLength, which Open steps over. End marks, openings and closings are
// remembered with their position, since a later state asks about the same spot again. Nesting is
// kept on a stack of entry indexes.
constexpr u32 kMarkProbe = 5;  // bytes translated to see whether a mark starts
constexpr u32 kMaxCount = 255;
constexpr u8 kMarkByte = 0xFF;

// Kind of the entry opened on entering each state.
u32 KindOf(u32 state) {
    switch (state) {
        case 1:
            return WB_PHRASE;
        case 4:
            return WB_WORD;
        case 5:
            return WB_COMPOUND;
        case 6:
            return WB_PART;
        case 7:
            return WB_MARKER;
        default:
            return WB_SEPARATORS;
    }
}

// ---- character tests ---------------------------------------------------------------
// Each tests the byte at the position (taken unsigned) and sets the match
// length: the bytes the thing found covers, 0 when nothing was found.

bool AtEnd(const WordDefinition* d) {
    return d->position >= d->textEnd;
}

u8 Current(const WordDefinition* d) {
    return *d->position;
}

// Records the result for Open, which steps over matchLength bytes. The last test a state runs
// before Open must therefore be the one that succeeded.
bool Found(WordDefinition* d, bool found, u32 length) {
    d->matchLength = found ? length : 0;
    return found;
}

bool IsLetter(const WordDefinition* d, u8 c) {
    return d->letters ? d->letters[c] != 0 : CharIsAlpha(c);
}

bool IsDigit(const WordDefinition* d, u8 c) {
    return d->digits ? d->digits[c] != 0 : CharIsDigit(c);
}

// Without a letter table the built-in test decides alone. Unlike WordChar this leaves the word
// class as it is.
bool IsLetterOrDigit(const WordDefinition* d, u8 c) {
    if (!d->letters)
        return CharIsAlnum(c);
    return d->letters[c] || (d->digits && d->digits[c]);
}

bool LetterOrDigit(WordDefinition* d) {
    return Found(d, !AtEnd(d) && IsLetterOrDigit(d, Current(d)), 1);
}

// A letter or a digit; moves the word class on.
bool WordChar(WordDefinition* d) {
    if (AtEnd(d))
        return Found(d, false, 0);
    u8 c = Current(d);
    // Letters are tried first, so a byte in both tables counts as a letter. For "a1" the class
    // goes from WB_NEITHER to WB_LETTERS to WB_BOTH.
    if (IsLetter(d, c)) {
        if (d->wordClass == WB_NEITHER)
            d->wordClass = WB_LETTERS;
        else if (d->wordClass == WB_DIGITS)
            d->wordClass = WB_BOTH;
        return Found(d, true, 1);
    }
    if (IsDigit(d, c)) {
        if (d->wordClass == WB_NEITHER)
            d->wordClass = WB_DIGITS;
        else if (d->wordClass == WB_LETTERS)
            d->wordClass = WB_BOTH;
        return Found(d, true, 1);
    }
    return Found(d, false, 0);
}

bool Separator(WordDefinition* d) {
    if (AtEnd(d))
        return Found(d, false, 0);
    u8 c = Current(d);
    bool is;
    // With both tables a byte in either one separates, even a letter or NUL. Otherwise NUL,
    // letters and digits never do; table B alone adds its bytes to the space, and with no table
    // every other byte separates.
    if (d->separatorsA && d->separatorsB)
        is = d->separatorsA[c] || d->separatorsB[c];
    else if (c == 0 || IsLetterOrDigit(d, c))
        is = false;
    else if (d->separatorsB && !d->separatorsA)
        is = c == ' ' || d->separatorsB[c];
    else
        is = true;
    return Found(d, is, 1);
}

bool Invalid(WordDefinition* d) {
    return Found(d, !AtEnd(d) && d->invalid && d->invalid[Current(d)], 1);
}

// An empty text matches nowhere, so a break value without an opening, middle or closing text never
// matches through that text.
bool StartsAt(const WordDefinition* d, const u8* at, const char* text, u32 length) {
    return length && static_cast<u32>(d->textEnd - at) >= length &&
           std::memcmp(at, text, length) == 0;
}

bool Marker(WordDefinition* d) {
    return Found(d, StartsAt(d, d->position, "<~!", 3), 3);
}

// Whether a mark of the trie starts at `at`: its translation of the next few
// bytes (never past the text) begins with 0xFF.
bool MarkAt(const WordDefinition* d, const Trie* trie, const u8* at) {
    if (!trie || at >= d->textEnd)
        return false;
    u32 left = static_cast<u32>(d->textEnd - at);
    char out[kMarkProbe + 1];
    TrieTranslateN(trie, out, sizeof out, reinterpret_cast<const char*>(at),
                   left < kMarkProbe ? left : kMarkProbe);
    return static_cast<u8>(out[0]) == kMarkByte;
}

bool SentenceEnd(WordDefinition* d) {
    return Found(d, MarkAt(d, d->sentenceTrie, d->position), 1);
}

bool WordSeparatorAt(const WordDefinition* d, const u8* at) {
    return MarkAt(d, d->separatorTrie, at);
}

bool WordSeparator(WordDefinition* d) {
    return Found(d, WordSeparatorAt(d, d->position), 1);
}

// The length of the longest text of the end value that starts at the
// position (the mark the end trie found); at least 1.
u32 EndMarkLength(const WordDefinition* d, const char* value, u32 valueLength) {
    const char* texts[16];
    u32 lengths[16];
    u32 n = WordBreakMarkTexts(value, valueLength, texts, lengths, 16);
    // Starts at 1 because InCompound steps over this many bytes and tries again; a length of 0
    // would keep it at the same mark forever.
    u32 best = 1;
    for (u32 i = 0; i < n; ++i)
        if (lengths[i] > best && StartsAt(d, d->position, texts[i], lengths[i]))
            best = lengths[i];
    return best;
}

bool EndMark(WordDefinition* d) {
    // InPart stops at a mark and InCompound then asks about the same position, so the answer is
    // kept until InCompound has stepped over the mark and clears endFlag.
    if (d->endFlag && d->endAt == d->position)
        return Found(d, true, d->endLength);
    for (u32 k = 0; k < d->activeEndsCount; ++k) {
        u32 i = d->activeEnds[k];
        if (i < WB_MAX_MARKS && MarkAt(d, d->endTries[i], d->position)) {
            // From here on just this end value is looked for, until UseDefaultEnds or another
            // PairOpen replaces the choice.
            d->activeEnds[0] = i;
            d->activeEndsCount = 1;
            d->endLength = EndMarkLength(d, d->endValues[i], d->endValueLengths[i]);
            d->endFlag = 1;
            d->endAt = d->position;
            return Found(d, true, d->endLength);
        }
    }
    return Found(d, false, 0);
}

// Returns to the ends that apply outside brackets and drops the pending bracket candidates.
void UseDefaultEnds(WordDefinition* d) {
    std::memcpy(d->activeEnds, d->defaultEnds, sizeof d->activeEnds);
    d->activeEndsCount = d->defaultEndsCount;
    d->candidatesYCount = 0;
}

bool MiddleAt(const WordDefinition* d, u32 i, const u8* at) {
    return StartsAt(d, at, d->breakMiddle[i], d->breakMiddleLength[i]);
}

// Whether a bracketed unit opens at the position: a break value's opening
// text starts here and its closing text follows before a word separator.
bool PairOpen(WordDefinition* d) {
    // A pair found in state 0 or in a separator run is asked about again in state 1. The
    // remembered answer saves the scan and leaves the candidates as they were narrowed.
    if (d->pairFlag && d->pairAt == d->position)
        return Found(d, true, d->pairLength);
    d->candidatesYCount = 0;
    for (u32 i = 0; i < d->breakCount; ++i) {
        if (!StartsAt(d, d->position, d->breakOpen[i], d->breakOpenLength[i]))
            continue;
        // The break values are sorted by falling opening length, so the first match is the longest
        // and a shorter one ends the search. The candidates thus share the same opening text.
        if (d->candidatesYCount && d->breakOpenLength[i] < d->breakOpenLength[d->candidatesY[0]])
            break;
        d->candidatesY[d->candidatesYCount++] = i;
    }
    if (!d->candidatesYCount)
        return Found(d, false, 0);
    bool narrowed = false;
    for (const u8* q = d->position + d->breakOpenLength[d->candidatesY[0]]; q < d->textEnd; ++q) {
        for (u32 k = 0; k < d->candidatesYCount; ++k) {
            u32 i = d->candidatesY[k];
            if (StartsAt(d, q, d->breakClose[i], d->breakCloseLength[i])) {
                d->activeEnds[0] = i;
                d->activeEndsCount = 1;
                d->pairLength = d->breakOpenLength[d->candidatesY[0]];
                d->pairFlag = 1;
                d->pairAt = d->position;
                return Found(d, true, d->pairLength);
            }
        }
        bool middle = false;
        for (u32 k = 0; k < d->candidatesYCount; ++k)
            middle |= MiddleAt(d, d->candidatesY[k], q);
        if (middle && !narrowed) {
            // Narrowed to the candidates whose middle text starts here, the
            // longest ones.
            u32 longest = 0;
            // For candidates with middle texts "/" and "//", the text "[a//b]" matches both at the
            // first slash; the longest is 2, so just the second stays. This happens at most once
            // per scan.
            for (u32 k = 0; k < d->candidatesYCount; ++k)
                if (MiddleAt(d, d->candidatesY[k], q))
                    longest = std::max(longest, d->breakMiddleLength[d->candidatesY[k]]);
            d->candidatesXCount = 0;
            for (u32 k = 0; k < d->candidatesYCount; ++k) {
                u32 i = d->candidatesY[k];
                if (MiddleAt(d, i, q) && d->breakMiddleLength[i] == longest)
                    d->candidatesX[d->candidatesXCount++] = i;
            }
            std::memcpy(d->candidatesY, d->candidatesX, sizeof d->candidatesY);
            d->candidatesYCount = d->candidatesXCount;
            narrowed = true;
        }
        // A word separator before the closing text means there is no unit here, unless a middle
        // text starts at the same place.
        if (!middle && WordSeparatorAt(d, q))
            break;
    }
    UseDefaultEnds(d);
    return Found(d, false, 0);
}

bool PairClose(WordDefinition* d) {
    // Finding the closing text drops the candidates, so when InCompound asks again after InPart
    // has stopped here, only this remembered answer can still say yes.
    if (d->closeFlag && d->closeAt == d->position)
        return Found(d, true, d->closeLength);
    for (u32 k = 0; k < d->candidatesYCount; ++k) {
        u32 i = d->candidatesY[k];
        if (StartsAt(d, d->position, d->breakClose[i], d->breakCloseLength[i])) {
            d->closeLength = d->breakCloseLength[i];
            UseDefaultEnds(d);
            d->closeFlag = 1;
            d->closeAt = d->position;
            return Found(d, true, d->closeLength);
        }
    }
    return Found(d, false, 0);
}

// ---- actions ---------------------------------------------------------------------------

void Advance(WordDefinition* d, u32 n) {
    // Stops at the end of the text, whatever length is asked for.
    u32 left = static_cast<u32>(d->textEnd - d->position);
    d->position += n < left ? n : left;
}

bool InBuffer(const WordDefinition* d, u32 index) {
    return d->entries && index < d->capacity;
}

// Opens an entry of the new state's kind at the position and pushes its index on the stack. The
// count rises even when the buffer is full or absent, so it ends as the number of entries the text
// needs.
void Open(WordDefinition* d) {
    if (d->stackDepth == WB_STACK_DEPTH) {
        // Deeper than any text can nest: end the breaking here.
        d->state = WB_STATE_ERROR;
        return;
    }
    u32 index = d->count++;
    if (InBuffer(d, index)) {
        WordEntry_t& e = d->entries[index];
        e.kind = KindOf(d->state);
        e.cls = WB_NEITHER;
        e.start = reinterpret_cast<const char*>(d->position);
        e.offset = static_cast<u32>(d->position - d->textStart);
        e.length = 0;
    }
    d->openStack[d->stackDepth++] = index;
    d->lastOpen = d->position;
    // A phrase starts at its first word or opening text without consuming it, because state 1
    // tests the same bytes again to open the entry inside.
    if (d->state != 1)
        Advance(d, d->matchLength);
}

// Combines a part's class into its phrase's or compound's.
u32 Combine(u32 cls, u32 part) {
    if (part == WB_BOTH)
        return WB_BOTH;
    if (part == WB_LETTERS)
        return cls == WB_NEITHER ? WB_LETTERS : cls == WB_DIGITS ? WB_BOTH : cls;
    if (part == WB_DIGITS)
        return cls == WB_NEITHER ? WB_DIGITS : cls == WB_LETTERS ? WB_BOTH : cls;
    return cls;
}

// Ends the innermost open entry at the position. An entry that did not fit in the buffer is just
// taken off the stack.
void Close(WordDefinition* d) {
    if (d->state == 5)
        d->matchLength = 0;
    if (d->stackDepth == 0)
        return;
    u32 index = d->openStack[--d->stackDepth];
    if (InBuffer(d, index)) {
        WordEntry_t& e = d->entries[index];
        e.length = static_cast<u32>(reinterpret_cast<const char*>(d->position) - e.start);
        e.cls = d->wordClass;
        if (e.kind == WB_PHRASE || e.kind == WB_COMPOUND) {
            // Entries made after this one and before its end lie inside it, so a plain walk over
            // the later indexes finds its contents. A phrase holding "abc" and "12" becomes
            // WB_BOTH. Only entries that fit in the buffer count.
            u32 made = std::min(d->count, d->capacity);
            for (u32 j = index + 1; j < made; ++j) {
                u32 kind = d->entries[j].kind;
                if (kind == WB_WORD || kind == WB_COMPOUND || kind == WB_PART)
                    e.cls = Combine(e.cls, d->entries[j].cls);
            }
        }
    }
    // WordChar already sets the class on the first byte, before Open, so the class is cleared here
    // and not when an entry opens.
    d->wordClass = WB_NEITHER;
}

// Turns the open word into a compound when InWord meets an end mark, and moves back to its start
// so the same bytes are read again as parts. For "a-b" with "-" as end mark, the word "a" becomes
// the compound, followed by the parts "a" and "b".
void Rekind(WordDefinition* d) {
    if (d->stackDepth == 0)
        return;
    u32 index = d->openStack[d->stackDepth - 1];
    if (InBuffer(d, index)) {
        WordEntry_t& e = d->entries[index];
        e.kind = KindOf(d->state);
        d->position = reinterpret_cast<const u8*>(e.start);
    } else {
        // The word to be changed was the last entry opened, so lastOpen is its start even though
        // no entry records it.
        d->position = d->lastOpen;
    }
}

void Go(WordDefinition* d, u32 state, WordBreakAction action) {
    d->state = state;
    d->action = action;
}

// ---- states ----------------------------------------------------------------------------

void BetweenPhrases(WordDefinition* d) {
    if (AtEnd(d))
        return Go(d, WB_STATE_DONE, nullptr);
    if (LetterOrDigit(d) || PairOpen(d))
        return Go(d, 1, Open);
    // Tried before Separator, because "<" may itself be a separator.
    if (Marker(d)) {
        d->savedState = 0;
        return Go(d, 7, Open);
    }
    if (Separator(d))
        return Go(d, 2, Open);
    Go(d, WB_STATE_ERROR, nullptr);
}

void InPhrase(WordDefinition* d) {
    if (WordChar(d))
        return Go(d, 4, Open);
    if (PairOpen(d))
        return Go(d, 5, Open);
    // The phrase closes without consuming the mark. State 0 does not test for sentence ends, so
    // the mark's bytes go into the separators between phrases if Separator accepts them.
    if (SentenceEnd(d))
        return Go(d, 0, Close);
    if (Marker(d)) {
        // Where InMarker returns to: this phrase stays open around the marker.
        d->savedState = 1;
        return Go(d, 7, Open);
    }
    if (Separator(d))
        return Go(d, 3, Open);
    if (AtEnd(d))
        return Go(d, 0, Close);
    Go(d, WB_STATE_ERROR, nullptr);
}

// A run of separators; in a phrase a sentence end also ends it.
void SeparatorRun(WordDefinition* d, bool inPhrase) {
    u32 after = inPhrase ? 1 : 0;
    while (Separator(d)) {
        // These may begin with a separator byte, so each byte is checked before it joins the run.
        // Open has already taken the first byte.
        if (PairOpen(d) || Marker(d) || (inPhrase && SentenceEnd(d)))
            return Go(d, after, Close);
        Advance(d, 1);
    }
    if (!AtEnd(d) && Invalid(d))
        return Go(d, WB_STATE_ERROR, nullptr);
    Go(d, after, Close);
}

// A "?" or "*" counts when no letter follows it. The caller must have checked that the text has
// not ended.
bool Wildcard(WordDefinition* d) {
    u8 c = Current(d);
    if (c != '?' && c != '*')
        return false;
    const u8* next = d->position + 1;
    return next >= d->textEnd || !IsLetter(d, *next);
}

void InWord(WordDefinition* d) {
    for (;;) {
        if (AtEnd(d))
            return Go(d, 1, Close);
        if (WordChar(d)) {
            Advance(d, 1);
            continue;
        }
        if (Wildcard(d)) {
            // Overrides what was read so far: "12*" is classed WB_LETTERS, although "12" alone is
            // WB_DIGITS.
            d->wordClass = WB_LETTERS;
            Advance(d, 1);
            continue;
        }
        // Asked before the word separators, so a mark that is both makes a compound and does not
        // end the word.
        if (EndMark(d))
            return Go(d, 5, Rekind);
        if (WordSeparator(d) || SentenceEnd(d) || Marker(d))
            return Go(d, 1, Close);
        if (Invalid(d))
            return Go(d, WB_STATE_ERROR, nullptr);
        Advance(d, 1);  // any other character belongs to the word
    }
}

// The end of a compound or a part where no bracket is pending.
bool UnitEnds(WordDefinition* d) {
    // While a bracket is pending, separators and sentence ends inside it do not end the unit; only
    // the end of the text does.
    return AtEnd(d) || (d->candidatesYCount == 0 && (WordSeparator(d) || SentenceEnd(d)));
}

// Runs between parts: steps over marks and separators until a word character opens the next part
// or the unit ends. For "(a+b)" with "(" and ")" as the pair and "+" as its end mark, it opens the
// parts "a" and "b" and closes a compound of 5 bytes.
void InCompound(WordDefinition* d) {
    d->pairFlag = 0;
    if (WordChar(d))
        return Go(d, 6, Open);
    for (;;) {
        if (EndMark(d)) {
            Advance(d, d->endLength);
            d->endFlag = 0;
            if (WordChar(d))
                return Go(d, 6, Open);
            continue;
        }
        if (PairClose(d)) {
            // The closing text is stepped over before Close, so it counts in the compound's
            // length.
            Advance(d, d->closeLength);
            d->closeFlag = 0;
            return Go(d, 1, Close);
        }
        if (UnitEnds(d))
            return Go(d, 1, Close);
        // A separator inside the compound gets no entry of its own.
        if (Separator(d)) {
            Advance(d, 1);
            if (WordChar(d))
                return Go(d, 6, Open);
            continue;
        }
        return Go(d, WB_STATE_ERROR, nullptr);
    }
}

// Leaves the byte that ends the part unread and goes back to state 5, which tests it again and
// decides whether the compound goes on. Bytes that are neither word characters, ends nor invalid
// belong to the part.
void InPart(WordDefinition* d) {
    for (;;) {
        while (WordChar(d))
            Advance(d, 1);
        if (EndMark(d) || PairClose(d) || UnitEnds(d))
            return Go(d, 5, Close);
        if (Invalid(d))
            return Go(d, WB_STATE_ERROR, nullptr);
        Advance(d, 1);
    }
}

void InMarker(WordDefinition* d) {
    const u8* close = static_cast<const u8*>(
        std::memchr(d->position, '>', static_cast<size_t>(d->textEnd - d->position)));
    // Open has stepped over "<~!", so the search starts behind it. The marker includes its ">";
    // without one it runs to the end of the text.
    d->position = close ? close + 1 : d->textEnd;
    Go(d, d->savedState, Close);
}

void Step(WordDefinition* d) {
    d->action = nullptr;
    switch (d->state) {
        case 0:
            return BetweenPhrases(d);
        case 1:
            return InPhrase(d);
        case 2:
            return SeparatorRun(d, false);
        case 3:
            return SeparatorRun(d, true);
        case 4:
            return InWord(d);
        case 5:
            return InCompound(d);
        case 6:
            return InPart(d);
        case 7:
            return InMarker(d);
        default:
            return Go(d, WB_STATE_ERROR, nullptr);
    }
}

}  // namespace

// Splits a value made of a decimal count, a NUL and NUL-separated texts, and answers how many
// texts were found, at most max. The count covers the texts with their NULs: 6 followed by "(",
// "|" and ")" gives three texts of length 1. The pointers lead into the value, which must outlive
// them.
u32 WordBreakMarkTexts(const char* value, u32 valueLength, const char* texts[], u32 lengths[],
                       u32 max) {
    if (!value)
        return 0;
    u32 count = 0, digits = 0;
    for (; digits < valueLength && digits < 4 && value[digits] >= '0' && value[digits] <= '9';
         ++digits)
        count = count * 10 + static_cast<u32>(value[digits] - '0');
    // No digits, more than four, a missing NUL after them or a count of 0 gives no texts.
    if (digits == 0 || digits == valueLength || value[digits] != 0 || count == 0)
        return 0;
    if (count > kMaxCount)
        count = kMaxCount;
    // The texts fill count bytes; the last of them is the final NUL, which
    // may be missing where the value was stored without it. A count that
    // claims more than the value holds (a damaged item) is cut to the value.
    const char* region = value + digits + 1;
    u32 held = valueLength - digits - 1;
    u32 size = std::min(count - 1, held);
    u32 n = 0, start = 0;
    for (u32 i = 0; i <= size && n < max; ++i) {
        // The end of the region closes the last text just as a NUL does. Two NULs in a row give an
        // empty text, which keeps the later texts in their places.
        if (i == size || region[i] == 0) {
            texts[n] = region + start;
            lengths[n++] = i - start;
            start = i + 1;
        }
    }
    return n;
}

// Must run before WordBreakText. It sorts the break values and stores pointers to their texts, so
// the values have to stay in place while the definition is used. The list ends at the first null
// value.
void WordBreakPrepareMarks(WordDefinition* d) {
    d->breakCount = 0;
    while (d->breakCount < WB_MAX_MARKS && d->breakValues[d->breakCount])
        ++d->breakCount;
    struct Break {
        const char* value;
        u32 valueLength;
        const char* end;
        u32 endLength;
        Trie* endTrie;
        const char* texts[3];
        u32 lengths[3];
    } b[WB_MAX_MARKS] = {};
    for (u32 i = 0; i < d->breakCount; ++i) {
        b[i].value = d->breakValues[i];
        b[i].valueLength = d->breakValueLengths[i];
        // The end value and its trie travel with their break value, since one index is used for
        // all these arrays after the sort.
        b[i].end = d->endValues[i];
        b[i].endLength = d->endValueLengths[i];
        b[i].endTrie = d->endTries[i];
        for (auto& t : b[i].texts)
            t = "";
        WordBreakMarkTexts(b[i].value, b[i].valueLength, b[i].texts, b[i].lengths, 3);
    }
    // Longest opening first, then longest middle. PairOpen depends on the first key to stop at the
    // first shorter opening.
    std::stable_sort(b, b + d->breakCount, [](const Break& x, const Break& y) {
        if (x.lengths[0] != y.lengths[0])
            return x.lengths[0] > y.lengths[0];
        return x.lengths[1] > y.lengths[1];
    });
    d->candidatesYCount = d->candidatesXCount = d->defaultEndsCount = d->activeEndsCount = 0;
    for (u32 i = 0; i < d->breakCount; ++i) {
        d->breakValues[i] = b[i].value;
        d->breakValueLengths[i] = b[i].valueLength;
        d->endValues[i] = b[i].end;
        d->endValueLengths[i] = b[i].endLength;
        d->endTries[i] = b[i].endTrie;
        d->breakOpen[i] = b[i].texts[0];
        d->breakMiddle[i] = b[i].texts[1];
        d->breakClose[i] = b[i].texts[2];
        d->breakOpenLength[i] = b[i].lengths[0];
        d->breakMiddleLength[i] = b[i].lengths[1];
        d->breakCloseLength[i] = b[i].lengths[2];
        // A break value without an opening text cannot start a pair; its end value applies to
        // plain words instead.
        if (b[i].lengths[0] == 0) {
            d->defaultEnds[d->defaultEndsCount++] = i;
            d->activeEnds[d->activeEndsCount++] = i;
        }
    }
    d->spare = 0;
}

// Fills up to capacity entries and answers how many the text needs. Without entries it only
// counts. With a space as word separator, "ab 12" needs four: the phrase, a word, the separators
// and a word; a capacity of 2 still answers 4 and leaves WB_STATE_FULL. A null text is treated as
// empty.
u32 WordBreakText(WordDefinition* d, const char* text, u32 length, WordEntry_t* entries,
                  u32 capacity) {
    d->state = 0;
    d->textStart = reinterpret_cast<const u8*>(text ? text : "");
    d->textLength = text ? length : 0;
    d->textEnd = d->textStart + d->textLength;
    d->position = d->textStart;
    d->lastOpen = d->textStart;
    d->entries = entries;
    d->capacity = entries ? capacity : 0;
    d->count = 0;
    d->stackDepth = 0;
    // The remembered results are matched by address, so one left from an earlier text in the same
    // memory would be taken for a match in this one.
    d->pairFlag = d->closeFlag = d->endFlag = 0;
    d->wordClass = WB_NEITHER;
    while (d->state < WB_STATE_DONE) {
        Step(d);
        if (d->action)
            d->action(d);
    }
    // Replaces whatever state the breaking ended in, an error included.
    if (entries && d->count > capacity)
        d->state = WB_STATE_FULL;
    return d->count;
}
