/*
 * Turns menu choices, menu openings and help requests of a top window into calls on the command
 * bus, the settings and the help system. The constructor loads the help map and registers the
 * handlers by which bus commands set the window's flags. When a menu opens, MenuInit hands a Facts
 * object to MenuItemRule, which can ask it for those flags, the settings and the state of the bus;
 * a chosen item goes through MenuCommand to RunMenuItem with an Actions object. The field-help
 * popup is kept by the window, and RebuildFieldHelpMenu has to take it out before the menu around
 * it is replaced.
 */
#include "app/frame/topwin.h"

#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"
#include "app/frame/appstart.h"
#include "app/frame/dbhelp.h"
#include "app/frame/lorvanex_ids.h"
#include "app/frame/msgbox.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "core/runtime/cfgitems.h"
#include "outside/pane/pmpane.h"
#include "resources/frame_res.h"
#include "resources/menus_res.h"

namespace {

constexpr int kHelpMap = IDR_FRAME_HELP_MAP;
constexpr int kHelpFile = IDS_FRAME_HELP_FILE;
constexpr int kFieldHelpSuffix = IDS_FRAME_FIELD_HELP;
constexpr int kResetTermsQuestion = IDS_FRAME_RESET_TERMS;
constexpr int kTextChars = 80;
constexpr unsigned kFastPhraseItem = IDM_FAST_PHRASE;
// The high word of a WM_COMMAND an accelerator sent.
constexpr unsigned kFromAccelerator = 1;

uiTopWindow::HelpFn help_for_tests = nullptr;

// The buffer has one character more than max for the ending zero and starts all zero, so a failed
// call gives an empty string. Longer text is cut at max characters.
std::string MenuText(HMENU menu, UINT item, UINT flags, int max) {
    std::vector<char> text(static_cast<std::size_t>(max) + 1, '\0');
    ::GetMenuStringA(menu, item, text.data(), max + 1, flags);
    return text.data();
}

}  // namespace

// The window's own menu actions.
class uiTopWindow::Actions : public uiMenuActions {
  public:
    explicit Actions(uiTopWindow* w) : w_(w) {}
    void EditOptions(int usage) override {
        uiSettings* settings = TheSettings();
        if (!settings)
            return;
        uiBusSession* session = w_->Bus() ? w_->Bus()->GetSession() : nullptr;
        if (usage == 0)
            settings->EditShowOptions(w_, session);
        else if (usage == 1)
            settings->EditPrintOptions(w_, session);
        else
            settings->EditDownloadOptions(w_, session);
    }
    void ToggleShowRecords() override {
        if (uiSettings* s = TheSettings())
            s->SetShowRecordsAutomatically(s->GetShowRecordsAutomatically() ? 0 : 1);
    }
    void MenuHelp(unsigned item) override { w_->MenuHelp(static_cast<int>(item), 1); }
    void HelpOnHelp() override { w_->Help(HELP_HELPONHELP, 0); }
    bool AskResetTermScreen() override {
        return uiMessageBox(w_->GetApp(), w_, kMsgQuestion, 0, kResetTermsQuestion) == IDYES;
    }
    int FieldHelp(unsigned item) override { return w_->FieldHelp(item); }

  private:
    uiTopWindow* w_;
};

