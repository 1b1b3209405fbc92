/*
 * Pages through the session's distinct members, filling a fixed header, a title page and an
 * optional picture for the one at index_. WinInit builds the controls and displays and shows the
 * first page; after that a page change goes through Step, which releases the old picture, loads
 * the new page and only then looks for its picture, because the title display is what names it. A
 * picture comes from the session's cache or from a file. cached_key_ or the two memory handles
 * record which, and ReleaseSponsor works from them.
 */
#include "app/viewers/titledialog.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/session.h"
#include "app/logic/graphiccache.h"
#include "app/logic/guide.h"
#include "app/viewers/graphicviewer.h"
#include "core/dbfiles/graphicdata.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/vxfile.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwinctl.h"
#include "resources/guide_res.h"
#include "resources/terms_res.h"
#include "wrap/database.h"
#include "wrap/hotlink.h"

namespace {

constexpr int kFontResource = IDF_TERMS_DIALOG;
constexpr int kFontType = VX_RT_FONT;
constexpr int kMargin = 3;
constexpr int kHeaderFirst = IDS_GUIDE_HEADER_1;
constexpr int kHeaderLast = IDS_GUIDE_HEADER_4;
constexpr int kMsgCaption = IDS_GUIDE_TITLEDIALOG_CAPTION;
constexpr int kMsgNoTitle = IDS_GUIDE_NO_TITLE;
constexpr int kMsgEmptyTitle = IDS_GUIDE_EMPTY_TITLE;
constexpr int kHeaderChars = 255;
constexpr int kOptionChars = 81;
// The buffer adds one for the terminator, so a path of up to 256 characters fits;
// GetPrivateProfileStringA cuts a longer one.
constexpr DWORD kSponsorPathChars = 256;
constexpr char kSponsorSection[] = "Sponsor";
// Style bits of the title page's text.
constexpr unsigned kBold = 0x100;
constexpr unsigned kUnderline = 0x200;
constexpr unsigned kItalic = 0x400;

// GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
// client coordinates. Mapping the rectangle as two points converts both corners at once.
RECT ChildRect(HWND dialog, HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TitleRect ToTitleRect(const RECT& r) {
    return TitleRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

// ---- the header -----------------------------------------------------------------------------

uiTitleHeaderDisplay::uiTitleHeaderDisplay(vxApp* app, tdDevice& device, const tdFont& font)
    : tdTextDisplay(device, font), app_(app), arrow_(std::make_unique<tdWinCursor>(IDC_ARROW)) {
    SetMargins(kMargin, kMargin);
    SetMode(cMODE_VSCROLL);
    SetCursor(cCURSOR_TEXT, arrow_.get());
}

// Defined here and not in the header, where tdWinCursor is only declared: unique_ptr needs the
// complete type to delete it.
uiTitleHeaderDisplay::~uiTitleHeaderDisplay() = default;

void uiTitleHeaderDisplay::GetTextAtEnd() {
    // MoreTextAtEnd returns this flag, so clearing it reports the end of the text: one call
    // supplies the whole header.
    pending_ = 0;
    SetCharSet(cTD_CHARSET_ISO8859_1);
    // The loop counts through the ids, so the header strings must keep consecutive numbers in the
    // resources.
    for (int id = kHeaderFirst; id <= kHeaderLast; ++id) {
        const std::string text = AppStringIfAny(app_->ResHandle(), id, kHeaderChars);
        InsertText(text.data(), static_cast<unsigned>(text.size()), 0);
    }
    // No break is put between the strings above; one they need must be in their own text.
    InsertText("\n", 1, 0);
}

// ---- the title page -------------------------------------------------------------------------

uiTitleDisplay::uiTitleDisplay(tdDevice& device, const tdFont& font)
    : ggTitleDisplay(device, font), arrow_(std::make_unique<tdWinCursor>(IDC_ARROW)) {
    SetMargins(kMargin, kMargin);
    SetMode(cMODE_VSCROLL);
    SetCursor(cCURSOR_TEXT, arrow_.get());
}

uiTitleDisplay::~uiTitleDisplay() = default;

// Starts each time from a clone of the default font, so no style carries over from the element
// before. A style of 0x500 (0x100 + 0x400) gives bold italic without underline. Bold is only ever
// switched on, so a bold default font stays bold, whereas underline and italic follow the element
// both ways.
void uiTitleDisplay::SetFont(const tdTextElement& element) {
    std::unique_ptr<tdFont> font(GetDefaultFont().Clone());
    if (element.style & kBold)
        font->SetBold(1);
    font->SetUnderline((element.style & kUnderline) != 0);
    font->SetItalic((element.style & kItalic) != 0);
    ChangeFont(*font);
}

// ---- the dialog -----------------------------------------------------------------------------

uiTitleDialog::uiTitleDialog(vxApp* app, vxWindow* parent, uiDatabaseSession* session)
    : vxDialogWindow(app, parent, kTemplate, kHelp), session_(session) {
    gsGraphicControl::RegisterWindowClass(app);
    tdWinDisplayControl::Initialise();
    // Without a session the list stays null and the count 0; ShowMember and ShowSponsor then find
    // no member to look up.
    members_ = session ? session->GetDistinctMembers() : nullptr;
    count_ = members_ ? members_->Count() : 0;
}

uiTitleDialog::~uiTitleDialog() {
    ReleaseSponsor();
    // The displays are destroyed with the dialog's members, after this body has run, so the
    // controls have to let go of them first.
    if (header_control_)
        header_control_->ChangeTextDisplay(nullptr);
    if (title_control_)
        title_control_->ChangeTextDisplay(nullptr);
}

// Centres on the primary screen, not on the parent window. A 400 by 300 dialog on a 1024 by 768
// screen goes to (312, 234); one larger than the screen gets a negative origin.
void uiTitleDialog::Centre() {
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::MoveWindow(hwnd_, x, y, width, height, TRUE);
}

int uiTitleDialog::WinInit(vxEvent&) {
    Centre();
    ok_ = new vxPushButton(app_, this, IDOK);
    ok_->Create();
    previous_ = new vxPushButton(app_, this, kPrevious);
    previous_->Create();
    next_ = new vxPushButton(app_, this, kNext);
    next_->Create();
    // index_ is still 0, so there is no earlier page and Previous is disabled outright; only Next
    // depends on the count.
    const TitleSteps steps = TitleStepsAt(index_, count_);
    ::EnableWindow(previous_->Handle(), FALSE);
    ::EnableWindow(next_->Handle(), steps.next ? TRUE : FALSE);
    // Both displays are built on this font. It is declared before them in the class and so is
    // destroyed after them.
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kFontResource, kFontType);

    header_control_ = new tdWinDisplayControl(app_, this, kHeader);
    header_control_->Create();
    if (tdWinDevice* device = header_control_->GetDevice()) {
        header_ = std::make_unique<uiTitleHeaderDisplay>(app_, *device, *font_);
        header_control_->ChangeTextDisplay(header_.get());
        // The header is the same for all pages and is loaded once; the title display gets its text
        // in ShowMember instead.
        header_->LoadText();
    }
    // The options must exist before ShowMember, which sets the character set in them and passes
    // them on with the database.
    options_ = std::make_unique<ggTitleOptions>();
    options_->SetString(ggTitleOptions::cNO_TITLE,
                        AppStringIfAny(app_->ResHandle(), kMsgNoTitle, kOptionChars).c_str());
    options_->SetString(ggTitleOptions::cEMPTY_TITLE,
                        AppStringIfAny(app_->ResHandle(), kMsgEmptyTitle, kOptionChars).c_str());
    title_control_ = new tdWinDisplayControl(app_, this, kTitle);
    title_control_->Create();
    if (tdWinDevice* device = title_control_->GetDevice()) {
        title_ = std::make_unique<uiTitleDisplay>(*device, *font_);
        title_control_->ChangeTextDisplay(title_.get());
    }
    ShowMember();
    sponsor_ = new gsGraphicControl(app_, this, kSponsor);
    sponsor_->Create();
    ShowSponsor();
    if (ok_->Handle())
        ::SetFocus(ok_->Handle());
    // Runs last, when the page, the picture and the focus are in place.
    uiRunDialogHook(this);
    return 0;
}

// The member's title page and the caption with its title.
void uiTitleDialog::ShowMember() {
    uiMemberInfo* member = members_ ? members_->Get(index_) : nullptr;
    if (!member || !title_)
        return;
    core_Database* database =
        session_->GetDatabase() ? session_->GetDatabase()->GetMember(member->GetName()) : nullptr;
    // The options object is shared by all pages, so the character set is renewed before each load;
    // otherwise the previous member's would still apply.
    options_->SetDefaultCharSet(TitleCharSet(member->GetInfoText(CFG_C00_ALL)));
    title_->SetDatabase(database, options_.get());
    // An error left by loading the page is dropped, not reported, and the caption is set
    // regardless.
    ClearError();
    SetCaption(FormatResourceMessage(app_, kMsgCaption, member->GetTitle()));
}

void uiTitleDialog::ShowSponsor() {
    sponsor_shown_ = false;
    if (!sponsor_ || !title_)
        return;
    // The title page's own picture, through the session's graphic cache. A
    // reference that gives no graphic counts as none.
    const std::string key = title_->GetSponsorshipGraphic();
    uiGraphicCache* cache = session_ ? session_->GetGraphicCache() : nullptr;
    if (!key.empty() && cache) {
        if (GraphicDataObject_t* graphic = cache->GetGraphic(key)) {
            // The key is kept only when a graphic came back, so ReleaseSponsor drops from the
            // cache just what was obtained here.
            cached_key_ = key;
            sponsor_->SetGraphic(graphic, cache->GetHotlink());
            sponsor_shown_ = true;
        }
        ClearError();
    }
    // Else a graphic file the settings name for the family.
    uiMemberInfo* member = members_ ? members_->Get(index_) : nullptr;
    if (!sponsor_shown_ && member) {
        char path[kSponsorPathChars + 1] = "";
        ::GetPrivateProfileStringA(kSponsorSection, member->GetFamily(), "", path, sizeof path,
                                   IniPath());
        // A missing setting leaves the path empty and ends the test. Mode 0 of _access asks only
        // whether the file exists; whether it holds a usable graphic is settled by
        // LoadSponsorFile.
        if (path[0] && ::_access(path, 0) == 0 && LoadSponsorFile(path)) {
            sponsor_->SetGraphic(graphic_, nullptr);
            sponsor_shown_ = true;
        }
    }
    if (sponsor_shown_) {
        const RECT r = ChildRect(hwnd_, sponsor_->Handle());
        ::ShowWindow(sponsor_->Handle(), SW_SHOW);
        PlaceTitle(r.right - r.left);
    } else {
        ::ShowWindow(sponsor_->Handle(), SW_HIDE);
        PlaceTitle(0);
    }
}

// A file that is no readable graphic gives no sponsor, as a missing file.
bool uiTitleDialog::LoadSponsorFile(const std::string& path) {
    // Overwrites both handles, so any earlier picture must have been released before, as Step
    // does.
    sponsor_file_ = PhysicalFileCreate(path.c_str());
    graphic_handle_ =
        sponsor_file_ ? FileGraphicDataCreate(GRAPHIC_SOURCE_TIFF, sponsor_file_) : nullptr;
    ClearError();
    if (!graphic_handle_) {
        ReleaseSponsor();
        return false;
    }
    // The graphic stays locked as long as it is shown, since graphic_ points into the locked
    // memory; ReleaseSponsor unlocks it.
    graphic_ = static_cast<GraphicDataObject_t*>(mmLock(graphic_handle_));
    return true;
}

// Undoes either kind of picture, the control letting go first so that it never holds a destroyed
// graphic. Each part clears its own marker, so a repeated call, or one after a half-finished
// LoadSponsorFile, finds only what is left.
void uiTitleDialog::ReleaseSponsor() {
    if (sponsor_)
        sponsor_->SetGraphic(nullptr, nullptr);
    if (!cached_key_.empty()) {
        if (uiGraphicCache* cache = session_ ? session_->GetGraphicCache() : nullptr)
            cache->Drop(cached_key_);
        cached_key_.clear();
    }
    if (graphic_handle_) {
        // The graphic goes before the file it was created over, and is destroyed while still
        // locked, because graphic_ is needed for the call.
        graphic_->Destroy(graphic_);
        mmUnlock(graphic_handle_);
        mmFree(graphic_handle_);
        graphic_handle_ = nullptr;
        graphic_ = nullptr;
    }
    if (sponsor_file_) {
        auto* file = static_cast<VXFILE_T*>(sponsor_file_);
        file->Destroy(file);
        mmFree(sponsor_file_);
        sponsor_file_ = nullptr;
    }
    // InvalidateRect with a null window would redraw all windows on the desktop, hence the check
    // of the handle.
    if (sponsor_ && sponsor_->Handle())
        ::InvalidateRect(sponsor_->Handle(), nullptr, TRUE);
}

// Moves the title page and repaints what its left edge uncovered or covered. If that edge goes
// from 10 to 130, the strip runs from 10 to 130, and likewise on the way back; an unmoved edge
// gives an empty strip.
void uiTitleDialog::PlaceTitle(long sponsorWidth) {
    if (!header_control_ || !title_control_ || !title_control_->Handle())
        return;
    const RECT header = ChildRect(hwnd_, header_control_->Handle());
    const RECT before = ChildRect(hwnd_, title_control_->Handle());
    const TitleRect area = TitleArea(ToTitleRect(header), ToTitleRect(before), sponsorWidth);
    ::MoveWindow(title_control_->Handle(), area.left, area.top, area.right - area.left,
                 area.bottom - area.top, TRUE);
    // The strip the title page left or took.
    RECT strip{std::min(before.left, area.left), area.top, std::max(before.left, area.left),
               area.bottom};
    ::InvalidateRect(hwnd_, &strip, TRUE);
}

void uiTitleDialog::Step(int delta) {
    const unsigned to = TitleStep(index_, count_, delta);
    // An unchanged index means there is no page that way, and the present page and picture are
    // left alone.
    if (to == index_)
        return;
    index_ = to;
    // Has to come before ShowSponsor, which would overwrite cached_key_ or the handles and leave
    // the old picture unreleased.
    ReleaseSponsor();
    ShowMember();
    const TitleSteps steps = TitleStepsAt(index_, count_);
    ::EnableWindow(next_->Handle(), steps.next ? TRUE : FALSE);
    ::EnableWindow(previous_->Handle(), steps.previous ? TRUE : FALSE);
    // At either end one button has just been disabled, perhaps the one clicked, so the focus moves
    // to the other to keep the keyboard working.
    if (!steps.previous)
        ::SetFocus(next_->Handle());
    else if (!steps.next)
        ::SetFocus(previous_->Handle());
    ShowSponsor();
}

int uiTitleDialog::ButtonClick(vxControlEvent& e) {
    switch (e.GetControlId()) {
        case IDOK:
        case IDCANCEL:
            // Released while the controls still exist; the destructor's own call then finds no
            // picture left to free.
            ReleaseSponsor();
            EndDialog(e.GetControlId() == IDOK ? 1 : 0);
            break;
        case kNext:
            Step(+1);
            break;
        case kPrevious:
            Step(-1);
            break;
        default:
            break;
    }
    return 1;
}
