// Modal and modeless dialogs: binding at WM_INITDIALOG, the windows disabled
// while a modal dialog runs (and exactly those enabled again), the close
// box, F1 through the message filter hook, trap jumps inside the system's
// modal loop, and the deferred deletion of modeless dialogs.
#include "VXBASE/tests/dlgtest.h"

using vxtest::AppTest;
using vxtest::ExpectAsserts;
using vxtest::Pump;
using vxtest::RecWindow;
using vxtest::TestDialog;
using vxtest::TestModeless;

namespace {

class Dialogs : public AppTest {
  protected:
    RecWindow* NewFrame(vxTopWindow* owner = nullptr) {
        auto* w = new RecWindow(app, owner);
        EXPECT_TRUE(w->Create());
        w->Show();
        return w;
    }
    // Makes a plain vxTopWindow so that the flag can be passed. The frame is not shown; its
    // enabled state can be read all the same.
    vxTopWindow* NewPlainFrame(int disableAllPopups) {
        auto* w = new vxTopWindow(app, nullptr, disableAllPopups);
        EXPECT_TRUE(w->Create());
        return w;
    }
    static void Click(vxWindow* dialog, int id) {
        // The click is posted and not sent, so the step that calls this returns before the dialog
        // handles it. The message has the form a real button gives it: ID and BN_CLICKED in one
        // parameter, the button's handle in the other.
        PostMessageA(dialog->Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog->Handle(), id)));
    }
    static bool Enabled(vxWindow* w) { return IsWindowEnabled(w->Handle()) != 0; }
};

TEST_F(Dialogs, ModalDialogBindsRunsAndAnswers) {
    RecWindow* frame = NewFrame();
    auto* d = new TestDialog(app, frame, IDD_VX_PLAIN);
    // The result stays at -1 until a dialog has run and ended with an answer.
    EXPECT_EQ(-1, d->GetResult());
    bool checked = false;
    // The steps run inside the modal loop, before Create returns. The test's local variables are
    // therefore still alive when they are used by reference.
    d->steps = {[&](TestDialog* self) {
        EXPECT_EQ(self, vxRunTime::GetAssociation(self->Handle()));
        char name[32] = "";
        GetClassNameA(self->Handle(), name, sizeof name);
        EXPECT_STREQ("vxDialogWindow", name) << "the template names the library's dialog class";
        EXPECT_FALSE(Enabled(frame));
        // The dialog is the help dialog only while it runs; after Create the pointer is null
        // again.
        EXPECT_EQ(self, vxDialogWindow::GetHelpDialog());
        checked = true;
        Click(self, IDOK);
    }};
    // The return value says that the dialog ran; the button that ended it is found through
    // GetResult.
    ASSERT_EQ(1, d->Create());
    // Guards against a dialog that ends without running its step, in which case the checks inside
    // would be skipped unnoticed.
    EXPECT_TRUE(checked);
    EXPECT_EQ(IDOK, d->GetResult());
    EXPECT_EQ((std::vector<std::string>{"WinInit", "ButtonClick:1"}), d->log);
    EXPECT_EQ(nullptr, d->Handle()) << "the system destroyed the dialog";
    EXPECT_TRUE(Enabled(frame));
    EXPECT_EQ(nullptr, vxDialogWindow::GetHelpDialog());
    delete d;

    // A template that does not exist: no dialog, nothing left disabled.
    auto* missing = new TestDialog(app, frame, IDD_VX_MISSING);
    EXPECT_EQ(0, missing->Create());
    // No dialog ran, so the result keeps its starting value.
    EXPECT_EQ(-1, missing->GetResult());
    EXPECT_TRUE(Enabled(frame));
    EXPECT_EQ(nullptr, vxDialogWindow::GetHelpDialog());
    delete missing;
    delete frame;
}

