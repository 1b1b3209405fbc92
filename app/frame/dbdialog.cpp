/*
 * Offers the known databases in one list and the chosen ones in another, and leaves the list
 * indexes of the choice in chosen_ for the caller to read after OK. WinInit binds the controls,
 * judges whether the open session is still usable, then runs Fill and Preselect; later the timer
 * and the rescan command refill the list when it has changed. An index travels in two steps: an
 * available row's data word holds it above eight flag bits, and a chosen row's word holds the
 * available row's number. current_usable_ decides whether Cancel returns to the session or ends
 * the program.
 */
#include "app/frame/dbdialog.h"

#include <cstring>

#include "app/frame/dblist.h"
#include "app/frame/msgbox.h"
#include "app/frame/pairlists.h"
#include "app/frame/servers.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/listpair.h"
#include "app/logic/members.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/volumes.h"

namespace {

uiDatabaseDialog::Hook dialog_hook = nullptr;

constexpr unsigned kTimerMs = 5000;
// Row kinds of the available list.
constexpr int kKindDatabase = 1;
constexpr int kKindHeading = 2;
constexpr int kKindOtherDatabase = 0x11;
// Row flags (the list pair's classes): a database to choose (1) whose
// information button works (4); a server heading (4).
constexpr int kFlagsDatabase = 5;
constexpr int kFlagsServer = 4;
// Characters of an entry's text taken from "L38" or "L03".
constexpr std::size_t kTextChars = 75;

// An entry's information, activated for the object's life.
class EntryInfo {
  public:
    // A null list, or an entry without information, leaves info_ null. Text then answers an empty
    // string and Number the caller's default, so the readers below need no test of their own.
    EntryInfo(DBList_t* list, unsigned index) : info_(list ? list->GetInfo(list, index) : nullptr) {
        if (info_)
            ConfigActivate(info_);
    }
    ~EntryInfo() {
        if (info_)
            ConfigDeActivate(info_);
    }
    // A copy would deactivate the same information a second time in its destructor.
    EntryInfo(const EntryInfo&) = delete;
    EntryInfo& operator=(const EntryInfo&) = delete;
    std::string Text(const char* tag) const {
        return info_ ? ConfigGetStringValue(info_, tag, "") : "";
    }
    long Number(const char* tag, long dflt) const {
        return info_ ? ConfigGetNumericValue(info_, tag, dflt) : dflt;
    }
    std::string DateRange() const {
        if (!info_)
            return std::string();
        // The length is asked first because the buffer must have its size before the read. A
        // missing or empty item gives no suffix.
        u32 length = ConfigGetItemLength(info_, CFG_L17_DATE_RANGE);
        if (length == CONFIG_NO_ITEM || length == 0)
            return std::string();
        std::string l17(length, '\0');
        ConfigGetItem(info_, CFG_L17_DATE_RANGE, l17.data(), length);
        return DateRangeSuffix(l17.data(), length);
    }

  private:
    ConfigObject_t* info_;
};

// Fill and Preselect must share this test, since Preselect works out row numbers by counting what
// Fill left out. An empty code counts as listed.
bool Unlisted(const std::string& code) {
    return !code.empty() && (code[0] == '#' || code[0] == '/');
}

// Null while there are no settings, so each use tests the pointer first. Without settings the
// family check in Accept is skipped, and the tick still scans.
const uiSettingsValues* Values() {
    uiSettings* settings = TheSettings();
    return settings ? &settings->Values() : nullptr;
}

// Keeps Windows from putting up its own error box when a drive without a medium is probed; the
// failing call just returns its error. The error mode belongs to the whole process, so the old one
// is put back when the object goes out of scope.
class QuietMedia {
  public:
    QuietMedia() : old_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietMedia() { ::SetErrorMode(old_); }

  private:
    UINT old_;
};

// Makes a handler for the dialog's control with this id. When Create fails the handler is deleted
// and null comes back, which is why WinInit tests both lists before it builds the pair.
template <class C>
C* Bind(vxApp* app, vxDialogWindow* dialog, int id) {
    auto* control = new C(app, dialog, id);
    if (!control->Create()) {
        delete control;
        return nullptr;
    }
    return control;
}

// The list pair of this dialog: the information button stands where the
// expand button would, and works on databases and server headings.
class DatabasePair : public uiListPair {
  public:
    using uiListPair::uiListPair;
    // ButtonClick handles the information button itself and returns before the pair sees the
    // click, so nothing is left to do here.
    void ExpandHook(int) override {}
};

}  // namespace

void uiDatabaseDialog::SetHookForTests(Hook hook) {
    dialog_hook = hook;
}

uiDatabaseDialog::uiDatabaseDialog(vxApp* app, vxWindow* parent, uiDatabaseList& list,
                                   uiDatabaseSession* current)
    : vxDialogWindow(app, parent, kTemplate, kHelpId), list_(list), current_(current) {}

