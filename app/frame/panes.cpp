/*
 * Builds the panes and ties them to the command bus. Entry panes and button bars register their
 * handlers when constructed and unregister when destroyed, so a command can reach a pane whose
 * controls do not exist yet. The bar's screen buttons fetch the entry text through the bus and
 * pass it to the screen they open, while the bar enables its buttons from the session, the
 * permissions and the records shown or marked. Colours come from the settings, with system colours
 * in their place until the settings exist.
 */
#include "app/frame/panes.h"

#include <cstring>

#include "VXBASE/VXAPP.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/recordspane.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/screens.h"
#include "core/runtime/cfgitems.h"
#include "resources/frame_res.h"

namespace {

// Copies the whole scheme to read one entry, so which must lie below kSchemeColours; nothing here
// checks it.
COLORREF SchemeColour(int which, COLORREF fallback) {
    uiSettings* settings = TheSettings();
    if (!settings)
        return fallback;
    uiColour colours[kSchemeColours];
    settings->GetCurrentColours(colours);
    return colours[which];
}

// The user's permissions (none before the settings exist).
int Permissions() {
    uiSettings* settings = TheSettings();
    return settings ? settings->GetPermissions() : 0;
}

// The button bar's buttons in the order they are made, with their bitmaps.
struct BarButton {
    int id;
    int bitmap;
    // 1 for the four buttons that stand for a screen, which ScreenActivated draws down or up; 0
    // for open, print and download.
    int latch;
};
// A button's index here is also its index in uiButtonBar::buttons_, and both WinInit and Button
// rely on that, so a new entry means changing the array size and the loops' 7 as well.
constexpr BarButton kBarButtons[7] = {
    {kBarOpen, IDB_FRAME_BAR_OPEN, 0},         {kBarPrint, IDB_FRAME_BAR_PRINT, 0},
    {kBarDownload, IDB_FRAME_BAR_DOWNLOAD, 0}, {kBarSearch, IDB_FRAME_BAR_SEARCH, 1},
    {kBarIndex, IDB_FRAME_BAR_INDEX, 1},       {kBarToc, IDB_FRAME_BAR_TOC, 1},
    {kBarTerm, IDB_FRAME_BAR_TERM, 1},
};

// Which button belongs to which screen.
int OwnButton(int kind) {
    // A kind that is none of the three named ones counts as the term screen.
    switch (kind) {
        case kBarOfSearch:
            return kBarSearch;
        case kBarOfIndex:
            return kBarIndex;
        case kBarOfToc:
            return kBarToc;
        default:
            return kBarTerm;
    }
}

// Without a session the flags keep their defaults, so callers may pass null.
uiSessionFlags FlagsOf(uiBusSession* session) {
    uiSessionFlags flags;
    if (session) {
        flags.hasToc = session->HasTableOfContents();
        flags.hasThesaurus = session->HasThesaurus();
        flags.noIndex = session->InfoNumber(CFG_D100_MIXED_NUMBERING) != 0;
    }
    return flags;
}

// An empty text is blank too, as the loop then finds nothing to object to. The text must not be
// null.
bool Blank(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

}  // namespace

// ---- screens -------------------------------------------------------------------------------

uiScreenWindow::uiScreenWindow(vxApp* app, vxWindow* parent) : pmScreenWindow(app, parent) {}

uiScreenWindow::~uiScreenWindow() = default;

int uiScreenWindow::WinInit(vxEvent& e) {
    vxWindow::WinInit(e);
    return 1;
}

int uiScreenWindow::ToggleListPane(int request, int& hidden, vxWindow* list,
                                   uiRecordsPane* records) {
    // ApplyToggle turns the request and the present state into the state wanted; hidden itself
    // changes only below, once there is a list window to hide or show.
    const int state = ApplyToggle(request, hidden);
    if (state != hidden && list && list->Handle()) {
        ::ShowWindow(list->Handle(), state ? SW_HIDE : SW_SHOW);
        // Stored before Layout runs, so that a layout reading the caller's word already sees the
        // new state.
        hidden = state;
        Layout();
    }
    // Done even when nothing changed, and with hidden rather than state, so the layout buttons
    // match what is really on the screen.
    if (records)
        records->ShowLayout(hidden);
    return state;
}

// ---- panes ---------------------------------------------------------------------------------

uiPane::uiPane(vxApp* app, uiScreenWindow* screen, int templateId, unsigned helpId, int border)
    : pmPane(app, screen, templateId, helpId,
             SchemeColour(kPanelColour, ::GetSysColor(COLOR_BTNFACE))),
      shadow_(SchemeColour(kPanelShadow, ::GetSysColor(COLOR_BTNSHADOW))),
      highlight_(SchemeColour(kPanelHilite, ::GetSysColor(COLOR_BTNHIGHLIGHT))),
      border_(border) {
    // The scheme is read once, at construction: these colours do not follow a later change of
    // scheme, while Expose asks the settings for the panel brush at each painting.
    edge_ = border ? shadow_ : 0;
}

uiPane::~uiPane() = default;

uiCommandBus* uiPane::Bus() const {
    return TheBus();
}

int uiPane::WinInit(vxEvent& e) {
    vxWindow::WinInit(e);
    return 0;
}

pmIconButton* uiPane::CreateIconButton(int id, int number, vxWindow* target) {
    auto* button =
        new pmIconButton(app_, this, id, number, IDB_FRAME_ICON_UP, IDB_FRAME_ICON_DOWN, target, 0);
    // A button whose window cannot be made is deleted here, so callers get either a button already
    // shown or null.
    if (!button->Create()) {
        delete button;
        return nullptr;
    }
    button->Show();
    return button;
}

// The background in the scheme's panel colour, its pattern lined up with
// the parent's client origin; with a border, two lines along the top.
int uiPane::Expose(vxExposeEvent&) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd_, &ps);
    uiSettings* settings = TheSettings();
    HBRUSH own = nullptr;
    HBRUSH brush = nullptr;
    if (settings && settings->GetPanelBrush())
        brush = app_->GetBrushCache().GetHBrush(settings->GetPanelBrush());
    // own is set only for a brush made here. A brush from the application's cache stays the
    // cache's and must not be deleted at the end.
    if (!brush)
        brush = own = ::CreateSolidBrush(GetColour());
    ::UnrealizeObject(brush);
    // A brush takes a new origin when it is next selected, so the origin is set before
    // SelectObject; setting it afterwards would leave the pattern out of line.
    POINT origin{0, 0};
    if (parent_ && parent_->Handle())
        ::ClientToScreen(parent_->Handle(), &origin);
    ::SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    HGDIOBJ old = ::SelectObject(dc, brush);
    RECT r;
    ::GetClientRect(hwnd_, &r);
    ::PatBlt(dc, 0, 0, r.right, r.bottom, PATCOPY);
    // Both words must be nonzero, as edge_ serves only as a flag here. The shadow line fills y 0
    // and the highlight y 1, because FillRect leaves out the bottom edge.
    if (border_ && edge_) {
        HBRUSH line = ::CreateSolidBrush(shadow_);
        RECT top{0, 0, r.right, 1};
        ::FillRect(dc, &top, line);
        ::DeleteObject(line);
        line = ::CreateSolidBrush(highlight_);
        top = RECT{0, 1, r.right, 2};
        ::FillRect(dc, &top, line);
        ::DeleteObject(line);
    }
    ::SelectObject(dc, old);
    // Comes after the old brush is selected back, since a brush must not be deleted while a device
    // context still holds it.
    if (own)
        ::DeleteObject(own);
    ::EndPaint(hwnd_, &ps);
    return 1;
}

