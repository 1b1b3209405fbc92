/*
 * Reads servers' notices over the server access and shows them in two modal dialogs, one for a
 * range of servers and one for a single server. Each dialog's WinInit creates the display control
 * first, builds a font and a notice display over the control's device, names the servers, attaches
 * the display and then loads the text. OpenNotice builds up a session, a file and a pipe for one
 * server at a time, and CloseNotice takes them down in reverse. The display holds a lock on the
 * server access from its constructor to its destructor.
 */
#include "app/server/notices.h"

#include <windows.h>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "app/frame/dialogs.h"
#include "core/remote/netfile.h"
#include "core/remote/srvaccess.h"
#include "core/runtime/handle.h"
#include "core/runtime/vxfile.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwinctl.h"
#include "resources/help_contexts.h"
#include "resources/server_res.h"
#include "resources/terms_res.h"

namespace {

constexpr int kFontResource = IDF_TERMS_DIALOG;
constexpr int kFontType = VX_RT_FONT;
constexpr unsigned kListHelp = HELP_NOTICE_LIST;
constexpr unsigned kNoticeHelp = HELP_NOTICE;
constexpr unsigned kHeadingChars = 80;
constexpr unsigned long kDisplayMode = 2;
constexpr long kMargin = 3;

// The display goes into the dialog's display control, over its device.
std::unique_ptr<uiNoticeDisplay> MakeDisplay(tdWinDisplayControl* control, const tdWinFont& font,
                                             ServerAccess_t* access) {
    // The control has a device only once it is created, so callers must create it first and be
    // ready for null.
    if (!control || !control->GetDevice())
        return nullptr;
    return std::make_unique<uiNoticeDisplay>(*control->GetDevice(), font, access);
}

// The server's fields have a fixed size and may fill it without a terminator. An 8-byte field with
// 8 characters is read to its end and no further.
void SetItem(HWND dialog, int id, const char* text, size_t size) {
    std::string value(text, strnlen(text, size));
    ::SetDlgItemTextA(dialog, id, value.c_str());
}

}  // namespace

// ---- the notice display ----------------------------------------------------------------

uiNoticeDisplay::uiNoticeDisplay(tdDevice& device, const tdFont& font, ServerAccess_t* access)
    : qdMOTDDisplay(device, font),
      access_handle_(access),
      access_(access ? ServerAccessLock(access) : nullptr),
      arrow_(IDC_ARROW) {
    SetMargins(kMargin, kMargin);
    SetMode(kDisplayMode);
    // A notice is only read: the arrow stays over its text.
    SetCursor(cCURSOR_TEXT, &arrow_);
}

// The notice is closed first because disconnecting needs the access that is still locked; the
// unlock comes last.
uiNoticeDisplay::~uiNoticeDisplay() {
    CloseNotice();
    text_.SetPipe(nullptr);
    if (access_handle_)
        ServerAccessUnlock(access_handle_);
}

// Returns the same text object on every path. On failure it has no pipe and the header is left
// untouched. A session opened before the failure stays in session_ until the next CloseNotice.
core_Pipe* uiNoticeDisplay::OpenNotice(unsigned server, qdMOTDHeader& header) {
    CloseNotice();
    if (!access_)
        return &text_;
    session_ = access_->Connect(access_, static_cast<i32>(server));
    if (session_ == 0)
        return &text_;
    ServerInfo_t info{};
    const u32 status = access_->GetServerInfo(access_, session_, &info);
    if (!(status & SA_STATUS_LOGGED_IN))
        return &text_;  // a server the user is not logged in to shows nothing
    mmHandle handle = NetVXFileNoDBCreate(access_handle_, session_, "cfile:motd");
    auto* file = static_cast<VXFILE_T*>(handle);
    if (!file)
        return &text_;
    // The file is not yet in file_, so CloseNotice would not find it and it has to be destroyed
    // here.
    if (file->Open(file) != 1) {  // no notice on that server
        CoreHandleDestroy<VXFILE_T>(handle);
        return &text_;
    }
    // From here on CloseNotice destroys the file.
    file_ = handle;
    PipeFilePtrCreate(&pipe_, file);
    // Tells CloseNotice that pipe_ holds a real pipe; a zeroed one must not be destroyed.
    pipe_made_ = true;
    // Must come before the Close below, since it is the active pipe that keeps the file open.
    pipe_.Activate(&pipe_);
    file->Close(file);  // the pipe holds it open
    text_.SetPipe(&pipe_);
    text_.SetOffset(0);
    text_size_ = file->Size(file);
    text_.SetLength(text_size_);
    // Copies a fixed-size field up to its terminator or its end, so the header does not depend on
    // the local info.
    auto text = [](const char* value, size_t size) {
        return std::string(value, strnlen(value, size));
    };
    header.id = text(info.serverId, sizeof info.serverId);
    header.name = text(info.serverName, sizeof info.serverName);
    header.type = info.serverType;
    header.description = text(info.serverDesc, sizeof info.serverDesc);
    header.siteId = text(info.siteId, sizeof info.siteId);
    header.siteName = text(info.siteName, sizeof info.siteName);
    header.organisationId = text(info.orgId, sizeof info.orgId);
    header.organisationName = text(info.orgName, sizeof info.orgName);
    header.prefix = text(info.prefix, sizeof info.prefix);
    header.level = info.protocolLevel;
    header.loginMode = info.loginMode;
    return &text_;
}