TEST_F(Dialogs, NestedModalDialogsDisableOnlyTheirOwner) {
    RecWindow* frame = NewFrame();
    auto* outer = new TestDialog(app, frame, IDD_VX_PLAIN);
    // The inner dialog runs its own modal loop inside this step. Its Create returns before the
    // second step clicks OK in the outer dialog.
    outer->steps = {[&](TestDialog* self) {
                        auto* inner = new TestDialog(app, self, IDD_VX_PLAIN);
                        inner->steps = {[&](TestDialog* in) {
                            EXPECT_FALSE(Enabled(self));
                            EXPECT_FALSE(Enabled(frame));
                            Click(in, IDCANCEL);
                        }};
                        EXPECT_EQ(1, inner->Create());
                        EXPECT_EQ(IDCANCEL, inner->GetResult());
                        // Ending the inner dialog enables its owner, the outer dialog, but must
                        // not touch the frame that the outer one disabled.
                        EXPECT_TRUE(Enabled(self));
                        EXPECT_FALSE(Enabled(frame)) << "still disabled for the outer dialog";
                        delete inner;
                    },
                    [&](TestDialog* self) { Click(self, IDOK); }};
    EXPECT_EQ(1, outer->Create());
    EXPECT_EQ(IDOK, outer->GetResult());
    EXPECT_TRUE(Enabled(frame));
    delete outer;
    delete frame;
}

// The other frames of the program are disabled while a dialog over a frame
// runs; a frame disabled before the dialog stays disabled after it.
TEST_F(Dialogs, OtherFramesAndTheDisableAllPopupsFlag) {
    // The other frame stays enabled in one case only: the parent has the flag and the other frame
    // does not. A parent without the flag disables the other frame whatever that frame's own flag
    // is.
    struct Case {
        int parentFlag;
        int otherFlag;
        bool otherDisabled;
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, false}, {1, 1, true}};
    for (const Case& c : cases) {
        vxTopWindow* parent = NewPlainFrame(c.parentFlag);
        vxTopWindow* other = NewPlainFrame(c.otherFlag);
        // With its flag set, this frame is one that the dialog would disable in all four cases. It
        // can therefore show that the dialog remembers what it disabled and does not simply enable
        // every frame at the end.
        vxTopWindow* before = NewPlainFrame(1);
        EnableWindow(before->Handle(), FALSE);
        auto* d = new TestDialog(app, parent, IDD_VX_PLAIN);
        d->steps = {[&](TestDialog* self) {
            EXPECT_FALSE(Enabled(parent));
            EXPECT_EQ(c.otherDisabled, !Enabled(other)) << c.parentFlag << c.otherFlag;
            Click(self, IDOK);
        }};
        EXPECT_EQ(1, d->Create());
        EXPECT_TRUE(Enabled(parent));
        EXPECT_TRUE(Enabled(other));
        EXPECT_FALSE(Enabled(before)) << "a frame disabled before the dialog stays so";
        delete d;
        delete before;
        delete other;
        delete parent;
    }
}

TEST_F(Dialogs, ADialogEndedByTheSystemEnablesWhatItDisabled) {
    RecWindow* frame = NewFrame();
    vxTopWindow* other = NewPlainFrame(0);
    auto* d = new TestDialog(app, frame, IDD_VX_PLAIN);
    // DestroyWindow goes round EndDialog, so enabling the frames again can't depend on the normal
    // way out.
    d->steps = {[&](TestDialog* self) { DestroyWindow(self->Handle()); }};
    // The return value is left unchecked; what counts here is the cleared handle and the enabled
    // frames.
    d->Create();
    EXPECT_EQ(nullptr, d->Handle());
    EXPECT_TRUE(Enabled(frame));
    EXPECT_TRUE(Enabled(other));
    delete d;
    delete other;
    delete frame;
}

TEST_F(Dialogs, TheCloseBoxClicksCancelOrOk) {
    RecWindow* frame = NewFrame();
    // Sends the command that the close box produces, so the test needs no mouse input.
    auto close = [](TestDialog* self) { SendMessageA(self->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); };
    auto* d = new TestDialog(app, frame, IDD_VX_PLAIN);
    d->steps = {close};
    EXPECT_EQ(1, d->Create());
    EXPECT_EQ(IDCANCEL, d->GetResult());
    delete d;

    d = new TestDialog(app, frame, IDD_VX_PLAIN);
    // With Cancel disabled, the close box has to fall back to OK.
    d->on_init = [](TestDialog* self) {
        EnableWindow(GetDlgItem(self->Handle(), IDCANCEL), FALSE);
    };
    d->steps = {close};
    EXPECT_EQ(1, d->Create());
    EXPECT_EQ(IDOK, d->GetResult());
    delete d;

    // Without either button the dialog stays open.
    d = new TestDialog(app, frame, IDD_VX_NOBUTTONS);
    bool stillOpen = false;
    // The second step runs only if the dialog survived the first. It must then end the dialog
    // itself, or Create would not return; the 7 also shows that a result need not be a button's
    // ID.
    d->steps = {close, [&](TestDialog* self) {
                    stillOpen = IsWindow(self->Handle());
                    self->EndDialog(7);
                }};
    EXPECT_EQ(1, d->Create());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(7, d->GetResult());
    delete d;
    delete frame;
}