// ---- entry panes ---------------------------------------------------------------------------

uiEditPane::uiEditPane(vxApp* app, uiScreenWindow* screen, int templateId, unsigned helpId,
                       int activeOnly)
    : uiPane(app, screen, templateId, helpId, 0), active_only_(activeOnly) {
    if (uiCommandBus* bus = Bus()) {
        // GetText and SetText are virtual, so a derived pane that overrides them answers through
        // these same registrations and need not register again.
        bus->Register<&uiEditPane::GetText>(cmd::GetEntryText, this);
        bus->Register<&uiEditPane::SetText>(cmd::SetEntryText, this);
        bus->Register<&uiEditPane::ScreenActivated>(cmd::NotifyScreenActivated, this);
        bus->Register<&uiEditPane::ClipboardTarget>(cmd::FindClipboardTarget, this);
        bus->Register<&uiEditPane::FocusPaneKind>(cmd::FocusPane, this);
    }
}

uiEditPane::~uiEditPane() {
    // The bus was given this pane's address, so the registrations must end before the object does.
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiEditPane::WinInit(vxEvent& e) {
    vxWindow::WinInit(e);
    // entry_ is set even if Create fails, which is why the handlers test its Handle as well as the
    // pointer.
    entry_ = new vxSingleLineEdit(app_, this, kEntry);
    if (entry_->Create()) {
        entry_->LimitText(kTextChars);
        if (GetScreen())
            GetScreen()->SetInitialFocus(entry_);
    }
    button_ = new vxPushButton(app_, this, kButton);
    // Starts disabled because the entry starts empty; EditChange enables it with the first
    // character.
    if (button_->Create())
        button_->Disable();
    return 0;
}

int uiEditPane::EditChange(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != kEntry)
        return 0;
    if (button_ && button_->Handle() && entry_) {
        // Goes by length alone, so an entry of spaces enables the button although GetText answers
        // 0 for it.
        if (entry_->GetTextLen() != 0)
            button_->Enable();
        else
            button_->Disable();
    }
    return 1;
}

