/* Command ids of the menu items and accelerators of the program's windows
   (the main window's screens, the hotlink, graphic and guide viewers). The
   menus and accelerator tables of the resource scripts and the program's
   menu table (app/logic/menus.cpp) both use these names; a command the
   viewers share has one id in every menu it is in. */
#ifndef MENUS_RES_H
#define MENUS_RES_H

/* File. */
#define IDM_OPEN_DATABASES 6106
#define IDM_NEW_SESSION 6116
#define IDM_LOAD_SEARCHES 6036
#define IDM_SAVE_SEARCHES 6026
#define IDM_SAVE_SEARCHES_AS 6046 /* in no menu: enabled by the save permission */
#define IDM_DELETE_SEARCHES 6156
#define IDM_PRINT_RECORDS 6076
#define IDM_PRINT_RECORDS_TOO 6558 /* in no menu: a second print item */
#define IDM_DOWNLOAD_RECORDS 6056
#define IDM_DOWNLOAD_RECORDS_TOO 6566 /* in no menu: a second download item */
#define IDM_PRINT_SETUP 6096
#define IDM_EXIT 6126

/* Edit. */
#define IDM_COPY 6136
#define IDM_PASTE 6146
#define IDM_CLEAR_ENTRY 6166
#define IDM_FIELDS 6176

/* Records. */
#define IDM_MARK_RECORD 6186
#define IDM_MARK_FIELD 6187
#define IDM_MARK_HITS 6188
#define IDM_MARK_LINKED 6570 /* in no menu: nothing answers its request */
#define IDM_SHOW_MARKED 6196
#define IDM_UNMARK_ALL 6206
#define IDM_NEXT_RECORD 6216
#define IDM_PREVIOUS_RECORD 6217
#define IDM_START_OF_RECORD 6218
#define IDM_END_OF_RECORD 6219
#define IDM_PREVIOUS_HIT 6220
#define IDM_NEXT_HIT 6221
#define IDM_RESTORE_POSITION 6222
#define IDM_HELD_TITLES 6436
#define IDM_SORT 6446
#define IDM_BACK 6466

/* View: the screens, the viewers and the layout of the three list screens
   (split, list only, records only; a screen's three in a row). */
#define IDM_SEARCH_SCREEN 6407
#define IDM_INDEX_SCREEN 6386
#define IDM_TOC_SCREEN 6408
#define IDM_TERM_SCREEN 6406
#define IDM_HOTLINK_VIEWER 6410
#define IDM_GRAPHIC_VIEWER 6411
#define IDM_SEARCH_SPLIT 6277
#define IDM_SEARCH_LIST_ONLY 6278
#define IDM_SEARCH_RECORDS_ONLY 6279
#define IDM_INDEX_SPLIT 6280
#define IDM_INDEX_LIST_ONLY 6281
#define IDM_INDEX_RECORDS_ONLY 6282
#define IDM_TOC_SPLIT 6283
#define IDM_TOC_LIST_ONLY 6284
#define IDM_TOC_RECORDS_ONLY 6285

/* Options. */
#define IDM_DISPLAY_OPTIONS 6256
#define IDM_PRINT_OPTIONS 6246
#define IDM_DOWNLOAD_OPTIONS 6266
#define IDM_INTERMEDIATE 6286
#define IDM_FAST_PHRASE 6456
#define IDM_SEARCH_EACH_DATABASE 6553
#define IDM_SHOW_RECORDS_AT_ONCE 6552
#define IDM_LANGUAGE 7176

/* Search. */
#define IDM_TERM_MAPPING 6426
#define IDM_DATABASE_INFO 6427
#define IDM_FIELD_RESTRICTION 6396
#define IDM_EXTRA_SERVICE 6557
#define IDM_SERVER_REQUEST 6412 /* in no menu: nothing raises its flag */
#define IDM_MEMBER_SERVICE 6554 /* in no menu: no action of its own */

/* Terms. */
#define IDM_HIERARCHY 6606
#define IDM_BROWSE_HISTORY 6616
#define IDM_CLEAR_BROWSE_HISTORY 6586
#define IDM_CLEAR_SELECTED_TERMS 6596
#define IDM_RESET_TERM_SCREEN 6576

/* Help. The field-help item is replaced by a submenu of two items a field
   set member, made at run time from the first to the last id. */
#define IDM_HELP_CONTENTS 6296
#define IDM_HELP_SEARCH_SCREEN 6306
#define IDM_HELP_INDEX 6316
#define IDM_HELP_LANGUAGE 6336
#define IDM_HELP_ON_HELP 6326
#define IDM_ABOUT 6376
#define IDM_FIELD_HELP 7076
#define IDM_FIELD_HELP_FIRST 7077
#define IDM_FIELD_HELP_LAST 7110

/* Help items the menu table shows the help map's topic for that no menu of
   this library has. */
#define IDM_HELP_TOPIC_1 6346
#define IDM_HELP_TOPIC_2 6356
#define IDM_HELP_TOPIC_3 6366
#define IDM_HELP_TOPIC_4 6381
#define IDM_HELP_TOPIC_5 6476
#define IDM_HELP_TOPIC_6 6546
#define IDM_HELP_TOPIC_7 6551

/* Graphic viewer. */
#define IDM_SAVE_GRAPHIC 6486
#define IDM_PRINT_GRAPHIC 6496
#define IDM_COPY_GRAPHIC 6506
#define IDM_ENLARGE_GRAPHIC 6516
#define IDM_REDUCE_GRAPHIC 6526
#define IDM_FIT_GRAPHIC 6536

/* Guide viewer. */
#define IDM_GUIDE_COMMAND 7177 /* in no menu: the guide's own command */
#define IDM_CLOSE_GUIDE 7178
#define IDM_GENERIC_GUIDE 7179

#endif
