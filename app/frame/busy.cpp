/*
 * Keeps the user informed, and the main window locked, while a long operation runs. Constructing a
 * uiBusyCallback disables the main window and shows a progress dialog, either at once or after a
 * delay watched by a timer; Report, SetText and SetPosition then feed it. The dialog, timer,
 * cursor and pending values live in one shared record, because the timer and gauge functions get
 * no object, so one indication is current at a time. End undoes the constructor's steps once,
 * called directly or by the destructor.
 */
#include "app/frame/busy.h"

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXTOP.h"
#include "VXLIB/RECDIS/RDOUTPUT.h"
#include "app/frame/appstart.h"
#include "app/frame/msgbox.h"
#include "app/frame/uiapp.h"
#include "core/runtime/error.h"

namespace {

constexpr int kCancel = 2;
constexpr int kGauge = IDC_FRAME_GAUGE;
constexpr int kText = IDC_FRAME_PROGRESS_TEXT;
constexpr unsigned kSecond = 1000;
// Report treats a higher type as 7, which has no text of its own.
constexpr unsigned kLastType = 9;

// The one indication and what it shares with its timer.
struct Shared {
    // Not owned: the constructor sets it, and End clears it only if it still points to the same
    // object.
    uiBusyCallback* current = nullptr;
    HWND focus = nullptr;
    unsigned delay = 0;  // seconds
    // Zero when no timer runs; Tick relies on that.
    UINT_PTR timer = 0;
    DWORD start = 0;
    // Owned here and deleted by End. The object can exist long before its window does, so users
    // test Handle() first.
    uiProgressDialog* dialog = nullptr;
    vxCursor* previous_cursor = nullptr;
    // Owned; while it is not null, the global cursor is the wait cursor and previous_cursor is the
    // one to put back.
    vxCursor* wait_cursor = nullptr;
    // The latest position and text reported before the dialog has a window; ShowDialog hands them
    // over.
    int pending_position = 0;
    std::string pending_text;
    // Tells an empty text that was set from no text at all.
    bool has_pending_text = false;
};
Shared shared;
uiBusyCallback::ClockFn clock_for_tests = nullptr;

DWORD Now() {
    return clock_for_tests ? clock_for_tests() : ::GetTickCount();
}

vxTopWindow* MainWindow() {
    uiApp* app = TheApp();
    return app ? app->GetMainWindow() : nullptr;
}

void RestoreCursor() {
    if (!shared.wait_cursor)
        return;
    // The old cursor goes back before the wait cursor is deleted, so a deleted cursor is never the
    // global one.
    vxWindow::ChangeGlobalCursor(shared.previous_cursor);
    delete shared.wait_cursor;
    shared.wait_cursor = nullptr;
    shared.previous_cursor = nullptr;
}

// The timer belongs to no window, so it is killed by the id SetTimer returned. The wait cursor
// lasts as long as the delay and ends here too.
void StopTimer() {
    if (shared.timer)
        ::KillTimer(nullptr, shared.timer);
    shared.timer = 0;
    RestoreCursor();
}

// The argument points to an int percentage; null is ignored. A plain function has no object, so it
// looks up the current indication at each call and does nothing when there is none.
void SetGauge(void* percent) {
    if (percent)
        if (uiBusyCallback* busy = uiBusyCallback::Current())
            busy->SetPosition(*static_cast<int*>(percent));
}

}  // namespace

// ---- the progress dialog ------------------------------------------------------------------

uiProgressDialog::uiProgressDialog(vxApp* app, int cancelShown)
    : vxModelessDialog(app, nullptr, kTemplate, 0), cancel_shown_(cancelShown) {
    register_ = 0;
}

uiProgressDialog::~uiProgressDialog() = default;

int uiProgressDialog::WinInit(vxEvent&) {
    cancel_ = new vxPushButton(app_, this, kCancel);
    // The Cancel button is created in either case and only hidden when it is not wanted.
    if (cancel_->Create() && !cancel_shown_)
        cancel_->Hide();
    text_ = new vxStaticText(app_, this, kText);
    text_->Create();
    gauge_ = new vxGauge(app_, this, kGauge);
    if (gauge_->Create()) {
        // With a range of 100 the gauge takes percentages as they are.
        gauge_->SetRange(100);
        gauge_->SetPos(0);
        HDC screen = ::GetDC(nullptr);
        bool mono = ::GetDeviceCaps(screen, NUMCOLORS) == 2 && ::GetDeviceCaps(screen, PLANES) == 1;
        ::ReleaseDC(nullptr, screen);
        gauge_->SetColors(mono ? RGB(0, 0, 0) : RGB(255, 0, 0), RGB(255, 255, 255));
    }
    return 1;
}

int uiProgressDialog::ButtonClick(vxControlEvent& e) {
    // The operation notices the error and stops; the dialog stays until then.
    if (e.GetControlId() == kCancel)
        SetError(ERR_WARNING);
    return 1;
}

