// Every dialog template the program ships shows its whole text: each one of
// every module beside the test program (the language library and any other
// library or program holding dialogs) is made as a hidden window with the
// template's own font, and the text of every static and button is measured
// as the control draws it, against the control's client rectangle, leaving
// a button its edges and a check box or radio button its box. A control
// that reaches past its dialog's client area is cut as well. A translator's
// longer text, or a font wider than the one a layout was tried with, shows
// here by dialog, control and text, not as a clipped word on a user's
// screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "VXBASE/VXRES.h"
#include "app/frame/dialogs.h"
#include "app/frame/uiapp.h"
#include "app/tests/apptest.h"
#include "resources/frame_res.h"

namespace dialogfit_test {

struct TemplateModule {
    std::string file;
    HMODULE module;
};

// A dialog template: its module's file name and its resource name.
struct DialogTemplate {
    std::string file;
    HMODULE module;
    std::wstring name;  // "#<number>" for a numbered one
};

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string DialogName(const DialogTemplate& d) {
    return d.file + " dialog " + Narrow(d.name[0] == L'#' ? d.name.substr(1) : d.name);
}

// Every library and program beside the test program, loaded for their
// resources only (the language library as the tests load it).
std::vector<TemplateModule> ModulesBesideTheTests() {
    std::vector<TemplateModule> modules;
    const std::string dir = apptest::ExeDir();
    for (const char* pattern : {"*.dll", "*.exe"}) {
        WIN32_FIND_DATAA entry;
        HANDLE search = ::FindFirstFileA((dir + pattern).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::string file = entry.cFileName;
            HMODULE module =
                _stricmp(file.c_str(), "KVR_ENU.dll") == 0
                    ? apptest::LanguageLibrary()
                    : ::LoadLibraryExA((dir + file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            if (module)
                modules.push_back({file, module});
        } while (::FindNextFileA(search, &entry));
        ::FindClose(search);
    }
    return modules;
}

BOOL CALLBACK CollectDialog(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(found);
    names->push_back(IS_INTRESOURCE(name)
                         ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name))
                         : std::wstring(name));
    return TRUE;
}

std::vector<DialogTemplate> DialogTemplates(const std::vector<TemplateModule>& modules) {
    std::vector<DialogTemplate> templates;
    for (const TemplateModule& m : modules) {
        std::vector<std::wstring> names;
        ::EnumResourceNamesW(m.module, MAKEINTRESOURCEW(5), CollectDialog,
                             reinterpret_cast<LONG_PTR>(&names));
        for (const std::wstring& name : names)
            templates.push_back({m.file, m.module, name});
    }
    return templates;
}

// A dialog of its own window class (the program registers it) gets a
// stand-in class with the dialog manager's window procedure.
void RegisterDialogClassOf(const WORD* words, size_t count) {
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    size_t at = extended ? 13 : 9;  // after the header's fixed fields
    auto skipNameOrNumber = [&]() {
        if (at >= count)
            return;
        if (words[at] == 0xFFFF)
            at += 2;
        else
            while (at < count && words[at++] != 0) {
            }
    };
    skipNameOrNumber();  // the menu
    if (at >= count || words[at] == 0 || words[at] == 0xFFFF)
        return;
    const std::wstring name(reinterpret_cast<const wchar_t*>(words + at));
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (::GetClassInfoExW(nullptr, name.c_str(), &known))
        return;
    WNDCLASSEXW stand_in{};
    stand_in.cbSize = sizeof stand_in;
    stand_in.style = CS_GLOBALCLASS;
    stand_in.lpfnWndProc = ::DefDlgProcW;
    stand_in.cbWndExtra = DLGWINDOWEXTRA;
    stand_in.hInstance = ::GetModuleHandleW(nullptr);
    stand_in.lpszClassName = name.c_str();
    ::RegisterClassExW(&stand_in);
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// The dialog of a template, made hidden under `parent`. A control of a class
// that only the program registers (the text displays, the graphic control)
// is left out rather than failing the dialog: only statics and buttons are
// measured.
HWND MakeHiddenDialog(const DialogTemplate& d, HWND parent) {
    HRSRC found = ::FindResourceW(d.module, d.name.c_str(), MAKEINTRESOURCEW(5));
    HGLOBAL loaded = found ? ::LoadResource(d.module, found) : nullptr;
    const DWORD size = found ? ::SizeofResource(d.module, found) : 0;
    if (!loaded || size < sizeof(DLGTEMPLATE))
        return nullptr;
    std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    std::memcpy(copy.data(), ::LockResource(loaded), size);
    const WORD* words = reinterpret_cast<const WORD*>(copy.data());
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    RegisterDialogClassOf(words, size / sizeof(WORD));
    DWORD* style = extended ? &copy[3] : &copy[0];
    *style = (*style | DS_NOFAILCREATE) & ~WS_VISIBLE;
    return ::CreateDialogIndirectParamW(d.module, reinterpret_cast<DLGTEMPLATE*>(copy.data()),
                                        parent, QuietDialogProc, 0);
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// How a control lays out its text, and what of its client width is not
// the text's.
struct TextLayout {
    bool measured = false;
    bool wraps = false;    // word-wrapped over the control's height
    bool prefixes = true;  // '&' marks a mnemonic
    int room = 0;          // pixels of the width the text cannot use
};

TextLayout StaticLayout(LONG style, const RECT& client, int lineHeight) {
    TextLayout layout;
    const LONG kind = style & SS_TYPEMASK;
    if (style & SS_ELLIPSISMASK)  // shortens its text on purpose
        return layout;
    if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) {
        layout.measured = true;
        layout.wraps = client.bottom >= 2 * lineHeight;
    } else if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) {
        layout.measured = true;
    }
    layout.prefixes = !(style & SS_NOPREFIX);
    return layout;
}

TextLayout ButtonLayout(LONG style, const TEXTMETRICW& metrics) {
    TextLayout layout;
    const LONG kind = style & BS_TYPEMASK;
    const int edges = 2 * (::GetSystemMetrics(SM_CXEDGE) + 2);
    const int box = ::GetSystemMetrics(SM_CXMENUCHECK) + metrics.tmAveCharWidth / 2 + 2;
    switch (kind) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            layout.room = edges;
            break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            layout.room = (style & BS_PUSHLIKE) ? edges : box;
            break;
        case BS_GROUPBOX:  // the text sits on the frame, inset from its corner
            layout.room = 2 * metrics.tmAveCharWidth + 4;
            break;
        default:  // owner-drawn: the program draws it
            return layout;
    }
    layout.measured = true;
    layout.wraps = (style & BS_MULTILINE) != 0;
    return layout;
}