// Defined here because the header only forward declares the types its unique_ptr members point to,
// and deleting them needs the full types. pair_ is declared after the rows and buttons it was
// given, so it is destroyed before them; keep that order.
uiDatabaseDialog::~uiDatabaseDialog() = default;

int uiDatabaseDialog::WinInit(vxEvent&) {
    RECT outer{};
    ::GetWindowRect(hwnd_, &outer);
    // Centred on the primary screen: a dialog 400 wide on a screen of 1024 gets its left edge at
    // (1024 - 400) / 2 = 312.
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    ::SetWindowPos(hwnd_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    available_ = Bind<lhListHandler>(app_, this, kAvailable);
    chosen_list_ = Bind<uiSortedListHandler>(app_, this, kChosen);
    if (chosen_list_)
        chosen_list_->SetIndentPositions({0});
    // The pair exists only when both lists were bound. Fill and Preselect return at once without
    // it, and the button and list handlers test it too.
    if (available_ && chosen_list_) {
        available_rows_ = std::make_unique<uiHandlerRows>(available_);
        chosen_rows_ = std::make_unique<uiHandlerRows>(chosen_list_);
        add_ = std::make_unique<uiDialogButton>(hwnd_, kAdd);
        remove_ = std::make_unique<uiDialogButton>(hwnd_, kRemove);
        info_ = std::make_unique<uiDialogButton>(hwnd_, kInformation);
        ok_ = std::make_unique<uiDialogButton>(hwnd_, IDOK);
        pair_ =
            std::make_unique<DatabasePair>(available_rows_.get(), chosen_rows_.get(), add_.get(),
                                           remove_.get(), info_.get(), ok_.get(), nullptr);
    }
    if (current_) {
        QuietMedia quiet;
        VirtualDatabase_t* record = current_->GetRecord();
        // A session without a record, or whose record reports its volumes absent, counts as
        // unusable.
        current_usable_ = record && record->VolumesPresent(record) ? 1 : 0;
    } else {
        current_usable_ = 0;
        ::ShowWindow(::GetDlgItem(hwnd_, kRerun), SW_HIDE);
    }
    // The order matters: UpdateCancel reads current_usable_, settled just above, and Preselect
    // names rows by number, so Fill must have added them first.
    UpdateCancel();
    Fill();
    if (current_)
        Preselect();
    CreateTimer(kTimerMs);
    if (dialog_hook)
        dialog_hook(this);
    return 1;
}

// Every entry of the database list, headings included; entries whose code
// begins with "#" or "/" are not listed.
void uiDatabaseDialog::Fill() {
    if (!pair_)
        return;
    // Chosen rows refer to available rows by number, so the pair is given an empty choice before
    // the available list is reset and numbered afresh.
    pair_->AddItems({}, true);
    available_->Reset();
    available_->SetIndentPositions({2, 4, 6, 8, 10});
    DBList_t* list = list_.GetCoreList();
    const bool neb = Values() && Values()->neb_client;
    const unsigned count = list ? list->Count(list) : 0;
    for (unsigned i = 0; i < count; ++i) {
        EntryInfo entry(list, i);
        if (Unlisted(entry.Text(CFG_L01_CODE)))
            continue;
        // An entry that lacks this item counts as a database, since the default is 1.
        if (entry.Number(CFG_L32_IS_DATABASE, 1) != 0) {
            std::string text;
            std::string volume = entry.Text(CFG_54_VOLUME);
            // The character after the first colon becomes the row's prefix: "X:D" gives "D: ".
            // With no colon, or with the colon at the very end, there is no prefix.
            std::size_t colon = volume.find(':');
            if (colon != std::string::npos && colon + 1 < volume.size())
                text = std::string(1, volume[colon + 1]) + ": ";
            std::string own = entry.Text(CFG_L38_COVERAGE_MESSAGE);
            if (!own.empty()) {
                text += own.substr(0, kTextChars);
            } else {
                text += entry.Text(CFG_L03_TITLE).substr(0, kTextChars);
                text += entry.DateRange();
            }
            // Kinds up to 5 can be chosen. For entry 3 of such a kind the row's word is 3 << 8 | 5
            // = 0x305; for a higher kind it is 0x300, without flags, so the row is shown but is
            // not one to choose.
            const bool plain = entry.Number(CFG_L23_KIND, 0) <= 5;
            const int indent = neb ? static_cast<int>(entry.Number(CFG_L31_FOUND_ON_VOLUME, 1)) : 0;
            available_->AddString(plain ? kKindDatabase : kKindOtherDatabase, indent, text.c_str(),
                                  RowWord(i, plain ? kFlagsDatabase : 0));
        } else {
            const int indent = static_cast<int>(entry.Number(CFG_L31_FOUND_ON_VOLUME, 0));
            std::string text;
            int flags = 0;
            // The local heading takes its text from the messages and carries no flags. Any other
            // heading shows its title, and its information button works only for the family
            // "$SERVER", the same test ShowServerNotice makes.
            if (entry.Text(CFG_L01_CODE) == "$LOCAL") {
                text = list_.Messages().MessageFormat(kMsgLocalHeading);
            } else {
                text = entry.Text(CFG_L03_TITLE);
                flags = entry.Text(CFG_L07_FAMILY) == "$SERVER" ? kFlagsServer : 0;
            }
            available_->AddString(kKindHeading, indent, text.c_str(), RowWord(i, flags));
        }
    }
    pair_->UpdateButtons();
}

// The rows of the open session's members become the chosen list.
void uiDatabaseDialog::Preselect() {
    if (!pair_ || !current_)
        return;
    DBList_t* list = list_.GetCoreList();
    const unsigned count = list ? list->Count(list) : 0;
    std::vector<int> rows;
    uiMemberList* members = current_->GetMembers();
    for (unsigned m = 0; m < members->Count(); ++m) {
        // Starts again for each member, because the scan of the list does.
        int unlisted = 0;
        for (unsigned i = 0; i < count; ++i) {
            EntryInfo entry(list, i);
            std::string code = entry.Text(CFG_L01_CODE);
            if (Unlisted(code)) {
                ++unlisted;
                continue;
            }
            // Code and server id must both agree, the id on its first 31 characters. The first
            // match is taken; a member found nowhere adds no row.
            if (code == members->GetName(m) &&
                entry.Text(CFG_REMOTE_N10_SERVER_ID).substr(0, 31) == members->GetVolumeName(m)) {
                // The row is the list index less the entries skipped before it. With "#A" at 0, a
                // heading at 1 and the member at 2, unlisted is 1 and the member stands in row 1.
                rows.push_back(static_cast<int>(i) - unlisted);
                break;
            }
        }
    }
    pair_->AddItems(rows, true);
}

void uiDatabaseDialog::UpdateCancel() {
    HWND cancel = ::GetDlgItem(hwnd_, IDCANCEL);
    // Nothing is changed while the session is usable, and nothing here puts the old text back, so
    // the change goes one way.
    if (current_usable_ || !cancel)
        return;
    ::SetWindowTextA(cancel, list_.Messages().MessageFormat(kMsgEndProgram).c_str());
    if (Values() && Values()->dedicated_workstation)
        ::EnableWindow(cancel, FALSE);
}

void uiDatabaseDialog::Accept() {
    std::vector<uptr> words;
    if (chosen_list_)
        chosen_list_->GetItemData(words);
    // A chosen row's word is the available row it came from, whose own word
    // holds the entry's index.
    std::vector<unsigned> chosen;
    // A chosen word of 4 names available row 4; if that row's word is 0x305, the shift by 8 drops
    // the flags and leaves entry 3.
    for (uptr row : words)
        chosen.push_back(static_cast<unsigned>(available_->GetData(static_cast<int>(row)) >> 8));
    // Unless the settings let families mix, every two chosen databases are compared on the first
    // 15 characters of their family. The first difference shows the message and returns with the
    // dialog still open and chosen_ untouched.
    if (chosen.size() > 1 && Values() && !Values()->cross_family) {
        DBList_t* list = list_.GetCoreList();
        std::vector<std::string> families;
        for (unsigned index : chosen)
            families.push_back(EntryInfo(list, index).Text(CFG_L07_FAMILY).substr(0, 15));
        for (std::size_t a = 0; a < families.size(); ++a)
            for (std::size_t b = a + 1; b < families.size(); ++b)
                if (families[a] != families[b]) {
                    uiMessageBox(app_, this, kMsgError, 0, kMsgMixedFamilies);
                    return;
                }
    }
    chosen_ = std::move(chosen);
    rerun_ = ::IsDlgButtonChecked(hwnd_, kRerun) == BST_CHECKED ? 1 : 0;
    DestroyTimer();
    EndDialog(IDOK);
}

// Cancelled without a usable session, the program ends.
void uiDatabaseDialog::Cancel() {
    DestroyTimer();
    EndDialog(IDCANCEL);
    // The quit request is only posted, so this handler returns before a message loop acts on it.
    if (!current_usable_)
        ::PostQuitMessage(0);
}

void uiDatabaseDialog::Rescan() {
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    {
        QuietMedia quiet;
        // Volumes are reset before the list is asked whether it changed, so that the answer rests
        // on a fresh look at the drives.
        NativeFSResetVolumes();
        if (list_.RefreshIfChanged(1))
            Fill();
    }
    ::SetCursor(old);
}

// The server session while the NEB client is on (null otherwise).
uiServers* uiDatabaseDialog::Servers() const {
    uiServers* servers = list_.GetServerSession();
    return servers && servers->IsNebClient() ? servers : nullptr;
}

// The notice of the server whose heading the entry is; false for any other
// entry.
bool uiDatabaseDialog::ShowServerNotice(unsigned index) {
    EntryInfo entry(list_.GetCoreList(), index);
    if (entry.Text(CFG_L07_FAMILY) != "$SERVER")
        return false;
    // A server heading answers true even with no server session to show its notice, so
    // ShowInformation does not go on to the description box.
    if (uiServers* servers = Servers())
        servers->ShowNotice(entry.Text(CFG_L03_TITLE).c_str(), this);
    return true;
}

// A database's description ("L18", else message 5803) in a system box
// captioned with its title and code; a server's heading shows the server's
// notice.
void uiDatabaseDialog::ShowInformation() {
    if (!available_)
        return;
    std::vector<int> selected = available_->GetSelections();
    if (selected.empty())
        return;
    unsigned index = static_cast<unsigned>(available_->GetData(selected[0]) >> 8);
    if (ShowServerNotice(index))
        return;
    EntryInfo entry(list_.GetCoreList(), index);
    std::string text = entry.Text(CFG_L18_DETAILS);
    if (text.empty())
        text = list_.Messages().MessageFormat(kMsgNoDescription).substr(0, 80);
    std::string caption = entry.Text(CFG_L03_TITLE).substr(0, 100) + " (" +
                          entry.Text(CFG_L01_CODE).substr(0, 16) + ")";
    ::MessageBoxA(hwnd_, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

int uiDatabaseDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    switch (id) {
        case IDOK:
            Accept();
            return 1;
        case IDCANCEL:
            Cancel();
            return 1;
        case kInformation:
            ShowInformation();
            return 1;
        case kRescan:
            Rescan();
            return 1;
        // The box is flipped by hand here; Accept later reads its state from the control.
        case kRerun:
            ::CheckDlgButton(
                hwnd_, kRerun,
                ::IsDlgButtonChecked(hwnd_, kRerun) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            return 1;
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        case kServerNotices:
            // The notices of every server, while nothing is open yet.
            if (uiServers* servers = Servers())
                if (!list_.GetSession())
                    servers->ShowNoticeList(this);
            return 1;
        default:
            // Ids not handled above, the add and remove buttons among them, are left to the pair.
            if (pair_)
                pair_->Button(id);
            return 1;
    }
}

int uiDatabaseDialog::ListBoxDblClk(vxControlEvent& e) {
    if (available_ && static_cast<int>(e.GetControlId()) == kAvailable) {
        std::vector<int> selected = available_->GetSelections();
        // Only the first selected row is looked at, and the pair below gets the double click
        // whether or not a notice was shown.
        if (!selected.empty())
            ShowServerNotice(static_cast<unsigned>(available_->GetData(selected[0]) >> 8));
    }
    if (pair_)
        pair_->ListDblClk(static_cast<int>(e.GetControlId()), kAvailable, kChosen);
    return 1;
}

int uiDatabaseDialog::ListBoxSel(vxControlEvent& e) {
    if (pair_)
        pair_->ListSel(static_cast<int>(e.GetControlId()), kAvailable, kChosen);
    return 1;
}

// The command is posted rather than carried out here, so this paint can finish before the notices
// open. It comes back through ButtonClick under the id kServerNotices.
int uiDatabaseDialog::Expose(vxExposeEvent& e) {
    // The server notices once the dialog is up, at the start only.
    if (first_expose_ && Servers() && !list_.GetSession())
        ::PostMessageA(hwnd_, WM_COMMAND, kServerNotices,
                       reinterpret_cast<LPARAM>(::GetDlgItem(hwnd_, kInformation)));
    // Cleared at the first paint whatever the test gave, so a server session that appears later
    // does not bring up the notices by itself.
    first_expose_ = 0;
    return vxDialogWindow::Expose(e);
}

int uiDatabaseDialog::Timer(vxEvent&) {
    Tick();
    return 1;
}

// The open session's medium gone: Cancel ends the program from now on. A
// change among the selectable databases fills the list again.
void uiDatabaseDialog::Tick() {
    // With the drive scan off the tick does nothing at all: the open session's medium is not
    // watched either.
    if (Values() && !Values()->autoscan_drives)
        return;
    QuietMedia quiet;
    if (current_ && current_usable_) {
        VirtualDatabase_t* record = current_->GetRecord();
        if (!record || !record->VolumesPresent(record)) {
            current_usable_ = 0;
            UpdateCancel();
        }
    }
    if (list_.RefreshIfChanged(1))
        Fill();
}
