// The settings object of the program: LORVANEX.INI read with range checks
// (the Win32-free reader of app/logic), the brushes of the colour scheme,
// the base and working options for showing, printing and downloading, the
// network drive mappings, and the window placement written back at the end.
// Owned by the application object (uiApp::GetSettings).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/logic/drivemap.h"
#include "app/logic/settingsfile.h"
#include "prim/pralloc.h"
#include "prim/prgeom.h"

class vxApp;
class vxPrinter;
class vxTopWindow;
class vxWindow;
class uiBusSession;

// The settings file through the system's profile functions.
class uiWinProfile : public uiProfile {
  public:
    explicit uiWinProfile(std::string path) : path_(std::move(path)) {}
    bool Exists() override;
    std::size_t Read(const char* section, const char* key, const char* dflt, char* out,
                     std::size_t size) override;
    std::vector<std::string> Keys(const char* section, std::size_t maxChars) override;
    int Write(const char* section, const char* key, const char* value) override;

  private:
    std::string path_;
};

// System colours and the work area.
class uiWinDesktop : public uiDesktop {
  public:
    uiColour SystemColour(int which) override;
    uiArea WorkArea() override;
};

// Drive connections (MPR) and the system's credential store (generic
// credentials named by the section of the mappings).
class uiWinNetwork : public uiNetwork {
  public:
    bool DriveIsUnknown(char letter) override;
    long AddConnection(const char* remote, const char* password, const char* local) override;
    long CancelConnection(const char* local) override;
    bool StoredPassword(const char* name, char* out, std::size_t size) override;
};

class uiSettings {
  public:
    PR_ALLOCATED
    // Over the settings file IniPath finds; nothing is read yet.
    explicit uiSettings(vxApp* app);
    // The options go, the brushes are given back and the drives unmapped.
    ~uiSettings();
    uiSettings(const uiSettings&) = delete;
    uiSettings& operator=(const uiSettings&) = delete;

    // Reads the whole file (see uiSettingsFile::Read), takes the brushes and
    // builds the options; 1 when VERSION is 2.
    int Read();
    // Writes the main window's placement back (only with SAVE_WINDOWPOS).
    void WriteWindowState(vxTopWindow* mainWindow);

    const uiSettingsValues& Values() const { return file_.values; }
    const std::string& Path() const { return path_; }
    int GetPermissions() const { return file_.values.permissions; }
    // Drive letters / file names by permission bit (see uiSettingsFile).
    std::string GetDrives(int bit) const { return file_.GetDrives(bit); }
    std::string GetFileName(int bit) const { return file_.GetFileName(bit); }
    // Copies the current scheme's 11 colours; answers the scheme's index.
    int GetCurrentColours(uiColour* colours) const;
    // flag 1: the screen scheme's system colours are read again; then the
    // brushes and the working show options follow the current scheme.
    void ReloadSystemColours(int flag);
    // The brush cache ids of the current scheme's panel colour, shadow and
    // highlight.
    unsigned GetPanelBrush() const { return brushes_[0]; }
    unsigned GetShadowBrush() const { return brushes_[1]; }
    unsigned GetHiliteBrush() const { return brushes_[2]; }

    void SetAddToSearchMessage(int on) { file_.values.add_to_search_message = on; }
    int GetAddToSearchMessage() const { return file_.values.add_to_search_message; }
    // Finished searches show their records at once (1 after every reading).
    int GetShowRecordsAutomatically() const { return show_records_; }
    void SetShowRecordsAutomatically(int on) { show_records_ = on; }

    // The base options (as the file says) and the working ones (changed by
    // the option dialogs).
    const uiRecordOptions& BaseShowOptions() const { return *base_[0]; }
    const uiRecordOptions& BasePrintOptions() const { return *base_[1]; }
    const uiRecordOptions& BaseDownloadOptions() const { return *base_[2]; }
    uiRecordOptions& ShowOptions() { return *working_[0]; }
    uiRecordOptions& PrintOptions() { return *working_[1]; }
    uiRecordOptions& DownloadOptions() { return *working_[2]; }
    // Copies into the working options (the show options then take the
    // current scheme's colours, the print options scheme 2's).
    void SetShowOptions(const uiRecordOptions& options);
    void SetPrintOptions(const uiRecordOptions& options);
    void SetDownloadOptions(const uiRecordOptions& options);
    // A new session: the working options take the base field lists (print
    // and download also the field set) and their edited word is cleared.
    void ResetWorkingOptions();

    // Runs the option dialog over a copy of the working options; on OK the
    // copy becomes the working options (showing: command 6 is sent) and the
    // answer is 1, else 0.
    int EditShowOptions(vxWindow* owner, uiBusSession* session);
    int EditPrintOptions(vxWindow* owner, uiBusSession* session);
    int EditDownloadOptions(vxWindow* owner, uiBusSession* session);
    // The option dialogs (showing 0, printing 1, downloading 2): the
    // application the settings belong to, copy to edit, the base options to
    // reset to, the session; 1 on OK. Without a dialog the edit answers 0.
    using OptionsDialogFn = int (*)(vxApp* app, int usage, vxWindow* owner, uiRecordOptions& copy,
                                    const uiRecordOptions& base, uiBusSession* session);
    static void SetOptionsDialog(OptionsDialogFn dialog);

    // Without a printer: the four margins in millimetres. With one: the
    // printable rectangle in device units (warning 5466 when the margins
    // leave less than a quarter page); all 0 when it has no device context.
    prRectangle GetPrintMargins(vxPrinter* printer);

    // Network drives of a section of the settings file (see uiDriveMappings).
    int MapDrives(const char* section) { return mappings_.MapDrives(section); }
    void CancelDriveMappings() { mappings_.Cancel(); }
    const uiDriveMappings& DriveMappings() const { return mappings_; }

    // Tests: the desktop and the network (null: the system's).
    static void UseForTests(uiDesktop* desktop, uiNetwork* network);

  private:
    void TakeBrushes();
    void ReleaseBrushes();
    void BuildOptions();
    std::unique_ptr<uiRecordOptions> MakeShowOptions();
    std::unique_ptr<uiRecordOptions> MakePrintOptions();
    std::unique_ptr<uiRecordOptions> MakeDownloadOptions();
    void SetFonts(uiRecordOptions& options, const uiOutputValues& values, int textFont,
                  int fixedFont);
    void SetStrings(uiRecordOptions& options, int title);
    int Edit(int usage, vxWindow* owner, uiBusSession* session);

    vxApp* app_;
    std::string path_;
    uiWinProfile profile_;
    uiAppMessages messages_;
    uiWinDesktop win_desktop_;
    uiWinNetwork win_network_;
    uiDesktop* desktop_;
    uiNetwork* network_;
    uiProfileReader reader_;
    uiSettingsFile file_;
    uiDriveMappings mappings_;
    unsigned brushes_[3] = {};
    std::unique_ptr<uiRecordOptions> base_[3];
    std::unique_ptr<uiRecordOptions> working_[3];
    int show_records_ = 1;
};

// The key LANGUAGE of section GENERAL (at most size - 1 characters), read
// before the settings object exists.
void ReadLanguage(char* buffer, std::size_t size);
