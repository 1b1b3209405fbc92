/*
 * Shows a database's table of contents as a tree, together with the records of the entry chosen in
 * it. Work arrives as bus commands: ShowTocEntry fills the tree or moves it, then sends
 * ShowTocEntryRecords, which the records pane turns into a record set. Selection and activation in
 * the tree travel as WM_COMMAND to the tree pane, whose Dispatch hands them to its list-box
 * methods. The screen switches between a split layout and a full-height tree, and keeps that state
 * in toc_full_. Controls must be created before the tree, which draws on their devices, and must
 * let go of it before it is destroyed.
 */
#include "app/contents/tocscreen.h"

#include <cstring>

#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/msgbox.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/logic/cmdbus.h"
#include "app/logic/screens.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdwinctl.h"
#include "outside/text/tdwinlist.h"
#include "resources/app_res.h"
#include "resources/frame_res.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"
#include "wrap/toc.h"

namespace {

constexpr unsigned kHelp = HELP_TOC_SCREEN;
constexpr int kFullHeight = 100;
// Sent with FocusPane when the split layout returns; uiTocPane answers its own kind, 5, and passes
// this one on.
constexpr int kRecordsPaneKind = 3;
// The tree's font and the status's (a font resource of type 257).
constexpr int kTreeFont = IDF_SEARCH_RECORDS;
constexpr int kFontType = VX_RT_FONT;
constexpr unsigned kStatusTruncation = 32;
// How entries without a title show their level's name (the hierarchy text).
constexpr int kTextUntitledPrefix = IDS_APP_HIERARCHY;
// The marker icons of the records pane (two columns: unmarked, marked;
// rows: record, heading part, field) and the tree's state icons (open,
// closed, leaf, top to bottom).
constexpr int kMarkerIcons = IDB_FRAME_MARKERS;
constexpr int kStateIcons = IDB_FRAME_TOC_STATES;
constexpr int kMarkCursor = IDCUR_FRAME_MARK;
constexpr int kTreeCursor = IDCUR_FRAME_TREE;

// Callers must be ready for null, which is the result when there is no application object.
uiDatabaseSession* TocSession(vxApp* owner) {
    uiApp* app = ProgramApp(owner);
    return app ? app->GetSession() : nullptr;
}

// Shows the hourglass for the length of a scope, so early returns restore the cursor too. Copying
// is barred because a second copy would restore it a second time.
class TocWaitCursor {
  public:
    TocWaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    // SetCursor gave null if no cursor was showing before; the arrow is used then, since setting
    // null would remove the cursor from the screen.
    ~TocWaitCursor() { ::SetCursor(old_ ? old_ : ::LoadCursorA(nullptr, IDC_ARROW)); }
    TocWaitCursor(const TocWaitCursor&) = delete;
    TocWaitCursor& operator=(const TocWaitCursor&) = delete;

  private:
    HCURSOR old_;
};

// Cells of a bitmap resource cut into a grid (null when it is missing).
std::unique_ptr<tdBitmap> BitmapCell(HBITMAP strip, int columns, int rows, int column, int row) {
    // Without a strip the result is an empty tdBitmap object, not a null pointer, so MakeTree can
    // fill its array without checks.
    if (!strip)
        return std::make_unique<tdBitmap>();
    BITMAP size{};
    ::GetObjectA(strip, sizeof size, &size);
    // The cell size follows from the bitmap: a strip of 32 by 48 in 2 columns and 3 rows gives
    // cells of 16 by 16, and column 1, row 2 starts at (16, 32). Pixels left over by the division
    // belong to no cell.
    const int w = size.bmWidth / columns, h = size.bmHeight / rows;
    return std::make_unique<tdWinBitmap>(strip, column * w, row * h, w, h);
}

}  // namespace

// ---- the screen ---------------------------------------------------------------------------------

uiTocScreen::uiTocScreen(vxApp* app, vxWindow* parent) : uiScreenWindow(app, parent) {
    if (uiCommandBus* bus = TheBus()) {
        bus->Register<&uiTocScreen::OnHideList>(cmd::SetListPaneHidden, this);
        bus->Register<&uiTocScreen::OnFullHeight>(cmd::SetTocListFullHeight, this);
        bus->Register<&uiTocScreen::OnResetLayout>(cmd::ResetTocLayout, this);
    }
}

