// The busy indication of long operations: the progress callback handed to
// the object layer. While it lives the main window takes no input, the wait
// cursor shows and, at once or after a delay (by its type), a progress
// dialog with a text, a gauge and Cancel, which sets core error 1 so that
// the operation stops. One indication at a time.
#pragma once

#include <windows.h>

#include <string>

#include "VXBASE/VXDIALOG.h"
#include "resources/frame_res.h"
#include "wrap/callback.h"

class vxGauge;
class vxPushButton;
class vxStaticText;
class vxCursor;

class uiProgressDialog : public vxModelessDialog {
  public:
    static constexpr int kTemplate = IDD_FRAME_PROGRESS;
    uiProgressDialog(vxApp* app, int cancelShown);
    ~uiProgressDialog() override;
    void SetText(const char* text);
    void SetPosition(int percent);
    std::string GetText();
    int GetPosition() const;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    int cancel_shown_;
    vxPushButton* cancel_ = nullptr;
    vxGauge* gauge_ = nullptr;
    vxStaticText* text_ = nullptr;
};

class uiBusyCallback : public core_Callback {
  public:
    // Types: 0 downloading, 1 searching (2 s delay), 2 printing, 3 and 5
    // records pane operations, 4 term mapping (2 s), 6 (5 s, no Cancel),
    // 7 graphic printing, 8 items, 9 (no Cancel); above 9 as 7.
    explicit uiBusyCallback(unsigned type, core_CallbackReport* report = nullptr, int owns = 1);
    // Ends the indication, then the base.
    ~uiBusyCallback() override;

    // The core's progress: the type's text and the report's percent; 1.
    int Report() override;
    // Ends the indication early (the destructor does it otherwise).
    void End();
    // The dialog's text and gauge; kept until the dialog shows.
    void SetText(const char* text);
    void SetPosition(int percent);

    // For types 1 and 4: a function of one pointer that sets the gauge to
    // the int it points to; null for the others.
    using ProgressFn = void (*)(void* percent);
    ProgressFn GetProgressFunction() const;

    unsigned GetType() const { return type_; }
    // The one indication (null when none) and its dialog.
    static uiBusyCallback* Current();
    static uiProgressDialog* Dialog();

    // Tests: the millisecond clock (null: GetTickCount), and one tick of the
    // delay's timer.
    using ClockFn = DWORD (*)();
    static void SetClockForTests(ClockFn clock);
    static void TickForTests();

  private:
    void ShowDialog();
    static void CALLBACK DelayTimer(HWND, UINT, UINT_PTR, DWORD);
    static void Tick();

    unsigned type_;
    HWND captured_ = nullptr;
    int cancel_shown_ = 1;
    bool ended_ = false;
};
