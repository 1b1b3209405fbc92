/*
 * Shows one ready-made text in a dialog's display control. Show builds the font, the control and a
 * display that hands over its text when asked for more at the end, then attaches the display and
 * loads it. The view owns font and display, so it must live as long as the control uses them.
 */
#include "app/frame/fixedtext.h"

#include <windows.h>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXDIALOG.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwinctl.h"

class uiFixedTextDisplay : public tdMarkedTextDisplay {
  public:
    uiFixedTextDisplay(tdDevice& device, const tdFont& font, std::string text)
        : tdMarkedTextDisplay(device, font), text_(std::move(text)) {}
    int MoreTextAtEnd() override { return done_ ? 0 : 1; }
    void GetTextAtEnd() override {
        if (done_)
            return;
        // Marked done before the insertion, so a request for more text made during it does not
        // insert the text twice.
        done_ = true;
        InsertText(text_.c_str(), static_cast<unsigned>(text_.size()), 0);
    }

  private:
    std::string text_;
    bool done_ = false;
};

uiFixedTextView::uiFixedTextView() {
    tdWinDisplayControl::Initialise();
}

uiFixedTextView::~uiFixedTextView() {
    // The control may outlive this view, so it lets go of the display before display_ is
    // destroyed.
    if (control_)
        control_->ChangeTextDisplay(nullptr);
}

void uiFixedTextView::Show(vxApp* app, vxDialogWindow* dialog, int controlId, int fontId,
                           int fontType, const std::string& text) {
    font_ = std::make_unique<tdWinFont>(app->ResHandle(), fontId, fontType);
    control_ = new tdWinDisplayControl(app, dialog, controlId);
    if (!control_->Create() || !control_->GetDevice())
        return;
    display_ = std::make_unique<uiFixedTextDisplay>(*control_->GetDevice(), *font_, text);
    display_->SetBackground(tdColour(::GetSysColor(COLOR_WINDOW)));
    display_->SetTextColour(tdColour(::GetSysColor(COLOR_WINDOWTEXT)));
    control_->ChangeTextDisplay(display_.get());
    display_->LoadText();
}