// May be called at any time and repeatedly: each part is released only if it is there, and then
// reset. The order matters, as the pipe reads from the file and the file was made on the session.
void uiNoticeDisplay::CloseNotice() {
    text_.SetPipe(nullptr);
    if (pipe_made_) {
        // Every activation has to be undone before the pipe is destroyed; a count of 2 takes two
        // rounds.
        while (pipe_.activations > 0)
            pipe_.DeActivate(&pipe_);
        pipe_.Destroy(&pipe_);
        // Back to the zeroed state, ready for the next notice.
        pipe_ = PipeObject_t{};
        pipe_made_ = false;
    }
    if (file_) {
        CoreHandleDestroy<VXFILE_T>(file_);
        file_ = nullptr;
    }
    if (session_ != 0 && access_)
        access_->Disconnect(access_, session_);
    session_ = 0;
    text_size_ = 0;
}

// ---- the notices of every server -----------------------------------------------------------

uiNoticeListDialog::uiNoticeListDialog(vxApp* app, vxWindow* parent, ServerAccess_t* access,
                                       unsigned first, unsigned last)
    : vxDialogWindow(app, parent, IDD_SERVER_NOTICES, kListHelp),
      access_(access),
      first_(first),
      last_(last) {
    // The template's display control needs its window class first.
    tdWinDisplayControl::Initialise();
}

// The control keeps a pointer to the display, which is destroyed with the members after this body,
// so it is detached first.
uiNoticeListDialog::~uiNoticeListDialog() {
    if (control_)
        control_->ChangeTextDisplay(nullptr);
}

int uiNoticeListDialog::WinInit(vxEvent&) {
    RECT outer{};
    ::GetWindowRect(hwnd_, &outer);
    // Half of the space left over on each side centres the dialog: a width of 400 on a screen of
    // 1920 gives a left edge of 760.
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    ::SetWindowPos(hwnd_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    qdMOTDOptions options;
    vxResString heading(app_, IDS_SERVER_NOTICE_HEADING, kHeadingChars);
    options.SetString(0, heading.Addr());
    control_ = new tdWinDisplayControl(app_, this, IDC_SERVER_NOTICE_TEXT);
    control_->Create();
    // The display is built with a reference to this font. font_ is declared before display_, so
    // the display is destroyed first; keep that order.
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kFontResource, kFontType);
    display_ = MakeDisplay(control_, *font_, access_);
    // With no display or no notice in the range the dialog ends with 0 before anything is attached
    // or loaded.
    if (!display_ || display_->SetConnection(first_, last_, options) == 0) {
        EndDialog(0);
        return 1;
    }
    control_->ChangeTextDisplay(display_.get());
    display_->LoadText();
    if (HWND ok = ::GetDlgItem(hwnd_, IDOK))
        ::SetFocus(ok);
    uiRunDialogHook(this);
    return 0;
}

int uiNoticeListDialog::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == IDOK)
        EndDialog(1);
    return 1;
}

// ---- one server's notice ---------------------------------------------------------------

uiNoticeDialog::uiNoticeDialog(vxApp* app, vxWindow* parent, ServerAccess_t* access,
                               unsigned server)
    : vxDialogWindow(app, parent, IDD_SERVER_NOTICE, kNoticeHelp),
      access_(access),
      server_(server) {
    tdWinDisplayControl::Initialise();
}

uiNoticeDialog::~uiNoticeDialog() {
    if (control_)
        control_->ChangeTextDisplay(nullptr);
}

// Unlike the list dialog, this one stays open when there is no notice, because the server's
// identification is still worth showing.
int uiNoticeDialog::WinInit(vxEvent&) {
    qdMOTDOptions options;
    control_ = new tdWinDisplayControl(app_, this, IDC_SERVER_NOTICE_TEXT);
    control_->Create();
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kFontResource, kFontType);
    display_ = MakeDisplay(control_, *font_, access_);
    if (display_) {
        // A range of one server, first and last being the same.
        display_->SetConnection(server_, server_, options);
        control_->ChangeTextDisplay(display_.get());
        display_->LoadText();
    }
    if (HWND ok = ::GetDlgItem(hwnd_, IDOK))
        ::SetFocus(ok);
    ShowIdentification();
    uiRunDialogHook(this);
    return 0;
}

// The server's identification beside the information icon.
void uiNoticeDialog::ShowIdentification() {
    ::SendDlgItemMessageA(hwnd_, IDC_SERVER_NOTICE_ICON, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconA(nullptr, IDI_INFORMATION)), 0);
    // A lock of its own, apart from the display's, and paired with the unlock below. Without
    // access the fields keep the template's text.
    ServerAccess_t* access = access_ ? ServerAccessLock(access_) : nullptr;
    if (!access)
        return;
    // Zeroed, so that a failed connection shows empty fields.
    ServerInfo_t info{};
    // A short session of its own. The login status is not looked at here, so a server the user is
    // not logged in to can still be identified.
    const i32 session = access->Connect(access, static_cast<i32>(server_));
    if (session != 0) {
        access->GetServerInfo(access, session, &info);
        access->Disconnect(access, session);
    }
    ServerAccessUnlock(access_);
    SetItem(hwnd_, IDC_SERVER_NOTICE_ID, info.serverId, sizeof info.serverId);
    SetItem(hwnd_, IDC_SERVER_NOTICE_NAME, info.serverName, sizeof info.serverName);
    SetItem(hwnd_, IDC_SERVER_NOTICE_ORG_ID, info.orgId, sizeof info.orgId);
    SetItem(hwnd_, IDC_SERVER_NOTICE_ORG_NAME, info.orgName, sizeof info.orgName);
    SetItem(hwnd_, IDC_SERVER_NOTICE_SITE_ID, info.siteId, sizeof info.siteId);
    SetItem(hwnd_, IDC_SERVER_NOTICE_SITE_NAME, info.siteName, sizeof info.siteName);
}

int uiNoticeDialog::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == IDOK)
        EndDialog(1);
    return 1;
}