// What the item rules ask, each asked once per opened menu where it costs.
class uiTopWindow::Facts : public uiMenuFacts {
  public:
    Facts(uiTopWindow* w, uiCommandBus& bus) : w_(w), bus_(bus) {}
    int Permissions() override {
        uiSettings* s = TheSettings();
        return s ? s->GetPermissions() : 0;
    }
    int RecordState() override {
        // -1 means not asked yet. MenuInit makes a new Facts for each opened menu, so the answer
        // is kept for that opening and not carried over to the next; Request180 does the same with
        // r_. A negative answer is not kept, and the bus is asked again.
        if (s_ < 0)
            s_ = bus_.QueryRecordState();
        return s_;
    }
    int Request180() override {
        if (r_ < 0)
            r_ = bus_.RequestCommand180();
        return r_;
    }
    unsigned MarkedCount() override { return bus_.GetMarkedCount(); }
    unsigned HistoryCount() override { return bus_.GetHistoryCount(); }
    bool DedicatedWorkstation() override {
        uiSettings* s = TheSettings();
        return s && s->Values().dedicated_workstation;
    }
    bool ClipboardTarget(int which) override { return bus_.FindClipboardTarget(which) != 0; }
    bool ClipboardHasText() override {
        // When another program holds the clipboard, opening fails and the answer is no text. The
        // enumeration starts from 0, ends when it gets 0 back and stops early at CF_TEXT; the
        // clipboard is closed before the answer is returned, since other programs cannot open it
        // meanwhile.
        if (!::OpenClipboard(w_->Handle()))
            return false;
        bool text = false;
        for (UINT format = ::EnumClipboardFormats(0); format && !text;
             format = ::EnumClipboardFormats(format))
            text = format == CF_TEXT;
        ::CloseClipboard();
        return text;
    }
    int CurrentScreen() override { return bus_.GetCurrentScreen(); }
    int FullSize(int screen) override {
        switch (screen) {
            case 0:
                return bus_.SetSearchListFullHeight(0);
            case 1:
                return bus_.SetIndexListFullHeight(0);
            default:
                return bus_.SetTocListFullHeight(0);
        }
    }
    int ListPaneHidden() override { return bus_.SetListPaneHidden(0); }
    int Intermediate() override { return bus_.SetIntermediate(0); }
    int FastPhraseSearch() override { return bus_.SetFastPhraseSearch(0); }
    int MemberSearches() override { return bus_.SetMemberSearches(0); }
    int ShowRecordsAutomatically() override {
        uiSettings* s = TheSettings();
        return s ? s->GetShowRecordsAutomatically() : 0;
    }
    bool HotlinkViewerOpen() override { return w_->hotlink_open_ != 0; }
    bool GraphicViewerOpen() override { return w_->graphic_open_ != 0; }
    bool Flag164() override { return w_->flag_164_ != 0; }
    bool MappingAvailable() override { return w_->mapping_ != 0; }
    bool CanEnlargeGraphic() override { return w_->can_enlarge_ != 0; }
    bool CanReduceGraphic() override { return w_->can_reduce_ != 0; }
    int GraphicPainted() override { return bus_.QueryGraphicPainted(0); }
    bool HeldTitlesOffered() override {
        uiBusSession* s = bus_.GetSession();
        return s && s->InfoNumber(CFG_BANG27_HOLDINGS) != 0;
    }
    int MemberDatabases() override {
        uiBusSession* s = bus_.GetSession();
        return s ? static_cast<int>(s->MemberDescriptions().size()) : 0;
    }
    bool MemberWithL23Of5() override { return false; }
    int Request166() override { return bus_.RequestCommand166(); }
    int TermScreenState() override { return bus_.QueryTermScreenState(); }

  private:
    uiTopWindow* w_;
    uiCommandBus& bus_;
    int s_ = -1;
    int r_ = -1;
};

uiTopWindow::uiTopWindow(vxApp* app, vxTopWindow* owner, int frame)
    : vxTopWindow(app, owner, frame), bus_(TheBus()) {
    // The help map: pairs (menu item, help context), ended by item 0.
    HINSTANCE library = app->ResHandle();
    if (HRSRC found = ::FindResourceA(library, MAKEINTRESOURCEA(kHelpMap), RT_RCDATA)) {
        // The resource is read as 16-bit words, so half its size in bytes is the number of words:
        // 40 bytes are 20 words, or 10 pairs. They are copied into the map; without the resource
        // the map stays empty and HelpContext answers 0.
        DWORD size = ::SizeofResource(library, found);
        if (HGLOBAL loaded = ::LoadResource(library, found)) {
            const auto* words = static_cast<const unsigned short*>(::LockResource(loaded));
            if (words)
                help_map_.assign(words, words + size / 2);
        }
    }
    // The member a command sets is a template argument, so one StoreFlag serves all six
    // registrations. They last until the destructor takes them back.
    if (bus_) {
        bus_->Register<&uiTopWindow::StoreFlag<&uiTopWindow::mapping_>>(cmd::NotifyMappingAvailable,
                                                                        this);
        bus_->Register<&uiTopWindow::StoreFlag<&uiTopWindow::can_reduce_>>(
            cmd::NotifyCanReduceGraphic, this);
        bus_->Register<&uiTopWindow::StoreFlag<&uiTopWindow::can_enlarge_>>(
            cmd::NotifyCanEnlargeGraphic, this);
        bus_->Register<&uiTopWindow::StoreFlag<&uiTopWindow::graphic_open_>>(
            cmd::NotifyGraphicWindowOpen, this);
        bus_->Register<&uiTopWindow::StoreFlag<&uiTopWindow::hotlink_open_>>(
            cmd::NotifyHotlinkWindowOpen, this);
        bus_->Register<&uiTopWindow::StoreFlag<&uiTopWindow::flag_164_>>(cmd::NotifyCommand164,
                                                                         this);
    }
    char name[256] = "";
    ::LoadStringA(library, kHelpFile, name, sizeof name);
    std::string file = std::string(ModuleDirectory()) + name;
    prFree(ChangeHelpFile(file.c_str()));
}

