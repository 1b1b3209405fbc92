/*
 * Stores text as paragraphs, each holding its characters in one string and a list of runs that say
 * how stretches of it look. Inserted text takes the current font, colours and character set
 * through Look, becomes runs in AppendPiece or PrependPiece, and lands in the last or first
 * paragraph depending on at_end_. A change to the paragraph list or to the text has to end in
 * Renumber, because offset lookups rely on the cached starts and indexes. Between calls there is
 * at least one paragraph, and the last one alone is open.
 */
#include "outside/text/tdbuffer.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

// Run starts count from the paragraph's own first character, so they stay right when the paragraph
// moves; start and index are caches written by Renumber. A paragraph "ab" spans 3 offsets once
// ended and 2 while open.
class tdParagraph {
  public:
    std::string text;
    std::vector<tdRun> runs;
    std::unique_ptr<tdParagraphInfo> info;
    std::shared_ptr<const tdRuler> ruler;
    unsigned hits = 0;
    bool ended = false;
    tdOffset start = 0;
    unsigned index = 0;

    tdOffset Span() const { return (tdOffset)text.size() + (ended ? 1 : 0); }
};

tdTextBuffer::tdTextBuffer() : ruler_(std::make_shared<tdRuler>()) {
    fonts_.push_back(std::make_unique<tdFont>());
    NewPara(false);
}

tdTextBuffer::~tdTextBuffer() = default;

// A new paragraph must follow the clearing at once, since front() and back() are used elsewhere
// without a check for an empty list. Paragraph pointers handed out earlier die here.
void tdTextBuffer::Reset() {
    paras_.clear();
    NewPara(false);
}

// Setting ended is left to the caller. The Renumber here runs before the paragraph has text, so
// callers that add some must renumber again.
tdParagraph* tdTextBuffer::NewPara(bool front) {
    auto p = std::make_unique<tdParagraph>();
    p->ruler = ruler_;
    tdParagraph* raw = p.get();
    if (front)
        paras_.insert(paras_.begin(), std::move(p));
    else
        paras_.push_back(std::move(p));
    Renumber();
    return raw;
}

void tdTextBuffer::Renumber() {
    tdOffset at = 0;
    for (unsigned i = 0; i < paras_.size(); ++i) {
        paras_[i]->index = i;
        paras_[i]->start = at;
        at += paras_[i]->Span();
    }
}

// Reuses an equal font from the table, comparing the classes first so that SameAs is asked about
// its own kind. Runs refer to fonts by index, so entries must not be moved or removed while runs
// exist.
void tdTextBuffer::SetFont(const tdFont& font) {
    for (unsigned i = 0; i < fonts_.size(); ++i)
        if (typeid(*fonts_[i]) == typeid(font) && fonts_[i]->SameAs(font)) {
            font_ = i;
            return;
        }
    fonts_.emplace_back(font.Clone());
    font_ = (unsigned)fonts_.size() - 1;
}

void tdTextBuffer::SetRuler(const tdRuler& ruler) {
    // A new ruler is made instead of changing the old one, which earlier paragraphs share and
    // keep.
    ruler_ = std::make_shared<tdRuler>(ruler);
    (at_end_ ? paras_.back() : paras_.front())->ruler = ruler_;
}

tdRun tdTextBuffer::Look(unsigned kind, unsigned appType, unsigned flags, unsigned style) const {
    tdRun r;
    r.kind = kind;
    r.appType = appType;
    r.flags = flags;
    r.style = style;
    r.charSet = charset_;
    r.font = font_;
    r.fg = fg_;
    r.bg = bg_;
    return r;
}

void tdTextBuffer::AppendPiece(tdParagraph* p, const char* text, unsigned length,
                               const tdRun& look) {
    tdRun r = look;
    r.start = (tdOffset)p->text.size();
    r.length = length;
    p->text.append(text, length);
    p->runs.push_back(std::move(r));
    if (look.IsHit())
        ++p->hits;
}

