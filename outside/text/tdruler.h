// Paragraph layout: tab stops, margins, border and alignment. Positions are
// device units measured from the left edge of the display's text column.
#pragma once

#include <vector>

class tdRuler {
  public:
    // Alignment of a paragraph's lines.
    enum Alignment : int {
        cALIGN_LEFT = 0,
        cALIGN_CENTRE = 1,
        cALIGN_RIGHT = 2,
        cALIGN_JUSTIFY = 3,    // laid out as left: no stretched spaces
        cALIGN_UNWRAPPED = 4,  // left, lines break only at paragraph ends (tables, status lines)
    };
    // Four border styles: left, top, right, bottom. Only the top one is drawn:
    // 1 a solid line across the text column, 2 a dotted line (a gap in a
    // numbered sequence). Each drawn border takes a quarter line above the
    // paragraph on devices that draw.
    struct Border {
        unsigned char style[4] = {0, 0, 0, 0};
        bool operator==(const Border&) const = default;
    };
    static constexpr long cRIGHT_WIDTH_ALL = 0x7FFFFFFF;

    tdRuler() = default;

    void ClearTabStops() { tabs_.clear(); }
    // Tab stops stay sorted; a repeated position is kept once.
    void AddTabStop(long position);
    void SetTabStops(const std::vector<long>& positions);
    unsigned CountTabStops() const { return (unsigned)tabs_.size(); }
    long GetTabStop(unsigned i) const { return i < tabs_.size() ? tabs_[i] : 0; }
    // The position a tab at x moves to: the first stop right of x, else the
    // next multiple of defaultWidth.
    long NextTab(long x, long defaultWidth) const;

    // Left margin: where every line but the first starts. First indent: where
    // the first line starts. A left margin right of the first indent is a
    // hanging indent.
    void SetLeftMargin(long x) { left_ = x < 0 ? 0 : x; }
    long GetLeftMargin() const { return left_; }
    void SetFirstIndent(long x) { first_ = x < 0 ? 0 : x; }
    long GetFirstIndent() const { return first_; }
    // Right margin: mode 1 (the default) makes the text column at most width
    // units wide; mode 0 keeps width units free at the right of the display.
    void SetRightMargin(int mode, long width) {
        right_mode_ = mode;
        right_width_ = width < 0 ? 0 : width;
    }
    long GetRightMargin(int& mode) const {
        mode = right_mode_;
        return right_width_;
    }
    // The right edge of lines in a text column of the given width.
    long RightEdge(long available) const;

    void SetBorder(const Border& b) { border_ = b; }
    const Border& GetBorder() const { return border_; }
    void SetAlignment(int a) { alignment_ = a; }
    int GetAlignment() const { return alignment_; }
    int Wraps() const { return alignment_ != cALIGN_UNWRAPPED; }

    bool operator==(const tdRuler&) const = default;

  private:
    std::vector<long> tabs_;
    long left_ = 0;
    long first_ = 0;
    int right_mode_ = 1;
    long right_width_ = cRIGHT_WIDTH_ALL;
    Border border_;
    int alignment_ = cALIGN_LEFT;
};
