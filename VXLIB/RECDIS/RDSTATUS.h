// The status line of a records display: one line naming the record under
// the caret by its database's short label and its place in the database's
// table of contents ("Label : Part : Section"). The records display calls
// Update after every move; the line is made again only when the place
// changed in a way it shows, or when forced.
#pragma once

#include "VXLIB/RECDIS/RDOPTION.h"
#include "VXLIB/RECDIS/RDPARA.h"
#include "outside/text/tddisplay.h"
#include "prim/pralloc.h"

class rdRecordsDisplay;

class rdRecordsStatus : public tdMarkedTextDisplay {
  public:
    PR_ALLOCATED

    static constexpr unsigned cNO_TRUNCATION = 0xFFFFFFFFu;
    static constexpr unsigned cMIN_TRUNCATION = 4;

    // An empty line, unwrapped, without caret or scroll bars.
    rdRecordsStatus(tdDevice& device, const tdFont& font);
    ~rdRecordsStatus() override;

    int MoreTextAtEnd() override;
    // The status text of the shown place: the database label in bold, then
    // the table-of-contents path, then a newline.
    void GetTextAtEnd() override;

    // Takes the place of the display's active paragraph (not positioned).
    // Without one the line empties. Otherwise, when forced or when the place
    // is not the same as the one shown, the line is made again and painted
    // at once.
    virtual void Update(const rdRecordsDisplay& display, const rdOptions* options, int force);

    // The longest part of the path shown whole (at least 4); longer parts
    // are cut to truncation - 3 characters and "...".
    void SetTruncation(unsigned truncation);
    unsigned GetTruncation() const { return truncation_; }

    // The character set of the text, by the database's character-set name
    // (as the records display maps it; other names leave it unchanged).
    void SetCharSet(const char* name);
    using tdTextDisplay::SetCharSet;

    const rdRecordInfo& GetShown() const { return shown_; }
    const rdRecordsDisplay* GetDisplay() const { return display_; }

  protected:
    // The database label and the table-of-contents path, without the line's
    // end (subclasses add their own text after it).
    void InsertPlace();
    // The style of the label (bold) or of the rest (plain), through the
    // style hooks so that subclasses colour both.
    void SetStyle(unsigned styleWord);
    // Inserts the text of the table of contents' path of the shown entry.
    void InsertHierarchy();

  private:
    void InsertPart(const char* text);

    const rdRecordsDisplay* display_ = nullptr;
    const rdOptions* options_ = nullptr;
    rdRecordInfo shown_;
    int more_ = 0;
    unsigned truncation_ = cNO_TRUNCATION;
};
