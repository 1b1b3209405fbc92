#include "app/tests/apptest.h"

#include <filesystem>
#include <fstream>

#include "VXBASE/VXWINASC.h"
#include "app/appstart.h"
#include "app/dblist.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "app/uiapp.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "outside/prim/prim.h"
#include "wrap/environment.h"

namespace apptest {

namespace {

std::vector<Box> boxes;
int box_reply = IDOK;
void (*box_action)() = nullptr;

int RecordBox(const std::string& text, const std::string& caption, unsigned type) {
    boxes.push_back({text, caption, type});
    if (box_action)
        box_action();
    return box_reply;
}

int RecordMessageBox(int kind, unsigned help, int number, const char* text, const char* caption) {
    boxes.push_back({text ? text : "", caption ? caption : "", 0, kind, help, number});
    if (box_action)
        box_action();
    return box_reply;
}

AppTest* current = nullptr;

void ResetEverything() {
    ResetProcessStateForTests();
    uiMessageDialog::SetInitHookForTests(nullptr);
    uiMessageDialog::SetHelpHookForTests(nullptr);
    uiSettings::UseForTests(nullptr, nullptr);
    uiSettings::SetOptionsDialog(nullptr);
    // The frame's tests run without databases: the open flow only waits for
    // the start-up dialog (the open flow's own tests run the program).
    uiDatabaseList::SetOpenHookForTests([](uiDatabaseList&, int) {
        if (uiCommandBus* bus = TheBus())
            bus->WaitForStartupDialog();
        return 0;
    });
    prHandle::UseMM(0);
}

}  // namespace

std::vector<Box>& Boxes() {
    return boxes;
}
void AnswerBoxesWith(int reply) {
    box_reply = reply;
}
void WhileBoxShown(void (*action)()) {
    box_action = action;
}

std::string ExeDir() {
    char path[MAX_PATH * 4];
    DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\') + 1);
}

HMODULE LanguageLibrary() {
    static HMODULE module = ::LoadLibraryA((ExeDir() + "KVR_ENU.dll").c_str());
    return module;
}

std::string LibraryString(int id) {
    char text[1024];
    int n = ::LoadStringA(LanguageLibrary(), static_cast<UINT>(id), text, sizeof text);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

bool SaveWindowPicture(HWND window, const std::string& path) {
    RECT area;
    if (!::GetWindowRect(window, &area))
        return false;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP picture = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (picture) {
        HGDIOBJ old = ::SelectObject(memory, picture);
        ok = ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(memory, old);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (ok) {
        DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
        DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof header + sizeof info.bmiHeader;
        header.bfSize = header.bfOffBits + imageBytes;
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
        out.write(static_cast<const char*>(bits), imageBytes);
        ok = out.good();
    }
    if (picture)
        ::DeleteObject(picture);
    return ok;
}

std::string TempDir(const std::string& name) {
    char base[MAX_PATH];
    ::GetTempPathA(sizeof base, base);
    std::string dir =
        std::string(base) + "lvx_" + name + "_" + std::to_string(::GetCurrentProcessId()) + "\\";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    if (current)
        current->dirs_.push_back(dir);
    return dir;
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

void AppTest::SetUp() {
    current = this;
    ResetEverything();
    boxes.clear();
    box_reply = IDOK;
    box_action = nullptr;
    AppSetMessageBoxForTests(RecordBox);
    uiMessageBoxUseForTests(RecordMessageBox);
    ASSERT_NE(nullptr, LanguageLibrary());
}

void AppTest::TearDown() {
    ResetEverything();
    AppSetMessageBoxForTests(nullptr);
    uiMessageBoxUseForTests(nullptr);
    for (const std::string& dir : dirs_) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    dirs_.clear();
    current = nullptr;
}

}  // namespace apptest
