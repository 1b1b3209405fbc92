/*
 * Lets the user edit one set of record output options, for showing, printing or downloading, in a
 * dialog whose differences come from two tables indexed by the usage. WinInit builds the two field
 * lists, the buttons and the pair that joins them, and then Load puts the options into the
 * controls. The controls hold the edits until OK, when Store writes them to the caller's options;
 * a picked font is the exception and is written at once. Row numbers of the available list are the
 * common currency: field list text is turned into rows for loading and back into text for storing.
 * A flag records whether the chosen fields were touched, and Store rebuilds their text only then.
 */
#include "app/output/optionsdialogs.h"

#include <windows.h>

#include <algorithm>

#include "VXBASE/VXCOMDLG.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"
#include "app/frame/msgbox.h"
#include "app/frame/pairlists.h"
#include "app/frame/recopts.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/fieldsetwrite.h"
#include "core/runtime/cfgitems.h"
#include "outside/text/tdwin.h"
#include "resources/help_contexts.h"

namespace {

constexpr int kHelpButton = 8;
constexpr unsigned kRestartHelp = HELP_RESTART_NOTICE;
constexpr unsigned kFontHelp = HELP_FONTS;

struct Kind {
    int templateId;
    unsigned help;
    uiFieldListKind list;
    const char* section;
};
// Indexed by the usage, so the order must stay showing, printing, downloading. The constructor
// reads it before any check of its own; RunOptionsDialog has refused other numbers by then.
const Kind kKinds[3] = {
    {IDD_DISPLAY_OPTIONS_DIALOG, HELP_DISPLAY_OPTIONS, uiFieldListKind::kShow, "Show"},
    {IDD_PRINT_OPTIONS_DIALOG, HELP_PRINT_OPTIONS, uiFieldListKind::kPrint, "Print"},
    {IDD_DOWNLOAD_OPTIONS_DIALOG, HELP_DOWNLOAD_OPTIONS, uiFieldListKind::kDownload, "Download"}};

using Box = uiOptionsDialog::Box;

// Pairs each check box with a getter and a setter, so that Load and Store can walk the boxes
// without knowing the options behind them. A new box needs an entry here and a control in the
// template.
std::vector<Box> BoxesOf(int usage) {
    Box indent{IDC_OPTIONS_INDENT, [](const uiRecordOptions& o) { return o.GetIndent(); },
               [](uiRecordOptions& o, int on) { o.SetIndent(on); }};
    Box searches{IDC_OPTIONS_SEARCHES, [](const uiRecordOptions& o) { return o.searches; },
                 [](uiRecordOptions& o, int on) { o.searches = on; }};
    switch (usage) {
        case 0:
            return {indent,
                    {IDC_OPTIONS_FULL_SIZE, [](const uiRecordOptions& o) { return o.full_size; },
                     [](uiRecordOptions& o, int on) { o.full_size = on; }},
                    {IDC_OPTIONS_GRAPHICS_IN_TEXT,
                     [](const uiRecordOptions& o) { return o.GetEmbeddedGraphics(); },
                     [](uiRecordOptions& o, int on) { o.SetEmbeddedGraphics(on); }}};
        case 1:
            return {indent,
                    searches,
                    {IDC_OPTIONS_PRINT_GRAPHICS,
                     [](const uiRecordOptions& o) { return o.print_graphics; },
                     [](uiRecordOptions& o, int on) {
                         o.print_graphics = on;
                         // Cleared whether the box is on or off. Store runs the setter of every
                         // box that has a control, so OK in the print dialog clears this even when
                         // the box was not touched.
                         o.clip_graphics = 0;
                     }},
                    {IDC_OPTIONS_PAGE_PER_RECORD,
                     [](const uiRecordOptions& o) { return o.GetRecordBreaks(); },
                     [](uiRecordOptions& o, int on) { o.SetRecordBreaks(on); }}};
        default:
            return {
                searches,
                {IDC_OPTIONS_RECORD_NUMBERS,
                 [](const uiRecordOptions& o) { return o.GetRecordNumbers(); },
                 [](uiRecordOptions& o, int on) { o.SetRecordNumbers(on); }},
                {IDC_OPTIONS_BREAK_LINES, [](const uiRecordOptions& o) { return o.line_breaks; },
                 [](uiRecordOptions& o, int on) {
                     // The ruler width is set along with the flag so that the two agree: on takes
                     // the options' break column, off takes the full width.
                     o.line_breaks = on;
                     if (on)
                         o.SetRulerWidth(0, o.break_column);
                     else
                         o.SetRulerWidth(1, rdOptions::cRULER_WIDTH_ALL);
                 }}};
    }
}

}  // namespace