// F1 reaches ControlHelp through the message filter hook while the system's
// modal loop runs, with the focused control's object (or none).
TEST_F(Dialogs, F1AsksHelpForTheFocusedControl) {
    RecWindow* frame = NewFrame();
    for (unsigned context : {0u, 77u}) {
        auto* d = new TestDialog(app, frame, IDD_VX_PLAIN, context);
        // Only the edit field gets a control object. The OK button exists in the template without
        // one, which is why the second help request is logged with 0.
        d->on_init = [&](TestDialog* self) {
            auto* edit = new vxSingleLineEdit(app, self, IDC_VX_EDIT);
            EXPECT_TRUE(edit->Create());
        };
        auto pressF1 = [](HWND target) {
            SetFocus(target);
            // The key must be posted: the message filter hook sees messages that the modal loop
            // takes from the queue, and a sent message would pass it by.
            PostMessageA(target, WM_KEYDOWN, VK_F1, 0);
        };
        // The two keys are pressed in separate steps, with the focus first on the edit field and
        // then on OK, and the dialog ends in the third step.
        d->steps = {[&](TestDialog* self) { pressF1(GetDlgItem(self->Handle(), IDC_VX_EDIT)); },
                    [&](TestDialog* self) { pressF1(GetDlgItem(self->Handle(), IDOK)); },
                    [&](TestDialog* self) { self->EndDialog(IDOK); }};
        EXPECT_EQ(1, d->Create());
        // Context 0: consumed, nothing shown; otherwise the dialog's help.
        std::string answer = context ? "1" : "0";
        EXPECT_EQ((std::vector<std::string>{"WinInit", "ControlHelp:30311:" + answer,
                                            "ControlHelp:0:" + answer}),
                  d->log);
        delete d;
    }
    EXPECT_EQ(nullptr, vxDialogWindow::GetHelpDialog());
    // The hook without a help dialog reports it and consumes the key.
    MSG msg{frame->Handle(), WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    {
        ExpectAsserts guard;
        // The hook is called directly with a message of its own. Returning 1 keeps F1 from going
        // any further, even when no dialog can answer it.
        EXPECT_EQ(1, MsgFilterHook(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&msg)));
        EXPECT_TRUE(guard.Saw("helpdialog"));
    }
    msg.wParam = VK_F2;
    // For another key the hook returns 0, and the message goes on its normal way.
    EXPECT_EQ(0, MsgFilterHook(MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&msg)));
    delete frame;
}

TEST_F(Dialogs, ControlColoursAndFindControl) {
    RecWindow* frame = NewFrame();
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    auto* d = new TestDialog(app, frame, IDD_VX_PLAIN);
    // Only control type 1 gets the brush. The WM_CTLCOLOREDIT sent below must arrive as that type,
    // and the handler's brush must come back as the message result.
    d->on_colour = [&](vxControlColourEvent& e) {
        return e.GetControlType() == 1 ? brush : nullptr;
    };
    d->on_init = [&](TestDialog* self) {
        EXPECT_TRUE((new vxSingleLineEdit(app, self, IDC_VX_EDIT))->Create());
    };
    d->steps = {[&](TestDialog* self) {
        HWND edit = GetDlgItem(self->Handle(), IDC_VX_EDIT);
        HDC dc = GetDC(edit);
        EXPECT_EQ(reinterpret_cast<LRESULT>(brush),
                  SendMessageA(self->Handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(edit)));
        ReleaseDC(edit, dc);
        // The second argument says whether the control is required: with 1 a missing one asserts,
        // with 0 the caller just gets null.
        vxControl* found = self->FindControl(IDC_VX_EDIT, 1);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(edit, found->Handle());
        EXPECT_EQ(IDC_VX_EDIT, found->GetControlId());
        // The template has an OK button, but no control object was made for it, so FindControl
        // does not find it.
        EXPECT_EQ(nullptr, self->FindControl(IDOK, 0));
        {
            ExpectAsserts guard;
            EXPECT_EQ(nullptr, self->FindControl(IDOK, 1));
            EXPECT_TRUE(guard.Saw("!need_it || control"));
        }
        self->EndDialog(IDOK);
    }};
    EXPECT_EQ(1, d->Create());
    delete d;
    // The brush is deleted only after the dialog, which could still paint with it until then.
    DeleteObject(brush);
    delete frame;
}