intptr_t uiEditPane::GetText(uiCommand&) {
    if (!IsActive())
        return uiCommandBus::kPass;
    text_[0] = '\0';
    if (entry_ && entry_->Handle())
        entry_->GetText(text_, kTextChars + 1);
    if (Blank(text_))
        return 0;
    // The answer points into this pane: reply_[0] holds the address of text_. Both are overwritten
    // by the next GetText, so a caller that needs the text longer has to copy it.
    reply_[0] = reinterpret_cast<uptr>(text_);
    return reinterpret_cast<intptr_t>(reply_);
}

intptr_t uiEditPane::SetText(uiCommand& e) {
    // Either side can demand an active pane: the pane through active_only_, or the request through
    // its second argument. If neither does, the entry of an inactive screen takes the text too.
    if ((active_only_ || e.Int(2)) && !IsActive())
        return uiCommandBus::kPass;
    if (entry_ && entry_->Handle()) {
        const char* text = e.TextAt(1);
        entry_->SetText(text ? text : "");
        int end = entry_->GetTextLen();
        entry_->SetSelection(prSelection(end, end));
    }
    return 0;
}

intptr_t uiEditPane::ScreenActivated(uiCommand& e) {
    // The command reaches the panes of other screens as well, so only the pane on the screen being
    // activated takes the focus.
    if (e.Pointer<void>(1) == static_cast<void*>(GetScreen()) && entry_ && entry_->Handle())
        entry_->SetFocus();
    return 1;
}

intptr_t uiEditPane::ClipboardTarget(uiCommand& e) {
    if (!entry_ || !entry_->Handle() || ::GetFocus() != entry_->Handle())
        return uiCommandBus::kPass;
    // Request 2 gets the entry whether or not text is selected; other requests need a selection
    // and get 0 without one. The cast to vxControl* fixes the pointer type that the integer
    // carries, so the receiver must turn it back into exactly that type.
    if (e.Int(1) == 2)
        return reinterpret_cast<intptr_t>(static_cast<vxControl*>(entry_));
    prSelection s = entry_->GetSelection();
    return s.start != s.end ? reinterpret_cast<intptr_t>(static_cast<vxControl*>(entry_)) : 0;
}

intptr_t uiEditPane::FocusPaneKind(uiCommand& e) {
    if (e.Int(1) == 4 && IsActive() && entry_ && entry_->Handle()) {
        entry_->SetFocus();
        return 1;
    }
    return uiCommandBus::kPass;
}

