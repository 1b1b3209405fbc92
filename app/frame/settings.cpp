/*
 * Turns the ini file's values into what the program works with: three sets of record options, the
 * panel brushes, and the margins and window state. Read must come first in practice: it fills
 * file_.values, and the brushes, fonts and options are all built from there. Base and working
 * options share one index (0 show, 1 print, 2 download); editing changes only the working copy,
 * and the base copy is what a reset takes the field selection from. The Windows calls for profile,
 * desktop, network and stored passwords sit in small classes, and tests can replace the desktop
 * and the network.
 */
#include "app/frame/settings.h"

#include <wincred.h>
#include <winnetwk.h>

#include <cstring>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/uiapp.h"
#include "app/logic/cmdbus.h"
#include "outside/text/tdwin.h"
#include "resources/app_res.h"

namespace {

// Strings of the options (the records display's five texts).
constexpr int kStringNoFields = IDS_APP_NO_FIELDS;
constexpr int kStringLabel = IDS_APP_LABEL;
constexpr int kStringLongLabel = IDS_APP_LONG_LABEL;
constexpr int kStringDownloadTitle = IDS_APP_DOWNLOAD_TITLE;
constexpr int kStringPrintTitle = IDS_APP_PRINT_TITLE;
constexpr int kStringHierarchy = IDS_APP_HIERARCHY;
// Font resources of the language library.
constexpr int kFontShowText = IDF_APP_SHOW_TEXT;
constexpr int kFontPrintText = IDF_APP_PRINT_TEXT;
constexpr int kFontShowFixed = IDF_APP_SHOW_FIXED;
constexpr int kFontPrintFixed = IDF_APP_PRINT_FIXED;
// The show options' left margin.
constexpr long kShowLeftMargin = 7;
// Commands sent.
constexpr unsigned kShowOptionsChanged = 6;

// Looked at only in the constructor of uiSettings, so a replacement has to be set before the
// object is made.
uiDesktop* test_desktop = nullptr;
uiNetwork* test_network = nullptr;
// While this is null, Edit answers 0 and changes nothing.
uiSettings::OptionsDialogFn options_dialog = nullptr;

std::string ResString(vxApp* app, int id) {
    vxResString text(app, id);
    return text.Addr();
}

// The name of the face the system gives for a font description.
std::string RealFace(const std::string& description) {
    // Selecting the font makes GDI choose an installed face, which may differ from the one
    // described; GetTextFaceA reports the chosen one. The old object is selected again before the
    // screen context is released, so the context never keeps this local font.
    tdWinFont font(description.c_str());
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, font.GetHandle(screen));
    char face[LF_FACESIZE] = "";
    ::GetTextFaceA(screen, sizeof face, face);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    return face;
}

}  // namespace

// ---- the system's side ------------------------------------------------------------------

bool uiWinProfile::Exists() {
    return AppFileExists(path_);
}

// Answers the number of characters copied, without the terminator. A null default counts as "",
// and a null or zero-sized buffer gives 0 without a call.
std::size_t uiWinProfile::Read(const char* section, const char* key, const char* dflt, char* out,
                               std::size_t size) {
    if (!out || size == 0)
        return 0;
    return ::GetPrivateProfileStringA(section, key, dflt ? dflt : "", out, static_cast<DWORD>(size),
                                      path_.c_str());
}

std::vector<std::string> uiWinProfile::Keys(const char* section, std::size_t maxChars) {
    // The names, each terminated, and one more terminator at the end.
    std::vector<char> names(maxChars + 2, '\0');
    // A null key asks Windows for the section's key names instead of a value. A list that doesn't
    // fit is cut, so the last name may then be incomplete.
    DWORD n = ::GetPrivateProfileStringA(section, nullptr, "", names.data(),
                                         static_cast<DWORD>(names.size()), path_.c_str());
    std::vector<std::string> keys;
    // With keys A and BC the buffer holds A, 0, B, C, 0, 0: the position goes 0, 2, 5 and stops
    // there. The test for an empty name ends the walk at the closing terminator.
    for (DWORD at = 0; at < n && names[at];) {
        std::string key(&names[at]);
        keys.push_back(key);
        at += static_cast<DWORD>(key.size()) + 1;
    }
    return keys;
}

