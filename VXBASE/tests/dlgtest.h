// Shared pieces of the dialog tests: dialogs that run scripted steps inside
// the system's modal loop, and a watcher that answers message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "VXBASE/tests/vxtest.h"
#include "resources/dialogs_res.h"

namespace vxtest {

// The private message that runs a dialog's next step.
constexpr UINT kStepMessage = WM_APP + 0x31;

// Runs its steps one posted message apart, so that what a step posts (keys,
// clicks) is handled before the next step runs. Records the handlers it
// reaches; OK and Cancel end a modal dialog with their id unless on_click
// answers otherwise.
template <class Base>
class Scripted : public Base {
  public:
    using Step = std::function<void(Scripted*)>;
    Scripted(vxApp* app, vxWindow* parent, int templateId, unsigned help = 0)
        : Base(app, parent, templateId, help) {}
    ~Scripted() override {
        if (on_delete)
            on_delete();
    }

    std::vector<Step> steps;
    std::vector<std::string> log;
    std::function<void(Scripted*)> on_init;
    std::function<int(Scripted*, int)> on_click;  // answers -1 to fall back to the default
    std::function<int(Scripted*, vxControl*)> on_help;
    std::function<HBRUSH(vxControlColourEvent&)> on_colour;
    std::function<void()> on_delete;

    using Base::EnableHelp;
    using Base::EndDialog;
    bool Saw(const std::string& entry) const {
        for (const auto& e : log)
            if (e == entry)
                return true;
        return false;
    }
    // Posts the next step (after what is already queued).
    void Next() { PostMessageA(this->Handle(), kStepMessage, 0, 0); }

  protected:
    int WinInit(vxEvent& e) override {
        log.push_back("WinInit");
        Base::WinInit(e);
        if (on_init)
            on_init(this);
        if (!steps.empty())
            Next();
        return 1;
    }
    vxResult Dispatch(vxEvent& e) override {
        if (e.message == kStepMessage) {
            // The system shows a modal dialog only once its queue is empty: the
            // steps see it shown, as a user would.
            if (!IsWindowVisible(this->Handle()))
                ShowWindow(this->Handle(), SW_SHOWNORMAL);
            if (next_ < steps.size()) {
                Step step = steps[next_++];
                step(this);
                if (next_ < steps.size() && this->Handle())
                    Next();
            }
            return vxResult{1, 0};
        }
        return Base::Dispatch(e);
    }
    int ButtonClick(vxControlEvent& e) override {
        int id = static_cast<int>(e.GetControlId());
        log.push_back("ButtonClick:" + std::to_string(id));
        if (on_click) {
            int a = on_click(this, id);
            if (a >= 0)
                return a;
        }
        if (id == IDOK || id == IDCANCEL) {
            this->EndDialog(id);
            return 1;
        }
        return 0;
    }
    // Recorded as "ControlHelp:<control id or 0>:<answer>".
    int ControlHelp(vxControl* c) override {
        int a = on_help ? on_help(this, c) : Base::ControlHelp(c);
        log.push_back("ControlHelp:" + std::to_string(c ? c->GetControlId() : 0) + ":" +
                      std::to_string(a));
        return a;
    }
    HBRUSH SetControlColour(vxControlColourEvent& e) override {
        return on_colour ? on_colour(e) : Base::SetControlColour(e);
    }

  private:
    std::size_t next_ = 0;
};

using TestDialog = Scripted<vxDialogWindow>;
using TestModeless = Scripted<vxModelessDialog>;

// While it lives, every message box (and every other dialog whose caption
// is given) is answered with the id and recorded: "caption|text".
class BoxWatcher {
  public:
    explicit BoxWatcher(int answer = IDOK);
    ~BoxWatcher();
    std::vector<std::string> boxes;
    std::vector<HWND> owners;
    int answer;
};

// A file in the temporary directory (removed by the destructor).
struct TempFile {
    explicit TempFile(const std::string& name, const std::string& content = "");
    ~TempFile();
    std::string path;
};

}  // namespace vxtest
