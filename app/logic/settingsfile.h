// The program's settings, as LORVANEX.INI holds them: read once with range
// checks (and again at every re-initialisation), kept for the run, and the
// main window's placement written back at the end. This is the Win32-free
// part of the settings object: every value, the colour schemes, the window
// placement, the print margins, the server credentials check and the values
// of the base output options. The settings object of the program (uiSettings)
// adds what needs Windows: brushes, fonts and the option objects.
#pragma once

#include <string>
#include <vector>

#include "app/logic/profile.h"
#include "core/runtime/kvtypes.h"
#include "resources/app_res.h"

// A colour as Windows keeps it: 0x00BBGGRR.
using uiColour = u32;
constexpr uiColour MakeColour(unsigned red, unsigned green, unsigned blue) {
    return red | green << 8 | blue << 16;
}
// No colour: a background that is not drawn (the paper of a printed page
// shows through). Written as Windows writes CLR_NONE.
constexpr uiColour kColourNone = 0xFFFFFFFFu;

// The 11 colours of a scheme, in this order.
enum uiSchemeColour {
    kPanelColour = 0,
    kPanelShadow,
    kPanelHilite,
    kHitHilite,
    kActiveColour,
    kTextColour,
    kTextBackColour,
    kFieldColour,
    kTitleColour,
    kMarkedColour,
    kHotlinkColour,
    kSchemeColours
};
struct uiColourScheme {
    uiColour colour[kSchemeColours] = {};
};
// The key of each colour in sections SCHEME1 and SCHEME2.
extern const char* const kSchemeKeys[kSchemeColours];

// Permission bits (and the bits naming files and drive lists).
enum uiPermission {
    kPermitExchange = 1,
    kPermitPrintRecords = 2,
    kPermitPrintGraphics = 4,
    kPermitDownloadRecords = 8,
    kPermitSaveHistory = 16,
    kPermitDownloadGraphics = 32,
    kPermitLoadHistory = 64,
    kFileHoldings = 256,
    kFileNebPath = 512,
};

// What the file says of one output option set (showing, printing or
// downloading); the options objects are built from it.
struct uiOutputValues {
    int labels = 0;            // 0-2
    int fullScreen = 0;        // SHOW RECORDS_FULL_SCREEN
    int indent = 1;            // INDENT_TEXT
    int holdingsMessage = 1;   // HOLDINGS_MESSAGE
    int embeddedGraphics = 1;  // SHOW, PRINT
    int onePerPage = 0;        // PRINT ONE_PER_PAGE: record breaks
    int searches = 1;          // PRINT, DOWNLOAD
    int graphics = 1;          // PRINT GRAPHICS
    int clipGraphics = 0;      // PRINT CLIP_GRAPHICS
    int softLimit = 25;        // PRINT SOFT_LIMIT
    int hardLimit = 0;         // PRINT HARD_LIMIT
    int fieldSet = 0;          // PRINT, DOWNLOAD: 0-2
    int recordNumbers = 1;     // PRINT, DOWNLOAD (showing: off)
    int oneTablePerPage = 0;   // PRINT ONE_TABLE_PER_PAGE: table breaks
    int lineBreaks = 0;        // DOWNLOAD LINE_BREAKS
    int breakChar = 72;        // DOWNLOAD BREAK_CHAR
    std::string font;          // SHOW, PRINT FONT: a font description, "" for the resource
    std::string fixedFont;     // SHOW, PRINT FIXED_PITCH_FONT
};

// A server of the NEB section's credentials: only whether a password was
// given is kept, never the password.
struct uiServerCredentials {
    std::string server;  // "" is the default server
    std::string user;
    int password_given = 0;
};

struct uiWindowPlacement {
    long x = 0, y = 0, width = 0, height = 0;
    int show = 1;  // show command: 1 normal, 2 minimised, 3 maximised
};

struct uiArea {
    long left = 0, top = 0, right = 0, bottom = 0;
};

// What the settings need of the desktop.
class uiDesktop {
  public:
    virtual ~uiDesktop() = default;
    // 0 button face, 1 button shadow, 2 button highlight, 3 window background.
    virtual uiColour SystemColour(int which) = 0;
    // The desktop's work area.
    virtual uiArea WorkArea() = 0;
};