// The handlers are bound to this object, so they have to leave the bus before it goes away.
uiTocScreen::~uiTocScreen() {
    if (uiCommandBus* bus = TheBus())
        bus->UnregisterAll(this);
}

int uiTocScreen::WinInit(vxEvent& e) {
    uiScreenWindow::WinInit(e);
    bar_ = new uiButtonBar(app_, this, kBarOfToc, kHelp);
    bar_->Create();
    toc_ = new uiTocPane(app_, this);
    toc_->Create();
    // The pane makes its list control in its own WinInit, so the control can be asked for only
    // after Create.
    if (toc_->GetListControl())
        SetInitialFocus(toc_->GetListControl());
    records_ = new uiTocRecordsPane(app_, this);
    records_->Create();
    // The panes get their places before the window is shown.
    Layout();
    ::ShowWindow(hwnd_, SW_SHOW);
    return 1;
}

// Command 112: the tree hidden or shown, only on the active screen.
intptr_t uiTocScreen::OnHideList(uiCommand& e) {
    // An inactive screen passes the command on and leaves its own tree as it is.
    if (!IsActive())
        return uiCommandBus::kPass;
    return ToggleListPane(e.Int(1), list_hidden_, toc_, records_);
}

// Command 142: the tree at full height, whatever screen is active (leaving
// any screen returns this one to the split layout).
intptr_t uiTocScreen::OnFullHeight(uiCommand& e) {
    return SetFullHeight(e.Int(1));
}

intptr_t uiTocScreen::OnResetLayout(uiCommand&) {
    // Request 1 means back to the split layout, the same value the tree pane sends when a screen
    // is left.
    SetFullHeight(1);
    return 0;
}

// Turns the request into a wanted state through ApplyToggle, switches both panes to it and returns
// the state now in force.
intptr_t uiTocScreen::SetFullHeight(int request) {
    const int state = ApplyToggle(request, toc_full_);
    // Nothing is laid out and no focus moves when the state already holds, so callers may send the
    // request without asking first.
    if (state == toc_full_)
        return state;
    uiCommandBus* bus = TheBus();
    if (state) {
        // The pane is disabled as well as hidden, so it cannot take the keyboard focus while the
        // tree has the whole height.
        if (records_ && records_->Handle()) {
            ::ShowWindow(records_->Handle(), SW_HIDE);
            ::EnableWindow(records_->Handle(), FALSE);
        }
        if (toc_) {
            // This also brings up the pane's own layout buttons, which uiTocPane::SetHeight shows
            // for this one value.
            toc_->SetHeight(kFullHeight);
            toc_->SetBorder(0);
        }
        // The tree pane's OnFocus receives this and moves the focus to the list, unless the tree
        // is empty.
        if (bus)
            bus->FocusPane(uiTocPane::kPaneKind);
    } else {
        if (toc_) {
            toc_->SetHeight(0);
            toc_->SetBorder(1);
        }
        // The pane is enabled and shown before FocusPane is sent, because Windows gives no focus
        // to a disabled window.
        if (records_ && records_->Handle()) {
            ::EnableWindow(records_->Handle(), TRUE);
            ::ShowWindow(records_->Handle(), SW_SHOW);
        }
        if (bus)
            bus->FocusPane(kRecordsPaneKind);
    }
    // Stored after FocusPane, so a handler that reads IsTocFull during that command still sees the
    // old state.
    toc_full_ = state;
    Layout();
    // Paints at once instead of waiting for the message queue to run empty.
    if (hwnd_)
        ::UpdateWindow(hwnd_);
    return state;
}

// ---- the tree -----------------------------------------------------------------------------------

uiTocTreeList::uiTocTreeList(tdWinListControl& control, const tdFont& font,
                             std::unique_ptr<tdBitmap> bitmaps[cBITMAPS])
    : tcTocTreeList(*control.GetDevice(), font, bitmaps), control_(control) {}

// SendMessage returns only after the pane has dealt with the notice. The list's handle goes along
// in lParam because Dispatch compares it; a control without a parent window drops the notice.
void uiTocTreeList::Notify(int code) {
    HWND list = control_.Handle();
    HWND parent = list ? ::GetParent(list) : nullptr;
    if (parent)
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(uiTocPane::kList, code),
                       reinterpret_cast<LPARAM>(list));
}