// ---- the list pair ------------------------------------------------------------------------------

uiOptionsListPair::uiOptionsListPair(uiFieldListHandler* source, uiRowList* sourceRows,
                                     uiRowList* chosen, uiPairButton* add, uiPairButton* remove,
                                     uiPairButton* help, uiPairButton* accept, uiPairButton* clear,
                                     uiDatabaseSession* session)
    : uiListPair(sourceRows, chosen, add, remove, help, accept, clear),
      source_(source),
      source_rows_(sourceRows),
      session_(session) {}

void uiOptionsListPair::ExpandHook(int sourceRow) {
    source_->ShowFieldHelp(sourceRow);
}

// Replaces the selection by all field rows when the all-fields row is part of it. Other rows
// selected with it are dropped first, so selecting "*A" and row 3 still lists row 3 only once.
void uiOptionsListPair::AddSelected() {
    std::vector<int> rows = source_rows_->Selected();
    if (rows.empty())
        return;
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const std::vector<uiFieldRow>& all = source_->Model()->Rows();
    auto named = [&](int row, const char* name) {
        return row >= 0 && static_cast<std::size_t>(row) < all.size() &&
               all[static_cast<std::size_t>(row)].shortName == name;
    };
    if (std::any_of(rows.begin(), rows.end(), [&](int row) { return named(row, "*A"); })) {
        // The all-fields row stands for every field, not for the special
        // rows of hits and marks.
        rows.clear();
        for (int i = 0; i < static_cast<int>(all.size()); ++i)
            if (all[static_cast<std::size_t>(i)].IsField() && !named(i, "*A") && !named(i, "*H") &&
                !named(i, "*M"))
                rows.push_back(i);
    }
    AddItems(rows, false);
    ::SetCursor(old);
}

// Appends the rows that the given row stands for and returns how many were appended; a row outside
// the list appends none and returns 0.
int uiOptionsListPair::ExpandItem(int sourceRow, std::vector<int>& out) {
    const std::vector<uiFieldRow>& rows = source_->Model()->Rows();
    if (sourceRow < 0 || static_cast<std::size_t>(sourceRow) >= rows.size())
        return 0;
    const uiFieldRow& row = rows[static_cast<std::size_t>(sourceRow)];
    uiFieldListModel* model = source_->Model();
    std::vector<unsigned> found;
    if (model->IsMultiDatabase() && row.Group() >= kGroupUniversal && row.shortName != "*H" &&
        row.shortName != "*M") {
        // A field of no single database: the field of that name in each.
        found = model->SelectFromText(row.shortName.c_str());
        // The search by name can also find the row being expanded, which must not stand for
        // itself. If it finds rows 5, 12 and 30 for row 5, then 12 and 30 are appended and the
        // result is 2.
        found.erase(std::remove(found.begin(), found.end(), static_cast<unsigned>(sourceRow)),
                    found.end());
    } else if (row.IsField() && (row.data & 2) != 0) {
        // A field set: its member fields.
        const std::string members = model->GetSelectionText({static_cast<unsigned>(sourceRow)}, 3);
        found = model->SelectFromText(members.c_str());
        found.erase(std::remove(found.begin(), found.end(), static_cast<unsigned>(sourceRow)),
                    found.end());
    }
    // An ordinary field, or a row whose search found nothing but itself, stands for itself.
    if (found.empty()) {
        out.push_back(sourceRow);
        return 1;
    }
    for (unsigned r : found)
        out.push_back(static_cast<int>(r));
    return static_cast<int>(found.size());
}

// ---- the dialog ---------------------------------------------------------------------------------

uiOptionsDialog::uiOptionsDialog(vxApp* app, vxWindow* parent, int usage, uiRecordOptions& options,
                                 const uiRecordOptions& fileOptions, uiDatabaseSession* session)
    : vxDialogWindow(app, parent, kKinds[usage].templateId, kKinds[usage].help),
      usage_(usage),
      options_(options),
      file_options_(fileOptions),
      session_(session),
      boxes_(BoxesOf(usage)) {}

