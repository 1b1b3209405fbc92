// The window class library whole: containers, events, windows, resources,
// the application object, frame, child and MDI windows.
#pragma once

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXARRAY.h"
#include "VXBASE/VXCLIENT.h"
#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXLIST.h"
#include "VXBASE/VXMDICHD.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/VXWINDOW.h"