// ---- button bar ----------------------------------------------------------------------------

uiButtonBar::uiButtonBar(vxApp* app, uiScreenWindow* screen, int kind, unsigned helpId)
    : uiPane(app, screen, kTemplate, helpId, 0), kind_(kind) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiButtonBar::SessionSet>(cmd::SetDatabase, this);
        bus->Register<&uiButtonBar::ScreenActivated>(cmd::NotifyScreenActivated, this);
        bus->Register<&uiButtonBar::MarksChanged>(cmd::NotifyMarksChanged, this);
        bus->Register<&uiButtonBar::RecordsShown>(cmd::NotifyRecordsShown, this);
    }
}

uiButtonBar::~uiButtonBar() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiButtonBar::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    for (int i = 0; i < 7; ++i) {
        auto* button = new uiBitmapButton(app_, this, kBarButtons[i].id, kBarButtons[i].bitmap,
                                          kBarButtons[i].latch);
        // A button that fails leaves its slot null, so Button can answer null even for a known id
        // and its callers have to test for it.
        if (button->Create())
            buttons_[i] = button;
        else
            delete button;
    }
    return 0;
}

uiBitmapButton* uiButtonBar::Button(int id) const {
    for (int i = 0; i < 7; ++i)
        if (kBarButtons[i].id == id)
            return buttons_[i];
    return nullptr;
}

int uiButtonBar::Resize(vxResizeEvent&) {
    if (hwnd_)
        ::InvalidateRect(hwnd_, nullptr, FALSE);
    return 1;
}

int uiButtonBar::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    if (!bus)
        return 1;
    switch (static_cast<int>(e.GetControlId())) {
        case kBarOpen:
            // The search screen follows only when OpenDatabases answers nonzero; otherwise the
            // user stays on the present screen.
            if (bus->OpenDatabases())
                bus->ShowSearchScreenText(nullptr);
            break;
        case kBarPrint:
            bus->PrintRecords(0, 0);
            break;
        case kBarDownload:
            bus->DownloadRecords(0, 0, 0, 0);
            break;
        case kBarSearch:
            bus->ShowSearchScreenText(bus->GetEntryText());
            break;
        case kBarIndex:
            bus->ShowIndexScreen(bus->GetEntryText());
            break;
        case kBarToc:
            bus->ShowTocScreen(reinterpret_cast<void*>(bus->GetRecordTocEntry()));
            break;
        case kBarTerm:
            bus->ShowTermScreen(bus->GetEntryText());
            break;
        default:
            break;
    }
    return 1;
}

void uiButtonBar::Apply(const std::vector<std::pair<int, bool>>& enables) {
    for (const auto& [id, on] : enables) {
        uiBitmapButton* button = Button(id);
        // Skips ids without a living button, so the rules may name buttons that this bar could not
        // make.
        if (!button || !button->Handle())
            continue;
        if (on)
            button->Enable();
        else
            button->Disable();
    }
}

// Unlike the handlers below, this one does not ask which screen is meant: a new session changes
// the bars of hidden screens too.
intptr_t uiButtonBar::SessionSet(uiCommand& e) {
    Apply(BarOnSessionSet(FlagsOf(e.Pointer<uiBusSession>(1))));
    return 0;
}

intptr_t uiButtonBar::ScreenActivated(uiCommand& e) {
    if (e.Pointer<void>(1) != static_cast<void*>(GetScreen()))
        return 0;
    const int permissions = Permissions();
    uiBusSession* session = Bus() ? Bus()->GetSession() : nullptr;
    // Works out the enabling afresh from the current session and permissions, so the bar is right
    // even if they changed while its screen was away.
    Apply(BarOnScreenActivated(kind_, (permissions & kPermitExchange) != 0, FlagsOf(session)));
    // The own screen's button is drawn down, the other screens' up.
    int own = OwnButton(kind_);
    for (int id : {kBarSearch, kBarIndex, kBarToc, kBarTerm}) {
        if (uiBitmapButton* button = Button(id)) {
            button->SetDown(id == own ? 1 : 0);
            if (button->Handle())
                ::InvalidateRect(button->Handle(), nullptr, id == own ? TRUE : FALSE);
        }
    }
    return 0;
}

