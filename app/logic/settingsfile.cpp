/*
 * Fills uiSettingsValues from a sectioned profile file and writes the window state back. Read
 * starts from defaults and runs its steps in a fixed order, in which ReadWindowPlacement relies on
 * save_window_position set by ReadGeneral. Tables of keys with ranges, defaults and pointers to
 * members drive the general, permission and output keys. A malformed entry leads to a warning and
 * the reading goes on. GetDrives and GetFileName hand out the values read, and the free functions
 * at the end work out a print area and a fixed-pitch font without touching the settings.
 */
#include "app/logic/settingsfile.h"

#include <cstring>

namespace {

// The settings file's version that this program writes and reads.
constexpr long kVersion = 2;
// Longest values read of each kind.
constexpr std::size_t kColourChars = 20;
constexpr std::size_t kListChars = 20;
constexpr std::size_t kFileChars = 256;
constexpr std::size_t kFontChars = 256;
constexpr std::size_t kOemChars = 255;
constexpr std::size_t kCredentialChars = 31;
constexpr std::size_t kKeyNameChars = 8000;
// A window is never narrower or lower than this.
constexpr long kMinimumWindow = 20;

// One numeric key: where it goes, its range and its default.
struct IntKey {
    const char* section;
    const char* key;
    long minimum;
    long maximum;
    long dflt;
    // Names the member to fill, so a new key needs a row in the table and no code in ReadGeneral.
    int uiSettingsValues::*value;
};

// Step 2 of the reading, in order.
constexpr IntKey kGeneralKeys[] = {
    {"GENERAL", "DEDICATED_WORKSTATION", 0, 1, 0, &uiSettingsValues::dedicated_workstation},
    {"GENERAL", "TIMEOUT", 0, 999, 0, &uiSettingsValues::timeout},
    {"GENERAL", "QUITAFTERTIMEOUT", 0, 1, 0, &uiSettingsValues::quit_after_timeout},
    {"GENERAL", "INTERMEDIATE", 0, 1, 1, &uiSettingsValues::intermediate},
    {"GENERAL", "FAST_PHRASE_SEARCH", 0, 1, 0, &uiSettingsValues::fast_phrase_search},
    {"GENERAL", "PHRASE_LIMIT", 1, 9999, 20, &uiSettingsValues::phrase_limit},
    {"GENERAL", "CROSS_FAMILY", 0, 1, 1, &uiSettingsValues::cross_family},
    {"GENERAL", "START_BUTTON", 0, 1, 1, &uiSettingsValues::start_button},
    {"GENERAL", "SAVE_WINDOWPOS", 0, 1, 0, &uiSettingsValues::save_window_position},
    {"GENERAL", "DEFAULT_FIELDS", 0, 1, 0, &uiSettingsValues::default_fields},
    {"GENERAL", "ADDTOSEARCHMSG", 0, 1, 1, &uiSettingsValues::add_to_search_message},
    {"GENERAL", "AUTOSCANDRIVES", 0, 1, 1, &uiSettingsValues::autoscan_drives},
    {"GENERAL", "GENERICGUIDES", 0, 1, 0, &uiSettingsValues::generic_guides},
    {"NEB", "NEBCLIENT", 0, 1, 0, &uiSettingsValues::neb_client},
    {"NEB", "NEBONLY", 0, 1, 0, &uiSettingsValues::neb_only},
};

// Step 6: each key that reads 1 sets its permission bit.
struct PermissionKey {
    const char* section;
    const char* key;
    // Or-ed into values.permissions; two keys must not share a bit, or either one would grant
    // both.
    int bit;
};
constexpr PermissionKey kPermissionKeys[] = {
    {"GENERAL", "EXCHANGE", kPermitExchange},
    {"PRINT", "PERMIT_RECORDS", kPermitPrintRecords},
    {"PRINT", "PERMIT_GRAPHICS", kPermitPrintGraphics},
    {"DOWNLOAD", "PERMIT_RECORDS", kPermitDownloadRecords},
    {"DOWNLOAD", "PERMIT_LOAD_HISTORY", kPermitLoadHistory},
    {"DOWNLOAD", "PERMIT_SAVE_HISTORY", kPermitSaveHistory},
    {"DOWNLOAD", "PERMIT_GRAPHICS", kPermitDownloadGraphics},
};

// The output option keys of one section, in order; a null member marks a
// font description.
struct OutputKey {
    const char* key;
    long minimum;
    long maximum;
    long dflt;
    // Exactly one of value and text is set in each row. ReadOutputValues tests text and otherwise
    // follows value, so a row with both null would write through a null member pointer. Font rows
    // leave the numbers at 0 because they are not used.
    int uiOutputValues::*value;
    std::string uiOutputValues::*text;
};
constexpr OutputKey kShowKeys[] = {
    {"LABELS", 0, 2, 0, &uiOutputValues::labels, nullptr},
    {"RECORDS_FULL_SCREEN", 0, 1, 0, &uiOutputValues::fullScreen, nullptr},
    {"INDENT_TEXT", 0, 1, 1, &uiOutputValues::indent, nullptr},
    {"HOLDINGS_MESSAGE", 0, 1, 1, &uiOutputValues::holdingsMessage, nullptr},
    {"FONT", 0, 0, 0, nullptr, &uiOutputValues::font},
    {"FIXED_PITCH_FONT", 0, 0, 0, nullptr, &uiOutputValues::fixedFont},
    {"EMBEDDED_GRAPHICS", 0, 1, 1, &uiOutputValues::embeddedGraphics, nullptr},
};
constexpr OutputKey kPrintKeys[] = {
    {"LABELS", 0, 2, 0, &uiOutputValues::labels, nullptr},
    {"ONE_PER_PAGE", 0, 1, 0, &uiOutputValues::onePerPage, nullptr},
    {"SEARCHES", 0, 1, 1, &uiOutputValues::searches, nullptr},
    {"INDENT_TEXT", 0, 1, 1, &uiOutputValues::indent, nullptr},
    {"HOLDINGS_MESSAGE", 0, 1, 1, &uiOutputValues::holdingsMessage, nullptr},
    {"GRAPHICS", 0, 1, 1, &uiOutputValues::graphics, nullptr},
    {"CLIP_GRAPHICS", 0, 1, 0, &uiOutputValues::clipGraphics, nullptr},
    {"SOFT_LIMIT", 0, 9999, 25, &uiOutputValues::softLimit, nullptr},
    {"HARD_LIMIT", 0, 9999, 0, &uiOutputValues::hardLimit, nullptr},
    {"FONT", 0, 0, 0, nullptr, &uiOutputValues::font},
    {"FIXED_PITCH_FONT", 0, 0, 0, nullptr, &uiOutputValues::fixedFont},
    {"FIELD_SET", 0, 2, 0, &uiOutputValues::fieldSet, nullptr},
    {"RECORD_NUMBERS", 0, 1, 1, &uiOutputValues::recordNumbers, nullptr},
    {"EMBEDDED_GRAPHICS", 0, 1, 1, &uiOutputValues::embeddedGraphics, nullptr},
    {"ONE_TABLE_PER_PAGE", 0, 1, 0, &uiOutputValues::oneTablePerPage, nullptr},
};
constexpr OutputKey kDownloadKeys[] = {
    {"LABELS", 0, 2, 0, &uiOutputValues::labels, nullptr},
    {"SEARCHES", 0, 1, 1, &uiOutputValues::searches, nullptr},
    {"INDENT_TEXT", 0, 1, 1, &uiOutputValues::indent, nullptr},
    {"HOLDINGS_MESSAGE", 0, 1, 1, &uiOutputValues::holdingsMessage, nullptr},
    {"FIELD_SET", 0, 2, 0, &uiOutputValues::fieldSet, nullptr},
    {"RECORD_NUMBERS", 0, 1, 1, &uiOutputValues::recordNumbers, nullptr},
    {"LINE_BREAKS", 0, 1, 0, &uiOutputValues::lineBreaks, nullptr},
    {"BREAK_CHAR", 1, 999, 72, &uiOutputValues::breakChar, nullptr},
};

// The default colours of scheme 1. Scheme 2, the printer's, draws in black
// on no background at all: the page's own white, never a black cell behind
// every run of text.
constexpr uiColour kScheme1Defaults[kSchemeColours] = {
    0xC0C0C0, 0x808080, 0xFFFFFF, 0x0000FF, 0xC0FFFF, 0x000000,
    0xFFFFFF, 0xFF0000, 0x000000, 0xFF00FF, 0x008000,
};

// GetDrives and GetFileName return references, so their empty answer needs an object that outlives
// the call.
const std::string kNoText;

// "'default'" names the server of the plain USERNAME and PASSWORD keys.
const char* ServerName(const std::string& server) {
    return server.empty() ? "'default'" : server.c_str();
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

}  // namespace

// The position is the colour's index, so the order has to match kScheme1Defaults and the index
// constants such as kTextBackColour.
const char* const kSchemeKeys[kSchemeColours] = {
    "Panel_Colour",  "Panel_Shadow",  "Panel_Hilite",     "Hit_Hilite",
    "Active_Colour", "Text_Colour",   "Text_Back_Colour", "Field_Colour",
    "Title_Colour",  "Marked_Colour", "Hotlink_Colour",
};

// 1. VERSION, COLOUR_SCHEME, the two colour schemes; 2. the general keys;
// 3. the credentials; 4. SAVEHISTORYAFTER; 5. the window placement; 6. the
// permissions; 7. the margins; 8. files and drives; 9. the OEM fonts key;
// 10. the values of the base output options.
int uiSettingsFile::Read() {
    // A fresh start, so a second Read keeps nothing of the first, such as a key since removed from
    // the file.
    values = uiSettingsValues{};
    const bool exists = reader_.Profile().Exists();
    // A file without VERSION reads 0 and so counts as a wrong version. The warning does not stop
    // the reading; the difference shows in the result, which is 1 for version 2 and 0 otherwise, a
    // missing file included.
    long version = reader_.ReadProfileInt("GENERAL", "VERSION", 0, 999, 0);
    // A missing file is no wrong version: every default holds, silently.
    if (exists && version != kVersion)
        reader_.ProfileWarning(kMsgSettingVersion, static_cast<int>(kVersion));
    ReadColours();
    ReadGeneral();
    ReadCredentials();
    values.save_history_after =
        static_cast<int>(reader_.ReadProfileInt("GENERAL", "SAVEHISTORYAFTER", 0, 999, 0));
    ReadWindowPlacement();
    ReadPermissions();
    ReadMargins();
    ReadFiles();
    values.oem_fonts = ReadProfileText(reader_.Profile(), "FONT", "OEM", kOemChars);
    ReadOutputValues();
    return version == kVersion ? 1 : 0;
}

void uiSettingsFile::ReadColours() {
    values.colour_scheme =
        static_cast<int>(reader_.ReadProfileInt("GENERAL", "COLOUR_SCHEME", 1, 1, 1)) - 1;
    for (int s = 0; s < 2; ++s) {
        const char* section = s == 0 ? "SCHEME1" : "SCHEME2";
        uiColourScheme& scheme = values.schemes[s];
        for (int i = 0; i < kSchemeColours; ++i) {
            // Set before the file is looked at, so an absent or malformed entry keeps its default.
            scheme.colour[i] = s == 0                 ? kScheme1Defaults[i]
                               : i == kTextBackColour ? kColourNone
                                                      : 0;
            std::string text =
                ReadProfileText(reader_.Profile(), section, kSchemeKeys[i], kColourChars);
            if (text.empty())
                continue;
            // The three calls take red, green and blue from one text in turn and share error, so
            // "128,64,0" sets 128, 64 and 0, and one bad number rejects the whole colour.
            uiNumberList numbers(text.c_str());
            int error = 0;
            long red = numbers.Next(0, 255, 0, error);
            long green = numbers.Next(0, 255, 0, error);
            long blue = numbers.Next(0, 255, 0, error);
            if (error) {
                reader_.ProfileWarning(kMsgSettingFormat, section, kSchemeKeys[i], text.c_str(),
                                       "128,128,128");
                continue;
            }
            scheme.colour[i] = MakeColour(static_cast<unsigned>(red), static_cast<unsigned>(green),
                                          static_cast<unsigned>(blue));
        }
        // Comes after the loop, so entries for these four colours are still read and reported when
        // malformed, but the system's values replace them.
        if (s == 0) {
            // The panel and the text background of the screen follow the
            // system's colours, whatever the file says.
            scheme.colour[kPanelColour] = desktop_.SystemColour(0);
            scheme.colour[kPanelShadow] = desktop_.SystemColour(1);
            scheme.colour[kPanelHilite] = desktop_.SystemColour(2);
            scheme.colour[kTextBackColour] = desktop_.SystemColour(3);
        }
    }
}

void uiSettingsFile::ReadGeneral() {
    for (const IntKey& k : kGeneralKeys)
        values.*k.value = static_cast<int>(
            reader_.ReadProfileInt(k.section, k.key, k.minimum, k.maximum, k.dflt));
}

// USERNAME and PASSWORD keys are paired by what follows their first 8 characters. USERNAME.LIB and
// PASSWORD.LIB fill one record for the server LIB; plain USERNAME and PASSWORD fill one with an
// empty server name.
void uiSettingsFile::ReadCredentials() {
    values.credentials.clear();
    uiProfile& profile = reader_.Profile();
    for (const std::string& listed : profile.Keys("NEB", kKeyNameChars)) {
        std::string key = WithoutBlanks(listed);
        // compare copes with keys shorter than 8 characters, and a match guarantees the 8
        // characters that substr below skips.
        bool user = key.compare(0, 8, "USERNAME") == 0;
        bool password = key.compare(0, 8, "PASSWORD") == 0;
        if (!user && !password)
            continue;
        std::string server = key.substr(8);
        // One leading dot goes, so USERNAMELIB and USERNAME.LIB name the same server.
        if (!server.empty() && server[0] == '.')
            server.erase(0, 1);
        // The value is read into a buffer of our own that is wiped at once:
        // a password only tells that one was given.
        char value[kCredentialChars + 1] = "";
        // Looked up as listed, since key has lost its blanks and might no longer match the entry
        // in the file.
        profile.Read("NEB", listed.c_str(), "", value, sizeof value);
        bool given = false;
        std::string name;
        // Blanks inside the value are dropped, and a value of nothing but blanks counts as not
        // given. Password characters set given and are not copied into name.
        for (const char* p = value; *p; ++p) {
            if (*p == ' ' || *p == '\t')
                continue;
            given = true;
            if (user)
                name += *p;
        }
        // Comes before the test of given, so the buffer is wiped whichever way the loop goes on.
        WipeSecret(value, sizeof value);
        if (!given)
            continue;
        // The record is looked up anew for every key, because push_back can move the records and
        // leave an older pointer dangling.
        uiServerCredentials* record = nullptr;
        for (uiServerCredentials& c : values.credentials)
            if (c.server == server)
                record = &c;
        if (!record) {
            values.credentials.push_back(uiServerCredentials{server, "", 0});
            record = &values.credentials.back();
        }
        if (user) {
            if (!record->user.empty())
                reader_.ProfileWarning(kMsgSecondUserName, ServerName(server));
            record->user = name;
        } else {
            if (record->password_given)
                reader_.ProfileWarning(kMsgSecondPassword, ServerName(server));
            record->password_given = 1;
        }
    }
    // Left to the end because a PASSWORD key may come before its USERNAME. A record without a user
    // name is dropped even when it has a password; i stays put after an erase, since the next
    // record has moved into its place.
    for (std::size_t i = 0; i < values.credentials.size();) {
        if (values.credentials[i].user.empty()) {
            reader_.ProfileWarning(kMsgNoUserName, ServerName(values.credentials[i].server));
            values.credentials.erase(values.credentials.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Against the desktop's work area: with SAVE_WINDOWPOS the file's position
// and size, otherwise the work area; then the size is held within the work
// area (and at least 20) and the position where the window stays reachable.
// Comparisons are unsigned, so a negative size or position counts as large.
void uiSettingsFile::ReadWindowPlacement() {
    const uiArea area = desktop_.WorkArea();
    uiWindowPlacement& w = values.window;
    w = uiWindowPlacement{};
    if (values.save_window_position) {
        // The default has size 0, which fit below turns into the full work area.
        std::string text =
            ReadProfileText(reader_.Profile(), "GENERAL", "WINDOWPOS", kListChars, "0,0,0,0");
        uiNumberList numbers(text.c_str());
        int error = 0;
        w.x = numbers.Next(-9999, 9999, 0, error);
        w.y = numbers.Next(-9999, 9999, 0, error);
        w.width = numbers.Next(-9999, 9999, 0, error);
        w.height = numbers.Next(-9999, 9999, 0, error);
        if (error)
            reader_.ProfileWarning(kMsgSettingFormat, "GENERAL", "WINDOWPOS", text.c_str(),
                                   "0,0,200,150");
        w.show = static_cast<int>(reader_.ReadProfileInt("GENERAL", "CMDSHOW", 0, 9, w.show));
    } else {
        // Right and bottom are edges, not sizes, and fit cuts them down: a work area from 100 to
        // 1920 first gives the width 1920, then the room of 1820.
        w.x = area.left;
        w.y = area.top;
        w.width = area.right;
        w.height = area.bottom;
    }
    auto fit = [](long& position, long& size, long room) {
        // Size 0 or a size beyond the room becomes the room: with room 1000, 1500 gives 1000, and
        // so does -5, which is huge as unsigned.
        if (size == 0 || static_cast<u32>(size) > static_cast<u32>(room))
            size = room;
        // Comes after the cap, so the minimum wins in a work area smaller than 20 and size -
        // kMinimumWindow below cannot be negative.
        if (size < kMinimumWindow)
            size = kMinimumWindow;
        if (static_cast<u32>(position) > static_cast<u32>(size - kMinimumWindow))
            position = size - kMinimumWindow;
    };
    fit(w.x, w.width, area.right - area.left);
    fit(w.y, w.height, area.bottom - area.top);
}

void uiSettingsFile::ReadPermissions() {
    // An absent key reads as the default 1 and grants its permission; a key that reads 0 withholds
    // it.
    values.permissions = 0;
    for (const PermissionKey& k : kPermissionKeys)
        if (reader_.ReadProfileInt(k.section, k.key, 0, 1, 1) == 1)
            values.permissions |= k.bit;
}

void uiSettingsFile::ReadMargins() {
    std::string text =
        ReadProfileText(reader_.Profile(), "PRINT", "MARGINS", kListChars, "10,10,10,10");
    uiNumberList numbers(text.c_str());
    int error = 0;
    for (int& margin : values.margins)
        margin = static_cast<int>(numbers.Next(0, 99, 10, error));
    if (error)
        reader_.ProfileWarning(kMsgSettingFormat, "PRINT", "MARGINS", text.c_str(), "10,10,10,10");
}

void uiSettingsFile::ReadFiles() {
    uiProfile& profile = reader_.Profile();
    values.records_file =
        ReadProfileText(profile, "DOWNLOAD", "RECORDS_FILENAME", kFileChars, "download.txt");
    values.history_file =
        ReadProfileText(profile, "DOWNLOAD", "HISTORY_FILENAME", kFileChars, "search.his");
    values.graphics_file =
        ReadProfileText(profile, "DOWNLOAD", "GRAPHICS_FILENAME", kFileChars, "graphic.tif");
    values.holdings_directory =
        ReadProfileText(profile, "GENERAL", "HOLDINGS_DIRECTORY", kFileChars);
    values.neb_path = ReadProfileText(profile, "NEB", "NEBPATH", kFileChars);
    values.records_drives = reader_.ReadDriveList("RECORDS_DRIVES", "A");
    values.save_history_drives = reader_.ReadDriveList("SAVE_HISTORY_DRIVES", "A,B");
    values.load_history_drives = reader_.ReadDriveList("LOAD_HISTORY_DRIVES", "A,B");
    values.graphics_drives = reader_.ReadDriveList("GRAPHICS_DRIVES", "A");
}

void uiSettingsFile::ReadOutputValues() {
    struct Section {
        const char* name;
        const OutputKey* keys;
        std::size_t count;
        uiOutputValues* out;
    };
    const Section sections[] = {
        {"SHOW", kShowKeys, std::size(kShowKeys), &values.show},
        {"PRINT", kPrintKeys, std::size(kPrintKeys), &values.print},
        {"DOWNLOAD", kDownloadKeys, std::size(kDownloadKeys), &values.download},
    };
    // Each target is reset first, so members without a key in its table, such as softLimit for
    // SHOW, keep the defaults of uiOutputValues.
    for (const Section& s : sections) {
        *s.out = uiOutputValues{};
        for (std::size_t i = 0; i < s.count; ++i) {
            const OutputKey& k = s.keys[i];
            if (k.text)
                (*s.out).*k.text = ReadProfileText(reader_.Profile(), s.name, k.key, kFontChars);
            else
                (*s.out).*k.value = static_cast<int>(
                    reader_.ReadProfileInt(s.name, k.key, k.minimum, k.maximum, k.dflt));
        }
    }
    // The screen shows no record numbers; only print and download read them.
    values.show.recordNumbers = 0;
}

void uiSettingsFile::WriteWindowState(bool mainWindow, const uiArea& normal, bool maximised,
                                      bool minimised) {
    if (!values.save_window_position || !mainWindow)
        return;
    char text[64];
    // Position and size are stored, not four edges, in the order ReadWindowPlacement takes them:
    // the rectangle -8, 30, 792, 630 becomes "0,30,800,600".
    FormatBoundedF(text, sizeof text, "%ld,%ld,%ld,%ld", normal.left < 0 ? 0L : normal.left,
                   normal.top < 0 ? 0L : normal.top, normal.right - normal.left,
                   normal.bottom - normal.top);
    reader_.Profile().Write("GENERAL", "WINDOWPOS", text);
    // Maximised is tested first and wins when both flags are set. The number comes back as
    // window.show when SAVE_WINDOWPOS is on.
    reader_.WriteProfileInt("GENERAL", "CMDSHOW", maximised ? 3 : minimised ? 2 : 1);
    // The file counts schemes from 1 and the field from 0; ReadColours takes off the 1 added here.
    reader_.WriteProfileInt("GENERAL", "COLOUR_SCHEME", values.colour_scheme + 1);
}

// Expects one permission bit, not a combination of several; a bit without a drive list gives the
// empty text. The reference points into values, so the next Read changes what it refers to.
const std::string& uiSettingsFile::GetDrives(int bit) const {
    switch (bit) {
        case kPermitDownloadRecords:
            return values.records_drives;
        case kPermitSaveHistory:
            return values.save_history_drives;
        case kPermitDownloadGraphics:
            return values.graphics_drives;
        case kPermitLoadHistory:
            return values.load_history_drives;
        default:
            return kNoText;
    }
}

const std::string& uiSettingsFile::GetFileName(int bit) const {
    switch (bit) {
        case kPermitDownloadRecords:
            return values.records_file;
        // Saving and loading share one file name, while GetDrives keeps their drive lists apart.
        case kPermitSaveHistory:
        case kPermitLoadHistory:
            return values.history_file;
        case kPermitDownloadGraphics:
            return values.graphics_file;
        case kFileHoldings:
            return values.holdings_directory;
        case kFileNebPath:
            return values.neb_path;
        default:
            return kNoText;
    }
}

// Returns a * b / c rounded to the nearest whole number, halves away from zero: 7 * 1 / 2 gives 4
// and -7 * 1 / 2 gives -4. The product is formed in 64 bits, so two 32-bit factors cannot overflow
// it. A divisor of 0 gives -1, which looks the same as a true result of -1.
long MulDivRound(long a, long b, long c) {
    if (c == 0)
        return -1;
    long long product = static_cast<long long>(a) * b;
    // Integer division cuts towards zero, so half the divisor is added to the bare magnitude and
    // the sign is put back at the end; that rounds both signs alike.
    long long half = (c < 0 ? -c : c) / 2;
    bool negative = (product < 0) != (c < 0);
    long long magnitude = (product < 0 ? -product : product) + half;
    long long quotient = magnitude / (c < 0 ? -c : c);
    return static_cast<long>(negative ? -quotient : quotient);
}

// The margins come in the order left, top, right, bottom and in the unit of horzSize and vertSize;
// the result is in that of horzRes and vertRes. With margins of 10, horzRes 2100 and horzSize 210,
// the left edge is at 100 and the right at 2000.
uiArea PrintableArea(const int margins[4], long horzRes, long vertRes, long horzSize, long vertSize,
                     bool& tooSmall) {
    tooSmall = false;
    uiArea r;
    r.left = MulDivRound(margins[0], horzRes, horzSize);
    r.top = MulDivRound(margins[1], vertRes, vertSize);
    r.right = horzRes - MulDivRound(margins[2], horzRes, horzSize);
    r.bottom = vertRes - MulDivRound(margins[3], vertRes, vertSize);
    // At least a quarter of the width has to remain, measured from the left margin. With horzRes
    // 1000, horzSize 100 and side margins of 50 and 40, 500 to 600 is left, so right moves to 750
    // and tooSmall is set. The comparison with 0 matters for resolutions below 4, where the
    // quarter is 0.
    if (r.right - r.left <= 0 || r.right - r.left < horzRes / 4) {
        r.right = r.left + horzRes / 4;
        tooSmall = true;
    }
    if (r.bottom - r.top <= 0 || r.bottom - r.top < vertRes / 4) {
        r.bottom = r.top + vertRes / 4;
        tooSmall = true;
    }
    return r;
}

std::string FixedPitchDescription(const std::string& description, const std::string& realFace) {
    // Courier-LD is kept when realFace carries the same name and otherwise gives way to a complete
    // Courier New description; any other description passes unchanged.
    if (description == "Courier-LD" && realFace != description)
        return "Courier New,-9,0,0,0,400,0,0,0,0,3,2,1,49";
    return description;
}
