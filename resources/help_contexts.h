/* Help contexts: the topic of the help file each dialog, pane and message
   opens, named once here and used by name by the program. A topic of
   resources/help/ carries the number on its "Context:" line, and the help
   test resolves these names to check that each has its topic. */
#ifndef HELP_CONTEXTS_H
#define HELP_CONTEXTS_H

/* Dialogs, panes and viewers. */
#define HELP_TERMS_TWO_PART 10
#define HELP_TERM_MAPPING 20
#define HELP_DELETE_SEARCHES 60
#define HELP_FONTS 260
#define HELP_GRAPHIC_VIEWER 300
#define HELP_INDEX_SCREEN 340
#define HELP_STARTUP 370
#define HELP_FIELD_SEARCH 380
#define HELP_HOTLINK_VIEWER 390
#define HELP_SEARCH_SCREEN 400
#define HELP_NOTICE_LIST 415
#define HELP_NOTICE 416
#define HELP_PRINT_HOTLINK 465
#define HELP_PRINT_RECORDS 490
#define HELP_PRINTER_SETUP 500
#define HELP_LOAD_SEARCHES 620
#define HELP_GRAPHIC_SAVE 630
#define HELP_DOWNLOAD_HOTLINK 655
#define HELP_DOWNLOAD_RECORDS 680
#define HELP_SAVE_SEARCHES 690
#define HELP_OPEN_DATABASES 710
#define HELP_FIELD_SELECTION 730
#define HELP_FIELD_RESTRICTION 740
#define HELP_SORTING 790
#define HELP_SUBHEADINGS 800
#define HELP_TERMS_QUESTION 810
#define HELP_TOC_SCREEN 815
#define HELP_RESTART_NOTICE 935
#define HELP_BROWSE_HISTORY 1000
#define HELP_TERM_LIST 1020
#define HELP_SELECTED_SUBHEADINGS 1030
#define HELP_TERM_DETAIL 1040
#define HELP_SELECTED_TERMS 1050
#define HELP_TERM_HIERARCHY 1060
#define HELP_DATABASE_INFO 1070
#define HELP_UNMARK 1075
#define HELP_LOGIN 1230
#define HELP_NEW_PASSWORD 1240

/* Messages. A statement that does not parse opens the base plus the find
   parser's error code (2001-2027); one without a code opens its own. */
#define HELP_MSG_PARSE_ERROR_BASE 2000
#define HELP_MSG_PARSE_ERROR_NO_CODE 2028
#define HELP_MSG_NOTHING_FOUND 2029
#define HELP_MSG_TOO_LONG 2030

#endif
