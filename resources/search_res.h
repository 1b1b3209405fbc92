/* Resource numbers of the texts and dialogs of search.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef SEARCH_RES_H
#define SEARCH_RES_H

#define IDS_SEARCH_EXTENSION 5790
#define IDS_SEARCH_FILTER 5791
#define IDS_SEARCH_ENTRY_RECORD 5808
#define IDS_SEARCH_FULL_MODE 5809  /* the records pane's mode button in full mode */
#define IDS_SEARCH_SHORT_MODE 5810 /* and in short mode */
#define IDS_SEARCH_DRIVE_REFUSED 5814
#define IDS_SEARCH_RECORD_COUNT 5819
#define IDS_SEARCH_NO_HELD_TITLES 5834
#define IDS_SEARCH_SORTED_HELD 5841
#define IDS_SEARCH_SORTED 5842
#define IDS_SEARCH_HELD 5843
#define IDS_SEARCH_TOO_MANY_TO_SORT 5844
#define IDS_SEARCH_LOW_MEMORY 5849
#define IDS_SEARCH_RECORDS_UNREADABLE 5850
#define IDS_SEARCH_MEMBER_RECORD 5851
#define IDS_SEARCH_PARSE_ERROR_NO_CODE 6004
#define IDS_SEARCH_APPEND_TOO_LONG 6026
#define IDS_SEARCH_STATEMENT_TOO_LONG 6027
#define IDS_SEARCH_SEARCH_FAILED 6028
#define IDS_SEARCH_FILE_UNREADABLE 6030
#define IDS_SEARCH_NOTHING_FOUND 6031
#define IDS_SEARCH_ROW_COUNTED 6032
#define IDS_SEARCH_ROW_INTERRUPTED 6033
#define IDS_SEARCH_ROW_FAILED 6034
#define IDS_SEARCH_ROW_NOT_RUN 6035
#define IDS_SEARCH_SESSION_NOTE 6036
#define IDS_SEARCH_SEVERAL_DATABASES 6037
#define IDS_SEARCH_DESCRIPTION 6039
#define IDS_SEARCH_SUB_ROW_COUNTED 6042
#define IDS_SEARCH_SUB_ROW_INTERRUPTED 6043
#define IDS_SEARCH_SUB_ROW_FAILED 6044
#define IDS_SEARCH_SUB_ROW_NOT_RUN 6045
#define IDS_SEARCH_CONNECTOR 6046
#define IDS_SEARCH_DELETE_REFERRED_ENTRIES 6376
#define IDS_SEARCH_HISTORY_LOAD_START 6377
#define IDS_SEARCH_HISTORY_LOAD_END 6378
#define IDS_SEARCH_HISTORY_TOO_LONG 6379
#define IDS_SEARCH_RERUN_TOO_MANY 6380
#define IDS_SEARCH_HISTORY_SAVE_FAILED 6381
#define IDS_SEARCH_HISTORY_NOTHING_LOADED 6382
#define IDS_SEARCH_MEMBER_MISSING 6384
#define IDD_DELETE_HISTORY_DIALOG 6406
#define IDS_SEARCH_SEARCH_PROGRESS 6426
#define IDS_SEARCH_HISTORY_NEARLY_FULL 6427
#define IDS_SEARCH_MEMBER_PROGRESS 6431
#define IDD_INDEX_RECORDS_PANE 6456
#define IDD_FIND_PANE 8448
#define IDD_HISTORY_PANE 8449
#define IDD_SAVE_HISTORY_DIALOG 8450
#define IDD_LOAD_HISTORY_DIALOG 8451

/* Controls the panes share: an entry pane's label, entry and button (the
   find, index and term entry panes), the layout buttons (split, list only,
   records only) and the button or plate beside them. */
#define IDC_PANE_LABEL 10002
#define IDC_PANE_ENTRY 10003
#define IDC_PANE_BUTTON 10004
#define IDC_LAYOUT_SPLIT 2000
#define IDC_LAYOUT_LIST 2001
#define IDC_LAYOUT_RECORDS 2002
#define IDC_LAYOUT_PLATE 2003

/* Controls of the find pane (the mapping button), the history pane (column
   headers, list, buttons) and the history file dialogs' own parts. */
#define IDC_FIND_MAP 101
#define IDC_HISTORY_HITS_HEADER 105
#define IDC_HISTORY_SEARCH_HEADER 106
#define IDC_HISTORY_LIST 107
#define IDC_HISTORY_SHOW 108
#define IDC_HISTORY_FIELDS 109
#define IDC_HISTORY_EDIT 110
#define IDC_HISTORY_DELETE 111
#define IDC_HISTORY_DESCRIPTION 10001
#define IDC_HISTORY_DESCRIBE 10002

/* Controls of the records pane: the records display, its buttons, the
   record and hit buttons and the status line. */
#define IDC_RECORDS_DISPLAY 10005
#define IDC_RECORDS_OPTIONS 10006
#define IDC_RECORDS_SHORT 10007
#define IDC_RECORDS_SEARCH 10008
#define IDC_RECORDS_LAYOUT 10011
#define IDC_RECORDS_PREVIOUS 10012
#define IDC_RECORDS_NEXT 10013
#define IDC_RECORDS_STATUS 10015
#define IDC_RECORDS_NEXT_HIT 10016
#define IDC_RECORDS_PREVIOUS_HIT 10017

/* The parse errors' texts: this number plus the parser's error code. */
#define IDS_SEARCH_PARSE_ERROR_BASE 5976

/* The font of the records pane and the term and contents lists (type 257). */
#define IDF_SEARCH_RECORDS 5457

#endif