void uiTocTreeList::SelectionsChanged() {
    // The base class deals with the change first, so the pane's UpdateButtons runs after it.
    tcTocTreeList::SelectionsChanged();
    Notify(LBN_SELCHANGE);
}

void uiTocTreeList::Activate() {
    Notify(LBN_DBLCLK);
}

void uiTocTreeList::MarksChanged() {
    // The command comes back to uiTocPane::OnMarks, which redraws the tree's marker icons.
    if (uiCommandBus* bus = TheBus())
        bus->NotifyMarksChanged(0);
}

// ---- the tree pane ------------------------------------------------------------------------------

uiTocPane::uiTocPane(vxApp* app, uiTocScreen* screen)
    : uiPane(app, screen, kTemplate, kHelp, 1), screen_(screen) {
    // The template names both control classes.
    tdWinListControl::Initialise();
    tdWinDisplayControl::Initialise();
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiTocPane::OnLeaving>(cmd::NotifyScreenDeactivated, this);
        bus->Register<&uiTocPane::OnShowEntry>(cmd::ShowTocEntry, this);
        bus->Register<&uiTocPane::OnSession>(cmd::SetDatabase, this);
        bus->Register<&uiTocPane::OnColours>(cmd::NotifyColoursChanged, this);
        bus->Register<&uiTocPane::OnClipboard>(cmd::FindClipboardTarget, this);
        bus->Register<&uiTocPane::OnFocus>(cmd::FocusPane, this);
        bus->Register<&uiTocPane::OnMarks>(cmd::NotifyMarksChanged, this);
    }
}

uiTocPane::~uiTocPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
    // The controls point at tree_ and status_, which are destroyed after this body has run, so
    // both are detached here first.
    if (list_control_)
        list_control_->ChangeList(nullptr);
    if (status_control_)
        status_control_->ChangeTextDisplay(nullptr);
}

int uiTocPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    // Pairs the address of a member with its control number, so that one loop can create the
    // buttons and fill the members.
    const std::pair<vxPushButton**, int> buttons[] = {
        {&records_, kRecords},    {&open_, kOpen},       {&close_, kClose},
        {&close_all_, kCloseAll}, {&current_, kCurrent}, {&extra_, kLayoutExtra}};
    for (const auto& [button, id] : buttons) {
        *button = new vxPushButton(app_, this, id);
        (*button)->Create();
    }
    // Stays off until an entry's records have been asked for: ShowRecordsOf and OnShowEntry turn
    // it on, and a change of database turns it off again.
    Enable(current_, false);
    list_control_ = new tdWinListControl(app_, this, kList);
    list_control_->Create();
    status_control_ = new tdWinDisplayControl(app_, this, kStatus);
    status_control_->Create();
    // Needs the devices of both controls, so it must follow their Create calls.
    MakeTree();
    for (int i = 0; i < 3; ++i) {
        layout_[i] = nullptr;
        // A layout button that the template lacks stays null, and SetHeight skips it.
        if (!hwnd_ || !::GetDlgItem(hwnd_, kLayoutSplit + i))
            continue;
        // Control numbers and bitmap numbers run in step, so both resource ranges must stay
        // consecutive and in the same order.
        layout_[i] =
            new uiBitmapButton(app_, this, kLayoutSplit + i, IDB_FRAME_LAYOUT_SPLIT + i, 1);
        layout_[i]->Create();
    }
    // Hides the layout buttons just made, as the screen starts in the split layout.
    SetHeight(0);
    ApplyColours();
    return 1;
}

