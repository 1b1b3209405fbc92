/*
 * Creates the program's screens, viewers, server session and two dialogs on request, through plain
 * functions whose addresses go into one uiProgramParts table. AssembleProgram fills the table,
 * hands it over with SetProgramParts and then installs the options dialogs and the record output.
 * The makers run when the holder of the table calls them, so no window is created during assembly
 * itself.
 */
#include "app/program/assemble.h"

#include <memory>
#include <utility>

#include "app/contents/tocscreen.h"
#include "app/frame/programparts.h"
#include "app/index/indexscreen.h"
#include "app/output/optionsdialogs.h"
#include "app/output/recordjobs.h"
#include "app/search/searchscreen.h"
#include "app/server/serversession.h"
#include "app/terms/termdialogs.h"
#include "app/terms/termscreen.h"
#include "app/viewers/graphicviewer.h"
#include "app/viewers/guideviewer.h"
#include "app/viewers/hotlinkviewer.h"
#include "app/viewers/titledialog.h"

namespace {

// The new screen goes out as a raw pointer that nothing here keeps or deletes. A kind without a
// case falls out of the switch and gives null.
pmScreenWindow* MakeScreen(uiScreenKind kind, vxApp* app, vxWindow* main) {
    switch (kind) {
        case uiScreenKind::kSearch:
            return new uiSearchScreen(app, main);
        case uiScreenKind::kIndex:
            return new uiIndexScreen(app, main);
        case uiScreenKind::kContents:
            return new uiTocScreen(app, main);
        case uiScreenKind::kTerms:
            return new uiTermScreen(app, main);
    }
    return nullptr;
}

uiTopWindow* MakeViewer(uiViewerKind kind, vxApp* app) {
    switch (kind) {
        case uiViewerKind::kGraphic:
            return new gsGraphicWindow(app);
        case uiViewerKind::kHotlink:
            return new mwHotlinkWindow(app);
        case uiViewerKind::kGuide:
            return new ggGenericGuideWindow(app);
    }
    return nullptr;
}

std::unique_ptr<uiServers> MakeServers(vxApp* app, ConfigObject_t* config, uiMessageSink& messages,
                                       uiConnectionCredentials credentials) {
    // The credentials came in by value, so they can be moved on instead of copied again.
    return std::make_unique<uiServerSession>(app, config, messages, std::move(credentials));
}

int ChooseThesaurus(vxApp* app, vxWindow* owner, uiDatabaseSession* session) {
    uiThesaurusDatabaseDialog dialog(app, owner, session);
    // 0 also stands for a dialog whose Create failed, so the caller sees no difference between
    // that and a result of 0.
    return dialog.Create() ? dialog.GetResult() : 0;
}

int ShowTitle(vxApp* app, vxWindow* owner, uiDatabaseSession* session) {
    uiTitleDialog dialog(app, owner, session);
    dialog.Create();
    return dialog.GetResult();
}

}  // namespace

void AssembleProgram() {
    uiProgramParts parts;
    parts.makeScreen = &MakeScreen;
    parts.makeViewer = &MakeViewer;
    parts.makeServers = &MakeServers;
    parts.setServerStatus = &uiServerSession::SetStatusControl;
    parts.chooseThesaurus = &ChooseThesaurus;
    parts.showTitle = &ShowTitle;
    SetProgramParts(parts);
    InstallOptionsDialogs();
    InstallRecordOutput();
}
