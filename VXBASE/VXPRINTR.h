// A printer named by its driver, device and port, with a private copy of its
// device-mode settings, that makes a printer device context on demand. A
// plain value: copies duplicate the device mode and start without a DC.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <cstddef>

#include "prim/pralloc.h"

class vxPrinter {
  public:
    PR_ALLOCATED
    static constexpr int kDriverSize = 257;
    static constexpr int kDeviceSize = 257;
    static constexpr int kPortSize = 102;

    // The system's default printer; invalid when there is none.
    vxPrinter();
    // Ends with the system's default printer as well; the names are kept
    // (cut to their fields) when there is none.
    vxPrinter(const char* device, const char* driver, const char* port);
    // From the result of a printer dialog.
    explicit vxPrinter(const PRINTDLGA* printdlg);
    // An invalid printer, without asking the system.
    explicit vxPrinter(std::nullptr_t);
    vxPrinter(const vxPrinter& other);
    vxPrinter& operator=(const vxPrinter& other);
    ~vxPrinter();

    int IsValid() const { return valid_; }
    const char* Device() const { return device_; }
    const char* Driver() const { return driver_; }
    const char* Port() const { return port_; }

    // A new movable DEVNAMES block; the caller owns it (null without memory).
    HGLOBAL CreateDevNames() const;
    // A new movable copy of the device mode; null when there is none or no
    // memory. The caller owns it.
    HGLOBAL CreateDevMode() const;
    // The printer DC, made on first call and kept; null when it cannot be
    // made (the user is told) or the printer is not valid.
    HDC GetDC();
    void DestroyDC();

  private:
    void Clear();
    void FillFromNames(const char* device, const char* driver, const char* port);
    void FillFromDialog(const PRINTDLGA* printdlg);
    void CopyFrom(const vxPrinter& other);

    char driver_[kDriverSize] = "";
    char device_[kDeviceSize] = "";
    char port_[kPortSize] = "";
    HGLOBAL devmode_ = nullptr;
    int valid_ = 0;
    HDC dc_ = nullptr;
};
