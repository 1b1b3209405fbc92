/*
 * Provides drawing targets that need no screen. The memory device records each drawing call as a
 * line of text, which TextAt reads back. The character devices treat coordinates as columns and
 * rows: DrawText fills rows_, EndPage joins the rows and hands them to Emit, and the subclass
 * decides where the text goes, to a string or a file. The file device also remembers in boundary_
 * the file length up to which the output is whole, so that a page that fails midway can be cut off
 * again.
 */
#include "outside/text/tddevice.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/error.h"
#include "outside/text/tdcharset.h"
#include "outside/text/tdfile.h"

namespace {

std::string Rect(const prRectangle& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

// A write the system took in part (and said so) is followed by one for the
// rest; only a write that takes nothing (a full disc, a lost drive) fails.
bool WriteWhole(const tdFileCalls& calls, const std::string& text, std::FILE* file) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t n = calls.write(text.data() + done, text.size() - done, file);
        // An answer larger than what was asked for counts as a failure too, since done would
        // otherwise run past the text. Ten bytes taken as 6 and then 4 make two rounds.
        if (n == 0 || n > text.size() - done)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

// ---- memory device ----------------------------------------------------------

tdMemoryDevice::tdMemoryDevice(int width, int height, int charWidth, int lineHeight)
    : area_(0, 0, width, height), char_width_(charWidth), line_height_(lineHeight) {}

tdMetrics tdMemoryDevice::GetMetrics(const tdFont&) {
    return {line_height_, line_height_ * 3 / 4, char_width_};
}

int tdMemoryDevice::GetTextWidth(const tdFont&, const char*, unsigned length, int) {
    return (int)length * char_width_;
}

// TextAt parses this layout, so the two must change together.
void tdMemoryDevice::DrawText(const tdFont&, tdColour, tdColour, int x, int y, const char* text,
                              unsigned length, int) {
    log.push_back("T " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::string(text, length));
}

void tdMemoryDevice::FillRect(const prRectangle& r, tdColour) {
    log.push_back("F " + Rect(r));
}
void tdMemoryDevice::InvertRect(const prRectangle& r) {
    log.push_back("I " + Rect(r));
}

void tdMemoryDevice::DrawHLine(int x1, int x2, int y, tdColour, int dotted) {
    log.push_back("H " + std::to_string(x1) + " " + std::to_string(x2) + " " + std::to_string(y) +
                  " " + std::to_string(dotted));
}

void tdMemoryDevice::DrawBitmap(const tdBitmap& b, int x, int y, tdColour) {
    log.push_back("B " + std::to_string(b.GetSize().width) + " " +
                  std::to_string(b.GetSize().height) + " " + std::to_string(x) + " " +
                  std::to_string(y));
}

int tdMemoryDevice::StartPage() {
    log.push_back("P+");
    return 0;
}

int tdMemoryDevice::EndPage() {
    ++pages;
    log.push_back("P-");
    return 0;
}

void tdMemoryDevice::Invalidate(const prRectangle*) {
    ++invalidations;
}

void tdMemoryDevice::SetVertScrollBar(long pos, long min, long max, long page) {
    vpos = pos, vmin = min, vmax = max, vpage = page;
}

void tdMemoryDevice::SetHorzScrollBar(long pos, long min, long max, long page) {
    hpos = pos, hmin = min, hmax = max, hpage = page;
}

void tdMemoryDevice::ShowCaret(int x, int y, int height) {
    caret_x = x, caret_y = y, caret_h = height, caret_visible = 1;
}

std::vector<std::pair<int, std::string>> tdMemoryDevice::TextAt(int y) const {
    std::vector<std::pair<int, std::string>> out;
    for (const std::string& l : log) {
        if (l.size() < 2 || l[0] != 'T')
            continue;
        int x = 0, ly = 0, used = 0;
        // %n stores the position reached but isn't counted in the result, so 2 means that both
        // numbers were read. used is where the text begins in the entry.
        if (std::sscanf(l.c_str(), "T %d %d %n", &x, &ly, &used) >= 2 && ly == y)
            out.emplace_back(x, l.substr((std::size_t)used));
    }
    return out;
}

// ---- character devices ------------------------------------------------------

tdCharDevice::tdCharDevice(long width, int pageLines)
    : width_(width <= 0 ? 0x7FFFFFFF : width), page_lines_(pageLines < 1 ? 1 : pageLines) {}

prRectangle tdCharDevice::GetArea() {
    // Widths beyond any real line stay clear of overflow in sums.
    long w = std::min<long>(width_, 0x3FFFFFFF);
    // Two widths of at most 0x3FFFFFFF add up to 0x7FFFFFFE, which still fits in 32 signed bits.
    return prRectangle(0, 0, (std::int32_t)w, page_lines_);
}

// Text that starts outside the page is dropped. Rows are made and padded with blanks on demand, so
// pieces may arrive in any order.
void tdCharDevice::DrawText(const tdFont&, tdColour, tdColour, int x, int y, const char* text,
                            unsigned length, int charSet) {
    if (y < 0 || x < 0 || y >= page_lines_)
        return;
    if (rows_.size() <= (std::size_t)y)
        rows_.resize((std::size_t)y + 1);
    std::string& row = rows_[(std::size_t)y];
    if (row.size() < (std::size_t)x)
        row.resize((std::size_t)x, ' ');
    std::string s = tdTranslator(charSet, target_set_).Convert(text, length);
    // Tabs and the placeholder character of graphics take one column each, so they become blanks.
    for (char& c : s)
        if (c == '\t' || c == '\x01')
            c = ' ';
    // Overwrites what lies there and extends the row if needed: "XY" at 2 in "abcdef" gives
    // "abXYef", and "XYZ" at 5 gives "abcdeXYZ". The padding above keeps row.size() - x from going
    // below zero.
    row.replace((std::size_t)x, std::min(s.size(), row.size() - (std::size_t)x), s);
}

int tdCharDevice::StartPage() {
    rows_.clear();
    return 0;
}

// Skipped rows come out as empty lines, while rows below the last one drawn aren't written. A page
// with nothing drawn succeeds without calling Emit.
int tdCharDevice::EndPage() {
    std::string out;
    for (std::string& r : rows_) {
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
        out += r;
        out += line_end_;
    }
    rows_.clear();
    if (out.empty())
        return 0;
    return Emit(out) ? 0 : -1;
}

// Goes straight to Emit without passing through rows_, so it isn't held back until the page ends.
void tdCharDevice::Write(const char* text, unsigned length, const tdFont*, int charSet) {
    if (text && length)
        Emit(tdTranslator(charSet, target_set_).Convert(text, length));
}

// tdFileDevice::Emit recognises this exact text, so a change here must be made there as well.
void tdCharDevice::WriteFormFeed() {
    Emit(std::string("\f") + line_end_);
}

tdASCIIDevice::tdASCIIDevice(long width, int charSet) : tdCharDevice(width) {
    target_set_ = charSet;
}

int tdASCIIDevice::Emit(const std::string& text) {
    text_ += text;
    return 1;
}

tdFileDevice::tdFileDevice(const char* fileName, int append, long width, int, int ansi)
    : tdCharDevice(width), name_(fileName ? fileName : "") {
    target_set_ = ansi ? cTD_CHARSET_ISO8859_1 : cTD_CHARSET_PC437;
    line_end_ = "\r\n";
    // Binary mode keeps the "\r\n" line ends as they are. With append off, an existing file is
    // emptied.
    if (!name_.empty())
        file_ = tdGetFileCalls().open(name_.c_str(), append ? "ab" : "wb");
    if (!file_) {
        // Made outside any output loop: the failure waits for the first write.
        error_ = cERROR_OPEN;
        SetError(cERROR_OPEN, name_.c_str());
    }
}

tdFileDevice::~tdFileDevice() {
    if (file_)
        tdGetFileCalls().close(file_);
}

int tdFileDevice::CloseFile() {
    if (!file_)
        return error_ == 0;
    std::FILE* file = file_;
    // Cleared before closing, so neither the destructor nor a second call closes the file again.
    file_ = nullptr;
    if (tdGetFileCalls().close(file) != 0) {
        // What the file holds can no longer be vouched for. Answered, not
        // raised: the output (and its error trap) is over.
        if (!error_)
            error_ = cERROR_WRITE;
        SetError(cERROR_WRITE, name_.c_str());
        return 0;
    }
    return error_ == 0;
}

// The first error is the one kept in error_. With a trap set, the trap is followed before SetError
// is reached.
void tdFileDevice::Fail(unsigned code) {
    if (!error_)
        error_ = code;
    if (NErrorTraps() > 0)
        FollowErrorTrap(code, name_.c_str());
    SetError(code, name_.c_str());
}

int tdFileDevice::StartPage() {
    in_page_ = 1;
    return tdCharDevice::StartPage();
}

// in_page_ stays set while the base class emits the page, so Emit leaves boundary_ alone; it moves
// on here once the whole page is written.
int tdFileDevice::EndPage() {
    int answer = tdCharDevice::EndPage();
    in_page_ = 0;
    if (answer == 0 && file_ && !error_)
        boundary_ = tdGetFileCalls().length(file_);
    return answer;
}

int tdFileDevice::Emit(const std::string& text) {
    // This is where a failed open is reported, on the first write.
    if (!file_) {
        Fail(cERROR_OPEN);
        return 0;
    }
    // After a failure nothing more is written, and the error isn't raised a second time.
    if (error_)
        return 0;
    // A page that fails midway (a full disc) is cut off again: the output
    // goes on with that page, whole, in the next file the user chooses.
    const tdFileCalls& calls = tdGetFileCalls();
    // Measured before the first write, so text already in an appended file lies before the
    // boundary and survives a cut.
    if (boundary_ < 0)
        boundary_ = calls.length(file_);
    // The flush brings a full disc to light now, while the page can still be cut off, and not at
    // closing.
    if (!WriteWhole(calls, text, file_) || calls.flush(file_) != 0) {
        std::clearerr(file_);
        // The cut comes before Fail, so the file already ends at the boundary when a trap is
        // followed.
        if (boundary_ >= 0)
            calls.cut(file_, boundary_);
        Fail(cERROR_WRITE);
        return 0;
    }
    // Text written outside a page (not the form feed that opens the next
    // one) is finished as it stands.
    if (!in_page_ && text != std::string("\f") + line_end_)
        boundary_ = calls.length(file_);
    return 1;
}
