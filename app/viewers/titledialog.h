// The database title dialog: after databases open, one page per database
// family of the session, each with a fixed header, the family's title page
// (KV_GUID's title display) and, beside it, a sponsor's picture: the one
// the title page names (through the session's graphic cache), else a
// graphic file the settings name in section [Sponsor] under the family
// code. Previous and Next step through the families; OK ends it.
#pragma once

#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "core/runtime/mm.h"
#include "outside/guid/ggtitle.h"
#include "outside/text/tddisplay.h"
#include "resources/guide_res.h"
#include "resources/help_contexts.h"

class gsGraphicControl;
class tdWinCursor;
class tdWinDisplayControl;
class tdWinFont;
class uiDatabaseSession;
class uiMemberList;
class vxPushButton;
struct GraphicDataObject_t;

// The header above every page: the language library's texts 5835-5838.
class uiTitleHeaderDisplay : public tdTextDisplay {
  public:
    uiTitleHeaderDisplay(vxApp* app, tdDevice& device, const tdFont& font);
    ~uiTitleHeaderDisplay() override;

  protected:
    int MoreTextAtEnd() override { return pending_; }
    void GetTextAtEnd() override;

  private:
    vxApp* app_;
    int pending_ = 1;
    std::unique_ptr<tdWinCursor> arrow_;
};

// The title page: bold, underlined and italic from the style word.
class uiTitleDisplay : public ggTitleDisplay {
  public:
    uiTitleDisplay(tdDevice& device, const tdFont& font);
    ~uiTitleDisplay() override;

  protected:
    void SetFont(const tdTextElement& element) override;

  private:
    std::unique_ptr<tdWinCursor> arrow_;
};

class uiTitleDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_TITLE_DIALOG;
    static constexpr unsigned kHelp = HELP_DATABASE_INFO;
    enum Control {
        kNext = IDC_TITLE_NEXT,
        kPrevious = IDC_TITLE_PREVIOUS,
        kHeader = IDC_TITLE_HEADER,
        kTitle = IDC_TITLE_TEXT,
        kSponsor = IDC_TITLE_SPONSOR,
    };

    // Over the session's distinct members (one per family).
    uiTitleDialog(vxApp* app, vxWindow* parent, uiDatabaseSession* session);
    ~uiTitleDialog() override;

    unsigned GetIndex() const { return index_; }
    // The title display (null before the dialog is up).
    uiTitleDisplay* GetTitleDisplay() const { return title_.get(); }
    // Whether a sponsor's picture shows.
    bool HasSponsor() const { return sponsor_shown_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    void Centre();
    void ShowMember();
    void ShowSponsor();
    // A picture from a graphic file; false when the file is no graphic.
    bool LoadSponsorFile(const std::string& path);
    void ReleaseSponsor();
    // The title page beside a sponsor of that width (0: full width).
    void PlaceTitle(long sponsorWidth);
    void Step(int delta);

    uiDatabaseSession* session_;
    uiMemberList* members_ = nullptr;
    unsigned count_ = 0;
    unsigned index_ = 0;
    vxPushButton* ok_ = nullptr;
    vxPushButton* next_ = nullptr;
    vxPushButton* previous_ = nullptr;
    tdWinDisplayControl* header_control_ = nullptr;
    tdWinDisplayControl* title_control_ = nullptr;
    gsGraphicControl* sponsor_ = nullptr;
    std::unique_ptr<tdWinFont> font_;
    std::unique_ptr<uiTitleHeaderDisplay> header_;
    std::unique_ptr<uiTitleDisplay> title_;
    std::unique_ptr<ggTitleOptions> options_;
    // The page's picture reference, when the cache gave its graphic.
    std::string cached_key_;
    // A picture from a graphic file: the file, the graphic over it.
    mmHandle sponsor_file_ = nullptr;
    mmHandle graphic_handle_ = nullptr;
    GraphicDataObject_t* graphic_ = nullptr;
    bool sponsor_shown_ = false;
};