// As Windows defines the call, a null value deletes the key and a null key deletes the whole
// section.
int uiWinProfile::Write(const char* section, const char* key, const char* value) {
    return ::WritePrivateProfileStringA(section, key, value, path_.c_str()) ? 1 : 0;
}

uiColour uiWinDesktop::SystemColour(int which) {
    // The position in this table is the number callers pass: 0 face, 1 shadow, 2 highlight, 3
    // window background. ReloadSystemColours relies on this order; any other number answers 0,
    // which is black.
    static constexpr int kIndex[] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
                                     COLOR_WINDOW};
    return which >= 0 && which < 4 ? ::GetSysColor(kIndex[which]) : 0;
}

uiArea uiWinDesktop::WorkArea() {
    // Starts as the full primary screen, so the answer is still usable if the work area query
    // fails and leaves the rectangle alone.
    RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return uiArea{r.left, r.top, r.right, r.bottom};
}

bool uiWinNetwork::DriveIsUnknown(char letter) {
    const char root[4] = {letter, ':', '\\', '\0'};
    return ::GetDriveTypeA(root) == DRIVE_UNKNOWN;
}

// An empty password is passed as null, because Windows takes null as "use the user's default
// password" but an empty string as "no password". Answers the Windows error code, 0 for success.
long uiWinNetwork::AddConnection(const char* remote, const char* password, const char* local) {
    return static_cast<long>(
        ::WNetAddConnectionA(remote, password && *password ? password : nullptr, local));
}

long uiWinNetwork::CancelConnection(const char* local) {
    // TRUE drops the connection even when files on it are still open.
    return static_cast<long>(::WNetCancelConnectionA(local, TRUE));
}

// On false the output buffer is left untouched. A password longer than size - 1 is cut without
// notice.
bool uiWinNetwork::StoredPassword(const char* name, char* out, std::size_t size) {
    PCREDENTIALA credential = nullptr;
    if (!name || size == 0 || !::CredReadA(name, CRED_TYPE_GENERIC, 0, &credential))
        return false;
    // Generic credentials keep the password as the blob; a site stores it
    // as plain bytes (cmdkey /generic:<section> /user:<user> /pass:<password>
    // stores UTF-16: then every second byte is 0 and is dropped).
    std::size_t n = 0;
    const BYTE* blob = credential->CredentialBlob;
    DWORD length = credential->CredentialBlobSize;
    // Bytes 61 00 62 00 have an even length and a zero second byte, so the loop steps by 2 and
    // yields "ab"; bytes 61 62 are taken one by one. The length is tested first so that blob[1] is
    // not read from a shorter blob.
    bool wide = length >= 2 && length % 2 == 0 && blob[1] == 0;
    for (DWORD i = 0; i < length && n + 1 < size; i += wide ? 2 : 1)
        out[n++] = static_cast<char>(blob[i]);
    // The loop left room for this terminator. The blob is then wiped before it is freed, so the
    // password doesn't linger in released memory.
    out[n] = '\0';
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return true;
}

// Needs no uiSettings object, as it goes straight to the ini file. A missing entry gives "".
void ReadLanguage(char* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return;
    ::GetPrivateProfileStringA("GENERAL", "LANGUAGE", "", buffer, static_cast<DWORD>(size),
                               IniPath());
}

// ---- the settings object -------------------------------------------------------------------

uiSettings::uiSettings(vxApp* app)
    : app_(app),
      path_(IniPath()),
      profile_(path_),
      messages_(app),
      desktop_(test_desktop ? test_desktop : &win_desktop_),
      network_(test_network ? test_network : &win_network_),
      reader_(profile_, messages_, path_),
      file_(reader_, *desktop_),
      mappings_(reader_, *network_) {
    // Default options fill every slot, so the setters and Edit, which dereference these pointers
    // unchecked, have an object even before Read.
    for (auto& options : base_)
        options = std::make_unique<uiRecordOptions>();
    for (auto& options : working_)
        options = std::make_unique<uiRecordOptions>();
}

uiSettings::~uiSettings() {
    for (auto& options : working_)
        options.reset();
    for (auto& options : base_)
        options.reset();
    // Done in the body, while the members that mappings_ was built over still exist.
    ReleaseBrushes();
    mappings_.Cancel();
}