uiTopWindow::~uiTopWindow() {
    // The handlers go first, since the bus must not call StoreFlag on a window that is gone. The
    // menu can be restored only while the window handle exists, as HelpMenu starts from it.
    if (bus_)
        bus_->UnregisterAll(this);
    if (hwnd_)
        RebuildFieldHelpMenu(1);
}

uiCommandBus* uiTopWindow::Bus() const {
    return bus_;
}

void uiTopWindow::SetHelpForTests(HelpFn help) {
    help_for_tests = help;
}

void uiTopWindow::Help(unsigned short command, unsigned long data) {
    if (help_for_tests)
        help_for_tests(this, command, data);
    else
        WinHelpA(command, data);
}

int uiTopWindow::Resize(vxResizeEvent& e) {
    if (screen_ && screen_->Handle()) {
        prDimension size = e.GetNewSize();
        screen_->ChangeSize(size, 1);
    }
    return 0;
}

int uiTopWindow::GetMinSize(prDimension& minimum) {
    if (!screen_ || !screen_->Handle())
        return 0;
    prDimension own(0, 0);
    if (!screen_->MinimumSize(own))
        return 0;
    RECT window, client;
    ::GetWindowRect(hwnd_, &window);
    ::GetClientRect(hwnd_, &client);
    // Frame, caption and menu bar take the difference between window and client size. With a
    // window of 800 x 600, a client area of 792 x 554 and a screen minimum of 300 x 200, the extra
    // is 8 and 46, and the result is 309 x 247, one more than the sum each way.
    int frameX = (window.right - window.left) - (client.right - client.left);
    int frameY = (window.bottom - window.top) - (client.bottom - client.top);
    minimum = prDimension(own.width + frameX + 1, own.height + frameY + 1);
    return 1;
}

int uiTopWindow::MenuCommand(vxMenuCmdEvent& e) {
    if (e.IsSystem() || !bus_)
        return 0;
    // F1, the accelerator of Help, Contents, asks for help on what has the
    // focus; the menu item itself shows the contents.
    if (e.GetItemId() == IDM_HELP_CONTENTS && HIWORD(e.wParam) == kFromAccelerator)
        return FocusHelp();
    Actions actions(this);
    return RunMenuItem(e.GetItemId(), *bus_, actions);
}

// Every item of the opened menu, by position, takes the state its rule
// gives; the bus asks without warnings or reserve meanwhile.
int uiTopWindow::MenuInit(vxMenuInitEvent& e) {
    if (!bus_ || e.IsSystem())
        return 0;
    HMENU menu = e.GetMenu();
    // The Help menu's field-help submenu is made again from the databases
    // open now: a session can go without a new one following it.
    if (menu && menu == HelpMenu())
        RebuildFieldHelpMenu(0);
    // The old setting is put back after the loop, so nothing in between may return early, or the
    // bus would stay switched for menu questions.
    int old = bus_->SetEnabled(0);
    Facts facts(this, *bus_);
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        UINT id = ::GetMenuItemID(menu, i);
        // GetMenuItemID gives -1 for an item that opens a submenu and 0 for a separator; neither
        // has a command to rule on.
        if (id == static_cast<UINT>(-1) || id == 0)
            continue;
        uiMenuItemState state = MenuItemRule(id, facts);
        if (!state.ruled)
            continue;
        // A negative enabled or checked leaves that part of the item's state as it is.
        if (state.enabled >= 0)
            ::EnableMenuItem(menu, static_cast<UINT>(i),
                             MF_BYPOSITION | (state.enabled ? MF_ENABLED : MF_GRAYED));
        if (state.checked >= 0)
            ::CheckMenuItem(menu, static_cast<UINT>(i),
                            MF_BYPOSITION | (state.checked ? MF_CHECKED : MF_UNCHECKED));
        if (state.text) {
            char text[kTextChars + 1] = "";
            ::LoadStringA(app_->ResHandle(), static_cast<UINT>(state.text), text, sizeof text);
            // ModifyMenuA sets the whole state anew, so the greyed and checked bits are read back
            // and passed along. This has to follow the two steps above: an item just greyed and
            // checked then keeps both with its new text.
            UINT flags = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) &
                         (MF_GRAYED | MF_DISABLED | MF_CHECKED);
            ::ModifyMenuA(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING | flags, id, text);
        }
    }
    bus_->SetEnabled(old);
    return 1;
}

