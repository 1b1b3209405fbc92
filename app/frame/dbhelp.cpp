/*
 * Finds which help a member database has and shows it, in WinHelp or in the guide viewer. ShowHelp
 * asks GetKind, which may call GetHelpFile, which in turn may have CopyStored write the stored
 * file to disk; the path found is kept in file_ for the viewer. The help component is activated in
 * the constructor and released in the destructor, so the member's record must outlive the object.
 */
#include "app/frame/dbhelp.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/dbhelp.h"
#include "app/logic/helpkeys.h"
#include "app/logic/messages.h"
#include "core/dbfiles/dbhelp.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/vxfile.h"
#include "wrap/database.h"

namespace {

// The copy goes in pieces of this many bytes.
constexpr u32 kPiece = 960;
// Characters of the Windows directory taken.
constexpr std::size_t kWindowsDirectoryChars = 95;

std::string copy_first_for_tests, copy_second_for_tests;

// Wine's help viewer takes contexts and contents but no keyword requests
// (HELP_KEY shows nothing); Wine is known by its ntdll's own export.
bool ViewerIgnoresKeywords() {
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

// The first directory needs its own trailing separator, because the code is appended to it
// directly; the second gets a backslash added. Each falls back to the real directory by itself
// when empty.
void uiDatabaseHelp::SetCopyDirectoriesForTests(const std::string& first,
                                                const std::string& second) {
    copy_first_for_tests = first;
    copy_second_for_tests = second;
}

// help_ stays null without a member or without a help component, and its uses test for that.
uiDatabaseHelp::uiDatabaseHelp(VirtualDatabase_t* member, uiMessageSink& messages)
    : member_(member), messages_(messages) {
    help_ = member ? member->help : nullptr;
    if (help_) {
        help_->Activate(help_);
        help_->SetMode(help_, 1);
    }
}

uiDatabaseHelp::~uiDatabaseHelp() {
    if (help_)
        help_->DeActivate(help_);
}

std::string uiDatabaseHelp::Text(const char* tag) const {
    ConfigObject_t* info = member_ ? member_->config : nullptr;
    return info ? ConfigGetStringValue(info, tag, "") : std::string();
}

// The generic guide wins only when the settings ask for it. Otherwise a help file comes first and
// the guide is the fallback. Asking for the kind is not free of effects: GetHelpFile may copy a
// file out and show an error message.
int uiDatabaseHelp::GetKind() {
    const bool guide = help_ && help_->GuideKind(help_) == HELP_GUIDE_GENERAL;
    uiSettings* settings = TheSettings();
    if (settings && settings->Values().generic_guides && guide)
        return kGuide;
    if (!GetHelpFile().empty())
        return kHelpFile;
    return guide ? kGuide : kNone;
}

int uiDatabaseHelp::ShowHelp(vxWindow* parent, unsigned command, uptr data) {
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    int answer = 0;
    switch (GetKind()) {
        case kHelpFile: {
            uiApp* app = TheApp();
            vxTopWindow* main = app ? app->GetMainWindow() : nullptr;
            // Only the low 16 bits are the WinHelp command: 0x50101 becomes 0x0101, HELP_KEY.
            // file_ can be used directly below, because GetKind answers kHelpFile only after
            // GetHelpFile has filled it.
            UINT asked = static_cast<UINT>(command & 0xFFFF);
            ULONG_PTR with = data;
            // A viewer that ignores keywords is asked for the keyword's
            // topic by its context number, when one opens it.
            if (asked == HELP_KEY && data && ViewerIgnoresKeywords())
                if (u32 context = FirstHelpContext(
                        HelpKeywordContextsOfFile(file_, reinterpret_cast<const char*>(data)))) {
                    // Reached only with a context other than 0; when the keyword leads to none,
                    // the keyword request goes out unchanged.
                    asked = HELP_CONTEXT;
                    with = context;
                }
            answer = ::WinHelpA(main ? main->Handle() : nullptr, file_.c_str(), asked, with);
            if (answer)
                vxBringHelpForward();
            break;
        }
        case kGuide: {
            // The guide viewer takes the session database's object of the
            // member.
            uiApp* app = TheApp();
            // The member is looked up by its code in the open session's database; without a
            // session or database the viewer is handed null.
            uiDatabaseSession* session = app ? app->GetSession() : nullptr;
            core_Database* database =
                session && session->GetDatabase()
                    ? session->GetDatabase()->GetMember(Text(CFG_L01_CODE).c_str())
                    : nullptr;
            if (uiCommandBus* bus = TheBus())
                bus->OpenGuideWindow(database, static_cast<int>(command & 0xFFFF), data);
            answer = 1;
            break;
        }
        default:
            ShowMessageF(messages_, kMsgWarning, 0, nullptr, kMsgNoHelp,
                         Text(CFG_L03_TITLE).c_str());
            break;
    }
    ::SetCursor(old);
    (void)parent;
    return answer;
}

const std::string& uiDatabaseHelp::GetHelpFile() {
    // looked_ is set only once a path is known, so after a failed copy the next call tries again
    // and may show its message again.
    if (looked_)
        return file_;
    const std::string l14 = Text(CFG_L14_HELP_FILE);
    if (l14.empty())
        return file_;
    std::string path = HelpFilePath(Text(CFG_54_VOLUME), l14);
    if (!path.empty()) {
        file_ = path;
        looked_ = true;
        return file_;
    }
    if (CopyStored(Text(CFG_L01_CODE)))
        looked_ = true;
    // Drops any core error the copying left behind; CopyStored has already told the user.
    ClearError();
    return file_;
}

// The stored help file copied out under the member code: into the program
// directory, else the Windows directory. Only a plain code names the copy.
bool uiDatabaseHelp::CopyStored(const std::string& code) {
    std::string first =
        (copy_first_for_tests.empty() ? std::string(ModuleDirectory()) : copy_first_for_tests) +
        code + ".HLP";
    std::string windows = copy_second_for_tests;
    if (windows.empty()) {
        char directory[MAX_PATH] = "";
        ::GetWindowsDirectoryA(directory, sizeof directory);
        windows = std::string(directory).substr(0, kWindowsDirectoryChars);
    }
    std::string second = windows + "\\" + code + ".HLP";
    // The code becomes part of a file name, so one that IsSafeHelpCode refuses ends here, before
    // any file is opened or created. The path is built earlier because the message names it.
    if (!IsSafeHelpCode(code)) {
        ShowMessageF(messages_, kMsgError, 0, nullptr, kMsgHelpNotWritten, first.c_str());
        return false;
    }
    mmHandle handle =
        member_ && member_->OpenFile ? member_->OpenFile(member_, 0, CFG_L14_HELP_FILE) : nullptr;
    auto* file = static_cast<VXFILE_T*>(handle);
    // Kept apart from the null test because the cleanup closes only a file that was opened, but
    // destroys and frees any file it got.
    const bool opened = file && file->Open(file);
    const u32 size = opened ? file->Size(file) : 0;
    int error = 0;
    std::string target;
    if (size == 0) {
        error = kMsgHelpUnreadable;
    } else {
        NativeCloseOne();
        HANDLE out = INVALID_HANDLE_VALUE;
        // An existing copy is overwritten. If the first place cannot be written, say because the
        // file there is in use, the second is tried; when both fail the message names the second.
        for (const std::string& candidate : {first, second}) {
            out = ::CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (out != INVALID_HANDLE_VALUE) {
                target = candidate;
                break;
            }
        }
        if (out == INVALID_HANDLE_VALUE) {
            target = second;
            error = kMsgHelpNotWritten;
        } else {
            std::vector<char> piece(kPiece);
            u32 done = 0;
            // A stored file of 2000 bytes goes in pieces of 960, 960 and 80. After a short read
            // the next one starts at the new offset, since done grows by what was really read.
            while (done < size && !error) {
                // Cleared before the read so that the error code tested after it belongs to this
                // piece.
                ClearError();
                const u32 want = size - done < kPiece ? size - done : kPiece;
                const u32 got = file->Read(file, piece.data(), static_cast<i32>(done), want, 0);
                if (got == 0 || LastErrorCode() != 0) {
                    error = kMsgHelpUnreadable;
                    break;
                }
                DWORD written = 0;
                // A write can succeed and still store fewer bytes than asked, so the count is
                // compared as well.
                if (!::WriteFile(out, piece.data(), got, &written, nullptr) || written != got) {
                    error = kMsgHelpNotWritten;
                    break;
                }
                done += got;
            }
            ::CloseHandle(out);
            // A partial copy must not stay behind as a help file. It is deleted after CloseHandle,
            // since the handle was opened without sharing and would block the deletion.
            if (error)
                ::DeleteFileA(target.c_str());
        }
    }
    if (file) {
        if (opened)
            file->Close(file);
        file->Destroy(file);
        mmFree(handle);
    }
    if (error == kMsgHelpUnreadable) {
        ShowMessageF(messages_, kMsgError, 0, nullptr, kMsgHelpUnreadable,
                     Text(CFG_L06_HELP_NAME).c_str());
    } else if (error == kMsgHelpNotWritten) {
        ShowMessageF(messages_, kMsgError, 0, nullptr, kMsgHelpNotWritten, target.c_str());
    }
    if (error)
        return false;
    // Set only after the whole file was written, so file_ does not name a failed copy.
    file_ = target;
    return true;
}