void uiTocPane::MakeTree() {
    // With either device absent tree_ and status_ stay null, which is why the other methods test
    // them before use.
    if (!list_control_->GetDevice() || !status_control_->GetDevice())
        return;
    HINSTANCE library = app_->ResHandle();
    font_ = std::make_unique<tdWinFont>(library, kTreeFont, kFontType);
    const char* prefix = FormatResourceMessage(app_, kTextUntitledPrefix);
    options_.SetString(0, prefix ? prefix : "");

    std::unique_ptr<tdBitmap> bitmaps[tcTocTreeList::cBITMAPS];
    HBITMAP markers = ::LoadBitmapA(library, MAKEINTRESOURCEA(kMarkerIcons));
    // Cells 0 and 1 are the unmarked record and heading part, 2 and 3 the same two marked. The
    // strip's third row, for fields, is not cut here.
    bitmaps[0] = BitmapCell(markers, 2, 3, 0, 0);
    bitmaps[1] = BitmapCell(markers, 2, 3, 0, 1);
    bitmaps[2] = BitmapCell(markers, 2, 3, 1, 0);
    bitmaps[3] = BitmapCell(markers, 2, 3, 1, 1);
    HBITMAP states = ::LoadBitmapA(library, MAKEINTRESOURCEA(kStateIcons));
    // Rows 0 to 2 become bitmaps 4 to 6: open, closed and leaf.
    for (int row = 0; row < 3; ++row)
        bitmaps[4 + row] = BitmapCell(states, 1, 3, 0, row);
    if (markers)
        ::DeleteObject(markers);
    if (states)
        ::DeleteObject(states);
    tree_ = std::make_unique<uiTocTreeList>(*list_control_, *font_, bitmaps);

    cursors_[0] = std::make_unique<tdWinCursor>(IDC_ARROW);
    cursors_[1] = std::make_unique<tdWinCursor>(library, kTreeCursor);
    cursors_[2] = std::make_unique<tdWinCursor>(IDC_WAIT);
    cursors_[3] = std::make_unique<tdWinCursor>(library, kMarkCursor);
    // A cursor resource that did not load is replaced by the arrow. The tree gets plain pointers;
    // cursors_ stays the owner.
    for (unsigned i = 0; i < 4; ++i)
        tree_->SetCursor(i, cursors_[i]->Handle() ? cursors_[i].get() : cursors_[0].get());

    status_ = std::make_unique<tcContentsStatus>(*status_control_->GetDevice(), *font_);
    status_->SetTruncation(kStatusTruncation);
    // Ties the path below the tree to it. The controls are given the tree and the status last,
    // when both are set up; the destructor undoes those two steps.
    tree_->SetStatus(status_.get());
    list_control_->ChangeList(tree_.get());
    status_control_->ChangeTextDisplay(status_.get());
}

// Reads the system colours anew at each call, so OnColours has only to call it again after a
// change.
void uiTocPane::ApplyColours() {
    const tdColour window(::GetSysColor(COLOR_WINDOW));
    const tdColour text(::GetSysColor(COLOR_WINDOWTEXT));
    if (tree_) {
        tree_->SetBackground(window);
        tdListItemInfo& info = tree_->GetInfo();
        info.GetBuffer().SetBgColour(window);
        info.GetBuffer().SetFgColour(text);
        info.HighlightColour() = tdColour(::GetSysColor(COLOR_HIGHLIGHT));
        info.GreyTextColour() = tdColour(::GetSysColor(COLOR_GRAYTEXT));
    }
    if (status_) {
        status_->SetBackground(window);
        status_->SetTextColour(text);
        status_->GetBuffer().SetBgColour(window);
        status_->GetBuffer().SetFgColour(text);
    }
    // FALSE asks for no erasing, so the old picture stays until the control paints over it.
    if (list_control_ && list_control_->Handle())
        ::InvalidateRect(list_control_->Handle(), nullptr, FALSE);
    if (status_control_ && status_control_->Handle())
        ::InvalidateRect(status_control_->Handle(), nullptr, FALSE);
}

// Ignores a button that is null or has no window, so command handlers may call it at any time.
void uiTocPane::Enable(vxPushButton* button, bool on) {
    if (button && button->Handle())
        on ? button->Enable() : button->Disable();
}

// The dialog's default button is the one the Enter key presses.
void uiTocPane::MakeDefault(int id) {
    if (hwnd_)
        ::SendMessageA(hwnd_, DM_SETDEFID, id, 0);
}

// The buttons follow the selected entry: records for an entry that holds
// them, open or close by its state, close-all while anything is open.
void uiTocPane::UpdateButtons() {
    tcTocTreeItem* item = tree_ ? tree_->GetSelectedTocItem() : nullptr;
    // With nothing selected the buttons keep their last state.
    if (!item)
        return;
    Enable(records_, item->IsRecordItem() != 0);
    switch (item->GetState()) {
        case tdTreeItem::cLEAF:
            // A leaf can be neither opened nor closed, so Enter goes to its records, just as a
            // double click does. In all three cases the default moves away before a button is
            // disabled.
            MakeDefault(kRecords);
            Enable(open_, false);
            Enable(close_, false);
            break;
        case tdTreeItem::cCLOSED:
            Enable(open_, true);
            MakeDefault(kOpen);
            Enable(close_, false);
            break;
        default:
            Enable(close_, true);
            MakeDefault(kClose);
            Enable(open_, false);
            break;
    }
    // Depends on the whole tree and not on the selected entry, which may itself be closed while
    // others are open.
    Enable(close_all_, !tree_->IsAllContracted());
}