unsigned uiTopWindow::HelpContext(unsigned item) const {
    // A pair with item 0 ends the search, and its context serves the items not listed before it.
    // With the words 10, 500, 20, 600, 0, 1, item 20 gives 600 and item 99 gives 1; without such a
    // pair, item 99 gives 0. The test on i + 1 keeps an odd last word from being read as a pair.
    for (std::size_t i = 0; i + 1 < help_map_.size(); i += 2) {
        if (help_map_[i] == 0)
            return help_map_[i + 1];
        if (help_map_[i] == item)
            return help_map_[i + 1];
    }
    return 0;
}

int uiTopWindow::MenuHelp(int item, int f1) {
    if (!f1)
        return 0;
    unsigned id = static_cast<unsigned>(item);
    // Field-help items depend on the open databases, so they are tested before the map is asked,
    // and FieldHelp decides the answer.
    if (id >= kFieldHelpFirst && id <= kFieldHelpLast)
        return FieldHelp(id);
    if (id == IDM_HELP_ON_HELP) {
        Help(HELP_HELPONHELP, 0);
        return 1;
    }
    // An item without a context shows nothing, yet the answer is still 1.
    if (unsigned context = HelpContext(id))
        Help(HELP_CONTEXT, context);
    return 1;
}

// The help a help click on the focused control gives (its pane's or
// dialog's topic); else the topic of the pane around the focus; else, with
// the focus on nothing that has help, the contents.
int uiTopWindow::FocusHelp() {
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(hwnd_, focus)) {
        // The walk goes from the focused window outwards and ends below this window. A handle
        // without an associated object gives null, both casts then fail and the search moves on to
        // the parent. The first nonzero answer ends it.
        for (HWND w = focus; w && w != hwnd_; w = ::GetParent(w)) {
            vxWindow* object = vxRunTime::GetAssociation(w);
            if (dynamic_cast<vxControl*>(object) && vxRunTime::ClientHelp(object, prPoint(0, 0)))
                return 1;
            if (dynamic_cast<vxDialogWindow*>(object) && vxRunTime::ControlHelp(object, nullptr))
                return 1;
        }
    }
    return MenuHelp(IDM_HELP_CONTENTS, 1);
}

HMENU uiTopWindow::HelpMenu() const {
    HMENU bar = hwnd_ ? ::GetMenu(hwnd_) : nullptr;
    if (!bar)
        return nullptr;
    // Help is taken to be the last entry of the bar that has a submenu. A menu resource with
    // another submenu after Help would have that one treated as the Help menu.
    for (int i = ::GetMenuItemCount(bar) - 1; i >= 0; --i)
        if (HMENU sub = ::GetSubMenu(bar, i))
            return sub;
    return nullptr;
}