// A trap jump inside the dialog ends it and goes on in the creator's frames.
TEST_F(Dialogs, TrapJumpsLeaveTheModalLoop) {
    RecWindow* frame = NewFrame();
    auto* d = new TestDialog(app, frame, IDD_VX_PLAIN);
    bool after = false;
    // The first step jumps out of the dialog. The second must not run, since that would mean the
    // modal loop went on after the jump.
    d->steps = {[](TestDialog*) { FollowErrorTrap(0x1234); }, [&](TestDialog*) { after = true; }};
    // Clears any earlier error, so that the code read below can only come from this jump.
    ClearError();
    // Create is left through the jump and does not return here; ErrorTrapRun reports the landing
    // with 1. The frame must still be enabled and the help dialog cleared, although the code after
    // Create's modal loop was not reached in the normal way.
    int landed = ErrorTrapRun([&] { d->Create(); });
    EXPECT_EQ(1, landed);
    EXPECT_EQ(0x1234u, LastErrorCode());
    EXPECT_FALSE(after);
    EXPECT_TRUE(Enabled(frame));
    EXPECT_EQ(nullptr, vxDialogWindow::GetHelpDialog());
    ClearError();
    delete d;
    delete frame;
}

TEST_F(Dialogs, ModelessDialogRegistersAndIsDeletedLater) {
    RecWindow* frame = NewFrame();
    auto* m = new TestModeless(app, frame, IDD_VX_PLAIN);
    bool deleted = false;
    m->on_delete = [&] { deleted = true; };
    // Unlike the modal form, Create returns with the dialog still open, so the test goes on beside
    // it.
    ASSERT_EQ(1, m->Create());
    EXPECT_TRUE(IsWindow(m->Handle()));
    EXPECT_EQ(m, app->GetModelessDialog());
    EXPECT_TRUE(Enabled(frame)) << "a modeless dialog disables nothing";
    HWND h = m->Handle();
    // Ending takes two stages: the window and the registration go at once, while the object stays
    // until the queue is worked off.
    m->EndDialog(3);
    EXPECT_FALSE(IsWindow(h)) << "the window goes at once";
    EXPECT_EQ(nullptr, m->Handle());
    EXPECT_EQ(nullptr, app->GetModelessDialog());
    EXPECT_FALSE(deleted) << "the object waits for its parent";
    // The object may be read here because its deletion is still waiting. After Pump the pointer
    // must not be used any more.
    EXPECT_EQ(3, m->GetResult());
    Pump();
    EXPECT_TRUE(deleted);
    // The frame's log shows that the parent was the one told about the deletion.
    EXPECT_TRUE(frame->Saw("DestroyWindow:1"));

    // Deleting an open one deregisters it and destroys its window.
    m = new TestModeless(app, frame, IDD_VX_PLAIN);
    ASSERT_EQ(1, m->Create());
    h = m->Handle();
    // Deleting by hand skips the waiting stage: the window and the registration are gone without a
    // Pump.
    delete m;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(nullptr, app->GetModelessDialog());
    delete frame;
}

// Without parent, main window or active frame the deletion goes to the
// thread's queue, and the application's loop deletes the dialog.
TEST_F(Dialogs, ModelessDialogWithoutAnyParentIsDeletedByTheLoop) {
    auto* m = new TestModeless(app, nullptr, IDD_VX_PLAIN);
    EXPECT_EQ(nullptr, m->GetParent());
    bool deleted = false;
    m->on_delete = [&] { deleted = true; };
    ASSERT_EQ(1, m->Create());
    m->EndDialog(IDOK);
    // Checks that the deletion is only pending, so the object still exists before the loop starts.
    EXPECT_TRUE(vxRunTime::IsDeletePending(m));
    // Windows delivers WM_QUIT only once the other posted messages have been taken, so the loop
    // deletes the dialog first and then ends. Without it, Loop would go on waiting for messages.
    PostQuitMessage(0);
    app->Loop();
    EXPECT_TRUE(deleted);
}

}  // namespace