void uiTocPane::SetHeight(int height) {
    const bool full = height == kFullHeight;
    for (int i = 0; i < 3; ++i)
        if (layout_[i]) {
            // At full height the middle button is shown pressed; in the split layout all three are
            // up and hidden.
            layout_[i]->SetDown(full && i == 1 ? 1 : 0);
            if (layout_[i]->Handle())
                ::ShowWindow(layout_[i]->Handle(), full ? SW_SHOW : SW_HIDE);
        }
    if (extra_ && extra_->Handle())
        ::ShowWindow(extra_->Handle(), full ? SW_SHOW : SW_HIDE);
    pmPane::SetHeight(height);
}

// The tree fills the pane's width and height above the path, which stays
// at the bottom.
int uiTocPane::Resize(vxResizeEvent& e) {
    if (list_control_ && list_control_->Handle() && status_control_ && status_control_->Handle()) {
        RECT list{}, status{}, client{};
        ::GetWindowRect(list_control_->Handle(), &list);
        ::GetWindowRect(status_control_->Handle(), &status);
        ::GetClientRect(hwnd_, &client);
        POINT top{list.left, list.top};
        ::ScreenToClient(hwnd_, &top);
        // The list's present left edge serves as the margin on every side but the top, so the
        // template sets it. The list is put back at the same left and top, so repeated resizing
        // does not make it drift.
        const int margin = top.x, gap = 3;
        const int width = client.right - 2 * margin;
        const int statusHeight = status.bottom - status.top;
        // In a client area of 300 by 200, with the list at (7, 40) and a path 14 high, the width
        // is 286, the path starts at 179 and the list is 136 high.
        const int statusTop = client.bottom - margin - statusHeight;
        const int listHeight = statusTop - gap - top.y;
        // A pane too small for both leaves them where they were instead of giving them a negative
        // size.
        if (width > 0 && listHeight > 0) {
            ::MoveWindow(list_control_->Handle(), margin, top.y, width, listHeight, TRUE);
            ::MoveWindow(status_control_->Handle(), margin, statusTop, width, statusHeight, TRUE);
        }
    }
    return uiPane::Resize(e);
}

// The tree's notices arrive as WM_COMMAND from its control (a class of its
// own, which the window's list-box routing does not know).
vxResult uiTocPane::Dispatch(vxEvent& e) {
    // Number and handle must both match. Notices with other codes fall through to the ordinary
    // routing below.
    if (e.message == WM_COMMAND && LOWORD(e.wParam) == kList && list_control_ &&
        reinterpret_cast<HWND>(e.lParam) == list_control_->Handle()) {
        vxControlEvent c(e);
        if (HIWORD(e.wParam) == LBN_SELCHANGE)
            return vxResult{1, ListBoxSel(c)};
        if (HIWORD(e.wParam) == LBN_DBLCLK)
            return vxResult{1, ListBoxDblClk(c)};
    }
    return uiPane::Dispatch(e);
}

void uiTocPane::ShowRecordsOf(tcTocTreeItem* item) {
    uiCommandBus* bus = Bus();
    // A null item is accepted here, so ButtonClick can pass on whatever is selected.
    if (!item || !bus)
        return;
    // The split layout comes back first, so the records pane is enabled and visible before the
    // entry reaches it.
    bus->SetTocListFullHeight(1);
    bus->ShowTocEntryRecords(nullptr, item->GetTocEntry());
    Enable(current_, true);
}

