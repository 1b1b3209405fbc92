// The records display of printing and downloading: it writes on a printer
// or file device, and ahead of the records it can put a title, a heading,
// the notes of the open databases and the search history listing (which
// searches found the records). Text styles take the colours of the output
// options. The caller gives it the records (ShowRecords) and runs an
// rdOutputRecords over it, which pulls the text page by page.
#pragma once

#include "app/frame/recordspane.h"
#include "app/logic/outputlisting.h"
#include "app/logic/settingsfile.h"

class uiMemberList;
class uiSearchHistory;
class vxApp;

class uiOutputDisplay : public uiRecordsDisplay {
  public:
    // colours: the eleven colours of the options' scheme (copied).
    uiOutputDisplay(tdDevice& device, const tdFont& font, vxApp* app, const uiColour* colours);
    ~uiOutputDisplay() override;

    // The history is listed ahead of the records; with markedOutput (the
    // marked records of the entry numbered currentEntry are output) that
    // entry is starred.
    void SetHistory(uiSearchHistory* history, unsigned currentEntry, bool markedOutput);
    void RequestTitle() { title_pending_ = 1; }
    void RequestHeading() { heading_pending_ = 1; }
    // The database notes ("D49") of the members (not owned).
    void RequestNotes(uiMemberList* members);

    int MoreTextAtEnd() override;
    void GetTextAtEnd() override;
    void SetTextFgColour(unsigned style, unsigned variant, int flags, unsigned heading) override;
    void SetTextBgColour(unsigned style, unsigned variant, int flags, unsigned heading) override;
    void SetTextFont(unsigned style, unsigned variant, int flags, unsigned heading) override;

  private:
    // Text of the program's own, in the look of the style, ended by two
    // newlines.
    void InsertOwnText(const std::string& text, unsigned style);
    // Answers whether any member had notes.
    bool InsertNotes();
    void InsertHistoryLine();
    void InsertPlain(const std::string& text);

    vxApp* app_;
    uiSearchHistory* history_ = nullptr;
    unsigned current_entry_ = 0;
    bool marked_output_ = false;
    unsigned history_lines_ = 0;
    int title_pending_ = 0;
    int heading_pending_ = 0;
    int notes_pending_ = 0;
    uiMemberList* notes_members_ = nullptr;
    uiColour colours_[kSchemeColours] = {};
};