// Writes only a changed text, which spares a redraw on each report. Null compares as empty.
// GetText returns at most 255 characters, so a longer text differs each time and is written again.
void uiProgressDialog::SetText(const char* text) {
    if (text_ && text_->Handle() && GetText() != (text ? text : ""))
        text_->SetText(text);
}

std::string uiProgressDialog::GetText() {
    char text[256] = "";
    if (text_ && text_->Handle())
        text_->GetText(text, sizeof text);
    return text;
}

// Before WinInit has made the gauge this does nothing; uiBusyCallback keeps early values as
// pending instead.
void uiProgressDialog::SetPosition(int percent) {
    if (gauge_ && gauge_->Handle() && gauge_->GetPos() != percent)
        gauge_->SetPos(percent);
}

int uiProgressDialog::GetPosition() const {
    return gauge_ ? gauge_->GetPos() : 0;
}

// ---- the indication -------------------------------------------------------------------------

uiBusyCallback* uiBusyCallback::Current() {
    return shared.current;
}

uiProgressDialog* uiBusyCallback::Dialog() {
    return shared.dialog;
}

void uiBusyCallback::SetClockForTests(ClockFn clock) {
    clock_for_tests = clock;
}

// 1-2. The base; the guide viewer closed. 3. Delay and Cancel by type.
// 4-5. The current indication, the focus kept, the dialog object.
// 6-7. The capture taken back, the main window (and its viewers) disabled.
// 8. With a delay: no yielding, the delay's timer and the wait cursor;
// without: the dialog at once.
uiBusyCallback::uiBusyCallback(unsigned type, core_CallbackReport* report, int owns)
    : core_Callback(report, owns), type_(type) {
    uiApp* app = TheApp();
    if (uiCommandBus* bus = TheBus())
        bus->CloseGuideWindow(0);
    shared.delay = 0;
    shared.pending_position = 0;
    shared.has_pending_text = false;
    // Types 1 and 4 wait 2 seconds, type 6 waits 5 and has no Cancel, type 9 shows at once without
    // Cancel, and the rest show at once.
    if (type_ == 1 || type_ == 4) {
        shared.delay = 2;
    } else if (type_ == 6) {
        shared.delay = 5;
        cancel_shown_ = 0;
    } else if (type_ == 9) {
        cancel_shown_ = 0;
    }
    shared.current = this;
    // Read before the main window is disabled and the dialog shown, so that End can return the
    // focus to the window that had it.
    shared.focus = ::GetFocus();
    // Makes only the object; its window comes with ShowDialog, perhaps never if the operation ends
    // within the delay.
    if (!shared.dialog && app)
        shared.dialog = new uiProgressDialog(app, cancel_shown_);
    // The capture is taken before the main window is disabled, which would
    // drop a capture its own windows hold.
    captured_ = ::GetCapture();
    if (captured_)
        ::ReleaseCapture();
    if (vxTopWindow* main = MainWindow())
        main->Disable();
    if (shared.delay) {
        if (app)
            app->SetPumpFilter(0, 0, 0xFFFFFFFFu);
        // The timer fires each second, not once at the end of the delay; Tick compares the time
        // passed. Being a thread timer, it reaches DelayTimer only when this thread dispatches
        // messages.
        shared.timer = ::SetTimer(nullptr, 0, kSecond, DelayTimer);
        shared.start = Now();
        shared.wait_cursor = new vxCursor(IDC_WAIT);
        shared.previous_cursor = vxWindow::ChangeGlobalCursor(shared.wait_cursor);
    } else {
        if (app)
            app->SetPumpFilter(1, 0, 0xFFFFFFFFu);
        ShowDialog();
    }
}

uiBusyCallback::~uiBusyCallback() {
    End();
}

void uiBusyCallback::ShowDialog() {
    uiProgressDialog* dialog = shared.dialog;
    // A dialog that already has a window is left as it is, so a second call changes nothing.
    if (!dialog || dialog->Handle())
        return;
    if (!dialog->Create())
        return;
    ::ShowWindow(dialog->Handle(), SW_SHOWNA);
    // The pending values go in once the controls exist. UpdateWindow then paints at once, since
    // the operation may not let messages through for a while. SW_SHOWNA above shows the dialog
    // without activating it.
    dialog->SetPosition(shared.pending_position);
    if (shared.has_pending_text)
        dialog->SetText(shared.pending_text.c_str());
    dialog->UpdateWindow();
}

void CALLBACK uiBusyCallback::DelayTimer(HWND, UINT, UINT_PTR, DWORD) {
    Tick();
}

void uiBusyCallback::TickForTests() {
    Tick();
}

