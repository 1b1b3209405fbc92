// A dialog's display control showing one text made before the dialog opens
// (a subheading's scope note, a mapped term's detail): inserted once, as it
// stands, in the window's system colours.
#pragma once

#include <memory>
#include <string>

class tdWinDisplayControl;
class tdWinFont;
class vxApp;
class vxDialogWindow;
class uiFixedTextDisplay;

class uiFixedTextView {
  public:
    uiFixedTextView();
    ~uiFixedTextView();
    uiFixedTextView(const uiFixedTextView&) = delete;
    uiFixedTextView& operator=(const uiFixedTextView&) = delete;

    // Shows text in control controlId of the dialog, with font fontId of the
    // language library; called from the dialog's WinInit.
    void Show(vxApp* app, vxDialogWindow* dialog, int controlId, int fontId, int fontType,
              const std::string& text);

  private:
    std::unique_ptr<tdWinFont> font_;
    tdWinDisplayControl* control_ = nullptr;  // the dialog's child
    std::unique_ptr<uiFixedTextDisplay> display_;
};