// Existing runs shift right to make room: a run at 0 moves to 3 when "abc" goes in front of it.
void tdTextBuffer::PrependPiece(tdParagraph* p, const char* text, unsigned length,
                                const tdRun& look) {
    for (tdRun& r : p->runs)
        r.start += length;
    tdRun r = look;
    r.start = 0;
    r.length = length;
    p->text.insert(0, text, length);
    p->runs.insert(p->runs.begin(), std::move(r));
    if (look.IsHit())
        ++p->hits;
}

unsigned tdTextBuffer::InsertRun(const char* text, unsigned length, const tdRun& look) {
    tdParagraph* p = at_end_ ? paras_.back().get() : paras_.front().get();
    if (at_end_)
        AppendPiece(p, text, length, look);
    else
        PrependPiece(p, text, length, look);
    Renumber();
    return length;
}

unsigned tdTextBuffer::InsertText(const char* text, unsigned length, unsigned appType,
                                  unsigned flags, unsigned style, const char* data,
                                  unsigned dataLength) {
    if (!text || length == 0)
        return 0;
    tdRun look = Look(cTD_RUN_TEXT, appType, flags, style);
    if (data && dataLength)
        look.data.assign(data, dataLength);
    tdRun tab = look;
    tab.kind = cTD_RUN_TAB;

    // Pieces between newlines; each piece splits further at tabs. At the
    // start, pieces go in from the last to the first, each before the other.
    std::vector<std::string> lines(1);
    for (unsigned i = 0; i < length; ++i) {
        if (text[i] == '\n')
            lines.emplace_back();
        else if (text[i] != '\r')
            lines.back() += text[i];
    }
    unsigned inserted = 0;
    // Cuts one line at its tabs, giving each tab a run of its own, so that "a", a tab and "b" make
    // three runs.
    auto putLine = [&](tdParagraph* p, const std::string& line) {
        std::vector<std::pair<std::string, bool>> parts;  // text, is tab
        std::string cur;
        for (char c : line) {
            if (c == '\t') {
                if (!cur.empty())
                    parts.emplace_back(std::move(cur), false);
                // A moved-from string has unspecified contents, so it is emptied explicitly before
                // it is used again.
                cur.clear();
                parts.emplace_back("\t", true);
            } else {
                cur += c;
            }
        }
        if (!cur.empty())
            parts.emplace_back(std::move(cur), false);
        if (at_end_) {
            for (auto& [s, isTab] : parts)
                AppendPiece(p, s.data(), (unsigned)s.size(), isTab ? tab : look);
        } else {
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                PrependPiece(p, it->first.data(), (unsigned)it->first.size(),
                             it->second ? tab : look);
        }
        inserted += (unsigned)line.size();
    };
    if (at_end_) {
        for (unsigned i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                // The current last paragraph is closed before its successor is added, which leaves
                // the new one as the open end.
                paras_.back()->ended = true;
                ++inserted;
                NewPara(false);
            }
            putLine(paras_.back().get(), lines[i]);
        }
    } else {
        // The last piece joins the existing first paragraph and the others become ended paragraphs
        // before it: "a\nb" put in front of "c" gives "a" and "bc", and the answer is 3.
        putLine(paras_.front().get(), lines.back());
        for (unsigned i = (unsigned)lines.size() - 1; i-- > 0;) {
            tdParagraph* p = NewPara(true);
            p->ended = true;
            ++inserted;
            putLine(p, lines[i]);
        }
    }
    // NewPara numbered the paragraphs before their text was in.
    Renumber();
    return inserted;
}

unsigned tdTextBuffer::InsertDrawn(const char* text, unsigned length, unsigned appType,
                                   unsigned flags) {
    if (!text || length == 0)
        return 0;
    return InsertRun(text, length, Look(cTD_RUN_DRAWN, appType, flags, 0));
}

// Ownership passes to the run's shared pointer, so a copied run shares the graphic and the last
// holder deletes it. The one placeholder character gives the graphic an offset of its own.
unsigned tdTextBuffer::InsertGraphic(tdGraphic* graphic, unsigned appType) {
    if (!graphic)
        return 0;
    tdRun look = Look(cTD_RUN_GRAPHIC, appType, 0, 0);
    look.graphic.reset(graphic);
    return InsertRun("\x01", 1, look);
}