int uiTocPane::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    tcTocTreeItem* item = tree_ ? tree_->GetSelectedTocItem() : nullptr;
    switch (static_cast<int>(e.GetControlId())) {
        case kOpen:
            if (item)
                tree_->OpenItem(item);
            UpdateButtons();
            return 1;
        case kClose:
            if (item)
                tree_->CloseItem(item, 1);
            UpdateButtons();
            return 1;
        case kCloseAll:
            if (tree_)
                tree_->CloseAll();
            UpdateButtons();
            return 1;
        case kRecords: {
            TocWaitCursor wait;
            ShowRecordsOf(item);
            return 1;
        }
        case kCurrent: {
            auto* entry =
                bus ? reinterpret_cast<core_TOCEntry*>(bus->GetRecordTocEntry()) : nullptr;
            if (tree_)
                tree_->MoveToEntry(entry);
            // The entry is this method's to free once the tree has moved; deleting null does
            // nothing.
            delete entry;
            UpdateButtons();
            return 1;
        }
        case kLayoutSplit:
        case kLayoutList:
        case kLayoutRecords:
            LayoutButtonClick(bus, static_cast<int>(e.GetControlId()));
            return 1;
        default:
            return 0;
    }
}

int uiTocPane::ListBoxDblClk(vxControlEvent&) {
    tcTocTreeItem* item = tree_ ? tree_->GetSelectedTocItem() : nullptr;
    // Only a leaf leads to its records; for any other entry the notice is answered with 0.
    if (!item || item->GetState() != tdTreeItem::cLEAF)
        return 0;
    ShowRecordsOf(item);
    return 1;
}

int uiTocPane::ListBoxSel(vxControlEvent&) {
    UpdateButtons();
    return 1;
}

// Command 3: leaving a screen returns this one to the split layout.
intptr_t uiTocPane::OnLeaving(uiCommand&) {
    if (uiCommandBus* bus = Bus()) {
        // This request works on an inactive screen too, while the list command after it is taken
        // only by a screen that is still active. Passing on at the end lets other handlers hear of
        // the change.
        bus->SetTocListFullHeight(1);
        bus->SetListPaneHidden(1);
    }
    return uiCommandBus::kPass;
}

// Command 139 {entry}: the tree filled (first time) or moved to the entry,
// whose records then show. The entry is ours to delete.
intptr_t uiTocPane::OnShowEntry(uiCommand& e) {
    // Ownership is taken before the first return, so the entry is freed even when there is no
    // tree.
    std::unique_ptr<core_TOCEntry> entry(e.Pointer<core_TOCEntry>(1));
    if (!tree_)
        return 1;
    // An empty tree means a first request or a changed database, since OnSession resets it.
    // Without a session it stays empty.
    if (tree_->IsEmpty()) {
        uiDatabaseSession* session = TocSession(app_);
        TocWaitCursor wait;
        if (session)
            tree_->ShowTree(session->GetDatabase(), session->GetMarkedRecords(), &options_,
                            entry.get(), -1);
    } else {
        tree_->MoveToEntry(entry.get());
    }
    // Set here as well because UpdateButtons returns early when nothing is selected.
    Enable(close_all_, !tree_->IsAllContracted());
    UpdateButtons();
    if (entry && Bus()) {
        // The records pane makes its own copy of the entry, so this one may be deleted when the
        // method ends.
        Bus()->ShowTocEntryRecords(nullptr, entry.get());
        Enable(current_, true);
    }
    if (list_control_ && list_control_->Handle())
        ::SetFocus(list_control_->Handle());
    return 1;
}

intptr_t uiTocPane::OnSession(uiCommand&) {
    // Emptying the tree makes the next ShowTocEntry fill it from the session's database.
    if (tree_)
        tree_->Reset();
    Enable(current_, false);
    return 0;
}

intptr_t uiTocPane::OnColours(uiCommand&) {
    ApplyColours();
    return 0;
}

intptr_t uiTocPane::OnClipboard(uiCommand& e) {
    // With the focus elsewhere the question is passed on. With the focus here the answer is final:
    // the control, or 0 if there is nothing to copy.
    if (!list_control_ || !list_control_->Handle() || ::GetFocus() != list_control_->Handle())
        return uiCommandBus::kPass;
    // The cast to vxWindow comes before the one to a number, so a receiver that turns the number
    // back into a vxWindow pointer gets the right address.
    return e.Int(1) == 1 && tree_ && tree_->HasSelection()
               ? reinterpret_cast<intptr_t>(static_cast<vxWindow*>(list_control_))
               : 0;
}