// Once the delay has passed, and only while no other popup is up over the
// active window (a message box holds the dialog back), the dialog shows.
void uiBusyCallback::Tick() {
    uiBusyCallback* busy = shared.current;
    // KillTimer does not remove a WM_TIMER already in the queue, so a late tick can arrive after
    // StopTimer or End; it stops here.
    if (!busy || !shared.timer)
        return;
    // The unsigned difference stays right when the tick count wraps: start 0xFFFFFF00 and now
    // 0x00000800 give 0x900, or 2304 ms. With a delay of 2 that is over 2000 and the dialog shows;
    // exactly 2000 still waits for the next tick.
    if (Now() - shared.start <= shared.delay * kSecond)
        return;
    uiApp* app = TheApp();
    vxTopWindow* active = app ? app->GetActiveWindow() : nullptr;
    HWND a = active ? active->Handle() : nullptr;
    // GetLastActivePopup answers the window itself when it has no popup. The timer keeps running
    // here, so a later tick tries again.
    if (a && ::GetLastActivePopup(a) != a)
        return;
    StopTimer();
    if (app)
        app->SetPumpFilter(1, 0, 0xFFFFFFFFu);
    busy->ShowDialog();
}

// Turns the report's counts into the text of this type and the gauge position. The answer is 1 in
// each case; Cancel reaches the operation through SetError, not through this value.
int uiBusyCallback::Report() {
    core_CallbackReport* report = GetReport();
    vxApp* app = TheApp();
    // The count is of finished items, so the one in work is one more: 4 done of 10 gives 5 and 10.
    // Without a report both are 0.
    long current = report ? static_cast<long>(report->GetNumberProcessed()) + 1 : 0;
    long total = report ? static_cast<long>(report->GetTotal()) : 0;
    switch (type_ > kLastType ? 7u : type_) {
        case 0:
            SetText(FormatResourceMessage(app, IDS_FRAME_DOWNLOADING, current, total));
            break;
        case 2: {
            // Only an rdCallbackReport knows a page number; for another kind, or none, the cast
            // gives null and the item number is used.
            auto* page = dynamic_cast<rdCallbackReport*>(report);
            SetText(
                FormatResourceMessage(app, IDS_FRAME_PRINTING,
                                      page ? static_cast<long>(page->GetPageNumber()) : current));
            break;
        }
        case 3:
            SetText(FormatResourceMessage(app, IDS_FRAME_WORKING));
            break;
        case 5:
            SetText(FormatResourceMessage(app, IDS_FRAME_RECORD_OF, current, total));
            break;
        case 8:
            SetText(FormatResourceMessage(app, IDS_FRAME_ITEM_OF, current, total));
            break;
        case 9:
            SetText(FormatResourceMessage(app, IDS_FRAME_WAIT));
            break;
        default:
            break;
    }
    // Types without a text still move the gauge.
    if (report)
        SetPosition(static_cast<int>(report->GetPercent()));
    return 1;
}

void uiBusyCallback::SetText(const char* text) {
    if (shared.dialog && shared.dialog->Handle()) {
        shared.dialog->SetText(text);
    } else {
        // Null is kept as an empty text and still counts as set. A later call replaces an earlier
        // one, so the dialog opens with the newest text.
        shared.pending_text = text ? text : "";
        shared.has_pending_text = true;
    }
}

void uiBusyCallback::SetPosition(int percent) {
    if (shared.dialog && shared.dialog->Handle())
        shared.dialog->SetPosition(percent);
    else
        shared.pending_position = percent;
}

// Null for types other than 1 and 4, so the caller must test before calling it.
uiBusyCallback::ProgressFn uiBusyCallback::GetProgressFunction() const {
    return type_ == 1 || type_ == 4 ? SetGauge : nullptr;
}

// 1. The delay's timer and cursor; 2. the main window enabled; 3. the
// dialog gone; 4. the pump idle again; 5. the active window on top; 6. the
// capture given back with a button release; 7. the focus given back.
void uiBusyCallback::End() {
    // Makes a second End do nothing, so the destructor after an explicit End cannot tear down an
    // indication begun in between.
    if (ended_)
        return;
    ended_ = true;
    // First, so that no tick can show the dialog while the rest is being undone.
    StopTimer();
    // The main window is enabled before the dialog goes, because a disabled window cannot take the
    // activation when the dialog's window is destroyed.
    if (vxTopWindow* main = MainWindow())
        main->Enable();
    delete shared.dialog;
    shared.dialog = nullptr;
    if (shared.current == this)
        shared.current = nullptr;
    uiApp* app = TheApp();
    if (app)
        app->SetPumpFilter(0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    shared.pending_text.clear();
    shared.has_pending_text = false;
    if (vxTopWindow* active = app ? app->GetActiveWindow() : nullptr)
        if (active->Handle())
            ::SetWindowPos(active->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The window may have been destroyed during the operation, hence IsWindow. The real button
    // release may have gone elsewhere while the capture was taken away, so one is posted to let
    // the window finish its drag.
    if (captured_ && ::IsWindow(captured_)) {
        ::SetCapture(captured_);
        ::PostMessageA(captured_, WM_LBUTTONUP, 0, 0);
    }
    // The focus comes after enabling the main window, since a disabled window should not receive
    // it; a window that is gone is skipped.
    if (shared.focus && ::IsWindow(shared.focus))
        ::SetFocus(shared.focus);
    shared.focus = nullptr;
}