// The run has no length, so no offset changes and RunAt passes over it.
void tdTextBuffer::InsertPageBreak() {
    InsertRun("", 0, Look(cTD_RUN_PAGEBREAK, 0, 0, 0));
}

tdOffset tdTextBuffer::GetLength() const {
    const tdParagraph& last = *paras_.back();
    return last.start + last.Span();
}

tdParagraphRef tdTextBuffer::NextPara(tdParagraphRef p) const {
    if (!ValidPara(p) || p->index + 1 >= paras_.size())
        return nullptr;
    return paras_[p->index + 1].get();
}

tdParagraphRef tdTextBuffer::PrevPara(tdParagraphRef p) const {
    if (!ValidPara(p) || p->index == 0)
        return nullptr;
    return paras_[p->index - 1].get();
}

// Finds the first paragraph that starts after the offset and steps back one: with starts 0, 4 and
// 9, offsets 4 to 8 give the second paragraph.
tdParagraphRef tdTextBuffer::FindPara(tdOffset offset) const {
    auto it = std::upper_bound(
        paras_.begin(), paras_.end(), offset,
        [](tdOffset o, const std::unique_ptr<tdParagraph>& p) { return o < p->start; });
    if (it == paras_.begin())
        return paras_.front().get();
    return (it - 1)->get();
}

// The cached index names the one slot to compare, so no search is needed.
int tdTextBuffer::ValidPara(tdParagraphRef p) const {
    return p && p->index < paras_.size() && paras_[p->index].get() == p;
}

tdOffset tdTextBuffer::ParaStart(tdParagraphRef p) const {
    return p->start;
}
unsigned tdTextBuffer::ParaLength(tdParagraphRef p) const {
    return (unsigned)p->text.size();
}
int tdTextBuffer::ParaEnded(tdParagraphRef p) const {
    return p->ended;
}
const std::string& tdTextBuffer::ParaText(tdParagraphRef p) const {
    return p->text;
}
const std::vector<tdRun>& tdTextBuffer::ParaRuns(tdParagraphRef p) const {
    return p->runs;
}
const tdRuler& tdTextBuffer::ParaRuler(tdParagraphRef p) const {
    return *p->ruler;
}
void tdTextBuffer::SetParaRuler(tdParagraphRef p, const tdRuler& ruler) {
    p->ruler = std::make_shared<tdRuler>(ruler);
}

// The clone is made before the old information is dropped, so info may be the paragraph's own.
void tdTextBuffer::SetInfo(tdParagraphRef p, const tdParagraphInfo& info) {
    p->info.reset(info.Clone());
}
void tdTextBuffer::ClearInfo(tdParagraphRef p) {
    p->info.reset();
}
tdParagraphInfo* tdTextBuffer::GetInfo(tdParagraphRef p) const {
    return p->info.get();
}
unsigned tdTextBuffer::GetHitCount(tdParagraphRef p) const {
    return p->hits;
}
void tdTextBuffer::SetHitCount(tdParagraphRef p, unsigned hits) {
    p->hits = hits;
}

// para is set even where the answer is null, as at a paragraph end.
const tdRun* tdTextBuffer::RunAt(tdOffset offset, tdParagraphRef* para) const {
    tdParagraph* p = FindPara(offset);
    if (para)
        *para = p;
    tdOffset in = offset - p->start;
    if (offset < p->start || in >= p->text.size())
        return nullptr;
    for (const tdRun& r : p->runs)
        if (r.length && in >= r.start && in < r.start + r.length)
            return &r;
    return nullptr;
}

int tdTextBuffer::GetRunType(tdOffset offset, int& text, unsigned& appType) const {
    const tdRun* r = RunAt(offset);
    if (!r)
        return 0;
    text = r->kind == cTD_RUN_TEXT || r->kind == cTD_RUN_TAB;
    appType = r->appType;
    return 1;
}