// Every value the settings file gives, with its default.
struct uiSettingsValues {
    int colour_scheme = 0;  // COLOUR_SCHEME - 1
    uiColourScheme schemes[2];
    int permissions = 0;
    int timeout = 0;
    int quit_after_timeout = 0;
    int intermediate = 1;
    int dedicated_workstation = 0;
    int neb_client = 0;
    int neb_only = 0;
    int autoscan_drives = 1;
    int generic_guides = 0;
    int default_fields = 0;
    int add_to_search_message = 1;
    std::string neb_path;
    int fast_phrase_search = 0;
    int phrase_limit = 20;
    std::vector<uiServerCredentials> credentials;
    int cross_family = 1;
    int start_button = 1;
    int save_window_position = 0;
    uiWindowPlacement window;
    int margins[4] = {10, 10, 10, 10};  // left, top, right, bottom (mm)
    std::string records_file = "download.txt";
    std::string history_file = "search.his";
    std::string graphics_file = "graphic.tif";
    std::string holdings_directory;
    std::string records_drives = "A";
    std::string load_history_drives = "AB";
    std::string save_history_drives = "AB";
    std::string graphics_drives = "A";
    int save_history_after = 0;  // minutes
    std::string oem_fonts;       // FONT OEM
    uiOutputValues show, print, download;
};

class uiSettingsFile {
  public:
    uiSettingsFile(uiProfileReader& reader, uiDesktop& desktop)
        : reader_(reader), desktop_(desktop) {}

    // Reads the whole file in order (below); 1 when VERSION is 2. A missing
    // file gives every default silently.
    int Read();

    // The steps of Read, each usable alone.
    void ReadColours();
    void ReadGeneral();
    // Section NEB: every key beginning USERNAME or PASSWORD names a server
    // by the rest of the key (a leading "." removed; empty: the default
    // server). A second user name or password for a server warns (5471,
    // 5470) and the later one wins; a server without user name is dropped
    // with warning 5469. Passwords are read only to see that one is there.
    void ReadCredentials();
    void ReadWindowPlacement();
    void ReadPermissions();
    void ReadMargins();
    void ReadFiles();
    void ReadOutputValues();

    // Writes WINDOWPOS, CMDSHOW and COLOUR_SCHEME from the main window's
    // normal placement, only with SAVE_WINDOWPOS and a main window;
    // nothing else is ever written.
    void WriteWindowState(bool mainWindow, const uiArea& normal, bool maximised, bool minimised);

    // The drive letters of RECORDS_DRIVES (8), SAVE_HISTORY_DRIVES (16),
    // GRAPHICS_DRIVES (32), LOAD_HISTORY_DRIVES (64); "" for another bit.
    const std::string& GetDrives(int bit) const;
    // RECORDS_FILENAME (8), HISTORY_FILENAME (16, 64), GRAPHICS_FILENAME
    // (32), HOLDINGS_DIRECTORY (256), NEBPATH (512); "" for another bit.
    const std::string& GetFileName(int bit) const;

    uiSettingsValues values;

  private:
    uiProfileReader& reader_;
    uiDesktop& desktop_;
};

// Credentials warnings.
constexpr int kMsgNoUserName = IDS_APP_NO_USER_NAME;          // server
constexpr int kMsgSecondPassword = IDS_APP_SECOND_PASSWORD;   // server
constexpr int kMsgSecondUserName = IDS_APP_SECOND_USER_NAME;  // server

// Print margin warning: the printable area would be too small.
constexpr int kMsgPrintAreaSmall = IDS_APP_PRINT_AREA;

// a × b / c rounded to the nearest (halves away from zero), as the system's
// MulDiv; -1 when c is 0.
long MulDivRound(long a, long b, long c);

// The printable rectangle of a page in device units for margins in
// millimetres (left, top, right, bottom), from the page's size in pixels
// (horzRes, vertRes) and in millimetres (horzSize, vertSize). A width or
// height that is not positive or below a quarter of the page becomes a
// quarter of the page, and tooSmall is set.
uiArea PrintableArea(const int margins[4], long horzRes, long vertRes, long horzSize, long vertSize,
                     bool& tooSmall);

// The fixed-pitch font description to use: "Courier-LD" when that face is
// not installed (the face the system gives for it differs) becomes the
// Courier New description; any other description stays.
std::string FixedPitchDescription(const std::string& description, const std::string& realFace);
