// The guide viewer: a top window of its own ("ggGenericGuideWindow") that
// shows a database's guide, or the generic guide file beside the program,
// topic by topic (KV_GUID's guide display), with buttons for the contents,
// the keyword index and Back. The main window makes it on the first 154 and
// sends it 155 with the topic to show; 156 closes it. Everything else
// reaches it through the command bus: 148 contents, 149 keywords, 150 Back,
// 157 the generic guide, 122 the copy target.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/frame/panes.h"
#include "app/frame/topwin.h"
#include "outside/guid/ggguide.h"
#include "resources/guide_res.h"

class core_Database;
class core_Help;
class lhListHandler;
class tdWinCursor;
class tdWinDisplayControl;
class tdWinFont;
class vxPushButton;
class vxSingleLineEdit;

// The guide text in the scheme's colours; its topic links send 155.
class uiGuideDisplay : public ggGuideDisplay {
  public:
    static constexpr int kLinkCursor = 2;

    uiGuideDisplay(vxApp* app, tdDevice& device, const tdFont& font);
    ~uiGuideDisplay() override;

    void LinkSelected(unsigned kind, unsigned value) override;

  protected:
    void SetFgColour(const tdTextElement& element) override;
    void SetBgColour(const tdTextElement& element) override;
    void SetFont(const tdTextElement& element) override;

  private:
    std::unique_ptr<tdWinCursor> cursors_[3];
};

class uiGuideButtonPane : public uiPane {
  public:
    static constexpr int kTemplate = IDD_GUIDE_BUTTON_PANE;
    enum Control {
        kContents = IDC_GUIDE_CONTENTS,
        kKeywords = IDC_GUIDE_KEYWORDS,
        kBack = IDC_GUIDE_BACK
    };

    uiGuideButtonPane(vxApp* app, uiScreenWindow* screen);
    ~uiGuideButtonPane() override;

    // The buttons' states for the display (null: none shown).
    void Update(ggGuideDisplay* display);

  protected:
    int WinInit(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    vxPushButton* buttons_[3] = {};
};

class uiGuidePane : public uiPane {
  public:
    static constexpr int kTemplate = IDD_GUIDE_PANE;
    static constexpr int kDisplayControl = IDC_GUIDE_DISPLAY;

    uiGuidePane(vxApp* app, uiScreenWindow* screen, uiGuideButtonPane* buttons);
    ~uiGuidePane() override;

    uiGuideDisplay* GetDisplay() const { return display_.get(); }
    core_Help* GetHelp() const { return help_.get(); }
    core_Database* GetDatabase() const { return database_; }
    unsigned GetLastKeyword() const { return last_keyword_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ControlHelp(vxControl* control) override;
    // The guide text takes the whole pane.
    int Resize(vxResizeEvent& e) override;

  private:
    intptr_t OnShowTopic(uiCommand& e);
    intptr_t OnContents(uiCommand& e);
    intptr_t OnKeywords(uiCommand& e);
    intptr_t OnBack(uiCommand& e);
    intptr_t OnGenericGuide(uiCommand& e);
    intptr_t OnNothing(uiCommand& e);
    intptr_t OnClipboardTarget(uiCommand& e);
    // The viewer's caption, the buttons and the focus after a change.
    void Refresh();
    void Show(core_HelpTopic& topic);

    std::unique_ptr<ggGuideOptions> options_;
    core_Database* database_ = nullptr;
    std::unique_ptr<core_Help> help_;
    unsigned last_keyword_ = 0;
    uiGuideButtonPane* buttons_;
    tdWinDisplayControl* control_ = nullptr;
    std::unique_ptr<tdWinFont> font_;
    std::unique_ptr<uiGuideDisplay> display_;
};

// The keyword index: keywords found as they are typed, a keyword's topics
// listed, one of them taken.
class uiGuideKeywordDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_GUIDE_KEYWORD_DIALOG;
    enum Control {
        kShowTopics = IDC_GUIDE_SHOW_TOPICS,
        kTakeTopic = IDC_GUIDE_TAKE_TOPIC,
        kEntry = IDC_GUIDE_KEYWORD,
        kKeywordList = IDC_GUIDE_KEYWORD_LIST,
        kTopicList = IDC_GUIDE_TOPIC_LIST,
    };

    // Over the guide (the caller's), showing keyword `keyword` first.
    uiGuideKeywordDialog(vxApp* app, core_Help* help, unsigned keyword);

    // The keyword chosen (after OK and after Cancel) and its topic taken.
    unsigned GetKeyword() const { return keyword_; }
    unsigned GetTopic() const { return topic_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;

  private:
    int Selected(lhListHandler* list) const;
    void ShowTopics();

    core_Help* help_;
    unsigned keyword_;
    unsigned topic_ = 0;
    vxPushButton* take_ = nullptr;
    vxSingleLineEdit* entry_ = nullptr;
    lhListHandler* keywords_ = nullptr;
    lhListHandler* topics_ = nullptr;
};

class ggGenericGuideWindow : public uiTopWindow {
  public:
    static constexpr const char* cCLASS_NAME = "ggGenericGuideWindow";

    explicit ggGenericGuideWindow(vxApp* app);
    ~ggGenericGuideWindow() override;
    const char* GetClassNameA() override { return cCLASS_NAME; }

    uiGuidePane* GetPane() const { return pane_; }
    uiGuideButtonPane* GetButtons() const { return buttons_; }

  protected:
    int WinInit(vxEvent& e) override;
    int WinClose(vxEvent& e) override;
    int MenuHelp(int item, int f1) override;
    void GetWindowClass(WNDCLASSA& wc) override;

  private:
    HICON icon_ = nullptr;
    uiScreenWindow* screen_window_ = nullptr;
    uiGuideButtonPane* buttons_ = nullptr;
    uiGuidePane* pane_ = nullptr;
};