unsigned tdTextBuffer::GetPrevData(tdOffset offset, char* buffer, unsigned size) const {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    tdParagraph* p = FindPara(offset);
    tdOffset in = offset < p->start ? 0 : offset - p->start;
    const tdRun* found = nullptr;
    // Runs lie in order of their starts, so the last match is the nearest one.
    for (const tdRun& r : p->runs)
        if (r.start <= in && !r.data.empty())
            found = &r;
    if (!found)
        return 0;
    // One byte is kept for the terminator: size 4 and data "abcdef" give "abc" and the answer 3.
    unsigned n = (unsigned)std::min<std::size_t>(found->data.size(), size - 1);
    std::memcpy(buffer, found->data.data(), n);
    buffer[n] = 0;
    return n;
}

std::string tdTextBuffer::GetText(tdOffset from, tdOffset to) const {
    std::string out;
    if (to > GetLength())
        to = GetLength();
    for (const auto& p : paras_) {
        tdOffset s = p->start, e = p->start + p->Span();
        if (e <= from || s >= to)
            continue;
        tdOffset a = std::max(from, s) - s, b = std::min(to, e) - s;
        // The position just past the text stands for the paragraph end and comes out as a newline.
        for (tdOffset i = a; i < b; ++i)
            out += i < p->text.size() ? p->text[i] : '\n';
    }
    return out;
}

// Clips each paragraph that overlaps the part and rebuilds it in the copy. An empty part leaves
// just the one empty paragraph made by the constructor.
std::unique_ptr<tdTextBuffer> tdTextBuffer::Copy(tdOffset from, tdOffset to) const {
    auto copy = std::make_unique<tdTextBuffer>();
    // The font table is cloned in the same order, so the indexes in the copied runs still fit.
    copy->fonts_.clear();
    for (const auto& f : fonts_)
        copy->fonts_.emplace_back(f->Clone());
    copy->charset_ = charset_;
    if (to > GetLength())
        to = GetLength();
    bool first = true;
    for (const auto& p : paras_) {
        tdOffset s = p->start, e = p->start + p->Span();
        if (e <= from || s >= to || from >= to)
            continue;
        tdParagraph* q = first ? copy->paras_.back().get() : copy->NewPara(false);
        first = false;
        tdOffset a = std::max(from, s) - s, b = std::min(to, e) - s;
        tdOffset textEnd = std::min<tdOffset>(b, (tdOffset)p->text.size());
        if (a < textEnd)
            q->text = p->text.substr(a, textEnd - a);
        for (const tdRun& r : p->runs) {
            // Clips the run and counts its start from the cut: a run at 2 with length 6, cut to
            // 4..7, becomes start 0, length 3. A run without length is kept if it starts inside
            // the cut.
            tdOffset rs = std::max(r.start, a), re = std::min(r.start + r.length, textEnd);
            if (re < rs || (r.length && re == rs) ||
                (!r.length && (r.start < a || r.start >= textEnd)))
                continue;
            tdRun c = r;
            c.start = rs - a;
            // Hits are counted again from the runs that were kept, so a partly copied paragraph
            // doesn't inherit the whole count.
            c.length = re - rs;
            if (c.IsHit())
                ++q->hits;
            q->runs.push_back(std::move(c));
        }
        if (p->info)
            q->info.reset(p->info->Clone());
        q->ruler = p->ruler;
        // b passes the text length when the paragraph end itself lies in the part.
        q->ended = b > p->text.size();
    }
    // A copy that closes with a paragraph end still needs an open paragraph after it.
    if (copy->paras_.back()->ended)
        copy->NewPara(false);
    copy->Renumber();
    return copy;
}

void tdTextBuffer::RemoveFirst(unsigned n) {
    // The last paragraph is spared, so the buffer keeps its open end.
    n = std::min<unsigned>(n, (unsigned)paras_.size() - 1);
    paras_.erase(paras_.begin(), paras_.begin() + n);
    Renumber();
}

void tdTextBuffer::RemoveLast(unsigned n) {
    if (n == 0)
        return;
    n = std::min<unsigned>(n, (unsigned)paras_.size());
    paras_.erase(paras_.end() - n, paras_.end());
    // Once the open paragraph is gone, the one before it is an ended one, so a fresh open
    // paragraph follows: removing 1 of 3 leaves 3, the last of them empty.
    if (paras_.empty() || paras_.back()->ended)
        NewPara(false);
    Renumber();
}
