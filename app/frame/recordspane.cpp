/*
 * Shows a set of records in a text display with a status line, in a pane driven by commands from
 * the bus. The constructor registers the handlers, WinInit builds the controls and both displays,
 * and ShowRecordSet takes a set in: it replaces the old one, copies the options and loads the
 * text. Commands that move, mark, sort or print first ask IsServing and pass when a pane in
 * another window should answer. saved_ keeps one earlier position for OnSwap and is dropped when a
 * new set, new options or another field mode changes the text.
 */
#include "app/frame/recordspane.h"

#include <cstring>
#include <memory>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/busy.h"
#include "app/frame/ddeserver.h"
#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/frame/recordoutput.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/sortdialog.h"
#include "app/frame/uiapp.h"
#include "app/logic/fieldsets.h"
#include "app/logic/weblink.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdsupply.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwinctl.h"
#include "outside/text/tdwingraphic.h"
#include "resources/frame_res.h"
#include "resources/search_res.h"
#include "wrap/hotlink.h"
#include "wrap/record.h"
#include "wrap/toc.h"

namespace {

// The display's font in the language library (type 257).
constexpr int kFontResource = IDF_SEARCH_RECORDS;
constexpr int kFontType = VX_RT_FONT;
constexpr int kCursorLink = IDCUR_FRAME_LINK;
constexpr int kCursorMark = IDCUR_FRAME_MARK;
// The marker icons: two columns (unmarked, marked), three rows (record,
// heading part, field).
constexpr int kMarkerIcons = IDB_FRAME_MARKERS;
constexpr unsigned kStatusTruncation = 40;

// Messages.
constexpr int kMsgFullMode =
    IDS_SEARCH_FULL_MODE;  // the short-mode button's caption; + 1 in short mode
constexpr int kMsgRecordCount = IDS_SEARCH_RECORD_COUNT;
constexpr int kMsgSortedHeld = IDS_SEARCH_SORTED_HELD;
constexpr int kMsgSorted = IDS_SEARCH_SORTED;
constexpr int kMsgHeld = IDS_SEARCH_HELD;
constexpr int kMsgTooManyToSort = IDS_SEARCH_TOO_MANY_TO_SORT;
constexpr int kMsgNoHeldTitles = IDS_SEARCH_NO_HELD_TITLES;
constexpr int kMsgLowMemory = IDS_SEARCH_LOW_MEMORY;
constexpr int kMsgRecordsUnreadable = IDS_SEARCH_RECORDS_UNREADABLE;

// Record display errors with a message of their own.
constexpr unsigned kErrorLowMemory = 63760;
constexpr unsigned kErrorUnreadable = 63746;
constexpr unsigned kErrorSilent = 64291;

// Three bits, 0x0800, 0x1000 and 0x2000; any one of them gives text the hotlink colour in
// RecordStyleColour.
constexpr unsigned kHotlinkStyles = 0x3800;
// Hotlink kinds the display hands over: 3 a graphic, 4 one that leads
// nowhere; the others open the hotlink viewer.
constexpr unsigned kGraphicHotlink = 3;
constexpr unsigned kInertHotlink = 4;
// The data type of a link to a web address.
constexpr int kWebAddressType = 42;
// The bits OnState answers with. The mark bits 0x20, 0x40 and 0x80 have no names here and are
// written out there. A plain field in the first of two unmarked records, with nothing else to
// report, gives 3 + 4 + 0x200 = 0x207.
constexpr unsigned kStatePresent = 3;
constexpr unsigned kStatePlain = 4;
constexpr unsigned kStateHeading = 8;
constexpr unsigned kStateStructured = 0x10;
constexpr unsigned kStateNotFirst = 0x100;
constexpr unsigned kStateNotLast = 0x200;
constexpr unsigned kStateHeld = 0x400;
constexpr unsigned kStateMarkedShown = 0x800;
constexpr unsigned kStateMarksChanged = 0x1000;
constexpr unsigned kStateSaved = 0x4000;
constexpr unsigned kStateFullText = 0x8000;

const char* Text(int number) {
    uiApp* app = TheApp();
    return app ? FormatResourceMessage(app, number) : "";
}

// A colour code of a style word: 8 and 9 are the text's colours, others
// the standard ones.
tdColour CodeColour(unsigned code, const uiColour* colours) {
    if (code == 8)
        return tdColour(colours[kTextColour]);
    if (code == 9)
        return tdColour(colours[kTextBackColour]);
    return tdColour::Standard(code);
}

// Null without an application or a search host; InfoSet takes that null as "not set".
core_Database* SessionDatabase() {
    uiApp* app = TheApp();
    return app && app->GetSearchHost() ? app->GetSearchHost()->SessionDatabase() : nullptr;
}

// An item is set unless its value is missing, empty or exactly "0"; a value such as "00" or "N"
// counts as set.
bool InfoSet(core_Database* database, const char* item) {
    if (!database)
        return false;
    const char* value = database->GetDatabaseInfo()[item];
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

// Turns the three layout buttons into two settings, each 1 for off and 2 for on: the list pane
// hidden, and the list at full height. kLayoutRecords gives 2 and 1, kLayoutList 1 and 2,
// kLayoutSplit 1 and 1.
void LayoutButtonClick(uiCommandBus* bus, int id) {
    if (!bus)
        return;
    bus->SetListPaneHidden(id == kLayoutRecords ? 2 : 1);
    const int full = id == kLayoutList ? 2 : 1;
    // Only the current screen's list height changes. A screen number other than 1 or 2 is taken as
    // the search screen.
    switch (bus->GetCurrentScreen()) {
        case 1:
            bus->SetIndexListFullHeight(full);
            break;
        case 2:
            bus->SetTocListFullHeight(full);
            break;
        default:
            bus->SetSearchListFullHeight(full);
            break;
    }
}

// Button ids and bitmap numbers both count up with i, so the three of each must stay consecutive
// and in the same order in the resources. A place the template lacks leaves a null slot, which
// LatchLayoutButtons skips.
void CreateLayoutButtons(vxApp* app, vxDialogWindow* pane, uiBitmapButton* buttons[3]) {
    for (int i = 0; i < 3; ++i) {
        buttons[i] = nullptr;
        if (!pane->Handle() || !::GetDlgItem(pane->Handle(), kLayoutSplit + i))
            continue;
        buttons[i] = new uiBitmapButton(app, pane, kLayoutSplit + i, IDB_FRAME_LAYOUT_SPLIT + i, 1);
        buttons[i]->Create();
    }
}

void LatchLayoutButtons(uiBitmapButton* const buttons[3], int down) {
    for (int i = 0; i < 3; ++i)
        if (buttons[i])
            buttons[i]->SetDown(kLayoutSplit + i == down ? 1 : 0);
}

// The low four bits of the style are the foreground code and the next four the background code, so
// 0x12 means foreground 2 on background 1; 0 in both means no colour of its own. The tests stand
// in order of precedence: a hit wins over a hotlink, a hotlink over a label, and a label over the
// style's codes. The background looks at the codes alone.
tdColour RecordStyleColour(unsigned style, int flags, const uiColour* colours, int background) {
    const unsigned fg = style & 15, bg = (style >> 4) & 15;
    if (background)
        return fg == 0 && bg == 0 ? tdColour(colours[kTextBackColour]) : CodeColour(bg, colours);
    if (style & tdTextElement::cHIT)
        return tdColour(colours[kHitHilite]);
    if (style & kHotlinkStyles)
        return tdColour(colours[kHotlinkColour]);
    if (flags & rdRecordsDisplay::cSTYLE_LABEL)
        return tdColour(colours[kFieldColour]);
    return fg == 0 && bg == 0 ? tdColour(colours[kTextColour]) : CodeColour(fg, colours);
}

std::unique_ptr<tdFont> RecordStyleFont(const uiRecordOptions& options, unsigned style,
                                        unsigned variant, int flags, unsigned heading) {
    // The whole mask has to be present; testing for any bit of it would also take fields that
    // share only part of the mask. headingField below is tested the same way.
    const bool fixed =
        variant == kRecordFixedVariant || (flags & cRD_FIELD_TABLE) == cRD_FIELD_TABLE;
    // The changes go to a clone, because the options' own font is the starting point for other
    // text too.
    std::unique_ptr<tdFont> font((fixed ? options.FixedFont() : options.TextFont()).Clone());
    const bool headingField = (flags & cRD_FIELD_HEADING) == cRD_FIELD_HEADING;
    font->SetBold(headingField || (style & tdTextElement::cBOLD) != 0);
    font->SetItalic((style & tdTextElement::cITALIC) != 0);
    font->SetUnderline((style & (tdTextElement::cHIT | tdTextElement::cUNDERLINES)) != 0);
    // Heading levels 1, 2 and 3 change the height by 6, 4 and 2. Level 0 and deeper levels keep
    // the height and are only bold.
    if (headingField && heading >= 1 && heading < 4)
        font->ChangeHeight(8 - 2 * static_cast<int>(heading));
    return font;
}

// ---- the display --------------------------------------------------------------------------------

uiRecordsDisplay::uiRecordsDisplay(uiRecordsPane* pane, tdDevice& device, const tdFont& font)
    : rdRecordsDisplay(device, font), pane_(pane) {
    HINSTANCE library = TheApp() ? TheApp()->ResHandle() : nullptr;
    // The places in this array are the base class's cursor numbers, since the loop below passes
    // its index straight to SetCursor; reordering the four lines would swap the cursors.
    cursors_[0] = std::make_unique<tdWinCursor>(IDC_WAIT);
    cursors_[1] = std::make_unique<tdWinCursor>(IDC_IBEAM);
    cursors_[2] = std::make_unique<tdWinCursor>(library, kCursorLink);
    cursors_[3] = std::make_unique<tdWinCursor>(library, kCursorMark);
    // The base keeps the system cursors by pointer but takes the link and
    // marker cursors over (it deletes them): those are handed, not lent.
    for (unsigned i = 0; i < 4; ++i) {
        // A cursor that did not load is not set, and cursors_ goes on owning it.
        if (!cursors_[i]->Handle())
            continue;
        if (i == cCURSOR_HOTLINK || i == cCURSOR_MARKER)
            SetCursor(i, cursors_[i].release());
        else
            SetCursor(i, cursors_[i].get());
    }
}

uiRecordsDisplay::~uiRecordsDisplay() = default;

void uiRecordsDisplay::Error(unsigned code) {
    uiApp* app = TheApp();
    switch (code) {
        case kErrorLowMemory:
            if (app)
                uiMessageBox(app, nullptr, kMsgError, 0, kMsgLowMemory);
            // After the message the pane gives its records up. The 0 leaves the list pane as it
            // is.
            if (pane_)
                pane_->ClearRecordSet(0);
            break;
        case kErrorUnreadable:
            if (app)
                uiMessageBox(app, nullptr, kMsgError, 0, kMsgRecordsUnreadable);
            break;
        case kErrorSilent:
            break;
        default:
            rdRecordsDisplay::Error(code);
            break;
    }
}

void uiRecordsDisplay::SetTextFgColour(unsigned style, unsigned, int flags, unsigned) {
    // While the pane has no options there is no colour table to read, so the base class picks the
    // colour. The background and font overrides fall back in the same way.
    const uiRecordOptions* options = pane_ ? pane_->GetOptions() : nullptr;
    if (!options)
        return rdRecordsDisplay::SetTextFgColour(style, 0, flags, 0);
    ChangeFgColour(RecordStyleColour(style, flags, options->colours, 0));
}

void uiRecordsDisplay::SetTextBgColour(unsigned style, unsigned, int flags, unsigned) {
    const uiRecordOptions* options = pane_ ? pane_->GetOptions() : nullptr;
    if (!options)
        return rdRecordsDisplay::SetTextBgColour(style, 0, flags, 0);
    ChangeBgColour(RecordStyleColour(style, flags, options->colours, 1));
}

void uiRecordsDisplay::SetTextFont(unsigned style, unsigned variant, int flags, unsigned heading) {
    const uiRecordOptions* options = pane_ ? pane_->GetOptions() : nullptr;
    if (!options)
        return rdRecordsDisplay::SetTextFont(style, variant, flags, heading);
    // With options meant for downloading no font is cloned or changed; the display keeps the one
    // it has.
    if (options->GetUsage() == rdOptions::Download)
        return;
    ChangeFont(*RecordStyleFont(*options, style, variant, flags, heading));
}

// The data's type is looked at before its kind: a web address opens whatever the kind, even the
// inert one, and needs no command bus. Only the other links go through the bus.
void uiRecordsDisplay::DoHotlink(unsigned kind, const char* data, unsigned length) {
    if (!data || !length)
        return;
    // The data comes with a length, so it is copied into a string to get the terminating zero the
    // calls below rely on.
    const std::string text(data, length);
    core_Hotlink hotlink;
    hotlink.SetFromDatabase(SessionDatabase());
    hotlink.SetHotlinkText(prString(text.c_str(), static_cast<int>(text.size())));
    if (hotlink.GetRawDataType() == kWebAddressType) {
        OpenWebLink(WebLinkTarget(hotlink.GetLiteral().GetPtr()));
        return;
    }
    uiApp* app = TheApp();
    uiCommandBus* bus = app ? app->GetCommandBus() : nullptr;
    if (!bus)
        return;
    switch (kind) {
        case kGraphicHotlink: {
            uiCommand graphic(cmd::OpenGraphicWindow);
            graphic.Text(text.c_str());
            bus->Dispatch(graphic);
            break;
        }
        case kInertHotlink:
            break;
        default:
            bus->OpenHotlinkWindow(text.c_str(), 0, nullptr);
            break;
    }
}

// Answers a new graphic that the caller takes over, or null when there is nothing to draw: no
// data, a link that cannot be followed, or a picture without size.
tdGraphic* uiRecordsDisplay::CreateGraphic(unsigned, const char* data, unsigned length) {
    if (!data || !length)
        return nullptr;
    auto hotlink = std::make_unique<core_Hotlink>();
    hotlink->SetFromDatabase(SessionDatabase());
    hotlink->SetHotlinkText(prString(data, static_cast<int>(length)));
    // The error of the failed follow is cleared so that it does not stay behind once the graphic
    // has been given up.
    if (!hotlink->Follow()) {
        ClearError();
        return nullptr;
    }
    // Read before release() hands the hotlink to the graphic, after which the local pointer is
    // null.
    core_Database* target = hotlink->GetDatabase();
    auto graphic = std::make_unique<tdWinGraphic>(hotlink.release(), -1, -1);
    const prDimension size = graphic->GetSize(GetDevice());
    // The follow moved the target's record reader, which the records being
    // generated may share: its context goes, so that the next field read
    // positions it afresh (while the hotlink, and the target database it
    // may hold, still stands).
    core_Record::ClearContext(target);
    // Tested only after the context is cleared, so that a graphic given up here has still had the
    // reader reset. One dimension of 0 is not enough to give it up.
    if (size.width == 0 && size.height == 0)
        return nullptr;
    return graphic.release();
}

void uiRecordsDisplay::MarkedSetChanged() {
    if (uiApp* app = TheApp())
        if (uiCommandBus* bus = app->GetCommandBus())
            bus->NotifyMarksChanged(0);
}

// ---- the status line ----------------------------------------------------------------------------

uiRecordsStatus::uiRecordsStatus(uiRecordsPane* pane, tdDevice& device, const tdFont& font)
    : rdRecordsStatus(device, font), pane_(pane) {}

uiRecordsStatus::~uiRecordsStatus() = default;

void uiRecordsStatus::GetTextAtEnd() {
    InsertPlace();
    InsertRecordCount();
    InsertSetNotes();
    InsertText("\n", 1, 0);
}

// HIGHVAL stands for no record, and then nothing is written. Records count from 0 inside and from
// 1 on the screen: record 4 in a set of 20 is shown with the numbers 5 and 20.
void uiRecordsStatus::InsertRecordCount() {
    const rdRecordInfo& shown = GetShown();
    if (shown.record == HIGHVAL)
        return;
    SetStyle(0);
    const char* text = nullptr;
    if (uiApp* app = TheApp())
        text = FormatResourceMessage(app, kMsgRecordCount, shown.record + 1, shown.count);
    if (!text || !*text)
        return;
    // The message is inserted as ISO 8859-1 whatever character set the buffer is using, and the
    // earlier set is put back for the text that follows. The qualified calls run the base version
    // even where a class overrides it.
    const int before = GetBuffer().GetCharSet();
    tdTextDisplay::SetCharSet(cTD_CHARSET_ISO8859_1);
    InsertText(text, static_cast<unsigned>(std::strlen(text)), 0);
    tdTextDisplay::SetCharSet(before);
}

void uiRecordsStatus::InsertSetNotes() {
    if (!pane_)
        return;
    const int sorted = pane_->IsSorted(), held = pane_->IsHeldTitles();
    // Sorted and held together have a message of their own, so at most one note is inserted; 0
    // means neither applies.
    const int number = sorted && held ? kMsgSortedHeld : sorted ? kMsgSorted : held ? kMsgHeld : 0;
    if (!number)
        return;
    const char* text = Text(number);
    SetStyle(tdTextElement::cBOLD);
    InsertText(text, static_cast<unsigned>(std::strlen(text)), 0);
    // Without this the newline that GetTextAtEnd adds next would be bold as well.
    SetStyle(0);
}

void uiRecordsStatus::SetFgColour(const tdTextElement& element) {
    const uiRecordOptions* options = pane_ ? pane_->GetOptions() : nullptr;
    if (!options)
        return rdRecordsStatus::SetFgColour(element);
    // The codes are split as in RecordStyleColour, but hits, hotlinks and labels have no colour of
    // their own in the status line.
    const unsigned fg = element.style & 15, bg = (element.style >> 4) & 15;
    ChangeFgColour(fg == 0 && bg == 0 ? tdColour(options->colours[kTextColour])
                                      : CodeColour(fg, options->colours));
}

void uiRecordsStatus::SetBgColour(const tdTextElement& element) {
    const uiRecordOptions* options = pane_ ? pane_->GetOptions() : nullptr;
    if (!options)
        return rdRecordsStatus::SetBgColour(element);
    const unsigned fg = element.style & 15, bg = (element.style >> 4) & 15;
    ChangeBgColour(fg == 0 && bg == 0 ? tdColour(options->colours[kTextBackColour])
                                      : CodeColour(bg, options->colours));
}

void uiRecordsStatus::SetFont(const tdTextElement& element) {
    // Starting from a fresh clone of the default font keeps one element's bold or italic from
    // carrying over to the next.
    std::unique_ptr<tdFont> font(GetDefaultFont().Clone());
    font->SetBold((element.style & tdTextElement::cBOLD) != 0);
    font->SetItalic((element.style & tdTextElement::cITALIC) != 0);
    font->SetUnderline((element.style & (tdTextElement::cHIT | tdTextElement::cUNDERLINES)) != 0);
    ChangeFont(*font);
}

// ---- the pane -----------------------------------------------------------------------------------

uiRecordsPane::uiRecordsPane(vxApp* app, uiScreenWindow* screen, int dialogId, unsigned helpId,
                             int fullByDefault, int screenValue)
    : uiPane(app, screen, dialogId, helpId, 1),
      short_mode_(!fullByDefault),
      full_by_default_(fullByDefault),
      screen_value_(screenValue) {
    // Everything registered here is taken back by UnregisterAll in the destructor. OnMove and
    // OnMark serve several commands each and tell them apart by the command's Id.
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiRecordsPane::OnOptions>(cmd::NotifyColoursChanged, this);
        bus->Register<&uiRecordsPane::OnOptions>(cmd::NotifyShowOptionsChanged, this);
        bus->Register<&uiRecordsPane::OnMarksChanged>(cmd::NotifyMarksChanged, this);
        bus->Register<&uiRecordsPane::OnSessionSet>(cmd::SetDatabase, this);
        bus->Register<&uiRecordsPane::OnClear>(cmd::NotifyRecordsCleared, this);
        bus->Register<&uiRecordsPane::OnGoto>(cmd::GoToRecord, this);
        bus->Register<&uiRecordsPane::OnMark>(cmd::MarkMode0, this);
        bus->Register<&uiRecordsPane::OnMark>(cmd::MarkMode1, this);
        bus->Register<&uiRecordsPane::OnMark>(cmd::MarkMode2, this);
        bus->Register<&uiRecordsPane::OnUnmarkAll>(cmd::UnmarkAll, this);
        bus->Register<&uiRecordsPane::OnMove>(cmd::NextRecord, this);
        bus->Register<&uiRecordsPane::OnMove>(cmd::PrevRecord, this);
        bus->Register<&uiRecordsPane::OnMove>(cmd::StartOfRecord, this);
        bus->Register<&uiRecordsPane::OnMove>(cmd::EndOfRecord, this);
        bus->Register<&uiRecordsPane::OnMove>(cmd::NextHit, this);
        bus->Register<&uiRecordsPane::OnMove>(cmd::PrevHit, this);
        bus->Register<&uiRecordsPane::OnSwap>(cmd::RestorePosition, this);
        bus->Register<&uiRecordsPane::OnState>(cmd::QueryRecordState, this);
        bus->Register<&uiRecordsPane::OnShowMarked>(cmd::ShowMarkedRecords, this);
        bus->Register<&uiRecordsPane::OnPrint>(cmd::PrintRecords, this);
        bus->Register<&uiRecordsPane::OnDownload>(cmd::DownloadRecords, this);
        bus->Register<&uiRecordsPane::OnShortMode>(cmd::ToggleRecordFields, this);
        bus->Register<&uiRecordsPane::OnAnswerOne>(cmd::ShowTermScreen, this);
        bus->Register<&uiRecordsPane::OnAnswerPass>(cmd::GoToSearchScreen, this);
        bus->Register<&uiRecordsPane::OnClipboard>(cmd::FindClipboardTarget, this);
        bus->Register<&uiRecordsPane::OnHeldTitles>(cmd::ShowHeldTitles, this);
        bus->Register<&uiRecordsPane::OnSort>(cmd::SortRecords, this);
        bus->Register<&uiRecordsPane::OnFocus>(cmd::FocusPane, this);
        bus->Register<&uiRecordsPane::OnTocEntry>(cmd::GetRecordTocEntry, this);
    }
    tdWinDisplayControl::Initialise();
    // A session may already be open when the pane is made, and its SetDatabase command has then
    // gone by. The handler is run by hand so that full_field_list_ is filled all the same.
    if (Bus() && Bus()->GetSession()) {
        uiCommand session(cmd::SetDatabase);
        OnSessionSet(session);
    }
}

uiRecordsPane::~uiRecordsPane() {
    // First of all the bus forgets the pane, so that no command reaches it while its members are
    // going.
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
    // The set goes while the display that reads it still exists.
    DeleteRecordSet();
    // The controls, and then the display, let go of the objects they point to before those are
    // deleted; otherwise they would be left holding freed memory.
    if (display_control_)
        display_control_->ChangeTextDisplay(nullptr);
    if (status_control_)
        status_control_->ChangeTextDisplay(nullptr);
    if (display_)
        display_->SetStatus(nullptr);
    delete display_;
    delete status_;
}

int uiRecordsPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    // The record buttons only where the template keeps their places.
    if (::GetDlgItem(hwnd_, kPreviousRecord))
        previous_button_ = CreateIconButton(kPreviousRecord, kPreviousRecordIcon, this);
    if (::GetDlgItem(hwnd_, kNextRecord))
        next_button_ = CreateIconButton(kNextRecord, kNextRecordIcon, this);
    if (::GetDlgItem(hwnd_, kShortButton)) {
        short_button_ = new vxPushButton(app_, this, kShortButton);
        short_button_->Create();
    }
    if (::GetDlgItem(hwnd_, kSearchButton)) {
        search_button_ = new vxPushButton(app_, this, kSearchButton);
        // Disabled until ChildMsg hears of a selection in the display.
        if (search_button_->Create())
            search_button_->Disable();
    }
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kFontResource, kFontType);
    display_control_ = new tdWinDisplayControl(app_, this, kDisplay);
    // Without a display control WinInit stops here: display_ and status_ stay null, which the
    // handlers test for, and no layout buttons are made.
    if (!display_control_->Create() || !display_control_->GetDevice())
        return 0;
    display_ = new uiRecordsDisplay(this, *display_control_->GetDevice(), *font_);
    status_control_ = new tdWinDisplayControl(app_, this, kStatus);
    // If the status control cannot be made, status_ stays null and the records are shown without a
    // status line.
    if (status_control_->Create() && status_control_->GetDevice()) {
        status_ = MakeStatusDisplay(*status_control_->GetDevice(), *font_);
        status_->SetTruncation(kStatusTruncation);
        status_control_->ChangeTextDisplay(status_);
        display_->SetStatus(status_);
    }
    display_control_->ChangeTextDisplay(display_);
    UpdateShortCaption();
    CreateLayoutButtons(app_, this, layout_);
    ShowLayout(0);
    return 0;
}

