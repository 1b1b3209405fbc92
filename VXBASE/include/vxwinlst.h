// The window class library whole: containers, events, windows, resources,
// the application object, frame, child and MDI windows, dialogs, common
// dialogs, controls, the printer, the memory settings loader and the
// message box.
#pragma once

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXARRAY.h"
#include "VXBASE/VXCLIENT.h"
#include "VXBASE/VXCOMDLG.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXCTLLST.h"
#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXLIST.h"
#include "VXBASE/VXMDICHD.h"
#include "VXBASE/VXMMINI.h"
#include "VXBASE/VXMSGBOX.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/VXWINDOW.h"