// The text as the control shows it: "&&" stays one '&', a lone '&' marks
// the next letter and takes no room.
std::wstring ShownText(const std::wstring& text, bool prefixes) {
    if (!prefixes)
        return text;
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// "" when the control's text fits it, else what it needs against what it
// has.
std::string TextMisfit(HDC dc, HWND control, const TEXTMETRICW& metrics) {
    const std::wstring text = WindowText(control);
    if (text.empty())
        return "";
    RECT client{};
    ::GetClientRect(control, &client);
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    const std::wstring kind = ClassOf(control);
    TextLayout layout;
    if (_wcsicmp(kind.c_str(), L"Static") == 0)
        layout = StaticLayout(style, client, metrics.tmHeight);
    else if (_wcsicmp(kind.c_str(), L"Button") == 0)
        layout = ButtonLayout(style, metrics);
    if (!layout.measured)
        return "";
    const int width = client.right - layout.room;
    int needWidth = 0, needHeight = 0;
    if (layout.wraps) {
        RECT r{0, 0, width, 0};
        ::DrawTextW(
            dc, text.c_str(), -1, &r,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | (layout.prefixes ? 0 : DT_NOPREFIX));
        needWidth = r.right;
        needHeight = r.bottom;
    } else {
        const std::wstring shown = ShownText(text, layout.prefixes);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
        needWidth = extent.cx;
        needHeight = extent.cy;
    }
    if (needWidth <= width && needHeight <= client.bottom)
        return "";
    std::ostringstream why;
    why << "needs " << needWidth + layout.room << "x" << needHeight << " px, has " << client.right
        << "x" << client.bottom;
    return why.str();
}

// "" when the control lies inside its dialog's client area.
std::string PlaceMisfit(HWND dialog, HWND control) {
    RECT client{}, place{};
    ::GetClientRect(dialog, &client);
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    if (place.left >= 0 && place.top >= 0 && place.right <= client.right &&
        place.bottom <= client.bottom)
        return "";
    std::ostringstream why;
    why << "reaches (" << place.left << "," << place.top << ")-(" << place.right << ","
        << place.bottom << ") outside the dialog's " << client.right << "x" << client.bottom;
    return why.str();
}

struct Misfit {
    std::string dialog;
    int control;
    std::string text;
    std::string why;
};

// The misfits of one made dialog, measured with the dialog's own font.
void MeasureDialog(HWND dialog, const std::string& name, std::vector<Misfit>& misfits) {
    HDC dc = ::GetDC(dialog);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(c);
        const std::string text = Narrow(WindowText(c));
        for (const std::string& why : {TextMisfit(dc, c, metrics), PlaceMisfit(dialog, c)})
            if (!why.empty())
                misfits.push_back({name, id, text, why});
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);
}