void uiRecordsPane::ShowLayout(int listHidden) {
    LatchLayoutButtons(layout_, listHidden ? kLayoutRecords : kLayoutSplit);
}

// The pane deletes the result in its destructor, so it has to come from new.
uiRecordsStatus* uiRecordsPane::MakeStatusDisplay(tdDevice& device, const tdFont& font) {
    return new uiRecordsStatus(this, device, font);
}

// The display takes what the buttons and the status line leave of the
// pane's width and height.
int uiRecordsPane::Resize(vxResizeEvent& e) {
    const prDimension size = e.GetNewSize();
    // Keeps the control's top left corner and gives it equal margins left and right: at x 5 in a
    // client area 400 wide it becomes 390 wide. A negative bottom keeps the present height, and a
    // width or height of 0 or less is not applied.
    auto place = [this](tdWinDisplayControl* control, int bottom) {
        if (!control || !control->Handle())
            return;
        RECT r{};
        ::GetWindowRect(control->Handle(), &r);
        POINT topLeft{r.left, r.top};
        ::ScreenToClient(hwnd_, &topLeft);
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        const int width = client.right - 2 * topLeft.x;
        const int height = bottom < 0 ? r.bottom - r.top : bottom - topLeft.y;
        if (width > 0 && height > 0)
            ::MoveWindow(control->Handle(), topLeft.x, topLeft.y, width, height, TRUE);
    };
    place(status_control_, -1);
    if (display_control_ && display_control_->Handle()) {
        RECT r{};
        ::GetWindowRect(display_control_->Handle(), &r);
        POINT topLeft{r.left, r.top};
        ::ScreenToClient(hwnd_, &topLeft);
        // The left margin serves as the bottom margin too: in a pane 300 high, with the display at
        // x 5, the display ends at 295.
        place(display_control_, size.height - topLeft.x);
    }
    return uiPane::Resize(e);
}

