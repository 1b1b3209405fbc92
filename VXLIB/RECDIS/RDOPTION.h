// Display options of a records display: what the text is for (showing,
// printing, downloading), which fields and how they are labelled, the
// marker column, page breaks, rulers and margins, and the markup level the
// record set is given.
//
// The records display keeps a pointer to the options it was last given and
// does not copy them; a change takes effect when the owner hands the object
// to the display again. The five strings of the base (tdOptions) are used as:
//   0  the line of a record without fields to show (a newline is appended)
//   1  field label with labels 1: printf (display name, long name)
//   2  field label with labels 0: printf (display name)
//   3  record title: printf (relative record + 1, records, database name)
//   4  argument of the status line's hierarchy text
// each converted from the string character set to the default one by the
// translator before it goes into the text. A label string holding a tab
// sets the width of the label column (its text before the first tab).
#pragma once

#include "outside/text/tdoptions.h"
#include "prim/pralloc.h"

class rdOptions : public tdOptions {
  public:
    PR_ALLOCATED

    enum Usage { Show = 0, Print = 1, Download = 2 };
    // 0: string 2 with the display name; 1: string 1 with the display name
    // and the long name; 2: no labels.
    enum FieldLabels { DisplayNameLabels = 0, LongNameLabels = 1, NoLabels = 2 };

    static constexpr unsigned cDEFAULT_MARKUP_LEVEL = 103;
    static constexpr long cRULER_WIDTH_ALL = 0x7FFFFFFF;

    // Every argument has its default, so this is also the default
    // constructor. The field list (null: the record set's default) is taken
    // over as it is: it must come from the primitives allocator (prAlloc);
    // the options free it.
    rdOptions(Usage usage = Show, FieldLabels labels = DisplayNameLabels, char* fieldList = nullptr,
              int indent = 1, int embeddedGraphics = 1, int recordNumbers = 0, long leftMargin = 0,
              long rightMargin = 0, int rulerMode = 1, long rulerWidth = cRULER_WIDTH_ALL,
              int markerIcons = 0, int markerBorder = 0, int recordBreaks = 0, int tableBreaks = 0,
              unsigned markupLevel = cDEFAULT_MARKUP_LEVEL);
    // Copies hold their own copy of the field list. Should the allocator
    // refuse it, the copy has no field list.
    rdOptions(const rdOptions& source);
    rdOptions& operator=(const rdOptions& source);
    ~rdOptions() override;

    rdOptions& SetUsage(Usage usage) {
        usage_ = usage;
        return *this;
    }
    // Stores a copy of the list (null: none) and frees the old one. When the
    // allocator refuses the copy the old list stays and the answer is 0.
    int SetFieldList(const char* fieldList);
    rdOptions& SetFieldLabels(FieldLabels labels) {
        labels_ = labels;
        return *this;
    }
    rdOptions& SetIndent(int on) {
        indent_ = on;
        return *this;
    }
    rdOptions& SetEmbeddedGraphics(int on) {
        embedded_graphics_ = on;
        return *this;
    }
    rdOptions& SetRecordNumbers(int on) {
        record_numbers_ = on;
        return *this;
    }
    // The two arguments of every ruler's right margin (tdRuler::SetRightMargin).
    rdOptions& SetRulerWidth(int mode, long width) {
        ruler_mode_ = mode;
        ruler_width_ = width;
        return *this;
    }
    rdOptions& SetMarkerIcons(int on) {
        marker_icons_ = on;
        return *this;
    }
    rdOptions& SetMarkerBorder(int on) {
        marker_border_ = on;
        return *this;
    }
    rdOptions& SetRecordBreaks(int on) {
        record_breaks_ = on;
        return *this;
    }
    rdOptions& SetTableBreaks(int on) {
        table_breaks_ = on;
        return *this;
    }
    rdOptions& SetMarkupLevel(unsigned level) {
        markup_level_ = level;
        return *this;
    }

    Usage GetUsage() const { return usage_; }
    // Null: the record set's default list.
    const char* GetFieldList() const { return field_list_; }
    FieldLabels GetFieldLabels() const { return labels_; }
    int GetIndent() const { return indent_; }
    int GetEmbeddedGraphics() const { return embedded_graphics_; }
    int GetRecordNumbers() const { return record_numbers_; }
    long GetRulerWidth(int& mode) const {
        mode = ruler_mode_;
        return ruler_width_;
    }
    int GetMarkerIcons() const { return marker_icons_; }
    int GetMarkerBorder() const { return marker_border_; }
    int GetRecordBreaks() const { return record_breaks_; }
    int GetTableBreaks() const { return table_breaks_; }
    unsigned GetMarkupLevel() const { return markup_level_; }

  private:
    // A copy of the text from the primitives allocator; null for null or
    // when the allocator refuses.
    static char* CopyList(const char* list);

    Usage usage_;
    char* field_list_;
    FieldLabels labels_;
    int indent_;
    int record_numbers_;
    int ruler_mode_;
    long ruler_width_;
    int marker_icons_;
    int marker_border_;
    int record_breaks_;
    int table_breaks_;
    unsigned markup_level_;
    int embedded_graphics_;
};