TEST(DialogFitTest, EveryTemplateShowsItsWholeTextInsideItsDialog) {
    const std::vector<TemplateModule> modules = ModulesBesideTheTests();
    const std::vector<DialogTemplate> templates = DialogTemplates(modules);
    // The language library holds the dialogs of every screen.
    size_t inLanguageLibrary = 0;
    for (const DialogTemplate& d : templates)
        inLanguageLibrary += d.module == apptest::LanguageLibrary();
    ASSERT_GT(inLanguageLibrary, 50u);

    HWND parent = ::CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 1200, 900, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent);
    std::vector<Misfit> misfits;
    for (const DialogTemplate& d : templates) {
        HWND dialog = MakeHiddenDialog(d, parent);
        if (!dialog) {
            ADD_FAILURE() << DialogName(d) << " cannot be made (error " << ::GetLastError() << ")";
            continue;
        }
        MeasureDialog(dialog, DialogName(d), misfits);
        ::DestroyWindow(dialog);
    }
    ::DestroyWindow(parent);
    for (const Misfit& m : misfits)
        ADD_FAILURE() << m.dialog << ", control " << m.control << " \"" << m.text
                      << "\": " << m.why;
    for (const TemplateModule& m : modules)
        if (m.module != apptest::LanguageLibrary())
            ::FreeLibrary(m.module);
}

// Where the Exit question's picture is kept: beside the main window's
// (MAIN_SHOT's directory), else beside the test program.
std::string ExitShotPath() {
    const char* main = std::getenv("MAIN_SHOT");
    const std::string beside = main && *main ? main : apptest::ExeDir();
    const size_t slash = beside.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) +
           "exit_dialog.bmp";
}

// The columns a label's ink spans: [first, last] of the pixels clearly
// darker than the background (a grey label's light etched copy is not ink).
struct InkSpan {
    std::vector<int> columns;  // dark pixels in each column of the area
    int first = -1;
    int last = -1;
    int Width() const { return first < 0 ? 0 : last - first + 1; }
    // The dark pixels of the span's last few columns: the strokes of its
    // last letter.
    int End() const {
        int sum = 0;
        for (int x = std::max(first, last - 3); first >= 0 && x <= last; ++x)
            sum += columns[x];
        return sum;
    }
};

constexpr int kInkContrast = 3 * 48;

int Brightness(DWORD pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF) + static_cast<int>((pixel >> 8) & 0xFF) +
           static_cast<int>(pixel & 0xFF);
}

InkSpan InkOf(HDC source, const RECT& area, COLORREF background) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    InkSpan ink;
    if (width <= 0 || height <= 0)
        return ink;
    HDC memory = ::CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, picture);
    ::BitBlt(memory, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
    ::GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    const int back = GetRValue(background) + GetGValue(background) + GetBValue(background);
    ink.columns.assign(width, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Brightness(pixels[y * width + x]) + kInkContrast < back) {
                if (ink.first < 0 || x < ink.first)
                    ink.first = x;
                ink.last = std::max(ink.last, x);
                ++ink.columns[x];
            }
    ::SelectObject(memory, old);
    ::DeleteObject(picture);
    ::DeleteDC(memory);
    return ink;
}

