// The program's parts the frame uses but does not make: the screens and
// viewers the main window holds, the server session of the database list,
// the dialogs of other folders it runs. The frame includes no screen
// folder; the program's composition root (app/program/assemble.h) fills
// this table with the screen folders' makers before the application object
// runs, and the tests that build the frame make the same call. A part left
// empty is missing: the main window makes no such screen, the database
// list has no servers, the dialog does not show.
#pragma once

#include <windows.h>

#include <memory>

#include "app/frame/servers.h"

class pmScreenWindow;
class uiDatabaseSession;
class uiMessageSink;
class uiTopWindow;
class vxApp;
class vxWindow;
struct ConfigObject_t;

// The screens the main window shows one at a time, and its viewers.
enum class uiScreenKind { kSearch, kIndex, kContents, kTerms };
enum class uiViewerKind { kGraphic, kHotlink, kGuide };

struct uiProgramParts {
    // A new screen of the kind in the main window, not yet created; the
    // main window owns it.
    pmScreenWindow* (*makeScreen)(uiScreenKind kind, vxApp* app, vxWindow* main) = nullptr;
    // A new viewer of the kind, not yet created; the main window owns it.
    uiTopWindow* (*makeViewer)(uiViewerKind kind, vxApp* app) = nullptr;
    // The server session of a database list over its configuration (see
    // uiServers); the list owns it.
    std::unique_ptr<uiServers> (*makeServers)(vxApp* app, ConfigObject_t* config,
                                              uiMessageSink& messages,
                                              uiConnectionCredentials credentials) = nullptr;
    // The status line the server's traffic stages write (null: none).
    void (*setServerStatus)(HWND control) = nullptr;
    // The thesaurus database dialog of the session (command 73): its
    // result, 1 on OK; 0 when it could not be made.
    int (*chooseThesaurus)(vxApp* app, vxWindow* owner, uiDatabaseSession* session) = nullptr;
    // The database title dialog of the session: its result.
    int (*showTitle)(vxApp* app, vxWindow* owner, uiDatabaseSession* session) = nullptr;
};

// Replaces the table (the composition root's call).
void SetProgramParts(const uiProgramParts& parts);
const uiProgramParts& ProgramParts();