intptr_t uiTocPane::OnFocus(uiCommand& e) {
    if (e.Int(1) != kPaneKind)
        return uiCommandBus::kPass;
    // An empty tree takes no focus, and answers 0 instead of passing the command on.
    if (!tree_ || tree_->IsEmpty() || !list_control_ || !list_control_->Handle())
        return 0;
    ::SetFocus(list_control_->Handle());
    return 1;
}

intptr_t uiTocPane::OnMarks(uiCommand&) {
    if (tree_)
        tree_->RedrawMarkerIcons();
    return 1;
}

// ---- the records pane ---------------------------------------------------------------------------

void uiTocRecordsStatus::GetTextAtEnd() {
    if (!Pane() || Pane()->IsMarkedShown()) {
        uiRecordsStatus::GetTextAtEnd();
        return;
    }
    // Calls the rdRecordsStatus version by name, past the one in uiRecordsStatus, which serves the
    // marked records.
    rdRecordsStatus::GetTextAtEnd();
}

uiTocRecordsPane::uiTocRecordsPane(vxApp* app, uiScreenWindow* screen)
    : uiRecordsPane(app, screen, kTemplate, kHelp, 0, 1) {
    if (uiCommandBus* bus = Bus())
        bus->Register<&uiTocRecordsPane::OnShowEntry>(cmd::ShowTocEntryRecords, this);
}

uiTocRecordsPane::~uiTocRecordsPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

uiRecordsStatus* uiTocRecordsPane::MakeStatusDisplay(tdDevice& device, const tdFont& font) {
    return new uiTocRecordsStatus(this, device, font);
}

void uiTocRecordsPane::ClearShownRecords() {
    // Goes through the bus with a null entry; OnShowEntry below receives it and clears the record
    // set.
    if (uiCommandBus* bus = Bus())
        bus->ShowTocEntryRecords(nullptr, nullptr);
}

core_TOCEntry* uiTocRecordsPane::GetShownEntry() const {
    // Null both when there is no record array and when the array is of another kind.
    return dynamic_cast<core_TOCEntry*>(GetRecordArray());
}

// The display already shows the entry's record (not the marked records).
bool uiTocRecordsPane::ShowsRecordOf(core_TOCEntry& entry) {
    // Finds out whether a new record set can be spared. No record at the display's start, reported
    // as failure or as HIGHVAL, counts as not shown.
    core_TOCEntry* shown = GetShownEntry();
    rdRecordInfo info;
    if (!shown || !GetRecordSet() || IsMarkedShown() || !GetDisplay() ||
        !GetDisplay()->GetRecordInfo(info, 0) || info.record == HIGHVAL)
        return false;
    // Record numbers are compared together with the database, as the same number in another
    // database is another record.
    return shown->GetRecordNumber() == entry.GetRecordNumber() &&
           std::strcmp(shown->GetDbid(), entry.GetDbid()) == 0;
}

// Command 135 {0, options, -, -, entry}: the entry's record, from the
// entry's field unless it stands for the whole record.
intptr_t uiTocRecordsPane::OnShowEntry(uiCommand& e) {
    auto* entry = e.Pointer<core_TOCEntry>(5);
    const auto* options = e.Pointer<uiRecordOptions>(2);
    uiDatabaseSession* session = TocSession(app_);
    // A null entry is the way to clear the pane; an entry of type 0 or a missing session has the
    // same effect.
    if (!entry || entry->GetType() == 0 || !session) {
        ClearRecordSet(1);
        return 1;
    }
    // An empty field stands for the whole record. A field of "#1" becomes empty, while "TX" is
    // kept and passed on as the place to show.
    const std::string field =
        entry->IsReference() || entry->GetField().IsEmpty() || entry->GetField().GetPtr()[0] == '#'
            ? std::string()
            : std::string(entry->GetField().GetPtr());
    // With a field named, the set is built again even for the same record, so that the display
    // goes to that field.
    if (ShowsRecordOf(*entry) && field.empty())
        return 1;
    // The sender may delete its entry as soon as the command returns. The copy serves both as the
    // pane's record array, where GetShownEntry finds it, and as the source of the record set.
    auto* copy = new core_TOCEntry(*entry);
    SetRecordArray(copy);
    ShowRecordSet(new ceRecordSet(copy, session->GetMarkedRecords(), 0), options, 0, 0, 0, 0,
                  field.empty() ? nullptr : field.c_str(), 1);
    return 1;
}
