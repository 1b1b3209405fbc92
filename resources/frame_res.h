/* Resource numbers of the program's frame in the language library: the
   main window's menus, accelerators and help map, its dialogs, the small
   dialogs, the busy indication, the button bar and the texts they show.
   (Bitmaps are drawn by app/res/frame_art.cmake.) */
#ifndef FRAME_RES_H
#define FRAME_RES_H

/* Strings. */
#define IDS_FRAME_VERSION 5378       /* the version shown after the name */
#define IDS_FRAME_LANGUAGE_NAME 5379 /* this library's language, in itself */
#define IDS_FRAME_RELEASE 5380       /* the release shown in the about box */
#define IDS_FRAME_NAME 5442          /* the program's name (caption, DDE service) */
#define IDS_FRAME_HOLDINGS_1 5443    /* first file of the holdings directory */
#define IDS_FRAME_HOLDINGS_2 5444    /* second file of the holdings directory */
#define IDS_FRAME_NO_HOLDINGS 5449   /* directory (%s) without its files */
#define IDS_FRAME_NO_LANGUAGES 5479  /* no KVR_*.DLL in the program directory */
#define IDS_FRAME_HELP_FILE 5577     /* the help file's name */
#define IDS_FRAME_FIELD_HELP 5584    /* suffix of the second field-help item */
#define IDS_FRAME_RESET_TERMS 5588   /* question: reset the term screen */
#define IDS_FRAME_DOWNLOADING 5820   /* item %ld of %ld */
#define IDS_FRAME_PRINTING 5823      /* page %ld */
#define IDS_FRAME_ITEM_OF 5858       /* item %ld of %ld */
#define IDS_FRAME_WAIT 5864
#define IDS_FRAME_RECORD_OF 6477 /* record %ld of %ld */
#define IDS_FRAME_WORKING 6478

/* Texts a menu item takes by its state (marking, the extra service). */
#define IDS_FRAME_MARK_RECORD 5578
#define IDS_FRAME_UNMARK_RECORD 5579
#define IDS_FRAME_MARK_FIELD 5580
#define IDS_FRAME_UNMARK_FIELD 5581
#define IDS_FRAME_MARK_HITS 5582
#define IDS_FRAME_UNMARK_HITS 5583
#define IDS_FRAME_MARK_SECTION 5589
#define IDS_FRAME_UNMARK_SECTION 5590
#define IDS_FRAME_MARK_LINKED 5594
#define IDS_FRAME_UNMARK_LINKED 5595
#define IDS_FRAME_EXTRA_SERVICE 5597
#define IDS_FRAME_EXTRA_SERVICE_ON 5598

/* Menus, accelerators, icon and help map. */
#define IDM_FRAME_SEARCH 5889 /* also the main window's icon (program) */
#define IDA_FRAME 5890
#define IDM_FRAME_INDEX 5891
#define IDM_FRAME_TERM 5892
#define IDM_FRAME_TOC 5897
#define IDR_FRAME_HELP_MAP 0x1700 /* RCDATA */

/* Icons and cursors drawn by app/res/frame_art.cmake: the record buttons'
   and the viewers' icons; the records display's cursors over a link and
   over a marker, and the contents tree's over a state icon. (The program's
   own icons are in app/frame/lorvanex_ids.h.) */
#define IDI_FRAME_NEXT_RECORD 6401
#define IDI_FRAME_PREVIOUS_RECORD 6402
#define IDI_FRAME_GRAPHIC_VIEWER 5890
#define IDI_FRAME_GUIDE_VIEWER 5892
#define IDCUR_FRAME_LINK 6400
#define IDCUR_FRAME_MARK 6401
#define IDCUR_FRAME_TREE 12288

/* Bitmaps drawn there too: the start-up picture, the button bar's faces
   (one a screen or command), the layout buttons' (split, list only,
   records only: the first plus the layout), the icon buttons' (up, down),
   the records display's markers and the contents tree's state icons. */
#define IDB_FRAME_STARTUP 5456
#define IDB_FRAME_BAR_OPEN 5888
#define IDB_FRAME_BAR_PRINT 5889
#define IDB_FRAME_BAR_DOWNLOAD 5890
#define IDB_FRAME_BAR_SEARCH 5891
#define IDB_FRAME_BAR_INDEX 5892
#define IDB_FRAME_BAR_TOC 5893
#define IDB_FRAME_BAR_TERM 5894
#define IDB_FRAME_LAYOUT_SPLIT 3000
#define IDB_FRAME_LAYOUT_LIST 3001
#define IDB_FRAME_LAYOUT_RECORDS 3002
#define IDB_FRAME_ICON_UP 16400
#define IDB_FRAME_ICON_DOWN 16404
#define IDB_FRAME_MARKERS 6407
#define IDB_FRAME_TOC_STATES 12288

/* Dialogs. */
#define IDD_FRAME_STARTUP 6418
#define IDD_FRAME_ABOUT 6440
#define IDD_FRAME_QUIT 6416
#define IDD_FRAME_NEW_SESSION 6424
#define IDD_FRAME_LANGUAGE 6454
#define IDD_FRAME_COUNT_RESTART 6449
#define IDD_FRAME_COUNT_QUIT 6450
#define IDD_FRAME_LIST 6404
#define IDD_FRAME_RETRY 5456
#define IDD_FRAME_PROGRESS 6434
#define IDD_FRAME_BUTTON_BAR 5888

/* Controls. */
#define IDC_FRAME_SAVE_FIRST 6086
#define IDC_FRAME_DOWNLOAD_FIRST 6087
#define IDC_FRAME_STATUS 5777
#define IDC_FRAME_PICTURE 5879
#define IDC_FRAME_VERSION 5888
#define IDC_FRAME_MEMORY_USED 5893
#define IDC_FRAME_MEMORY_FREE 5894
#define IDC_FRAME_COMBO 5893
#define IDC_FRAME_COUNT_TEXT 5889
#define IDC_FRAME_LIST 5873
#define IDC_FRAME_GAUGE 5812
#define IDC_FRAME_PROGRESS_TEXT 5881
/* The button bar's buttons: open, print, download, then one a screen. */
#define IDC_FRAME_BAR_OPEN 6677
#define IDC_FRAME_BAR_PRINT 6678
#define IDC_FRAME_BAR_DOWNLOAD 6679
#define IDC_FRAME_BAR_SEARCH 6680
#define IDC_FRAME_BAR_INDEX 6681
#define IDC_FRAME_BAR_TOC 6682
#define IDC_FRAME_BAR_TERM 6683

/* Test templates of the program's tests. */
#define IDD_FRAME_TEST_EDIT 30500     /* an entry pane */
#define IDD_FRAME_TEST_PANE 30501     /* a plain pane */
#define IDD_FRAME_TEST_PAIR 30502     /* a list pair */
#define IDD_FRAME_TEST_NUMBER 30503   /* a number entry */
#define IDD_FRAME_TEST_QUESTION 30504 /* a question with three buttons */
#define IDC_FRAME_TEST_SOURCE 30510
#define IDC_FRAME_TEST_CHOSEN 30511
#define IDC_FRAME_TEST_ADD 30512
#define IDC_FRAME_TEST_REMOVE 30513
#define IDC_FRAME_TEST_CLEAR 30514
#define IDC_FRAME_TEST_NUMBER 30515
#define IDC_FRAME_TEST_OTHER 30520

#endif
