/*
 * Describes a printer from names, from a printer dialog's result or from another object, and makes
 * its device context on demand. FillFromNames asks the system for the default printer and passes
 * the answer to FillFromDialog, which alone marks a printer as valid; CopyFrom carries that mark
 * over to a copy. The object owns its device-mode block and its DC until Clear releases them.
 * Blocks taken in or handed out are separate copies, so neither side frees the other's memory.
 */
#include "VXBASE/VXPRINTR.h"

#include <cstdio>
#include <cstring>

#include "VXBASE/vxassert.h"

static const char kModule[] = "VXPRINTR";

// Copies at most size - 1 characters and always terminates.
static void CopyName(char* out, std::size_t size, const char* in) {
    // A null name becomes an empty one. size must be at least 1, or size - 1 would wrap around.
    std::size_t n = in ? ::strnlen(in, size - 1) : 0;
    if (n)
        std::memcpy(out, in, n);
    out[n] = 0;
}

// A movable copy of a global block; null without memory.
static HGLOBAL DuplicateGlobal(HGLOBAL block) {
    // Null can mean no block or no memory; callers that care look at the source handle, as
    // CopyFrom does.
    if (!block)
        return nullptr;
    SIZE_T size = ::GlobalSize(block);
    const void* from = ::GlobalLock(block);
    if (!from)
        return nullptr;
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = copy ? ::GlobalLock(copy) : nullptr;
    if (to) {
        std::memcpy(to, from, size);
        ::GlobalUnlock(copy);
    } else if (copy) {
        ::GlobalFree(copy);
        copy = nullptr;
    }
    ::GlobalUnlock(block);
    return copy;
}

vxPrinter::vxPrinter() {
    FillFromNames("", "", "");
}

vxPrinter::vxPrinter(const char* device, const char* driver, const char* port) {
    FillFromNames(device, driver, port);
}

vxPrinter::vxPrinter(const PRINTDLGA* printdlg) {
    FillFromDialog(printdlg);
}

vxPrinter::vxPrinter(std::nullptr_t) {}

vxPrinter::vxPrinter(const vxPrinter& other) {
    CopyFrom(other);
}

vxPrinter& vxPrinter::operator=(const vxPrinter& other) {
    if (this == &other)
        return *this;
    // CopyFrom overwrites both handles without freeing them, so Clear has to come first. Without
    // the self test above, Clear would destroy the source as well.
    Clear();
    CopyFrom(other);
    return *this;
}

vxPrinter::~vxPrinter() {
    Clear();
}

void vxPrinter::Clear() {
    if (dc_)
        ::DeleteDC(dc_);
    dc_ = nullptr;
    if (devmode_)
        ::GlobalFree(devmode_);
    devmode_ = nullptr;
    valid_ = 0;
}

void vxPrinter::CopyFrom(const vxPrinter& other) {
    std::memcpy(driver_, other.driver_, sizeof driver_);
    std::memcpy(device_, other.device_, sizeof device_);
    std::memcpy(port_, other.port_, sizeof port_);
    devmode_ = DuplicateGlobal(other.devmode_);
    // A copy whose device mode could not be duplicated is not the same printer.
    valid_ = other.valid_ && (!other.devmode_ || devmode_);
    // A DC belongs to one object; sharing the handle would make two destructors delete it.
    dc_ = nullptr;
}

// The names are kept as given; the system's default printer, when there is
// one, replaces them. (No driver library is loaded by name here: the printer
// dialog reports what is installed.)
void vxPrinter::FillFromNames(const char* device, const char* driver, const char* port) {
    // The handles are reset without being released, so this suits only a freshly constructed
    // object.
    valid_ = 0;
    dc_ = nullptr;
    devmode_ = nullptr;
    CopyName(device_, sizeof device_, device);
    CopyName(driver_, sizeof driver_, driver);
    CopyName(port_, sizeof port_, port);
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    // This flag returns the default printer without showing a dialog; it requires hDevNames and
    // hDevMode to be null, which pd{} ensures.
    pd.Flags = PD_RETURNDEFAULT;
    HCURSOR cursor = ::GetCursor();
    BOOL found = ::PrintDlgA(&pd);
    ::SetCursor(cursor);
    if (found)
        FillFromDialog(&pd);
    // FillFromDialog keeps only copies, so both returned blocks are freed here whether it
    // succeeded or not.
    if (pd.hDevNames)
        ::GlobalFree(pd.hDevNames);
    if (pd.hDevMode)
        ::GlobalFree(pd.hDevMode);
}