void uiTopWindow::RebuildFieldHelpMenu(int removeOnly) {
    HMENU help = HelpMenu();
    if (!help)
        return;
    // The text is read once, while the plain item is still in the menu, and serves both for the
    // popup and for the item put back later.
    if (saved_7076_.empty())
        saved_7076_ = MenuText(help, kFieldHelpPlace, MF_BYCOMMAND, 30);
    // The items are taken out and put in again rather than modified: a
    // popup item modified into a plain one keeps its submenu under Wine.
    if (field_help_) {
        const UINT at = static_cast<UINT>(field_help_position_);
        // The remembered position counts only while this popup is still there; in a menu changed
        // meanwhile it could be a different item.
        if (::GetSubMenu(help, field_help_position_) == field_help_) {
            ::RemoveMenu(help, at, MF_BYPOSITION);
            ::InsertMenuA(help, at, MF_BYPOSITION | MF_STRING, kFieldHelpPlace,
                          saved_7076_.c_str());
        }
        ::DestroyMenu(field_help_);
        // RemoveMenu detaches a popup without destroying it, hence the separate DestroyMenu. The
        // handle is dead now and must not be used again.
        field_help_ = nullptr;
        field_help_position_ = -1;
    }
    // The plain item is back in place by now, so returning here or for want of databases leaves a
    // usable menu.
    if (removeOnly)
        return;
    uiBusSession* session = bus_ ? bus_->GetSession() : nullptr;
    std::vector<std::string> names =
        session ? session->DistinctMemberNames() : std::vector<std::string>();
    if (names.empty())
        return;  // no database open: the plain item stays
    char suffix[20] = "";
    ::LoadStringA(app_->ResHandle(), kFieldHelpSuffix, suffix, sizeof suffix);
    HMENU popup = ::CreatePopupMenu();
    for (const auto& [id, text] : FieldHelpItems(names, suffix))
        ::AppendMenuA(popup, MF_STRING, id, text.c_str());
    int count = ::GetMenuItemCount(help);
    for (int i = 0; i < count; ++i) {
        // The search ends at the first submenu, so the plain item has to stand before any submenu
        // of the Help menu. If it is not found, the popup is destroyed and the menu stays as it
        // was.
        if (::GetSubMenu(help, i))
            break;
        if (::GetMenuItemID(help, i) == kFieldHelpPlace) {
            ::RemoveMenu(help, static_cast<UINT>(i), MF_BYPOSITION);
            ::InsertMenuA(help, static_cast<UINT>(i), MF_BYPOSITION | MF_POPUP,
                          reinterpret_cast<UINT_PTR>(popup), saved_7076_.c_str());
            field_help_ = popup;
            field_help_position_ = i;
            return;
        }
    }
    ::DestroyMenu(popup);
}

// Help, Field help: two items a distinct member database, its help's
// contents (the odd item) and its help on fields (the keyword "fields").
int uiTopWindow::FieldHelp(unsigned item) {
    static const char kFieldsKeyword[] = "fields";
    uiApp* app = TheApp();
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    if (!session || item < kFieldHelpFirst || item > kFieldHelpLast)
        return 0;
    // Half the offset is the index of the database: offset 5 gives 5 / 2 = 2, the third one, and
    // remainder 1, its help on fields; offset 4 is the contents of the same database. The submenu
    // therefore has to list the databases in the order of GetDistinctMembers.
    uiMemberInfo* member = session->GetDistinctMembers()->Get((item - kFieldHelpFirst) / 2);
    uiDatabaseHelp* help = member ? member->GetHelp() : nullptr;
    if (!help)
        return 0;
    if ((item - kFieldHelpFirst) % 2 == 0)
        return help->ShowHelp(this, HELP_CONTENTS, 0);
    return help->ShowHelp(this, HELP_KEY, reinterpret_cast<uptr>(kFieldsKeyword));
}

void uiTopWindow::SetScreenMenu(int menuId) {
    // The popup is taken out before the old menu is deleted, so that field_help_ cannot refer to a
    // popup that went with it. If there was none, none is made now; MenuInit builds it when Help
    // is opened.
    bool hadFieldHelp = field_help_ != nullptr;
    if (hadFieldHelp)
        RebuildFieldHelpMenu(1);
    auto* menu = new vxMenu(app_, menuId);
    delete ChangeMenuA(menu);
    if (hadFieldHelp)
        RebuildFieldHelpMenu(0);
    uiBusSession* session = bus_ ? bus_->GetSession() : nullptr;
    if (vxMenu* current = GetMenu()) {
        // Without a session the item is disabled, just as with a value of 0.
        if (session && session->InfoNumber(CFG_D46_FAKE_NEAR) != 0)
            current->EnableItem(kFastPhraseItem);
        else
            current->DisableItem(kFastPhraseItem);
    }
}

// ---- viewers -----------------------------------------------------------------------------------

HICON uiTopWindow::LoadViewerIcon(int id) const {
    // Icons from LoadIconA are shared, so a viewer must not destroy the one it gets.
    if (HICON icon = ::LoadIconA(app_->ResHandle(), MAKEINTRESOURCEA(id)))
        return icon;
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MAIN_WINDOW));
}

void uiTopWindow::PlaceAsViewer() {
    constexpr int kOffset = 10, kWidth = 580, kHeight = 460;
    // With the main window at (100, 50) the viewer's place is (110, 60). Without a main window the
    // position stays as it was, and the size is set all the same. Only attributes_ is filled here;
    // a window already on the screen is not moved.
    if (vxTopWindow* main = app_->GetMainWindow(); main && main->Handle()) {
        RECT r{};
        ::GetWindowRect(main->Handle(), &r);
        attributes_.position = prPoint(r.left + kOffset, r.top + kOffset);
    }
    attributes_.size = prDimension(kWidth, kHeight);
}
