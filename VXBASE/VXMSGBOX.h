// A system message box as an object: owner, caption, text and type are kept
// (the texts are the caller's and must outlive the object), Create shows the
// box and keeps the user's reply.
#pragma once

#include <windows.h>

#include "prim/pralloc.h"

class vxWindow;

class vxMessageBox {
  public:
    PR_ALLOCATED
    vxMessageBox(vxWindow* owner, const char* caption, const char* text, unsigned short type);
    virtual ~vxMessageBox() = default;
    vxMessageBox(const vxMessageBox&) = delete;
    vxMessageBox& operator=(const vxMessageBox&) = delete;

    // Shows the box (without parent window when there is no owner); answers 1.
    virtual int Create();
    // IDOK, IDCANCEL, ...; 0 before Create.
    int GetReply() const { return reply_; }

  private:
    int reply_ = 0;
    vxWindow* owner_;
    const char* caption_;
    const char* text_;
    unsigned short type_;
};
