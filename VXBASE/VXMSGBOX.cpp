/*
 * Shows a system message box from the stored arguments; Create blocks until the user answers, and
 * a failed call leaves 0 as reply.
 */
#include "VXBASE/VXMSGBOX.h"

#include "VXBASE/VXWINDOW.h"

vxMessageBox::vxMessageBox(vxWindow* owner, const char* caption, const char* text,
                           unsigned short type)
    : owner_(owner), caption_(caption), text_(text), type_(type) {}

int vxMessageBox::Create() {
    reply_ = ::MessageBoxA(owner_ ? owner_->Handle() : nullptr, text_, caption_, type_);
    return 1;
}
