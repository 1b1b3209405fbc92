/* Resource numbers of the texts and dialogs of graphics.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef GRAPHICS_RES_H
#define GRAPHICS_RES_H

#define IDS_GRAPHICS_PROGRESS 5800
#define IDS_GRAPHICS_EXTENSION 5845
#define IDS_GRAPHICS_FILTER 5846
#define IDS_GRAPHICS_NO_BIT_BLT 6576
#define IDS_GRAPHICS_SPOOLER_DISK 6577
#define IDS_GRAPHICS_SPOOLER_MEMORY 6578
#define IDS_GRAPHICS_SPOOLER_FAILED 6579
#define IDS_GRAPHICS_NO_TITLE 6580
#define IDS_GRAPHICS_TITLE_NUMBERS 6583
#define IDS_GRAPHICS_TITLE 6584
#define IDS_GRAPHICS_GRAPHIC_TITLE 6585
#define IDS_GRAPHICS_CAPTION 6776
#define IDS_GRAPHICS_NO_GRAPHIC 6777
#define IDS_GRAPHICS_SAVE_FAILED 6778
#define IDS_GRAPHICS_CANNOT_CREATE 6779
#define IDS_GRAPHICS_NO_CAPTION 6780
#define IDD_GRAPHIC_PANE 10496

/* The viewer window's menu and accelerators (commands: menus_res.h). */
#define IDM_GRAPHICS_VIEWER 5895
#define IDA_GRAPHICS_VIEWER 5896

/* Controls of the graphic pane: its buttons, the caption and the picture. */
#define IDC_GRAPHIC_CLOSE 10005
#define IDC_GRAPHIC_ENLARGE 10003
#define IDC_GRAPHIC_REDUCE 10004
#define IDC_GRAPHIC_CAPTION 10006
#define IDC_GRAPHIC_PICTURE 10002

#endif
