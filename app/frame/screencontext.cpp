/*
 * Narrows the general application pointer by dynamic_cast; a null pointer gives null throughout.
 */
#include "app/frame/screencontext.h"

#include "app/frame/uiapp.h"

uiApp* ProgramApp(vxApp* app) {
    return dynamic_cast<uiApp*>(app);
}

uiDatabaseSession* ProgramSession(vxApp* app) {
    uiApp* program = ProgramApp(app);
    return program ? program->GetSession() : nullptr;
}