// Defined here because the header only declares the classes held by the unique pointers, and
// deleting them needs the full types.
uiOptionsDialog::~uiOptionsDialog() = default;

int uiOptionsDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // Ends the dialog before the lists and the pair are made, so pair_ stays null in this case.
    // The result 0 tells the caller that nothing was changed.
    if (usage_ == 1 && !app_->GetPrinter().IsValid()) {
        uiMessageBox(app_, this, kMsgWarning, 0, IDS_OUTPUT_NO_PRINTER);
        EndDialog(0);
        return 1;
    }
    uiSettings* settings = TheSettings();
    if (HWND write = ::GetDlgItem(hwnd_, kWriteBack))
        ::ShowWindow(write, settings && settings->Values().default_fields == 1 ? SW_SHOW : SW_HIDE);
    if (usage_ == 1) {
        // Graphics print only where the settings permit and the databases
        // have them.
        const bool permitted = settings && (settings->GetPermissions() & kPermitPrintGraphics) != 0;
        if (!permitted || !session_ || !session_->HasGraphics())
            ::EnableWindow(::GetDlgItem(hwnd_, IDC_OPTIONS_PRINT_GRAPHICS), FALSE);
    }
    EnableFontButtons();
    // The list must be filled before Load runs, because Load looks up the options' fields among
    // its rows.
    available_ = new uiFieldListHandler(app_, this, kAvailable, session_, kKinds[usage_].list);
    if (available_->Create())
        available_->Fill();
    chosen_ = new uiSortedListHandler(app_, this, kChosen);
    chosen_->Create();
    if (session_ && session_->IsMultiDatabase())
        chosen_->SetIndentPositions({3 * 4, 6 * 4, 9 * 4, 12 * 4, 15 * 4});
    else
        chosen_->SetIndentPositions({0});
    // The pair keeps plain pointers to these adapters and buttons, so they are members too. It is
    // declared after them in the class and is therefore destroyed before them.
    available_rows_ = std::make_unique<uiHandlerRows>(available_);
    chosen_rows_ = std::make_unique<uiHandlerRows>(chosen_);
    add_ = std::make_unique<uiDialogButton>(hwnd_, kAdd);
    remove_ = std::make_unique<uiDialogButton>(hwnd_, kRemove);
    help_ = std::make_unique<uiDialogButton>(hwnd_, kFieldHelp);
    ok_ = std::make_unique<uiDialogButton>(hwnd_, IDOK);
    clear_ = std::make_unique<uiDialogButton>(hwnd_, kClear);
    pair_ = std::make_unique<uiOptionsListPair>(available_, available_rows_.get(),
                                                chosen_rows_.get(), add_.get(), remove_.get(),
                                                help_.get(), ok_.get(), clear_.get(), session_);
    // Comes after the pair is built, since Load adds the chosen rows through it.
    Load(options_);
    uiRunDialogHook(this);
    return 1;
}

// The show and print dialogs' font buttons. Databases marked "!11" (and,
// for printing, "!07") have fixed-pitch text: the text font button goes
// when every database is so marked, the fixed-pitch one when the session
// is not.
void uiOptionsDialog::EnableFontButtons() {
    if (usage_ == 2)
        return;
    // A generic lambda, because the session and its members are of different types that both offer
    // GetInfoNumber.
    auto marked = [&](auto* info) {
        return info->GetInfoNumber(CFG_BANG11_COLUMNS) != 0 ||
               (usage_ == 1 && info->GetInfoNumber(CFG_BANG07_TABLES) != 0);
    };
    bool sessionMarked = session_ && marked(session_);
    // Starts from the session's own mark and falls to false at the first unmarked member. With two
    // of three databases marked, both font buttons stay enabled.
    bool everyMember = sessionMarked;
    if (sessionMarked) {
        uiMemberList* members = session_->GetDistinctMembers();
        for (unsigned i = 0; members && i < members->Count(); ++i)
            if (uiMemberInfo* member = members->Get(i); member && !marked(member))
                everyMember = false;
    }
    if (sessionMarked && everyMember)
        ::EnableWindow(::GetDlgItem(hwnd_, kTextFont), FALSE);
    if (!sessionMarked)
        ::EnableWindow(::GetDlgItem(hwnd_, kFixedFont), FALSE);
}

