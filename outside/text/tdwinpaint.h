// What the library's own window controls (the text display, the list)
// share on Windows: their window class, and a paint that hands the paint's
// context to the control's device for the content's redraw.
#pragma once

#include <windows.h>

#include <functional>

#include "outside/text/tdwin.h"
#include "prim/prgeom.h"

// Registers the class once for the process: a global class (dialog
// templates of any module can name it) with double clicks, the default
// window procedure and no background brush (the control paints its
// background). 1 when the class exists.
int tdRegisterControlClass(const char* className);

// Paints the window between BeginPaint and EndPaint: redraw, given the
// invalid area, draws the content and answers false when there is none to
// show, and the area is then filled with the window colour. Without a
// device the paint only validates the window.
void tdPaintControl(HWND hwnd, tdWinDevice* device,
                    const std::function<bool(const prRectangle& area)>& redraw);