// The objects are not owned and must outlive the settings made with them. Null brings back the
// Windows implementation for settings made later.
void uiSettings::UseForTests(uiDesktop* desktop, uiNetwork* network) {
    test_desktop = desktop;
    test_network = network;
}

void uiSettings::SetOptionsDialog(OptionsDialogFn dialog) {
    options_dialog = dialog;
}

// May be called again: the old brushes are given back and all six option sets are replaced, so
// edits are lost and pointers to the earlier sets become invalid.
int uiSettings::Read() {
    show_records_ = 1;
    int answer = file_.Read();
    TakeBrushes();
    long long oem = 0;
    // Text that does not parse as a whole number counts as off, as does 0. The switch is set
    // before BuildOptions creates the fonts.
    tdWinFont::SetOEMFonts(ParseWholeNumber(file_.values.oem_fonts.c_str(), oem) && oem != 0);
    BuildOptions();
    return answer;
}

// The old brushes go first, so a second Read does not leave their ids in the cache. The scheme
// number is used as an index without a check and must be in range.
void uiSettings::TakeBrushes() {
    ReleaseBrushes();
    const uiColourScheme& scheme = file_.values.schemes[file_.values.colour_scheme];
    vxBrushCache& cache = app_->GetBrushCache();
    brushes_[0] = cache.GetSolidBrush(scheme.colour[kPanelColour], 1);
    brushes_[1] = cache.GetSolidBrush(scheme.colour[kPanelShadow], 1);
    brushes_[2] = cache.GetSolidBrush(scheme.colour[kPanelHilite], 1);
}

// Id 0 means no brush. Clearing each id makes a repeated call harmless.
void uiSettings::ReleaseBrushes() {
    for (unsigned& id : brushes_) {
        if (id)
            app_->GetBrushCache().RemoveBrush(id);
        id = 0;
    }
}

// With null only the scheme number is answered; otherwise the buffer must hold a whole scheme's
// colours.
int uiSettings::GetCurrentColours(uiColour* colours) const {
    const uiColourScheme& scheme = file_.values.schemes[file_.values.colour_scheme];
    if (colours)
        std::memcpy(colours, scheme.colour, sizeof scheme.colour);
    return file_.values.colour_scheme;
}

// Only scheme 0 follows the system, and only for flag 1. When another scheme is current, the new
// colours wait in scheme 0 and the brushes keep that other scheme's colours.
void uiSettings::ReloadSystemColours(int flag) {
    uiColourScheme& screen = file_.values.schemes[0];
    if (flag == 1) {
        screen.colour[kPanelColour] = desktop_->SystemColour(0);
        screen.colour[kPanelShadow] = desktop_->SystemColour(1);
        screen.colour[kPanelHilite] = desktop_->SystemColour(2);
        screen.colour[kTextBackColour] = desktop_->SystemColour(3);
    }
    const uiColourScheme& current = file_.values.schemes[file_.values.colour_scheme];
    vxBrushCache& cache = app_->GetBrushCache();
    // Brushes are recoloured under their existing ids, so holders of an id need not fetch it
    // again. The loop relies on the panel, shadow and highlight indexes being consecutive, in the
    // order TakeBrushes uses.
    for (int i = 0; i < 3; ++i)
        if (brushes_[i])
            cache.UpdateSolidBrush(brushes_[i], current.colour[kPanelColour + i]);
    std::memcpy(working_[0]->colours, current.colour, sizeof current.colour);
}

// A configured description wins over the language library's font. The fixed font can still fall
// back to the library when one is configured, if FixedPitchDescription answers an empty text.
void uiSettings::SetFonts(uiRecordOptions& options, const uiOutputValues& values, int textFont,
                          int fixedFont) {
    HINSTANCE library = app_->ResHandle();
    if (!values.font.empty())
        options.SetTextFont(new tdWinFont(values.font.c_str()));
    else
        options.SetTextFont(new tdWinFont(library, textFont));
    std::string fixed = values.fixedFont;
    // The face the system really gives is passed along, since it may substitute another for the
    // one configured.
    if (!fixed.empty())
        fixed = FixedPitchDescription(fixed, RealFace(fixed));
    if (!fixed.empty())
        options.SetFixedFont(new tdWinFont(fixed.c_str()));
    else
        options.SetFixedFont(new tdWinFont(library, fixedFont));
}