// The font dialog on the options' text or fixed-pitch font (screen fonts
// for showing, the printer's for printing). A chosen font replaces the
// options' at once, and from then on Cancel answers 1 so that the caller
// keeps it.
void uiOptionsDialog::PickFont(bool fixedPitch) {
    tdWinFont& current = fixedPitch ? options_.FixedFont() : options_.TextFont();
    char text[vxFont::kIniLength] = "";
    // The current font travels as text, the form from which the font dialog's seed is built; the
    // choice comes back the same way.
    current.GetDesc().FormatText(text, sizeof text);
    vxFont seed(text);
    const bool print = usage_ == 1;
    vxFontDialog dialog(app_, this, &seed, print ? 0 : 1, print ? 1 : 0, fixedPitch ? 1 : 0,
                        app_->GetPrinter(), 0, kFontHelp);
    // Any other answer leaves the options' font and the result of Cancel as they were.
    if (dialog.Create() != 1)
        return;
    char chosen[vxFont::kIniLength] = "";
    dialog.GetFont(0).GetIniString(chosen);
    auto* font = new tdWinFont(chosen);
    if (fixedPitch)
        options_.SetFixedFont(font);
    else
        options_.SetTextFont(font);
    cancel_result_ = 1;
}

// Fills the controls from the given options and changes no options itself. It serves both the
// first display and Reset, and it leaves fonts alone, so a font picked before a Reset stays.
void uiOptionsDialog::Load(const uiRecordOptions& from) {
    // 0 selects the display names and 1 the long names; any other value shows as no labels.
    const int labels = from.GetFieldLabels();
    ::CheckRadioButton(hwnd_, kLongLabels, kDisplayLabels,
                       labels == 0   ? kDisplayLabels
                       : labels == 1 ? kLongLabels
                                     : kNoLabels);
    std::vector<int> rows;
    if (const char* list = from.GetFieldList())
        for (unsigned r : available_->Model()->SelectFromText(list))
            rows.push_back(static_cast<int>(r));
    pair_->AddItems(rows, true);
    pair_->UpdateButtons();
    for (const Box& box : boxes_)
        ::CheckDlgButton(hwnd_, box.id, box.get(from) ? BST_CHECKED : BST_UNCHECKED);
    // Overrides the check just set from the options, so OK in a session without graphics stores
    // print_graphics as 0.
    if (usage_ == 1 && (!session_ || !session_->HasGraphics()))
        ::CheckDlgButton(hwnd_, IDC_OPTIONS_PRINT_GRAPHICS, BST_UNCHECKED);
}

// Each chosen entry carries its row number in the available list as item data, so the text is made
// by that list's model and not from the strings on display.
std::string uiOptionsDialog::ChosenText() {
    std::vector<uptr> words;
    chosen_->GetItemData(words);
    std::vector<unsigned> rows;
    for (uptr word : words)
        rows.push_back(static_cast<unsigned>(word));
    return available_->Model()->GetSelectionText(rows, 1);
}

// Runs on OK while the controls still exist, so it must come before EndDialog.
void uiOptionsDialog::Store() {
    options_.SetFieldLabels(::IsDlgButtonChecked(hwnd_, kDisplayLabels)
                                ? rdOptions::DisplayNameLabels
                            : ::IsDlgButtonChecked(hwnd_, kLongLabels) ? rdOptions::LongNameLabels
                                                                       : rdOptions::NoLabels);
    if (chosen_->Count() > 0) {
        // An untouched list keeps the options' own text instead of one rebuilt from the rows. Only
        // an edited list is marked with field_set 2 and edited.
        if (fields_changed_) {
            const std::string text = ChosenText();
            options_.field_set = 2;
            options_.edited = 1;
            options_.SetFieldList(text.c_str());
        }
    } else {
        // An empty list removes the field list whether or not it was edited, and leaves field_set
        // and edited as they are.
        options_.SetFieldList(nullptr);
    }
    // A missing control would read as unchecked and switch its option off, so boxes without one
    // are passed over.
    for (const Box& box : boxes_)
        if (::GetDlgItem(hwnd_, box.id))
            box.set(options_, ::IsDlgButtonChecked(hwnd_, box.id) == BST_CHECKED ? 1 : 0);
}

