// The window associations: a vxDynamicArray of window pointers in ascending
// order of their handles.
#include "VXBASE/VXWINASC.h"

#include "VXBASE/vxassert.h"
#include "core/runtime/testreset.h"

static const char kModule[] = "VXWINASC";

// Handles are compared as integers because the language gives no dependable order to unrelated
// pointers under the built-in comparison.
static uintptr_t Key(HWND h) {
    return reinterpret_cast<uintptr_t>(h);
}

vxWindowAssociations::vxWindowAssociations() : vxDynamicArray(sizeof(vxWindow*), 100, 100) {}

void vxWindowAssociations::Insert(vxWindow* window) {
    HWND hwnd = window->Handle();
    VX_ASSERT(hwnd, "window->Handle()", kModule);
    if (!hwnd)
        return;
    // A handle above the last one is appended without moving entries; this also covers the empty
    // table, where At(count_ - 1) must not be read.
    if (count_ == 0 || Key(hwnd) > Key(At(count_ - 1)->Handle())) {
        SetSize(count_ + 1);
        *Slot(count_) = window;
        ++count_;
        return;
    }
    // Backwards to the highest-placed entry whose handle is not greater.
    int i = count_ - 1;
    // With handles 10, 20 and 40 and a new 30, the loop stops at index 1, and the new entry goes
    // in at index 2.
    while (i >= 0 && Key(At(i)->Handle()) > Key(hwnd))
        --i;
    if (i >= 0 && At(i)->Handle() == hwnd) {
        NativeAssert("hwnd != (*w)->Handle()", kModule, __LINE__);
        return;
    }
    vxDynamicArray::Insert(i + 1, 1);
    *Slot(i + 1) = window;
    ++count_;
}

// The binary search reads each key from the window object itself, so a window's handle must stay
// unchanged while it is in the table. That is why Disassociate removes the entry before it clears
// hwnd_.
int vxWindowAssociations::Find(HWND hwnd) {
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        uintptr_t k = Key(At(mid)->Handle());
        if (k == Key(hwnd))
            return mid;
        if (k < Key(hwnd))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void vxWindowAssociations::Remove(HWND hwnd) {
    int i = Find(hwnd);
    VX_ASSERT(i >= 0, "win", kModule);
    if (i < 0)
        return;
    Delete(i, 1);
    --count_;
}

vxWindow* vxWindowAssociations::Lookup(HWND hwnd) {
    int i = Find(hwnd);
    return i >= 0 ? At(i) : nullptr;
}

void vxRunTime::CreateWindowAssociations() {
    if (!vxWindow::windowassociations)
        vxWindow::windowassociations = new vxWindowAssociations;
}

void vxRunTime::DestroyWindowAssociations() {
    delete vxWindow::windowassociations;
    // Cleared because Associate, Disassociate and the lookups test this pointer before using the
    // table.
    vxWindow::windowassociations = nullptr;
    delete vxWindow::pendingdeletes;
    vxWindow::pendingdeletes = nullptr;
}

vxWindow* vxRunTime::GetAssociation(HWND hwnd) {
    return vxWindow::GetAssociation(hwnd);
}

int vxRunTime::IsDeletePending(vxWindow* w) {
    return vxWindow::pendingdeletes && vxWindow::pendingdeletes->Contains(w);
}

int vxRunTime::DeleteIfPending(vxWindow* w) {
    // Taking the entry off the list decides who deletes: a repeated message finds nothing and
    // answers 0 without touching the object.
    if (!w || !vxWindow::pendingdeletes || !vxWindow::pendingdeletes->Remove(w))
        return 0;
    delete w;
    return 1;
}

void vxRunTime::ResetForTests() {
    vxWindow::helpon = 0;
    vxWindow::helpcursor = nullptr;
    vxWindow::globalcursor = nullptr;
    vxWindow::dialogcreatewindow = nullptr;
    if (vxWindow::pendingdeletes)
        vxWindow::pendingdeletes->Clear();
}
KV_REGISTER_TEST_RESET(TEST_RESET_WINDOWS, vxRunTime::ResetForTests);
