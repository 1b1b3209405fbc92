// The search history list and search history files.
#include "core/search/srchhist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "core/runtime/unwind.h"
#include "core/search/findparse.h"

namespace {

// Keeps a numbered list of search statements in which one statement can point at another as "#n",
// and moves that list to and from files. Entry n sits at gList[n - 1], so whatever shifts entries
// must also rewrite the references in the statements behind them; MapReferences is the one scanner
// that renumbering, inlining and range checks go through. An entry may also hold a cached engine
// form, registered with the memory manager, which can take it back through DropCache.
// SrchHistInitialize has to run before caches are registered, because it obtains the notifier
// number. Loading turns a text or binary file into lines and appends them with shifted references;
// saving goes the other way and inlines what stays behind.
constexpr u32 kTextCategory = 5;
// The largest u32, 4294967295, has ten digits. Eleven still fit a u64 easily, so the conversion in
// MapReferences cannot overflow before its range check.
constexpr u32 kRenumberDigits = 11;
// Inlining stops after this many replacements in one statement (a loaded
// file may hold references that go round in a circle) or at this length.
constexpr u32 kInlineLimit = 64;
constexpr size_t kStatementLimit = 1u << 16;
// Files larger than this are no history files.
constexpr i32 kFileLimit = 16 << 20;
// Enough for the header line alone: a description that runs past this many bytes of the file comes
// back cut short.
constexpr u32 kDescriptionRead = 512;

// Index 0 holds entry 1. Growing, inserting or erasing can move the entries, so pointers handed
// out by SrchHistSkipto and SrchHistInsert are good only until the list next changes.
std::vector<SearchEntry_t> gList;
// Zero means no notifier is checked in; the cache functions then skip registration.
u32 gNotifier = 0;
u32 gActivations = 0;
bool gInitialised = false;

// The size includes the closing zero byte, so an empty string still gets a block of one byte. The
// new handle belongs to whoever receives it.
mmHandle NewText(const std::string& s) {
    mmHandle h = mmAlloc(static_cast<u32>(s.size() + 1), MM_SINGLE, kTextCategory, 0);
    std::memcpy(mmLock(h), s.c_str(), s.size() + 1);
    return h;
}

// Returns a copy, so the text stays usable after the handle is freed; SetStatement and the delete
// functions depend on that. An entry with no statement reads as "".
std::string TextOf(mmHandle h) {
    return h != nullptr ? static_cast<const char*>(mmLock(h)) : "";
}

void FreeEntry(SearchEntry_t& e) {
    mmFree(e.statement);
    mmFree(e.engineForm);
    e.statement = nullptr;
    e.engineForm = nullptr;
}

// Memory pressure picked a cache: drop it from its entry.
void DropCache(void*, u32, mmHandle handle) {
    // The entry's pointer is cleared before the handle is freed, so the list does not keep a dead
    // handle. A handle that no entry holds is left alone.
    for (SearchEntry_t& e : gList) {
        if (e.engineForm == handle) {
            e.engineForm = nullptr;
            mmFree(handle);
            return;
        }
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Calls f(number) for every reference "#digits" in s; f answers the text to
// write for it (or the reference unchanged). Digits beyond `maxDigits` make
// the reference stay as it is.
template <class F>
std::string MapReferences(const std::string& s, u32 maxDigits, F f) {
    std::string out;
    // For "#12 or # x" f is called once, with 12 and "#12"; the lone "#" has no digits and is
    // copied as it stands.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '#') {
            out += s[i];
            continue;
        }
        size_t j = i + 1;
        while (j < s.size() && IsDigit(s[j]))
            ++j;
        std::string digits = s.substr(i + 1, j - i - 1);
        if (digits.empty() || digits.size() > maxDigits) {
            out += s.substr(i, j - i);
        } else {
            // Numbers that do not fit in 32 bits are also copied unchanged, since f takes a u32.
            u64 n = std::strtoull(digits.c_str(), nullptr, 10);
            out +=
                n > 0xFFFFFFFFull ? s.substr(i, j - i) : f(static_cast<u32>(n), s.substr(i, j - i));
        }
        // The loop's own ++i then lands on the first character after the digits. What f returned
        // is not scanned again.
        i = j - 1;
    }
    return out;
}

// Shifts references numbered `from` or higher and leaves lower ones alone: Renumber("#2 or #5", 4,
// 1) gives "#2 or #6". The sum is taken in 64 bits, and a result below 1 or above the u32 range
// keeps the old reference.
std::string Renumber(const std::string& s, u32 from, i64 shift) {
    return MapReferences(s, kRenumberDigits, [&](u32 n, const std::string& as) {
        if (n < from)
            return as;
        i64 moved = static_cast<i64>(n) + shift;
        if (moved < 1 || moved > 0xFFFFFFFFll)
            return as;
        return "#" + std::to_string(moved);
    });
}

bool HasReference(const std::string& s) {
    // Written as i + 1 < size because size - 1 would wrap round for an empty string.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '#' && IsDigit(s[i + 1]))
            return true;
    return false;
}

// The first reference in s to a number inside [first, last] (0 when none).
u32 FirstReferenceIn(const std::string& s, u32 first, u32 last) {
    u32 found = 0;
    // MapReferences serves only as a scanner here; its output is thrown away.
    MapReferences(s, kRenumberDigits, [&](u32 n, const std::string& as) {
        if (found == 0 && n >= first && n <= last)
            found = n;
        return as;
    });
    return found;
}

// The brackets keep the replacement together as one operand: putting "a or b" for #2 in "#2 and c"
// gives "(a or b) and c". Each occurrence of #n is replaced in the same pass.
std::string InlineOne(const std::string& s, u32 n, const std::string& replacement) {
    return MapReferences(s, kRenumberDigits, [&](u32 m, const std::string& as) {
        return m == n ? "(" + replacement + ")" : as;
    });
}

// Inlines references to entries in [first, last] (by `isInlined`) until none
// is left, bounded against circles.
template <class Pred>
std::string InlineAll(std::string s, Pred isInlined) {
    // Each round picks the first matching reference and replaces it wherever it occurs, then scans
    // again, as the inserted text can bring references of its own. With entry 1 "a" and entry 2
    // "#1 or b", "#2" becomes "(#1 or b)" and then "((a) or b)". The length is tested before a
    // round, so the result can end up longer than the limit, and references may remain when a
    // limit stops the loop.
    for (u32 round = 0; round < kInlineLimit && s.size() < kStatementLimit; ++round) {
        u32 target = 0;
        MapReferences(s, kRenumberDigits, [&](u32 n, const std::string& as) {
            if (target == 0 && n >= 1 && n <= gList.size() && isInlined(n))
                target = n;
            return as;
        });
        if (target == 0)
            break;
        s = InlineOne(s, target, TextOf(gList[target - 1].statement));
    }
    return s;
}

// Touches the statement only. Callers that change what a search means must drop engineForm
// themselves.
void SetStatement(SearchEntry_t& e, const std::string& s) {
    mmFree(e.statement);
    e.statement = NewText(s);
}

// Statements and descriptions are one line each in a file.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// ---- files -----------------------------------------------------------------------

// The whole file, or false when it cannot be read (missing, too large).
bool ReadFile(const char* name, std::string* out, u32 limit) {
    NativeFileHandle slot = NativeFileHandleCreate(name);
    OnUnwind release([&] {  // a read refused for good jumps to an outer trap
        NativeClose(slot);
        NativeFileHandleDestroy(slot);
    });
    bool ok = false;
    if (NativeOpen(slot, NATIVE_MODE_READ)) {
        i32 size = NativeGetSize(slot);
        // The size of the whole file is tested, even when the caller wants only its first `limit`
        // bytes. An empty file is a success with empty data.
        if (size >= 0 && size <= kFileLimit) {
            u32 want = static_cast<u32>(size) < limit ? static_cast<u32>(size) : limit;
            out->assign(want, 0);
            // The OS may answer a read with less than was asked: read on
            // until the whole file is in, or a read fails.
            u32 have = 0;
            while (have < want) {
                i32 got = NativeRead(slot, out->data() + have, want - have);
                if (got <= 0)
                    break;
                have += static_cast<u32>(got);
            }
            // A short read counts as failure, though *out may by then hold part of the data.
            ok = have == want;
        }
        NativeClose(slot);
    }
    NativeFileHandleDestroy(slot);
    return ok;
}

std::vector<std::string> SplitLines(const std::string& data) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : data) {
        if (c == '\n' || c == '\r') {
            // Empty lines make no entry, which also lets "\r\n" count as a single line end.
            if (!cur.empty())
                lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

// ---- the legacy binary form ---------------------------------------------------------

// Decodes the node trees of a "BINARY" history file. Every offset, length
// and depth is checked against the record; a malformed node ends the record
// and the reading.
class BinaryReader {
  public:
    // Keeps a reference to the data, not a copy, so the string must outlive the reader.
    explicit BinaryReader(const std::string& data) : d_(data) {}

    std::vector<std::string> Records() {
        size_t t = SRCHHIST_HEADER_SIZE;
        while (t < d_.size() && d_[t] != '\r' && d_[t] != '\n')
            ++t;
        // The first record starts three bytes past the position where the header line's end was
        // found. Within a record, two bytes come before the root node.
        size_t p = t + 3;
        while (p < d_.size() && !bad_) {
            out_.clear();
            termStart_ = std::string::npos;
            size_t end = 0;
            // The root gets parent code -1, so its operator is never bracketed. When the node is
            // malformed, the text decoded up to that point is still kept as the last record.
            if (p + 2 >= d_.size() || !Node(p + 2, -1, false, 0, &end))
                bad_ = true;
            while (!out_.empty() && out_.back() == ' ')
                out_.pop_back();
            if (!out_.empty())
                records_.push_back(out_);
            // Node reports where the tree ended, and the next record begins there. A good node is
            // at least four bytes long, so p always moves on.
            p = end;
        }
        return records_;
    }

  private:
    const std::string& d_;
    std::string out_;
    size_t termStart_ = std::string::npos;
    std::vector<std::string> records_;
    bool bad_ = false;

    static constexpr u32 kMaxDepth = 64;

    // The cast to u8 stops bytes above 127 from turning negative. Neither B nor U32 checks bounds;
    // Node does that before calling them.
    u8 B(size_t at) const { return static_cast<u8>(d_[at]); }
    u32 U32(size_t at) const {
        // Lowest byte first, and put together byte by byte so the offset needs no alignment: 01 02
        // 00 00 reads as 513.
        return B(at) | (B(at + 1) << 8) | (B(at + 2) << 16) | (static_cast<u32>(B(at + 3)) << 24);
    }

    // Packed text of n bytes at `at` (false when n is odd).
    bool Packed(size_t at, size_t n, std::string* text) const {
        if (n % 2 != 0)
            return false;
        // Two packed bytes open into at most three characters, so 4 bytes need room for 6, plus
        // one spare.
        std::vector<char> buf(n / 2 * 3 + 1);
        u32 len = n ? decompress2to3(buf.data(), d_.data() + at, static_cast<u32>(n)) : 0;
        text->assign(buf.data(), len);
        return true;
    }

    static std::string Strip(std::string v) {
        size_t k = 0;
        // Stops before the last character, so "007" becomes "7" and "000" becomes "0" rather than
        // nothing.
        while (k + 1 < v.size() && v[k] == '0')
            ++k;
        return v.substr(k);
    }

    static const char* OperatorWord(u32 code) {
        static const char* words[] = {"and", "or", "not", "with", "near", "near"};
        return code < 6 ? words[code] : nullptr;
    }

    static const char* ComparisonWord(u32 code) {
        static const char* words[] = {"=", "<", ">", "<=", ">=", "!="};
        return code >= 6 && code <= 11 ? words[code - 6] : nullptr;
    }

    // Reads at most four bytes and stops at a zero byte. Callers must have checked that the node
    // reaches at + 4.
    std::string FieldName(size_t at) const {
        std::string s;
        for (size_t k = at; k < at + 4 && d_[k] != 0; ++k)
            s += d_[k];
        return s;
    }

    // Decodes the node at p (and its children); *end receives the offset
    // behind them. False for a malformed node.
    bool Node(size_t p, i32 parentCode, bool inlineRefs, u32 depth, size_t* end) {
        if (depth > kMaxDepth || p + 2 > d_.size())
            return false;
        u32 type = B(p);
        u32 len = B(p + 1);
        // The length counts the type and length bytes themselves. Its minimum of 4 is why the
        // cases may read p + 2 and p + 3 without calling need().
        if (len < 4 || p + len > d_.size() || type >= 19)
            return false;
        size_t q = p + len;  // the children follow the node
        auto need = [&](u32 bytes) { return bytes <= len; };
        // Each child starts at q and moves q behind itself, so children must be decoded in stored
        // order, and a child that is present must not be skipped.
        auto child = [&](i32 code, bool refs) { return Node(q, code, refs, depth + 1, &q); };
        std::string text;
        switch (type) {
            case 0:
            case 1: {
                u32 code = B(p + 2);
                // Brackets appear only where the operator differs from the parent's: "a and b and
                // c" stays flat, while an "or" under an "and" becomes "a and (b or c)".
                bool paren = parentCode >= 0 && static_cast<u32>(parentCode) != code;
                if (paren)
                    out_ += "(";
                if (!child(static_cast<i32>(code), inlineRefs || type == 1))
                    return false;
                // Type 1 writes no operator word between its two children, and from here down it
                // has references replaced by the text of earlier records.
                if (type == 0) {
                    const char* w = OperatorWord(code);
                    if (w == nullptr)
                        return false;
                    out_ += w;
                    // Code 5 carries a number in its fourth byte: 3 gives "near3", and 0 gives
                    // plain "near".
                    if (code == 5 && B(p + 3) != 0)
                        out_ += std::to_string(B(p + 3));
                    out_ += " ";
                }
                if (!child(static_cast<i32>(code), inlineRefs || type == 1))
                    return false;
                // The last child ended with a space, which the bracket overwrites: "(b or c "
                // becomes "(b or c)".
                if (paren && !out_.empty())
                    out_.back() = ')';
                break;
            }
            case 2: {
                if (!need(7) || !Packed(p + 7, len - 7, &text))
                    return false;
                bool quote = B(p + 2) != 0;
                if (quote)
                    out_ += "\"";
                out_ += text;
                // A nonzero field here means that a child follows in the data. The child's closing
                // space is removed so that the quote mark sits tight against the text.
                if (U32(p + 3) != 0) {
                    out_ += " ";
                    if (!child(parentCode, inlineRefs))
                        return false;
                    if (!out_.empty() && out_.back() == ' ')
                        out_.pop_back();
                }
                if (quote)
                    out_ += "\"";
                break;
            }
            case 3: {
                if (!need(8) || !Packed(p + 8, len - 8, &text))
                    return false;
                out_ += FieldName(p + 4) + "=" + (B(p + 3) ? Strip(text) : text);
                break;
            }
            case 5: {
                if (!need(7))
                    return false;
                u32 n = B(p + 6);
                if (7 + n > len)
                    return false;
                u32 code = B(p + 2);
                bool paren = parentCode >= 0 && static_cast<u32>(parentCode) != code;
                if (paren)
                    out_ += "(";
                if (!child(static_cast<i32>(code), inlineRefs))
                    return false;
                out_ += "in " + d_.substr(p + 7, n);
                if (paren)
                    out_ += ")";
                // The bracket is appended here and not written over a space, because the text
                // after "in" has none behind it.
                break;
            }
            case 6: {
                if (!need(6))
                    return false;
                // Stored indexes count from 0 and references from 1, so index 2 is written "#3".
                // Inlining works only for records already decoded; others stay references.
                // 0xFFFFFFFF is refused because adding 1 would wrap to 0.
                u32 index = U32(p + 2);
                if (inlineRefs && index < records_.size())
                    out_ += records_[index];
                else if (index < 0xFFFFFFFFu)
                    out_ += "#" + std::to_string(index + 1);
                else
                    return false;
                break;
            }
            case 7: {
                if (!need(8) || !Packed(p + 8, len - 8, &text))
                    return false;
                out_ += "\"" + (len == 8 ? std::string("...") : text) + "\"";
                if (U32(p + 4) != 0) {
                    out_ += " ";
                    if (!child(parentCode, inlineRefs))
                        return false;
                }
                break;
            }
            case 9: {
                if (!need(10))
                    return false;
                u32 l1 = B(p + 8);
                u32 l2 = B(p + 9);
                std::string v1, v2;
                // The two packed values lie one after the other, the first at offset 10 and the
                // second at 10 + l1. Both must fit in the node.
                if (10 + l1 + l2 > len || !Packed(p + 10, l1, &v1) || !Packed(p + 10 + l1, l2, &v2))
                    return false;
                bool strip = B(p + 3) != 0;
                out_ += FieldName(p + 4);
                // With a second value the node is a range and that value is written first: v1
                // "2000" and v2 "1990" give "=1990-2000" after the field name. Without one, the
                // comparison sign from byte 2 precedes v1.
                if (l2 != 0) {
                    out_ += "=" + (strip ? Strip(v2) : v2) + "-";
                } else {
                    const char* w = ComparisonWord(B(p + 2));
                    if (w == nullptr)
                        return false;
                    out_ += w;
                }
                out_ += strip ? Strip(v1) : v1;
                break;
            }
            case 11:
            case 13: {
                if (!need(27))
                    return false;
                u32 d = B(p + 25);
                u32 e = B(p + 26);
                if (27 + d + e > len)
                    return false;
                // Cuts off what was written since the latest type 12 node began, so that this
                // node's children take its place. The size test keeps resize from padding the text
                // if it has become shorter than that mark.
                if (termStart_ != std::string::npos && termStart_ <= out_.size())
                    out_.resize(termStart_);
                if (type == 13)
                    out_ += "explode ";
                if (!child(parentCode, inlineRefs))
                    return false;
                if (U32(p + 6) != 0 && !child(parentCode, inlineRefs))
                    return false;
                if (U32(p + 21) != 0 && !child(parentCode, inlineRefs))
                    return false;
                // The first d codes are separated by commas and the e codes follow a second slash:
                // d = 2, e = 1 with codes 0, 5, 1 gives "/ ALL ,\5 /NONE". With d = 0 nothing is
                // written, whatever e is.
                if (d != 0) {
                    out_ += "/";
                    for (u32 k = 0; k < d + e; ++k) {
                        out_ += " ";
                        if (k == d)
                            out_ += "/";
                        else if (k > 0)
                            out_ += ",";
                        u32 code = B(p + 27 + k);
                        out_ += code == 0   ? "ALL"
                                : code == 1 ? "NONE"
                                            : "\\" + std::to_string(code);
                    }
                }
                break;
            }
            case 12: {
                if (!need(13) || !Packed(p + 13, len - 13, &text))
                    return false;
                // Remembered for a later node of type 11 or 13, which may drop the text from here
                // on.
                termStart_ = out_.size();
                out_ += text;
                if (U32(p + 8) == 0)
                    out_ += "*";
                else if (!child(parentCode, inlineRefs))
                    return false;
                if (U32(p + 2) != 0) {
                    out_ += " ";
                    if (!child(parentCode, inlineRefs))
                        return false;
                }
                break;
            }
            case 15: {
                u32 n = B(p + 2);
                u32 m = B(p + 3);
                if (4 + m > len)
                    return false;
                out_ += std::string(n, '?') + d_.substr(p + 4, m);
                break;
            }
            case 18:
                if (!Packed(p + 2, len - 2, &text))
                    return false;
                out_ += text;
                break;
            default:
                break;  // 4, 8, 10, 14, 16, 17: nothing
        }
        // Each decoded node ends in exactly this one space. The operator, quote and bracket code
        // above counts on it, and Records trims the last one.
        out_ += " ";
        *end = q;
        return true;
    }
};

}  // namespace

// ---- life ------------------------------------------------------------------------

void SrchHistInitialize() {
    // Starting twice first frees the old entries and checks out the old notifier.
    if (gInitialised)
        SrchHistTerminate();
    gList.clear();
    gNotifier = mmCheckInNotify(1, nullptr, DropCache);
    gInitialised = true;
}

void SrchHistTerminate() {
    if (!gInitialised)
        return;
    // The notifier goes first, so that DropCache is withdrawn before the entries it searches are
    // freed.
    mmCheckOutNotify(gNotifier);
    gNotifier = 0;
    for (SearchEntry_t& e : gList)
        FreeEntry(e);
    gList.clear();
    gInitialised = false;
}

void SrchHistActivate() {
    ++gActivations;
}
void SrchHistDeActivate() {
    // The counter stops at 0; an unmatched call would otherwise wrap it to the largest u32.
    if (gActivations > 0)
        --gActivations;
}

void SrchHistResetForTests() {
    SrchHistTerminate();
    gActivations = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_SEARCH, SrchHistResetForTests);

// ---- entries -----------------------------------------------------------------------

u32 SrchHistGetCount() {
    return static_cast<u32>(gList.size());
}

SearchEntry_t* SrchHistSkipto(u32 n) {
    if (n == 0 || n > SRCHHIST_MAX_ENTRIES)
        return nullptr;
    // Asking for a number past the end creates the entries between as well: with 3 entries, asking
    // for 6 adds empty ones 4, 5 and 6. Callers that only want to look should compare with
    // SrchHistGetCount first.
    if (n > gList.size())
        gList.resize(n, SearchEntry_t{});
    return &gList[n - 1];
}

// Takes over engineForm in all cases: it is stored in entry n, or freed when n is 0 or out of
// range.
void SrchHistCacheSearch(u32 n, mmHandle engineForm) {
    SearchEntry_t* e = n != 0 ? SrchHistSkipto(n) : nullptr;
    if (e == nullptr) {
        mmFree(engineForm);
        return;
    }
    // Storing the handle the entry already holds must not free it.
    if (e->engineForm != engineForm)
        mmFree(e->engineForm);
    e->engineForm = engineForm;
    if (engineForm != nullptr && gNotifier != 0)
        mmNotifyMe(engineForm, gNotifier);
}

void SrchHistCacheInUse(mmHandle engineForm) {
    // Puts notifier number 0 on the handle in place of gNotifier, the number that leads to
    // DropCache. SrchHistCacheSearch sets gNotifier again.
    if (engineForm != nullptr && gNotifier != 0)
        mmNotifyMe(engineForm, 0);
}

// k is an index from 0, so the new entry gets number k + 1. At or past the end this only extends
// the list.
SearchEntry_t* SrchHistInsert(u32 k) {
    if (k >= gList.size())
        return SrchHistSkipto(k + 1);
    if (gList.size() + 1 > SRCHHIST_MAX_ENTRIES)
        return nullptr;
    // Entries numbered k + 1 and up are about to move one place, so references to them go up by
    // one. With k = 1, "#1 or #2" becomes "#1 or #3".
    for (size_t i = k; i < gList.size(); ++i) {
        std::string s = TextOf(gList[i].statement);
        if (s.find('#') != std::string::npos)
            SetStatement(gList[i], Renumber(s, k + 1, 1));
    }
    gList.insert(gList.begin() + k, SearchEntry_t{});
    return &gList[k];
}

void SrchHistDeleteRange(u32 first, u32 last) {
    if (first == 0)
        first = 1;
    if (last > gList.size())
        last = static_cast<u32>(gList.size());
    if (first > last)
        return;
    for (size_t i = last; i < gList.size(); ++i) {
        SearchEntry_t& e = gList[i];
        std::string s = TextOf(e.statement);
        if (s.find('#') == std::string::npos)
            continue;
        // Later statements take in the text of the entries being deleted. This has to happen while
        // those entries still exist, because InlineAll reads them from gList.
        s = InlineAll(s, [&](u32 n) { return n >= first && n <= last; });
        if (HasReference(s))
            s = Renumber(s, first, static_cast<i64>(first) - last - 1);
        SetStatement(e, s);
        // The statement has changed, so a form cached for the old text is dropped.
        mmFree(e.engineForm);
        e.engineForm = nullptr;
    }
    for (u32 n = first; n <= last; ++n)
        FreeEntry(gList[n - 1]);
    gList.erase(gList.begin() + (first - 1), gList.begin() + last);
}

void SrchHistDeleteRedundant() {
    // Runs from the end down, so removing entry m does not change the numbers of the entries still
    // to be looked at.
    for (u32 m = static_cast<u32>(gList.size()); m >= 1; --m) {
        std::string s = TextOf(gList[m - 1].statement);
        // A bare statement is just a reference such as "#3" and adds no search of its own.
        bool bare = !s.empty() && s[0] == '#';
        for (size_t k = 1; k < s.size() && bare; ++k)
            bare = IsDigit(s[k]);
        bool repeat = false;
        // Only earlier entries are compared, so the first of several equal statements is the one
        // that stays. Entries without a statement do not count as repeats.
        for (u32 k = 1; k < m && !repeat && gList[m - 1].statement != nullptr; ++k)
            repeat = gList[k - 1].statement != nullptr && TextOf(gList[k - 1].statement) == s;
        if (!bare && !repeat)
            continue;
        for (size_t i = m; i < gList.size(); ++i) {
            std::string t = TextOf(gList[i].statement);
            if (t.find('#') == std::string::npos)
                continue;
            // If entry 4 is "#2", a later "#4 and x" becomes "(#2) and x". Renumbering follows, so
            // that "#5" then turns into "#4".
            t = InlineOne(t, m, s);
            if (HasReference(t))
                t = Renumber(t, m, -1);
            SetStatement(gList[i], t);
            mmFree(gList[i].engineForm);
            gList[i].engineForm = nullptr;
        }
        FreeEntry(gList[m - 1]);
        gList.erase(gList.begin() + (m - 1));
    }
}

int SrchHistCheckRange(u32 first, u32 last) {
    // Index `last` is the entry just behind the range. References between entries inside the range
    // do not count.
    for (size_t i = last; i < gList.size(); ++i)
        if (FirstReferenceIn(TextOf(gList[i].statement), first, last) != 0)
            return 1;
    return 0;
}

mmHandle SrchHistRenumber(const char* statement, u32 from, i32 shift) {
    // The caller owns the returned text; a null statement is treated as an empty one.
    return NewText(Renumber(statement != nullptr ? statement : "", from, shift));
}

mmHandle SrchHistInline(const char* statement, u32 n, const char* replacement) {
    return NewText(
        InlineOne(statement != nullptr ? statement : "", n, replacement ? replacement : ""));
}

// ---- files -----------------------------------------------------------------------

int SrchHistSaveAs(UIParserObject_t* parser, const char* tag, const char* fileName, u32 rangeCount,
                   const u32* ranges, const char* description) {
    if (fileName == nullptr)
        return 0;
    std::string tagText = tag != nullptr ? tag : "";
    if (tagText.size() > FP_LANGUAGE_NAME_MAX)
        return 0;
    if (parser != nullptr)
        FindParserActivate(parser);

    // The loader finds these parts by position: 13 characters of maker, the form at 13, the
    // version at 19 and the tag at 26. Version 3.1 tells it that a tag is there.
    std::string data =
        std::string(SRCHHIST_MAKER) + "ASCII " + (tagText.empty() ? "3.0" : "3.1") + "WIN" + "N";
    if (!tagText.empty()) {
        std::string field = "*" + tagText;
        // The tag field is always four characters, padded or cut: "EN" is written as "*EN ".
        // SrchHistGetDescription skips the same four.
        field.resize(4, ' ');
        data += field;
    }
    data += OneLine(description != nullptr ? description : "") + "\n";

    // `ranges` holds pairs of first and last numbers, both inclusive.
    auto saved = [&](u32 n) {
        for (u32 r = 0; r < rangeCount; ++r)
            if (n >= ranges[2 * r] && n <= ranges[2 * r + 1])
                return true;
        return false;
    };
    for (u32 r = 0; r < rangeCount; ++r) {
        u32 first = ranges[2 * r];
        u32 last = ranges[2 * r + 1];
        u32 unsavedBefore = 0;
        // Counts the entries ahead of this range that the file will lack. Saving only 3 to 5 gives
        // 2, so "#3" is written as "#1".
        for (u32 n = 1; n < first && n <= gList.size(); ++n)
            if (!saved(n))
                ++unsavedBefore;
        for (u32 n = first; n <= last && n <= gList.size(); ++n) {
            if (n == 0)
                continue;
            SearchEntry_t& e = gList[n - 1];
            std::string s = TextOf(e.statement);
            // "# 3" is "#3".
            std::string tight;
            for (size_t i = 0; i < s.size(); ++i) {
                tight += s[i];
                if (s[i] != '#')
                    continue;
                size_t j = i + 1;
                while (j < s.size() && s[j] == ' ')
                    ++j;
                if (j > i + 1 && j < s.size() && IsDigit(s[j]))
                    i = j - 1;
            }
            // Saving can therefore change the list itself: the closed-up text replaces the entry's
            // statement.
            if (tight != s && e.statement != nullptr)
                SetStatement(e, tight);
            // An earlier entry that is not being saved cannot be referred to in the file, so its
            // text goes in instead. This comes before renumbering, while the numbers still match
            // gList.
            s = InlineAll(tight, [&](u32 m) { return m < n && !saved(m); });
            if (HasReference(s) && unsavedBefore > 0)
                s = Renumber(s, 0, -static_cast<i64>(unsavedBefore));
            if (parser != nullptr)
                s = FindParserTranslate(parser, s.c_str(), FindParserGetOperatorLanguage(parser),
                                        tagText.c_str());
            // A line break inside a statement would be read back as two entries.
            data += OneLine(s) + "\n";
        }
    }
    if (parser != nullptr)
        FindParserDeActivate(parser);

    // Written beside the old file and put in its place only whole: a save
    // that fails leaves the old file as it was.
    return NativeReplaceFileWhole(fileName, data.data(), static_cast<u32>(data.size()));
}

int SrchHistSave(const char* fileName, u32 rangeCount, const u32* ranges, const char* description) {
    return SrchHistSaveAs(nullptr, nullptr, fileName, rangeCount, ranges, description);
}

u32 SrchHistLoadAs(UIParserObject_t* parser, const char* fileName) {
    std::string data;
    // A missing file answers 0 with no error; a read that failed keeps its
    // error, so that the user hears of it rather than of an empty file.
    if (fileName == nullptr || !ReadFile(fileName, &data, static_cast<u32>(kFileLimit)))
        return 0;
    std::vector<std::string> lines;
    std::string language;
    // Without the maker text the file is taken as plain text, one statement a line, and its first
    // line is an entry too.
    bool header = data.size() > SRCHHIST_HEADER_SIZE && data.compare(0, 13, SRCHHIST_MAKER) == 0;
    if (header && data.compare(13, 6, "BINARY") == 0) {
        lines = BinaryReader(data).Records();
        ClearError();
    } else {
        lines = SplitLines(data);
        if (header && !lines.empty() && lines[0].compare(0, 13, SRCHHIST_MAKER) == 0)
            lines.erase(lines.begin());
    }
    if (header && data.compare(19, 3, "3.1") == 0) {
        // The tag: "*" and up to three characters (older writers: three
        // characters with no star).
        size_t at = data[26] == '*' ? 27 : 26;
        for (size_t k = at; k < at + 3 && k < data.size(); ++k)
            if (data[k] != ' ' && data[k] != '\r' && data[k] != '\n')
                language += data[k];
    }
    if (lines.empty())
        return 0;
    if (parser != nullptr)
        FindParserActivate(parser);
    u32 firstNew = static_cast<u32>(gList.size()) + 1;
    for (const std::string& line : lines) {
        if (gList.size() >= SRCHHIST_MAX_ENTRIES)
            break;
        std::string s = line;
        if (parser != nullptr)
            s = FindParserTranslate(parser, s.c_str(), language.c_str(), nullptr);
        // If translation yields nothing, the line is kept as it was in the file, so no entry is
        // lost.
        if (s.empty())
            s = line;
        // Numbers in the file count from its own first statement. With 4 entries already in the
        // list, firstNew is 5 and "#2" becomes "#6".
        if (firstNew != 1 && s.find('#') != std::string::npos)
            s = Renumber(s, 0, firstNew - 1);
        SearchEntry_t e{};
        e.statement = NewText(s);
        gList.push_back(e);
    }
    if (parser != nullptr)
        FindParserDeActivate(parser);
    // The number of the first entry added, or 0 if the list was already full.
    return gList.size() >= firstNew ? firstNew : 0;
}

u32 SrchHistLoad(const char* fileName) {
    return SrchHistLoadAs(nullptr, fileName);
}

mmHandle SrchHistGetDescription(const char* fileName) {
    std::string data;
    if (fileName == nullptr || !ReadFile(fileName, &data, kDescriptionRead)) {
        // Unlike loading, a failed read here leaves no error behind; the caller just gets null.
        ClearError();
        return nullptr;
    }
    if (data.size() < SRCHHIST_HEADER_SIZE || data.compare(0, 13, SRCHHIST_MAKER) != 0)
        return nullptr;
    size_t end = data.find_first_of("\r\n");
    // When no line end lies within the bytes read, `end` is npos and substr takes all of them.
    std::string line = data.substr(0, end);
    std::string text = line.size() > SRCHHIST_HEADER_SIZE ? line.substr(SRCHHIST_HEADER_SIZE) : "";
    if (text.size() > 3 && text[0] == '*' && text[1] != ' ')
        text = text.substr(4);
    return NewText(text);
}