// Works from the chosen list as it stands on screen, so the fields can be written before OK and
// stay written after Cancel. Without chosen fields or a session it does nothing.
void uiOptionsDialog::WriteBack() {
    if (chosen_->Count() == 0 || !session_)
        return;
    const std::string text = ChosenText();
    std::vector<std::string> keys;
    uiMemberList* members = session_->GetMembers();
    // One key per member of the session, so members of the same family give the same key more than
    // once.
    for (unsigned i = 0; i < members->Count(); ++i)
        if (uiMemberInfo* member = members->Get(i))
            keys.push_back(member->GetFamily());
    uiSettings* settings = TheSettings();
    if (!settings)
        return;
    uiWinProfile profile(settings->Path());
    uiAppMessages messages(app_);
    WriteFieldSet(profile, messages, kKinds[usage_].section, text.c_str(), keys);
    vxIcon question(IDI_QUESTION);
    uiQuestionDialog ask(app_, this, kRestartTemplate, {}, &question, nullptr, kRestartHelp);
    ask.Create();
    // The restart is posted, not sent, so this handler returns before the main window acts on it.
    // Any other answer leaves the session running with the field set already written.
    if (ask.GetResult() == IDOK || ask.GetResult() == IDYES)
        if (vxWindow* main = app_->GetMainWindow())
            ::PostMessageA(main->Handle(), kMsgRestart, 0, 0);
}

int uiOptionsDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    switch (id) {
        case IDOK:
            Store();
            EndDialog(1);
            return 1;
        case IDCANCEL:
            EndDialog(cancel_result_);
            return 1;
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        case kClear:
        case kRemove:
        case kAdd:
            // Set on the click itself, even if no row moves, so Store will rebuild the field text.
            fields_changed_ = 1;
            pair_->Button(id);
            return 1;
        case kReset:
            // Only the controls change here; the options keep their values until OK. The flag
            // makes Store write the reloaded fields as well.
            Load(file_options_);
            fields_changed_ = 1;
            return 1;
        case kWriteBack:
            WriteBack();
            return 1;
        case kTextFont:
        case kFixedFont:
            if (usage_ != 2)
                PickFont(id == kFixedFont);
            return 1;
        // Nothing to do on a click, as Store reads the box when the dialog is accepted.
        case IDC_OPTIONS_PRINT_GRAPHICS:
            return 1;
        default:
            // Other buttons are offered to the list pair first, and the base class gets those it
            // does not take.
            if (pair_ && pair_->Button(id))
                return 1;
            return vxDialogWindow::ButtonClick(e);
    }
}

int uiOptionsDialog::ListBoxDblClk(vxControlEvent& e) {
    fields_changed_ = 1;
    // The pair is null until WinInit has built both lists.
    if (pair_)
        pair_->ListDblClk(static_cast<int>(e.GetControlId()), kAvailable, kChosen);
    return 1;
}

// Selecting rows does not alter the chosen fields, so the changed flag is left alone, unlike on a
// double click.
int uiOptionsDialog::ListBoxSel(vxControlEvent& e) {
    if (pair_)
        pair_->ListSel(static_cast<int>(e.GetControlId()), kAvailable, kChosen);
    return 1;
}

// Edits the caller's copy in place and returns the dialog's result: 1 after OK or once a font was
// picked, 0 after a plain Cancel. An unknown usage, a missing program object or a failed Create
// also gives 0.
int RunOptionsDialog(vxApp* owningApp, int usage, vxWindow* owner, uiRecordOptions& copy,
                     const uiRecordOptions& base, uiBusSession* session) {
    if (usage < 0 || usage > 2)
        return 0;
    uiApp* app = ProgramApp(owningApp);
    if (!app)
        return 0;
    // A session of another type becomes null in the cast, and the dialog then treats it as having
    // no session: no graphics and no writing back.
    uiOptionsDialog dialog(app, owner, usage, copy, base,
                           dynamic_cast<uiDatabaseSession*>(session));
    if (!dialog.Create())
        return 0;
    return dialog.GetResult();
}

void InstallOptionsDialogs() {
    uiSettings::SetOptionsDialog(&RunOptionsDialog);
}
