// The records display: a record set shown as one long, scrolling, formatted
// text that the display generates paragraph by paragraph on demand. Every
// paragraph carries an rdParagraphInfo naming its record, field and
// sub-position; the operations here find the way back from text offsets to
// those places.
//
// This is the display's first form: its members, the start of forward
// generation at a record, and the operations that read places out of the
// loaded text (the active paragraph and the record info the status line
// shows). The generation of paragraphs (MoreTextAtEnd, GetTextAtEnd and
// their mirrors) and navigation build on it.
#pragma once

#include "VXLIB/RECDIS/RDOPTION.h"
#include "VXLIB/RECDIS/RDPARA.h"
#include "VXLIB/RECDIS/RDSERVIC.h"
#include "outside/prim/pralloc.h"
#include "outside/text/tddisplay.h"

class rdRecordsStatus;

class rdRecordsDisplay : public tdMarkedTextDisplay {
  public:
    PR_ALLOCATED

    rdRecordsDisplay(tdDevice& device, const tdFont& font);
    // Deletes the table of contents.
    ~rdRecordsDisplay() override;

    rdRecordSet* GetRecordSet() const { return recordset; }
    const rdOptions* GetOptions() const { return options; }
    // The status line updated after moves (not owned; null: none).
    void SetStatus(rdRecordsStatus* line) { status = line; }
    rdRecordsStatus* GetStatus() const { return status; }
    // Added to record numbers in progress reports of paged output.
    unsigned long GetDisplayNumberOffset() const { return display_number_offset_; }
    void SetDisplayNumberOffset(unsigned long offset) { display_number_offset_ = offset; }

    // Prepares forward generation from the start of a record: generation
    // runs at the end of the text and the next paragraph is the record's
    // first (field 0, sub-position 0), with no paragraph before it. Answers
    // 0, with no next paragraph, without a record set, for an empty one and
    // for a record not below the set's count.
    int Position(unsigned long record);

    // The information of the paragraph holding the offset; the offset moves
    // to the paragraph's start. 0 when no paragraph information is found.
    int GetParagraphInfo(unsigned& offset, rdParagraphInfo& info) const;
    // The paragraph's information; a paragraph without any takes that of the
    // next paragraph with information when it holds text, else that of the
    // previous one. 0 when none is found.
    int GetParagraphInfo(tdParagraphRef para, rdParagraphInfo& info) const;
    // The paragraph at the caret (one character back when the caret stands
    // after a line's last character); 0 without text.
    int GetActiveInfo(rdParagraphInfo& info) const;
    // The record info of the active paragraph with the display's table of
    // contents (positioned: see rdRecordInfo); 0 without an active
    // paragraph of a record.
    int GetRecordInfo(rdRecordInfo& info, int positioned) const;

  protected:
    rdRecordsStatus* status = nullptr;  // not owned
    rdRecordSet* recordset = nullptr;   // the set shown
    rdOptions* options = nullptr;       // the options last given; not owned
    // Table of contents of the set's first database; owned.
    rdTableOfContents* toc = nullptr;
    rdParagraphInfo next;  // the paragraph generation makes next
    // The paragraph made last: at the end of the text when generating
    // forwards, at its start when generating backwards.
    rdParagraphInfo last;
    int at_end = 1;  // 1: generating at the end of the text; 0: at its start

  private:
    // The buffer of a display that is only read (the base's accessor is not
    // const).
    tdTextBuffer& Buffer() const { return const_cast<rdRecordsDisplay*>(this)->GetBuffer(); }
    static const rdParagraphInfo* InfoOf(const tdTextBuffer& buffer, tdParagraphRef para);

    unsigned long display_number_offset_ = 0;
};
