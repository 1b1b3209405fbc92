// The program's message boxes: every message the program shows goes through
// uiMessageBox, a modal dialog of one of nine kinds (template, caption, icon
// and answer buttons of each from the table in msgbox.cpp) showing the
// formatted text of a numbered message of the language library, the
// message number in hexadecimal, and a Help button when a help context is
// given. FormatResourceMessage formats a numbered message for texts that
// other code shows itself. uiCheckMessageBox lets the user switch off the
// message shown when a text is added to the search.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/logic/messages.h"
#include "resources/app_res.h"

class vxIcon;
class vxCheckBox;
class vxPushButton;
class vxStaticText;
class uiSettings;

// Control ids of the message dialog templates.
constexpr int kMsgCtlOK = 1;
constexpr int kMsgCtlSecond = 2;
constexpr int kMsgCtlHelp = IDC_APP_MSG_HELP;
constexpr int kMsgCtlText = IDC_APP_MSG_TEXT;
constexpr int kMsgCtlNumber = IDC_APP_MSG_NUMBER;
constexpr int kMsgCtlIcon = IDC_APP_MSG_ICON;
constexpr int kMsgCtlThird = IDC_APP_MSG_THIRD;
constexpr int kMsgCtlCheck = IDC_APP_MSG_CHECK;

class uiMessageDialog : public vxDialogWindow {
  public:
    ~uiMessageDialog() override;

    // Formats message number with the arguments into the text shown
    // (FormatResourceMessageV) and keeps the number.
    void SetMessageV(int number, va_list args);
    // Keeps a text formatted elsewhere.
    void SetMessageText(int number, const char* text);
    // A caption of its own in place of the kind's (the settings warnings
    // show the settings file's path).
    void SetCaptionText(const char* caption);

    int GetMessageNumber() const { return number_; }
    const char* GetText() const { return text_; }

    // A message number for the caption; 0 keeps the template's caption.
    virtual int GetCaptionId() = 0;
    // The icon to draw.
    virtual HICON GetIcon() = 0;

    // Tests: called at the end of WinInit (the dialog is shown and can be
    // looked at and answered).
    using InitHook = void (*)(uiMessageDialog* dialog);
    static void SetInitHookForTests(InitHook hook);
    // Tests: what the Help button runs instead of the help (null: the main
    // window's WinHelp with the help context).
    using HelpHook = void (*)(vxApp* app, unsigned helpId);
    static void SetHelpHookForTests(HelpHook hook);

  protected:
    uiMessageDialog(vxApp* app, vxWindow* parent, unsigned helpId, int templateId);

    int WinInit(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

    // The answer that button id ends the dialog with; 0 when the button
    // ends nothing.
    virtual int AnswerOf(int id) = 0;

    void DrawIcon(HDC dc);

  private:
    char* text_ = nullptr;  // owned (primitives allocator)
    int number_ = 0;
    std::string caption_;
    vxPushButton* ok_ = nullptr;
    vxPushButton* help_ = nullptr;
    vxStaticText* text_control_ = nullptr;
    vxStaticText* number_control_ = nullptr;
    vxStaticText* icon_place_ = nullptr;
};

// One of the nine kinds of message box.
class uiKindMessageDialog : public uiMessageDialog {
  public:
    // A kind outside 0-8 must not be made (uiMessageBox answers 0 for it).
    uiKindMessageDialog(vxApp* app, vxWindow* parent, int kind, unsigned helpId);
    ~uiKindMessageDialog() override;
    int GetKind() const { return kind_; }
    // The template of a kind (0 outside 0-8).
    static int TemplateOf(int kind);

    int GetCaptionId() override;
    HICON GetIcon() override;

  protected:
    int AnswerOf(int id) override;

  private:
    int kind_;
    vxIcon* own_icon_ = nullptr;  // kind 6: the program's icon, loaded at the first drawing
};

// The box that asks whether the message about adding a text to the search
// is to be shown again: checking its box switches ADDTOSEARCHMSG off.
class uiCheckMessageBox : public uiMessageDialog {
  public:
    uiCheckMessageBox(vxApp* app, uiSettings* settings);

    int GetCaptionId() override { return 0; }
    HICON GetIcon() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int AnswerOf(int id) override { return id == kMsgCtlOK ? 1 : 0; }

  private:
    uiSettings* settings_;
    vxCheckBox* check_ = nullptr;
};

// Shows message number of the language library, formatted with the printf
// arguments, as a modal box of the kind (0-8) with the help context (0: no
// Help button). Answers what the box ended with (1 OK, 2 Cancel, 4 Retry,
// 6 Yes, 7 No, 18 the third button); a kind outside 0-8 shows nothing and
// answers 0.
int uiMessageBox(vxApp* app, vxWindow* parent, int kind, unsigned helpId, int number, ...);
int uiMessageBoxV(vxApp* app, vxWindow* parent, int kind, unsigned helpId, int number,
                  va_list args);
// The same with a text formatted elsewhere and a caption of its own (null:
// the kind's caption).
int uiMessageBoxText(vxApp* app, vxWindow* parent, int kind, unsigned helpId, int number,
                     const char* text, const char* caption);

// Message number formatted with the arguments into a shared buffer of 256
// bytes (cut to fit), valid until the next call; "" for a message the
// library lacks.
const char* FormatResourceMessage(vxApp* app, int number, ...);
// The same with a second shared buffer of its own (the message boxes use
// this one, so a FormatResourceMessage text can be an argument).
const char* FormatResourceMessageV(vxApp* app, int number, va_list args);

// Tests: boxes answered without being shown (null shows them again).
using uiMessageBoxFn = int (*)(int kind, unsigned helpId, int number, const char* text,
                               const char* caption);
void uiMessageBoxUseForTests(uiMessageBoxFn box);

// The program's logic shows its messages through this.
class uiAppMessages : public uiMessageSink {
  public:
    explicit uiAppMessages(vxApp* app) : app_(app) {}
    std::string MessageFormat(int number) override;
    // Owned by the main window (none before it exists).
    int ShowMessage(int kind, unsigned helpId, int number, const char* text,
                    const char* caption) override;

  private:
    vxApp* app_;
};
