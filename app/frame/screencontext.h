// The program's objects as the screens reach them: through the application
// object each screen, pane and dialog was created with (the vxApp* of its
// constructor), which holds the command bus, the settings, the database list
// with its open session, and the search host. Only app/frame reaches for the
// process-wide TheApp().
#pragma once

class uiApp;
class uiDatabaseSession;
class vxApp;

// The program's application object that `app` is; null when it is not one
// (a window made without the program's application object).
uiApp* ProgramApp(vxApp* app);
// Its open database session, or null.
uiDatabaseSession* ProgramSession(vxApp* app);