// The bar of the current screen follows the records shown and marked.
void uiButtonBar::Output(bool something) {
    const int permissions = Permissions();
    Apply(BarOnOutput(something, permissions));
}

intptr_t uiButtonBar::MarksChanged(uiCommand&) {
    if (!GetScreen() || !GetScreen()->IsActive())
        return uiCommandBus::kPass;
    uiCommandBus* bus = Bus();
    // Bit 1 of the record state or a single marked record is enough for output. Without a bus
    // there is nothing to ask, and the answer is no.
    Output(bus && ((bus->QueryRecordState() & 1) || bus->GetMarkedCount() > 0));
    return 0;
}

intptr_t uiButtonBar::RecordsShown(uiCommand& e) {
    if (!GetScreen() || !GetScreen()->IsActive())
        return uiCommandBus::kPass;
    uiCommandBus* bus = Bus();
    // The command itself says whether records are shown, so unlike MarksChanged this does not
    // query the record state and asks the bus only for the marks.
    Output(e.Int(1) != 0 || (bus && bus->GetMarkedCount() > 0));
    return 0;
}

// ---- column headers ------------------------------------------------------------------------

uiColumnHeader::uiColumnHeader(vxApp* app, vxDialogWindow* pane, Owner* owner, int id)
    : vxStaticText(app, pane, id), owner_(owner) {}

vxResult uiColumnHeader::Dispatch(vxEvent& e) {
    // WM_MOVE arrives when the window has already moved, so the owner measures the header's new
    // place.
    if (e.message == WM_MOVE && owner_)
        owner_->SetTabStops();
    return vxStaticText::Dispatch(e);
}

RECT uiPlaceInPane(HWND pane, int id) {
    RECT place{};
    if (HWND item = ::GetDlgItem(pane, id)) {
        ::GetWindowRect(item, &place);
        ::MapWindowPoints(nullptr, pane, reinterpret_cast<POINT*>(&place), 2);
    }
    return place;
}

int uiWholeRowsHeight(HWND list, int height) {
    const int row = static_cast<int>(::SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    RECT outer{}, inner{};
    ::GetWindowRect(list, &outer);
    ::GetClientRect(list, &inner);
    // What the list's borders, and a horizontal scroll bar if it has one, take from its height;
    // the client rectangle's top is 0, so its bottom is the inner height.
    const int frame = static_cast<int>(outer.bottom - outer.top - inner.bottom);
    // Left uncut when the row height is unknown (LB_GETITEMHEIGHT answers -1 on error) or not even
    // one row fits, so the list never shrinks to its bare frame.
    if (row <= 0 || height - frame < row)
        return height;
    // The division drops the part row: with height 105, frame 4 and rows of 16, 101 / 16 gives 6
    // rows, so the answer is 4 + 96 = 100.
    return frame + (height - frame) / row * row;
}

void uiRightEdgeItems::Note(HWND pane, std::initializer_list<int> ids) {
    RECT client{};
    ::GetClientRect(pane, &client);
    // Earlier notes are dropped, so one call must name all the items. Call it while they still
    // stand where the template put them, because the distances are taken from their present
    // places.
    items_.clear();
    for (int id : ids)
        if (::GetDlgItem(pane, id))
            items_.push_back({id, client.right - uiPlaceInPane(pane, id).left});
}

void uiRightEdgeItems::Place(HWND pane) const {
    RECT client{};
    ::GetClientRect(pane, &client);
    // Only the left edge moves: an item at 340 in a pane 400 wide was noted as 60, so at a width
    // of 500 it goes to 440. Its top is read afresh and its size kept.
    for (const auto& [id, fromRight] : items_)
        if (HWND item = ::GetDlgItem(pane, id))
            ::SetWindowPos(item, nullptr, client.right - fromRight, uiPlaceInPane(pane, id).top, 0,
                           0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