// The ink of the button's label as the screen shows it (inside the edges)
// against the ink of the same label drawn plainly in the same font on a
// surface of its own. Wine draws a disabled button's grey label into a
// bitmap only as wide as the text measures, which cut the strokes of the
// last letter ("Save the searches firs"), where measuring the text shows
// nothing wrong.
void ExpectWholeLabelInk(HWND button, const char* name) {
    char label[128] = "";
    ::GetWindowTextA(button, label, sizeof label);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(button, WM_GETFONT, 0, 0));
    RECT client;
    ::GetClientRect(button, &client);
    RECT inside = client;
    ::InflateRect(&inside, -3, -3);
    HDC shown = ::GetDC(button);
    const InkSpan onScreen = InkOf(shown, inside, ::GetSysColor(COLOR_BTNFACE));
    ::ReleaseDC(button, shown);

    HDC screen = ::GetDC(nullptr);
    HDC plain = ::CreateCompatibleDC(screen);
    HBITMAP surface = ::CreateCompatibleBitmap(screen, 600, 40);
    HGDIOBJ oldSurface = ::SelectObject(plain, surface);
    HGDIOBJ oldFont = ::SelectObject(plain, font);
    RECT all{0, 0, 600, 40};
    ::FillRect(plain, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetTextColor(plain, RGB(0, 0, 0));
    ::SetBkMode(plain, TRANSPARENT);
    ::DrawTextA(plain, label, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const InkSpan drawn = InkOf(plain, all, RGB(255, 255, 255));
    ::SelectObject(plain, oldFont);
    ::SelectObject(plain, oldSurface);
    ::DeleteObject(surface);
    ::DeleteDC(plain);
    ::ReleaseDC(nullptr, screen);

    ASSERT_GT(drawn.Width(), 0) << name;
    // The screen's grey is lighter and smoothed, so a whole letter there
    // shows somewhat fewer dark pixels than drawn in black.
    EXPECT_GE(onScreen.End() * 4, drawn.End() * 3)
        << name << " \"" << label << "\": the strokes of its last letter show " << onScreen.End()
        << " dark pixels on the screen, " << drawn.End() << " drawn whole";
}

// The Exit question as the program shows it with nothing to save or
// download (both buttons disabled, so grey), measured with the font the
// program gives it; its picture is kept as exit_dialog.bmp.
class ExitDialogTest : public apptest::AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(apptest::LanguageLibrary());
        uiSetDialogHookForTests(apptest::RunWhileUp);
    }
    void TearDown() override {
        uiSetDialogHookForTests(nullptr);
        apptest::while_up = nullptr;
        AppTest::TearDown();
    }
};

TEST_F(ExitDialogTest, ItsTextsFitTheControlsAsTheProgramShowsThem) {
    apptest::HostApp app;
    std::vector<Misfit> misfits;
    bool pictured = false;
    apptest::while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        ::ShowWindow(h, SW_SHOW);
        ::UpdateWindow(h);
        MeasureDialog(h, "Exit", misfits);
        // Both buttons are disabled here: their grey labels are whole.
        ExpectWholeLabelInk(::GetDlgItem(h, IDC_FRAME_SAVE_FIRST), "Save first");
        ExpectWholeLabelInk(::GetDlgItem(h, IDC_FRAME_DOWNLOAD_FIRST), "Download first");
        pictured = apptest::SaveWindowPicture(h, ExitShotPath());
        apptest::Click(h, IDCANCEL);
    };
    vxIcon question(IDI_QUESTION);
    uiQuestionDialog dialog(&app, nullptr, IDD_FRAME_QUIT,
                            {IDC_FRAME_SAVE_FIRST, IDC_FRAME_DOWNLOAD_FIRST}, &question, nullptr,
                            0);
    dialog.Create();
    EXPECT_TRUE(pictured);
    for (const Misfit& m : misfits)
        ADD_FAILURE() << m.dialog << ", control " << m.control << " \"" << m.text
                      << "\": " << m.why;
}

}  // namespace dialogfit_test
