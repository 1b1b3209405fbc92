// A member database's help: a Windows help file named by the database
// (on its drive or a full path), a help file stored inside the database
// (copied out once, into the program directory or else the Windows
// directory), or its guide, shown in the guide viewer. Each member of the
// session owns one.
#pragma once

#include <string>

#include "core/runtime/kvtypes.h"

class uiMessageSink;
class vxWindow;
struct DatabaseHelpObject_t;
struct VirtualDatabase_t;

class uiDatabaseHelp {
  public:
    // Kinds of help (GetKind).
    static constexpr int kNone = 0;
    static constexpr int kHelpFile = 1;
    static constexpr int kGuide = 2;

    // Over the member's record (not owned): its help component is active
    // with mode 1 for the object's life.
    uiDatabaseHelp(VirtualDatabase_t* member, uiMessageSink& messages);
    ~uiDatabaseHelp();
    uiDatabaseHelp(const uiDatabaseHelp&) = delete;
    uiDatabaseHelp& operator=(const uiDatabaseHelp&) = delete;

    // Shows the help: the help file through WinHelp, the guide through
    // command 154, or message 5446 when there is none. Answers what that
    // gave (0 for none).
    int ShowHelp(vxWindow* parent, unsigned command, uptr data);
    int GetKind();
    // The help file's path, found once (a stored one copied out first);
    // empty when there is none or it could not be had (the user was told).
    const std::string& GetHelpFile();

    // Tests: the directories a stored help file is copied into (empty: the
    // program's and the Windows directory).
    static void SetCopyDirectoriesForTests(const std::string& first, const std::string& second);

  private:
    std::string Text(const char* tag) const;
    bool CopyStored(const std::string& code);

    VirtualDatabase_t* member_;
    DatabaseHelpObject_t* help_ = nullptr;
    uiMessageSink& messages_;
    std::string file_;
    bool looked_ = false;
};
