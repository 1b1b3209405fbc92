/* Resource numbers of the dialogs of the window class library: the texts of
   the common dialogs' error messages and of the memory-settings warning, and
   the dialog templates its tests run. */
#ifndef DIALOGS_RES_H
#define DIALOGS_RES_H

/* The warning about a setting of the section MM (key, section, text as
   read, minimum, maximum). */
#define IDS_VX_MM_WARNING 5428

/* Errors of the common dialogs, one a CDERR_, PDERR_, CFERR_ or FNERR_
   code (in the order of their values). */
#define IDS_VX_CDERR_DIALOGFAILURE 10001
#define IDS_VX_CDERR_STRUCTSIZE 10002
#define IDS_VX_CDERR_INITIALIZATION 10003
#define IDS_VX_CDERR_NOTEMPLATE 10004
#define IDS_VX_CDERR_NOHINSTANCE 10005
#define IDS_VX_CDERR_LOADSTRFAILURE 10006
#define IDS_VX_CDERR_FINDRESFAILURE 10007
#define IDS_VX_CDERR_LOADRESFAILURE 10008
#define IDS_VX_CDERR_LOCKRESFAILURE 10009
#define IDS_VX_CDERR_MEMALLOCFAILURE 10010
#define IDS_VX_CDERR_MEMLOCKFAILURE 10011
#define IDS_VX_CDERR_NOHOOK 10012
#define IDS_VX_PDERR_SETUPFAILURE 10013
#define IDS_VX_PDERR_PARSEFAILURE 10014
#define IDS_VX_PDERR_RETDEFFAILURE 10015
#define IDS_VX_PDERR_LOADDRVFAILURE 10016
#define IDS_VX_PDERR_GETDEVMODEFAIL 10017
#define IDS_VX_PDERR_INITFAILURE 10018
#define IDS_VX_PDERR_NODEVICES 10019
#define IDS_VX_PDERR_NODEFAULTPRN 10020
#define IDS_VX_PDERR_DNDMMISMATCH 10021
#define IDS_VX_PDERR_CREATEICFAILURE 10022
#define IDS_VX_PDERR_PRINTERNOTFOUND 10023
#define IDS_VX_CFERR_NOFONTS 10024
#define IDS_VX_FNERR_SUBCLASSFAILURE 10025
#define IDS_VX_FNERR_INVALIDFILENAME 10026
#define IDS_VX_FNERR_BUFFERTOOSMALL 10027

/* Test dialog templates. */
#define IDD_VX_CONTROLS 30300  /* every kind of control */
#define IDD_VX_PLAIN 30301     /* OK, Cancel, an edit; class vxDialogWindow */
#define IDD_VX_NOBUTTONS 30302 /* an edit only */
#define IDD_VX_FILEHOOK 30303  /* custom part of the open dialog, with a caption */
#define IDD_VX_MISSING 30309   /* never defined */

/* Items of the test dialogs. */
#define IDC_VX_APPLY 30310
#define IDC_VX_EDIT 30311
#define IDC_VX_MULTI 30312
#define IDC_VX_CHECK 30313
#define IDC_VX_RADIO 30314
#define IDC_VX_STATIC 30315
#define IDC_VX_LIST 30316
#define IDC_VX_COMBO 30317
#define IDC_VX_DROPLIST 30318
#define IDC_VX_SIMPLE 30319
#define IDC_VX_GAUGE 30320
#define IDC_VX_SCROLL 30321
#define IDC_VX_BITMAP 30322
#define IDC_VX_HOOKTEXT 30323

#endif
