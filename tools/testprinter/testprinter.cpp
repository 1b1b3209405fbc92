// kvtestprinter: makes the Wine prefix it runs in one with a real printer
// for the print tests: Wine's PostScript driver over Wine's generic printer
// description, a printer "LorvanexPS" on the port LPT1: as the default
// printer, and every job sent to LPT1: written to a Unix file.
//
//   kvtestprinter <Unix file that receives each job (its directory is made)>
//
// Wine's spooler writes a job for a port to the Unix file named by the
// port's value under HKCU\Software\Wine\Printing\Spooler. The printer uses
// the print processor "winprint": the PostScript driver's own processor
// refuses the RAW jobs the driver writes.
//
// Exit codes: 0 the printer is there (made now or before); 1 a step failed
// (the message names it).
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

namespace {

const wchar_t kPrinter[] = L"LorvanexPS";
const wchar_t kDriver[] = L"Lorvanex Test PostScript";
const wchar_t kPort[] = L"LPT1:";

int Fail(const char* step) {
    std::fprintf(stderr, "kvtestprinter: %s failed (error %lu)\n", step, ::GetLastError());
    return 1;
}

std::wstring Wide(const char* text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// Wine's generic printer description, kept in its spooler library as
// resource 1 of type "PPDFILE", written to the file.
bool WriteGenericDescription(const std::wstring& file) {
    HMODULE spooler = ::LoadLibraryExW(L"winspool.drv", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!spooler)
        return false;
    bool written = false;
    HRSRC found = ::FindResourceW(spooler, MAKEINTRESOURCEW(1), L"PPDFILE");
    HGLOBAL loaded = found ? ::LoadResource(spooler, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = found ? ::SizeofResource(spooler, found) : 0;
    if (data && size) {
        HANDLE out = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD done = 0;
            written = ::WriteFile(out, data, size, &done, nullptr) && done == size;
            ::CloseHandle(out);
        }
    }
    ::FreeLibrary(spooler);
    return written;
}

bool PrinterExists() {
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<wchar_t*>(kPrinter), &printer, nullptr))
        return false;
    ::ClosePrinter(printer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvtestprinter <Unix file for the jobs>\n");
        return 1;
    }
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Printing\\Spooler", 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return Fail("opening the spooler's key");
    const std::wstring target = Wide(argv[1]);
    // The file's directory, as Wine's Z: drive shows it.
    std::wstring directory = L"Z:" + target.substr(0, target.rfind(L'/'));
    for (wchar_t& c : directory)
        if (c == L'/')
            c = L'\\';
    ::CreateDirectoryW(directory.c_str(), nullptr);
    const LONG set =
        ::RegSetValueExW(key, kPort, 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                         static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    if (set != ERROR_SUCCESS)
        return Fail("naming the port's file");
    if (PrinterExists())
        return ::SetDefaultPrinterW(kPrinter) ? 0 : Fail("SetDefaultPrinterW");

    wchar_t temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring description = std::wstring(temp) + L"lorvanex-generic.ppd";
    if (!WriteGenericDescription(description))
        return Fail("writing Wine's generic printer description");

    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<wchar_t*>(kDriver);
    driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    driver.pDataFile = const_cast<wchar_t*>(description.c_str());
    driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    driver.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
    if (!::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                               APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY))
        return Fail("AddPrinterDriverExW");

    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<wchar_t*>(kPrinter);
    info.pPortName = const_cast<wchar_t*>(kPort);
    info.pDriverName = const_cast<wchar_t*>(kDriver);
    info.pPrintProcessor = const_cast<wchar_t*>(L"winprint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!printer)
        return Fail("AddPrinterW");
    ::ClosePrinter(printer);
    if (!::SetDefaultPrinterW(kPrinter))
        return Fail("SetDefaultPrinterW");
    return 0;
}