bool uiRecordsPane::HasFocusInDisplay() const {
    return display_control_ && display_control_->Handle() &&
           ::GetFocus() == display_control_->Handle();
}

namespace {

// Whether the top window holds a records pane that shows on its active
// screen.
BOOL CALLBACK FindShowingPane(HWND child, LPARAM found) {
    // EnumChildWindows also visits the children of children, so panes inside a screen are reached.
    // Windows that are no records pane give null here and are passed over; the first match ends
    // the search.
    auto* pane = dynamic_cast<uiRecordsPane*>(pmPane::PaneOf(child));
    if (pane && pane->ShowsOnActiveScreen()) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int uiRecordsPane::ShowsOnActiveScreen() {
    // IsWindowVisible is also false when a window around the pane is hidden, so a pane on a hidden
    // screen does not count.
    return hwnd_ && ::IsWindowVisible(hwnd_) && GetScreen() && GetScreen()->IsActive();
}

// Several top windows may show records at once (the main window and the
// hotlink viewer): the one the user works in serves, so that its menu and
// keys act on its own records. Without such a window in front (a dialog, no
// window active) every pane on an active screen serves.
int uiRecordsPane::IsServing() {
    if (!ShowsOnActiveScreen())
        return 0;
    HWND active = ::GetActiveWindow();
    // GA_ROOT climbs from the pane to its top-level window, the kind of window GetActiveWindow
    // answers with, so the two can be compared.
    if (!active || active == ::GetAncestor(hwnd_, GA_ROOT))
        return 1;
    bool elsewhere = false;
    ::EnumChildWindows(active, FindShowingPane, reinterpret_cast<LPARAM>(&elsewhere));
    return elsewhere ? 0 : 1;
}

// ---- showing ------------------------------------------------------------------------------------

void uiRecordsPane::DeleteRecordSet() {
    // The display forgets the records before the set is freed, or it could still read from it.
    if (display_)
        display_->ClearRecords();
    // The marked set belongs to the session, which goes on using it, so the pane only lets go of
    // it. Other sets are the pane's own and are deleted.
    if (record_set_ && !record_set_->IsMarkedSet())
        delete record_set_;
    record_set_ = nullptr;
}

// Takes the array over. The shown set goes first because it may still read from the old array,
// which reset frees.
void uiRecordsPane::SetRecordArray(core_RecordArray* array) {
    if (array != record_array_.get())
        DeleteRecordSet();
    record_array_.reset(array);
}

// Makes the pane's own copy of the given options, else of the settings' show options, else of the
// defaults. A later change in the settings therefore reaches the pane only when this runs again,
// as it does in OnOptions.
void uiRecordsPane::TakeOptions(const uiRecordOptions* source) {
    uiSettings* settings = TheSettings();
    if (!source && settings)
        source = &settings->ShowOptions();
    // This frees the previous copy, which the display may still point to. When records are shown,
    // the callers must hand over the new one with ShowRecords or ChangeOptions before any text is
    // loaded.
    options_ =
        source ? std::make_unique<uiRecordOptions>(*source) : std::make_unique<uiRecordOptions>();
    // Short mode is laid over the copy only, so the settings keep their full field list.
    if (short_mode_)
        options_->SetFieldList(GetShortFieldList());
}

void uiRecordsPane::ApplyOptions() {
    if (!display_ || !options_)
        return;
    display_->SetBackground(tdColour(options_->colours[kTextBackColour]));
    display_->SetTextColour(tdColour(options_->colours[kTextColour]));
    if (status_) {
        status_->SetBackground(tdColour(options_->colours[kTextBackColour]));
        status_->SetTextColour(tdColour(options_->colours[kTextColour]));
    }
    ApplyMarkerIcons();
}

void uiRecordsPane::ApplyMarkerIcons() {
    HBITMAP strip = ::LoadBitmapA(app_->ResHandle(), MAKEINTRESOURCEA(kMarkerIcons));
    if (!strip)
        return;
    BITMAP size{};
    ::GetObjectA(strip, sizeof size, &size);
    // The strip is cut into two columns and three rows: 32 by 48 pixels give icons of 16 by 16,
    // and icon(1, 2), the marked field, starts at 16, 32. SetMarkerIcons gets the unmarked icon
    // before the marked one for each row.
    const int w = size.bmWidth / 2, h = size.bmHeight / 3;
    auto icon = [&](int column, int row) {
        return new tdWinBitmap(strip, column * w, row * h, w, h);
    };
    display_->SetMarkerIcons(tdColour(options_->colours[kHitHilite]), icon(0, 0), icon(1, 0),
                             icon(0, 1), icon(1, 1), icon(0, 2), icon(1, 2));
    ::DeleteObject(strip);
}

// Takes the set over, unless it is the marked set. The three flags are stored before the text is
// loaded, because the status line asks the pane for them while it builds its notes.
void uiRecordsPane::ShowRecordSet(ceRecordSet* set, const uiRecordOptions* options, int heldTitles,
                                  int markedShown, int sorted, unsigned long record,
                                  const char* field, int allFields) {
    held_titles_ = heldTitles;
    marked_shown_ = markedShown;
    sorted_ = sorted;
    // The set may be the one already shown, as when the marked records are shown again. Deleting
    // it then would hand a dead pointer to ShowRecords.
    if (set != record_set_)
        DeleteRecordSet();
    record_set_ = set;
    DropSavedPosition();
    TakeOptions(options);
    ApplyOptions();
    if (display_) {
        display_->ShowRecords(record_set_, options_.get(), record, field, allFields);
        display_->LoadText();
    }
    // A pane that is not serving leaves the focus alone, so that showing records in the background
    // does not pull the keys away from the window in use.
    if (display_control_ && display_control_->Handle() && IsServing())
        ::SetFocus(display_control_->Handle());
    if (Bus())
        Bus()->NotifyRecordsShown(1);
}

// Lets go of the set but, unlike OnClear, keeps the record array and the present field mode. With
// showList 0 the list pane stays as it is.
void uiRecordsPane::ClearRecordSet(int showList) {
    DeleteRecordSet();
    sorted_ = held_titles_ = marked_shown_ = 0;
    DropSavedPosition();
    if (uiCommandBus* bus = Bus()) {
        if (showList)
            bus->SetListPaneHidden(1);
        bus->NotifyRecordsShown(0);
    }
}

void uiRecordsPane::UpdateShortCaption() {
    if (short_button_ && short_button_->Handle())
        short_button_->SetText(Text(kMsgFullMode + (short_mode_ ? 1 : 0)));
}

// Answers 0 when nothing was added, which keeps ButtonClick from showing the notice; otherwise the
// bus's answer is passed on.
int uiRecordsPane::AddSelectionToSearch() {
    if (!display_ || !display_->HasSelection() || !Bus())
        return 0;
    const std::string text = display_->GetSelectedPlainText();
    if (text.empty())
        return 0;
    return Bus()->AppendSearchText(text.c_str());
}

// The text went to the find pane of another screen, out of sight: the
// user is told, until the notice's box is checked (ADDTOSEARCHMSG off).
void uiRecordsPane::ShowAddedToSearchNotice() {
    uiSettings* settings = TheSettings();
    if (!settings || !settings->GetAddToSearchMessage())
        return;
    uiCheckMessageBox notice(app_, settings);
    notice.Create();
}

// ---- controls -----------------------------------------------------------------------------------

int uiRecordsPane::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    const int id = static_cast<int>(e.GetControlId());
    // The range test relies on the layout ids running without a gap from kLayoutSplit to
    // kLayoutRecords.
    if (id >= kLayoutSplit && id <= kLayoutRecords) {
        LayoutButtonClick(bus, id);
        return 1;
    }
    switch (id) {
        // The dialog changes the settings, not this pane. The pane's copy is renewed by OnOptions
        // when the notification comes round.
        case kOptionsButton:
            if (uiSettings* settings = TheSettings())
                if (settings->EditShowOptions(GetScreen(), bus ? bus->GetSession() : nullptr) &&
                    bus)
                    bus->NotifyShowOptionsChanged();
            break;
        case kShortButton: {
            if (!bus)
                return 1;
            // The answer is the mode now in force, nonzero for short. With the full-size option
            // on, the list pane follows it: hidden (2) in short mode, shown (1) in full mode.
            const int mode = bus->ToggleRecordFields(3);
            if (options_ && options_->full_size)
                bus->SetListPaneHidden(mode ? 2 : 1);
            break;
        }
        case kSearchButton:
            if (AddSelectionToSearch())
                ShowAddedToSearchNotice();
            // Returns past the SetFocus at the end, so the focus is not pulled back into the
            // records after text has gone to the search.
            return 1;
        case kLayoutButton:
            if (bus)
                bus->SetListPaneHidden(3);
            break;
        case kPreviousRecord:
            if (bus)
                bus->PrevRecord();
            break;
        case kNextRecord:
            if (bus)
                bus->NextRecord();
            break;
        case kNextHit:
            if (bus)
                bus->NextHit();
            break;
        case kPreviousHit:
            if (bus)
                bus->PrevHit();
            break;
        default:
            return uiPane::ButtonClick(e);
    }
    // The click left the focus on the button; it goes back to the display so that keys act on the
    // records again.
    if (display_control_ && display_control_->Handle())
        ::SetFocus(display_control_->Handle());
    return 1;
}

int uiRecordsPane::ChildMsg(vxChildMsgEvent& e) {
    // The search button follows the selection. In a pane whose template has no such button the
    // message goes on to uiPane.
    if (e.GetAction() == tdWinDevice::cNOTIFY_SELECTION && search_button_) {
        if (display_ && display_->HasSelection())
            search_button_->Enable();
        else
            search_button_->Disable();
        return 1;
    }
    return uiPane::ChildMsg(e);
}

// ---- commands -----------------------------------------------------------------------------------

intptr_t uiRecordsPane::OnOptions(uiCommand&) {
    // A saved position belongs to the text as it was laid out with the old options, so it goes
    // before the records are loaded afresh.
    DropSavedPosition();
    TakeOptions(nullptr);
    ApplyOptions();
    if (display_ && record_set_) {
        // The display gets the new copy before it loads text, because TakeOptions has just freed
        // the one it was given earlier.
        display_->ChangeOptions(options_.get(), 1, HIGHVAL, nullptr);
        display_->LoadText();
    }
    return 0;
}

intptr_t uiRecordsPane::OnMarksChanged(uiCommand&) {
    // Only a repaint is asked for; the text and the position in it stay as they are.
    if (display_control_ && display_control_->Handle())
        ::InvalidateRect(display_control_->Handle(), nullptr, FALSE);
    // Stays set, and shows in OnState's answer, until OnShowMarked has shown a refreshed marked
    // set.
    marks_changed_ = 1;
    return 0;
}

intptr_t uiRecordsPane::OnSessionSet(uiCommand&) {
    DropSavedPosition();
    // Cleared before the checks below, so that without a session or its field set no list of an
    // earlier database is left over for printing and downloading.
    full_field_list_.clear();
    uiSettings* settings = TheSettings();
    uiCommandBus* bus = Bus();
    auto* fields = bus && bus->GetSession()
                       ? static_cast<uiFieldSet*>(bus->GetSession()->FieldSet())
                       : nullptr;
    if (!settings || !fields)
        return 0;
    const uiRecordOptions& show = settings->ShowOptions();
    // Holdings are asked for only when the option is on and the database has the item set; either
    // one alone is not enough.
    const bool holdings = show.holdings_message && InfoSet(SessionDatabase(), CFG_BANG27_HOLDINGS);
    full_field_list_ = fields->GetFieldList(show.GetFieldList(), holdings, ',');
    return 0;
}

intptr_t uiRecordsPane::OnClear(uiCommand&) {
    // No IsServing test here: the records are gone for every pane, not only for the one in use.
    if (uiCommandBus* bus = Bus())
        bus->SetListPaneHidden(1);
    DeleteRecordSet();
    sorted_ = held_titles_ = marked_shown_ = 0;
    DropSavedPosition();
    // Back to the mode the constructor chose. The caption has to follow, as the button shows the
    // mode.
    short_mode_ = !full_by_default_;
    UpdateShortCaption();
    // The array goes last, after the set that may read from it.
    record_array_.reset();
    return 0;
}

intptr_t uiRecordsPane::OnGoto(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (!display_ || !record_set_)
        return 0;
    // The place before the jump is kept, so that OnSwap can lead back to it.
    saved_.reset(display_->GetPosition(0));
    display_->GotoRecord(static_cast<unsigned long>(e.Word(1)), 0);
    return 1;
}

intptr_t uiRecordsPane::OnMove(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (!display_ || !record_set_)
        return 0;
    // Taken before the move, as afterwards the old place can no longer be asked for. It becomes
    // saved_ only when something moved; a move that fails drops any older position too.
    std::unique_ptr<rdRecordsSelPosition> before(display_->GetPosition(0));
    int moved = 0;
    switch (e.Id()) {
        case cmd::NextRecord:
            moved = display_->NextRecord();
            break;
        case cmd::PrevRecord:
            moved = display_->PrevRecord();
            break;
        case cmd::StartOfRecord:
            moved = display_->StartOfRecord();
            break;
        case cmd::EndOfRecord:
            moved = display_->EndOfRecord();
            break;
        case cmd::NextHit:
            moved = display_->NextHit();
            break;
        case cmd::PrevHit:
            moved = display_->PrevHit();
            break;
        default:
            break;
    }
    if (moved) {
        saved_ = std::move(before);
    } else {
        saved_.reset();
        // Only the next and previous commands beep at the end of the road. Going to the start or
        // end of the record fails silently.
        if (e.Id() == cmd::NextRecord || e.Id() == cmd::PrevRecord || e.Id() == cmd::NextHit ||
            e.Id() == cmd::PrevHit)
            ::MessageBeep(MB_ICONEXCLAMATION);
    }
    return moved;
}

intptr_t uiRecordsPane::OnSwap(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (!display_ || !saved_)
        return 0;
    // The present place is read before the restore and then takes the saved one's slot, so giving
    // the command twice leads back to where it began.
    std::unique_ptr<rdRecordsSelPosition> current(display_->GetPosition(0));
    display_->RestorePosition(*saved_, 0);
    saved_ = std::move(current);
    return 1;
}

intptr_t uiRecordsPane::OnState(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    rdParagraphInfo active;
    // The answer 0 means no records or no active paragraph; any other answer contains
    // kStatePresent.
    if (!display_ || !record_set_ || !display_->GetActiveInfo(active))
        return 0;
    unsigned state = kStatePresent;
    // Exactly one of the three is added. The heading test counts only for structured fields.
    if (!(active.fieldflags & cRD_FIELD_STRUCTURED))
        state |= kStatePlain;
    else if (active.fieldflags & cRD_FIELD_HEADING)
        state |= kStateHeading;
    else
        state |= kStateStructured;
    rdRecordInfo info;
    if (display_->GetRecordInfo(info, 0)) {
        if (info.recordMark != rdRecordSet::Unmarked)
            state |= 0x20;
        if (info.headingMark != rdRecordSet::Unmarked)
            state |= 0x40;
        if (info.fieldMark != rdRecordSet::Unmarked)
            state |= 0x80;
        // info.record counts from 0: in a set of three, record 0 gets only the not-last bit,
        // record 1 both and record 2 only the not-first bit. A single record gets neither.
        if (info.record > 0)
            state |= kStateNotFirst;
        if (info.record + 1 < info.count)
            state |= kStateNotLast;
    }
    if (held_titles_)
        state |= kStateHeld;
    if (marked_shown_)
        state |= kStateMarkedShown;
    if (marks_changed_)
        state |= kStateMarksChanged;
    if (saved_)
        state |= kStateSaved;
    if (InfoSet(SessionDatabase(), CFG_BANG08_FULL_TEXT))
        state |= kStateFullText;
    return state;
}

// Answers the mode in force whether or not it changed, which ButtonClick uses to set the list
// pane.
intptr_t uiRecordsPane::OnShortMode(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    const int mode = ApplyToggle(e.Int(1), short_mode_);
    if (mode == short_mode_)
        return mode;
    short_mode_ = mode;
    DropSavedPosition();
    UpdateShortCaption();
    // Building the copy anew from the settings is what brings the full field list back when short
    // mode ends. Options that a caller gave to ShowRecordSet are replaced as well.
    TakeOptions(nullptr);
    ApplyOptions();
    if (display_ && record_set_) {
        display_->ChangeOptions(options_.get(), 1, HIGHVAL, nullptr);
        display_->LoadText();
    }
    return mode;
}

intptr_t uiRecordsPane::OnAnswerOne(uiCommand&) {
    return 1;
}

intptr_t uiRecordsPane::OnAnswerPass(uiCommand&) {
    return uiCommandBus::kPass;
}

intptr_t uiRecordsPane::OnClipboard(uiCommand& e) {
    // Passes unless the display itself has the focus, so that an edit field with the focus can be
    // found as the target instead. The answer is the control's address as a number, or 0 when no
    // text is selected.
    if (!HasFocusInDisplay())
        return uiCommandBus::kPass;
    if (e.Int(1) != 1)
        return 0;
    return display_control_ && display_control_->HasSelectedText()
               ? reinterpret_cast<intptr_t>(display_control_)
               : 0;
}

intptr_t uiRecordsPane::OnSort(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (!record_set_)
        return 0;
    // A set of exactly kLargestSort records is still sorted; one more is refused before the dialog
    // opens.
    if (record_set_->GetCount() > kLargestSort) {
        if (uiApp* app = TheApp())
            uiMessageBox(app, nullptr, kMsgWarning, 0, kMsgTooManyToSort,
                         static_cast<int>(kLargestSort));
        return 0;
    }
    uiApp* app = TheApp();
    const prString& current = record_set_->GetSortFields();
    uiSortDialog dialog(app, GetScreen(), app ? app->GetSession() : nullptr, current.GetPtr());
    if (!dialog.Create() || dialog.GetResult() != 1)
        return 0;
    // No string is a valid choice and not a cancel: the set is then asked for with null, and the
    // sorted flag passed on is 0, so the status line shows no sort note.
    const std::optional<std::string>& sort = dialog.GetSortString();
    ceRecordSet* sorted = nullptr;
    if (sort) {
        uiBusyCallback busy(3);
        sorted = record_set_->GetSortedSet(sort->c_str(), &busy);
    } else {
        sorted = record_set_->GetSortedSet(nullptr, nullptr);
    }
    if (!sorted)
        return 0;
    // This can free the old set, and with it the text that current refers to, so current must not
    // be used after this call. The held and marked flags carry over, since the records come from
    // the same set.
    ShowRecordSet(sorted, nullptr, held_titles_, marked_shown_, sort ? 1 : 0);
    return 1;
}

// Turns the display's count from 0 into one from 1, so that 0 is free to mean no current record:
// the first record answers 1.
unsigned long uiRecordsPane::CurrentRecordNumber() const {
    rdRecordInfo info;
    if (!display_ || !record_set_ || !display_->GetRecordInfo(info, 0) || info.record == HIGHVAL)
        return 0;
    return info.record + 1;
}

// Command 105: the records shown (from the current record), or the marked
// records when nothing is shown, printed.
intptr_t uiRecordsPane::OnPrint(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    uiApp* app = TheApp();
    const auto* range = reinterpret_cast<const char*>(e.Word(1));
    auto* options = reinterpret_cast<uiRecordOptions*>(e.Word(2));
    // The output follows the mode on the screen: the short fields in short mode, otherwise the
    // list OnSessionSet made.
    const char* fields = short_mode_ ? GetShortFieldList() : full_field_list_.c_str();
    if (!record_set_) {
        uiDatabaseSession* session = app ? app->GetSession() : nullptr;
        // Remembered before the job opens its dialogs, which take the focus.
        const HWND focus = ::GetFocus();
        if (session && session->GetMarkedRecords())
            RunPrintRecords(app, session->GetMarkedRecords(), 0, range, options, nullptr,
                            kNoHistoryEntry);
        GiveFocusBack(focus);
        return 1;
    }
    const bool markedShown = marked_shown_ != 0;
    // Marked records can come from many searches, so they carry no history entry number.
    const unsigned entry = markedShown ? kNoHistoryEntry : OutputEntryNumber();
    const HWND focus = ::GetFocus();
    RunPrintRecords(app, record_set_, CurrentRecordNumber(), range, options, fields, entry);
    // ClearWhenNothingMarked is asked only when the marked set is on show; other records stay in
    // the pane whatever happened to the marks.
    if (markedShown)
        ClearWhenNothingMarked();
    GiveFocusBack(focus);
    return 1;
}

// Command 107: the records shown (from the current record), or the marked
// records when nothing is shown, downloaded to a file.
intptr_t uiRecordsPane::OnDownload(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    uiApp* app = TheApp();
    const auto* range = reinterpret_cast<const char*>(e.Word(1));
    auto* options = reinterpret_cast<uiRecordOptions*>(e.Word(2));
    const auto* file = reinterpret_cast<const char*>(e.Word(3));
    const char* fields = short_mode_ ? GetShortFieldList() : full_field_list_.c_str();
    if (!record_set_) {
        uiDatabaseSession* session = app ? app->GetSession() : nullptr;
        const HWND focus = ::GetFocus();
        // Without marked records nothing is downloaded, but the command still counts as answered.
        if (session && session->GetMarkedRecords())
            RunDownloadRecords(app, session->GetMarkedRecords(), 0, range, options, nullptr,
                               kNoHistoryEntry, file);
        GiveFocusBack(focus);
        return 1;
    }
    const bool markedShown = marked_shown_ != 0;
    // A nonzero fourth word withholds both the current record and, below, the history entry, so
    // the job takes the records as belonging to neither.
    const unsigned long current = e.Word(4) ? 0 : CurrentRecordNumber();
    const unsigned entry = markedShown || e.Word(4) ? kNoHistoryEntry : OutputEntryNumber();
    const HWND focus = ::GetFocus();
    RunDownloadRecords(app, record_set_, current, range, options, fields, entry, file);
    if (markedShown)
        ClearWhenNothingMarked();
    GiveFocusBack(focus);
    return 1;
}

// The marked set shown was printed or downloaded, and the job's question
// may have unmarked every record: a pane left showing them would show
// records no longer marked.
void uiRecordsPane::ClearWhenNothingMarked() {
    uiCommandBus* bus = Bus();
    auto* marked = bus && bus->GetSession()
                       ? static_cast<ceMarkedRecordSet*>(bus->GetSession()->MarkedSet())
                       : nullptr;
    if (marked && marked->NumberMarked() == 0)
        ClearShownRecords();
}

// The job's dialogs and its question leave the focus on the frame, where
// keys reach nothing: it goes back where it was, or, when that window went
// or the records it was in are gone, to the search entry.
void uiRecordsPane::GiveFocusBack(HWND before) {
    const bool inDisplay = display_control_ && before == display_control_->Handle();
    // The job may have destroyed the window, so IsWindow is asked before its style is read.
    // WS_CHILD rules out a top-level window such as the frame, where keys would reach nothing.
    const bool control =
        before && ::IsWindow(before) && (::GetWindowLongA(before, GWL_STYLE) & WS_CHILD) != 0;
    // The display's window outlives its records, so being visible and enabled is not enough there:
    // it gets the focus back only while a set is still shown.
    if (control && ::IsWindowVisible(before) && ::IsWindowEnabled(before) &&
        (!inDisplay || record_set_)) {
        ::SetFocus(before);
        return;
    }
    FocusScreenEntry();
}

// The entry of the pane's screen (the find pane's on the search screen),
// whichever pane was active.
void uiRecordsPane::FocusScreenEntry() {
    // Looks only at the screen's direct children, from the top of the Z order down, and stops at
    // the first visible edit pane whose entry has a window. Without one the focus stays where it
    // is.
    HWND screen = GetScreen() ? GetScreen()->Handle() : nullptr;
    for (HWND child = screen ? ::GetWindow(screen, GW_CHILD) : nullptr; child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        auto* pane = dynamic_cast<uiEditPane*>(vxRunTime::GetAssociation(child));
        if (pane && ::IsWindowVisible(child) && pane->Entry() && pane->Entry()->Handle()) {
            pane->Entry()->SetFocus();
            return;
        }
    }
}

intptr_t uiRecordsPane::OnFocus(uiCommand& e) {
    // The first word names a kind of pane; a request for another kind is passed on.
    if (e.Int(1) != kPaneKind || !IsServing())
        return uiCommandBus::kPass;
    rdParagraphInfo active;
    // A display with no active paragraph does not take the focus, and the answer 0 says so.
    if (!display_ || !display_control_ || !display_->GetActiveInfo(active))
        return 0;
    ::SetFocus(display_control_->Handle());
    return 1;
}

// ---- marks, held titles, contents ---------------------------------------------------------------

intptr_t uiRecordsPane::OnMark(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (!display_ || !record_set_)
        return 0;
    // The area is the distance from MarkMode0, so the three commands must stay numbered in a row
    // and in the order of the TextArea values.
    const auto area = static_cast<rdRecordsDisplay::TextArea>(e.Id() - cmd::MarkMode0);
    display_->Mark(area);
    return 1;
}

intptr_t uiRecordsPane::OnUnmarkAll(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    // The session's marked set is unmarked as a whole, so this works even when the pane shows no
    // records.
    uiCommandBus* bus = Bus();
    auto* marked = bus && bus->GetSession()
                       ? static_cast<ceMarkedRecordSet*>(bus->GetSession()->MarkedSet())
                       : nullptr;
    if (!marked)
        return 0;
    marked->UnMarkAll();
    // Sent after the unmarking, so that whoever answers it reads the new state; OnMarksChanged
    // repaints this pane on the way.
    bus->NotifyMarksChanged(1);
    return 1;
}

intptr_t uiRecordsPane::OnShowMarked(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    auto* marked = e.Pointer<ceMarkedRecordSet>(1);
    if (!marked)
        return 0;
    // The marks may have changed since the set was last shown, so it is brought up to date before
    // the display reads it.
    marked->Refresh();
    ShowRecordSet(marked, e.Pointer<uiRecordOptions>(2), 0, 1, 0);
    if (Bus())
        Bus()->NotifyMarksChanged(1);
    // Cleared only after the notification, because OnMarksChanged sets the flag when that comes
    // round. The other order would report changed marks for a set just refreshed.
    marks_changed_ = 0;
    return 1;
}

intptr_t uiRecordsPane::OnHeldTitles(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    if (!record_set_)
        return 0;
    ceRecordSet* held = nullptr;
    {
        // The inner block ends the busy callback before a message box can open below.
        uiBusyCallback busy(5);
        held = record_set_->GetHeldTitles(&busy);
    }
    if (!held)
        return 0;
    // An empty set is not shown, so nobody has taken it over and it is deleted here. The records
    // on the screen stay.
    if (held->GetCount() == 0) {
        delete held;
        if (uiApp* app = TheApp())
            uiMessageBox(app, nullptr, kMsgInformation, 0, kMsgNoHeldTitles);
        return 0;
    }
    // The held titles are taken from the records shown, so the marked and sorted flags still apply
    // to them.
    ShowRecordSet(held, nullptr, 1, marked_shown_, sorted_);
    return 1;
}

intptr_t uiRecordsPane::OnTocEntry(uiCommand&) {
    if (!IsServing())
        return uiCommandBus::kPass;
    rdRecordInfo info;
    // Without an array, a current record or an entry for it the answer is 0.
    if (!record_array_ || !display_ || !display_->GetRecordInfo(info, 1) || !info.entry)
        return 0;
    auto* entry = dynamic_cast<rdCoreTOCEntry*>(info.entry);
    // A new copy is made for the caller, who has to delete it. An entry of another type gives null
    // in the cast and so 0 here.
    return entry ? reinterpret_cast<intptr_t>(new core_TOCEntry(entry->GetEntry())) : 0;
}