void vxPrinter::FillFromDialog(const PRINTDLGA* printdlg) {
    // Stays 0 through every early return; only the last line sets it.
    valid_ = 0;
    VX_ASSERT(printdlg && printdlg->hDevNames, "printdlg->hDevNames", kModule);
    if (!printdlg || !printdlg->hDevNames)
        return;
    const auto* names = static_cast<const DEVNAMES*>(::GlobalLock(printdlg->hDevNames));
    if (!names)
        return;
    // The offsets come from the system; each name is read within the block.
    SIZE_T size = ::GlobalSize(printdlg->hDevNames);
    const char* base = reinterpret_cast<const char*>(names);
    auto name = [&](WORD offset, char* out, std::size_t outSize) {
        out[0] = 0;
        if (offset >= size)
            return;
        // In a block of 60 bytes, offset 50 leaves 10 to scan, so a name without terminator cannot
        // run past the block.
        std::size_t room = size - offset;
        std::size_t n = ::strnlen(base + offset, room < outSize - 1 ? room : outSize - 1);
        std::memcpy(out, base + offset, n);
        out[n] = 0;
    };
    name(names->wDriverOffset, driver_, sizeof driver_);
    name(names->wDeviceOffset, device_, sizeof device_);
    name(names->wOutputOffset, port_, sizeof port_);
    ::GlobalUnlock(printdlg->hDevNames);
    if (devmode_)
        ::GlobalFree(devmode_);
    devmode_ = nullptr;
    if (printdlg->hDevMode) {
        devmode_ = DuplicateGlobal(printdlg->hDevMode);
        if (!devmode_)
            return;  // no memory: stays invalid
    }
    valid_ = 1;
}

HGLOBAL vxPrinter::CreateDevNames() const {
    std::size_t driver = std::strlen(driver_), device = std::strlen(device_),
                port = std::strlen(port_);
    // DEVNAMES takes 8 bytes. Names of 8, 5 and 4 characters give offsets 8, 17 and 23 and a size
    // of 28.
    std::size_t size = sizeof(DEVNAMES) + driver + 1 + device + 1 + port + 1;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    auto* names = block ? static_cast<DEVNAMES*>(::GlobalLock(block)) : nullptr;
    if (!names) {
        if (block)
            ::GlobalFree(block);
        return nullptr;
    }
    char* text = reinterpret_cast<char*>(names);
    names->wDriverOffset = sizeof(DEVNAMES);
    names->wDeviceOffset = static_cast<WORD>(sizeof(DEVNAMES) + driver + 1);
    names->wOutputOffset = static_cast<WORD>(sizeof(DEVNAMES) + driver + 1 + device + 1);
    names->wDefault = 0;
    std::memcpy(text + names->wDriverOffset, driver_, driver + 1);
    std::memcpy(text + names->wDeviceOffset, device_, device + 1);
    std::memcpy(text + names->wOutputOffset, port_, port + 1);
    ::GlobalUnlock(block);
    return block;
}

HGLOBAL vxPrinter::CreateDevMode() const {
    return DuplicateGlobal(devmode_);
}

HDC vxPrinter::GetDC() {
    VX_ASSERT(valid_, "isvalid", kModule);
    if (!valid_)
        return nullptr;
    if (dc_)
        return dc_;
    const auto* mode = devmode_ ? static_cast<const DEVMODEA*>(::GlobalLock(devmode_)) : nullptr;
    dc_ = ::CreateDCA(driver_, device_, nullptr, mode);
    // Read before GlobalUnlock, which may itself change the last error.
    DWORD code = ::GetLastError();
    if (devmode_)
        ::GlobalUnlock(devmode_);
    // A failure is not remembered: dc_ stays null, and the next call tries again.
    if (!dc_) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "Could not create Device Context for printer\n%s%s\n%s%s\n%s%s\n%s%i",
                      "device  = ", device_, "driver = ", driver_, "port   = ", port_,
                      "code=", static_cast<int>(code));
        ::MessageBoxA(nullptr, text, "Print error", MB_ICONINFORMATION);
    }
    return dc_;
}

void vxPrinter::DestroyDC() {
    VX_ASSERT(dc_, "hdc", kModule);
    if (!dc_)
        return;
    ::DeleteDC(dc_);
    // Null lets the next GetDC make a new context and keeps Clear from deleting this one twice.
    dc_ = nullptr;
}