void uiSettings::SetStrings(uiRecordOptions& options, int title) {
    options.SetString(0, ResString(app_, kStringNoFields).c_str());
    options.SetString(2, ResString(app_, kStringLabel).c_str());
    options.SetString(1, ResString(app_, kStringLongLabel).c_str());
    // The hierarchy text has slot 4 to itself; the print and download titles share slot 3, so each
    // option set fills just one of the two.
    options.SetString(title == kStringHierarchy ? 4 : 3, ResString(app_, title).c_str());
}

std::unique_ptr<uiRecordOptions> uiSettings::MakeShowOptions() {
    const uiOutputValues& v = file_.values.show;
    auto o = std::make_unique<uiRecordOptions>();
    o->SetFieldLabels(static_cast<rdOptions::FieldLabels>(v.labels));
    o->full_size = v.fullScreen;
    o->SetIndent(v.indent);
    o->holdings_message = v.holdingsMessage;
    SetFonts(*o, v, kFontShowText, kFontShowFixed);
    o->SetFieldList("*C");
    o->SetEmbeddedGraphics(v.embeddedGraphics);
    o->SetRecordNumbers(0);
    o->SetUsage(rdOptions::Show);
    // Only the left margin is replaced; the right one is read back and kept.
    o->SetMargins(kShowLeftMargin, o->GetRightMargin());
    o->SetMarkerIcons(1);
    o->SetMarkerBorder(1);
    SetStrings(*o, kStringHierarchy);
    return o;
}

std::unique_ptr<uiRecordOptions> uiSettings::MakePrintOptions() {
    const uiOutputValues& v = file_.values.print;
    auto o = std::make_unique<uiRecordOptions>();
    o->SetFieldLabels(static_cast<rdOptions::FieldLabels>(v.labels));
    o->SetRecordBreaks(v.onePerPage);
    o->searches = v.searches;
    o->SetIndent(v.indent);
    o->holdings_message = v.holdingsMessage;
    o->print_graphics = v.graphics;
    o->clip_graphics = v.clipGraphics;
    o->soft_limit = v.softLimit;
    o->hard_limit = v.hardLimit;
    SetFonts(*o, v, kFontPrintText, kFontPrintFixed);
    o->SetFieldList("*D");
    o->field_set = v.fieldSet;
    o->SetRecordNumbers(v.recordNumbers);
    o->SetEmbeddedGraphics(v.embeddedGraphics);
    o->SetTableBreaks(v.oneTablePerPage);
    o->SetUsage(rdOptions::Print);
    SetStrings(*o, kStringPrintTitle);
    return o;
}

std::unique_ptr<uiRecordOptions> uiSettings::MakeDownloadOptions() {
    const uiOutputValues& v = file_.values.download;
    auto o = std::make_unique<uiRecordOptions>();
    o->SetFieldLabels(static_cast<rdOptions::FieldLabels>(v.labels));
    o->searches = v.searches;
    o->SetIndent(v.indent);
    o->holdings_message = v.holdingsMessage;
    o->SetFileName(file_.values.records_file.c_str());
    o->SetFieldList("*E");
    o->field_set = v.fieldSet;
    o->SetRecordNumbers(v.recordNumbers);
    o->line_breaks = v.lineBreaks;
    o->break_column = v.breakChar;
    // Records break only when both numbering and line breaks are off: 0 and 0 give 1, while either
    // one set gives 0.
    o->SetRecordBreaks(!v.recordNumbers && !v.lineBreaks ? 1 : 0);
    o->SetUsage(rdOptions::Download);
    SetStrings(*o, kStringDownloadTitle);
    // With line breaks on, the ruler is as wide as the break column, for instance 80; otherwise
    // the width is unrestricted by that column.
    if (v.lineBreaks)
        o->SetRulerWidth(0, v.breakChar);
    else
        o->SetRulerWidth(1, rdOptions::cRULER_WIDTH_ALL);
    return o;
}

void uiSettings::BuildOptions() {
    base_[0] = MakeShowOptions();
    base_[1] = MakePrintOptions();
    base_[2] = MakeDownloadOptions();
    // Copied before the colours are filled in, so the base sets don't carry the scheme. Show takes
    // the current scheme, print takes scheme 1 whatever is current, and download gets none.
    for (int i = 0; i < 3; ++i)
        working_[i] = std::make_unique<uiRecordOptions>(*base_[i]);
    const uiSettingsValues& v = file_.values;
    std::memcpy(working_[0]->colours, v.schemes[v.colour_scheme].colour, sizeof(uiColourScheme));
    std::memcpy(working_[1]->colours, v.schemes[1].colour, sizeof(uiColourScheme));
}

