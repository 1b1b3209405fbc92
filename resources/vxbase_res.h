/* Resource numbers of the window class library's own resources in the
   language library (texts of its fatal codes, its help cursor, and the test
   menu, accelerators, bitmap, font and strings its tests load). */
#ifndef VXBASE_RES_H
#define VXBASE_RES_H

/* Texts of the fatal codes of missing resources (core error codes). */
#define IDS_VX_NO_ICON 4352
#define IDS_VX_NO_MENU 4353
#define IDS_VX_NO_STRING 4354
#define IDS_VX_NO_ACCELERATORS 4355
#define IDS_VX_NO_CURSOR 4356
#define IDS_VX_NO_BITMAP 4357

/* The cursor of help mode (an arrow with a question mark). */
#define IDCUR_VX_HELP 30001

#define IDM_VX_TEST 30000     /* test menu */
#define IDA_VX_TEST 30000     /* test accelerators */
#define IDB_VX_TEST 30002     /* 16 x 16 test bitmap */
#define IDF_VX_TEST 30003     /* font description: Arial, 10 pt, bold italic */
#define IDF_VX_LONGFACE 30004 /* font description whose face name is too long */
#define IDS_VX_TEST 30010     /* "Lorvanex window classes" */
#define IDS_VX_MISSING 30011  /* never defined */

/* Items of the test menu. A popup's help item is its first item's id - 1. */
#define IDM_VX_FILE_HELP 30100
#define IDM_VX_OPEN 30101
#define IDM_VX_DISABLED 30102
#define IDM_VX_EXIT 30103
#define IDM_VX_CASCADE 30111
#define IDM_VX_REFRESH 30120    /* accelerator only (F5) */
#define IDM_VX_FIRSTCHILD 30200 /* first MDI child id */

#endif