void uiSettings::SetShowOptions(const uiRecordOptions& options) {
    *working_[0] = options;
    // Has to follow the assignment, which also brings in the caller's colours.
    GetCurrentColours(working_[0]->colours);
}

void uiSettings::SetPrintOptions(const uiRecordOptions& options) {
    *working_[1] = options;
    std::memcpy(working_[1]->colours, file_.values.schemes[1].colour, sizeof(uiColourScheme));
}

void uiSettings::SetDownloadOptions(const uiRecordOptions& options) {
    *working_[2] = options;
}

// Resets the field selection and refreshes the colours; other edits, such as fonts or margins,
// survive. The colours come from the settings because the base sets don't hold them.
void uiSettings::ResetWorkingOptions() {
    working_[0]->SetFieldList(base_[0]->GetFieldList());
    for (int i = 1; i < 3; ++i) {
        working_[i]->field_set = base_[i]->field_set;
        working_[i]->SetFieldList(base_[i]->GetFieldList());
        working_[i]->edited = 0;
    }
    GetCurrentColours(working_[0]->colours);
    std::memcpy(working_[1]->colours, file_.values.schemes[1].colour, sizeof(uiColourScheme));
}

// The dialog works on a copy, so any result but 1 leaves the working options as they were. The
// usage is the array index and must be 0 to 2.
int uiSettings::Edit(int usage, vxWindow* owner, uiBusSession* session) {
    uiRecordOptions copy(*working_[usage]);
    int ok = options_dialog ? options_dialog(app_, usage, owner, copy, *base_[usage], session) : 0;
    if (ok != 1)
        return 0;
    *working_[usage] = copy;
    // The working set is already replaced when the bus is told, so listeners read the new values.
    // The edited mark is cleared here for show; print and download keep theirs until
    // ResetWorkingOptions.
    if (usage == 0) {
        if (uiCommandBus* bus = TheBus())
            bus->NotifyShowOptionsChanged();
        working_[0]->edited = 0;
    }
    return 1;
}

int uiSettings::EditShowOptions(vxWindow* owner, uiBusSession* session) {
    return Edit(0, owner, session);
}

int uiSettings::EditPrintOptions(vxWindow* owner, uiBusSession* session) {
    return Edit(1, owner, session);
}

int uiSettings::EditDownloadOptions(vxWindow* owner, uiBusSession* session) {
    return Edit(2, owner, session);
}

void uiSettings::WriteWindowState(vxTopWindow* mainWindow) {
    WINDOWPLACEMENT placement{};
    // Windows requires the length to be set before the call.
    placement.length = sizeof placement;
    HWND window = mainWindow ? mainWindow->Handle() : nullptr;
    if (window)
        ::GetWindowPlacement(window, &placement);
    // The normal position is the restored rectangle, so a maximised or minimised window still
    // saves its ordinary size. Without a window it is all zeros and the first argument below is
    // false.
    const RECT& r = placement.rcNormalPosition;
    file_.WriteWindowState(window != nullptr, uiArea{r.left, r.top, r.right, r.bottom},
                           window && ::IsZoomed(window), window && ::IsIconic(window));
}

// Without a printer the configured margins come back as they are; a printer without a device
// context gives an empty rectangle.
prRectangle uiSettings::GetPrintMargins(vxPrinter* printer) {
    const int* m = file_.values.margins;
    if (!printer)
        return prRectangle(m[0], m[1], m[2], m[3]);
    HDC dc = printer->GetDC();
    if (!dc)
        return prRectangle(0, 0, 0, 0);
    bool tooSmall = false;
    uiArea area =
        PrintableArea(m, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES),
                      ::GetDeviceCaps(dc, HORZSIZE), ::GetDeviceCaps(dc, VERTSIZE), tooSmall);
    // The warning does not stop the call: the computed area is answered all the same.
    if (tooSmall)
        reader_.ProfileWarning(kMsgPrintAreaSmall);
    return prRectangle(area.left, area.top, area.right, area.bottom);
}
