/* Resource numbers of the texts and dialogs of index.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef INDEX_RES_H
#define INDEX_RES_H

#define IDS_INDEX_INDEX_RECORD 5847
#define IDS_INDEX_TOO_MANY_ROWS 6077
#define IDS_INDEX_ALL_FIELDS_ALONE 6079
#define IDD_FIELD_RESTRICTION_DIALOG 6405
#define IDD_INDEX_ENTRY_PANE 8705
#define IDD_INDEX_LIST_PANE 8706

/* Controls of the entry pane (the restriction's label, the fields
   button), the list pane (column headers, list, buttons) and the field
   restriction dialog. */
#define IDC_INDEX_RESTRICTION 101
#define IDC_INDEX_FIELDS 104
#define IDC_INDEX_OCCURRENCES_HEADER 105
#define IDC_INDEX_TERM_HEADER 106
#define IDC_INDEX_LIST 107
#define IDC_INDEX_RECORDS 108
#define IDC_INDEX_SEARCH 109
#define IDC_FIELD_RESTRICTION_LIST 5993
#define IDC_FIELD_RESTRICTION_FIELD_HELP 5982

/* Texts that build statements from rows (the term statements use them
   too), and the question (text and template) of leaving the screen with
   several terms selected. */
#define IDS_INDEX_COMBINATION 6184     /* between history numbers */
#define IDS_INDEX_FIELD_CONNECTOR 6190 /* before a restriction's fields */
#define IDS_INDEX_ENTRY_REFERENCE 6193 /* one history number (%u) */
#define IDS_INDEX_SEARCH_QUESTION 8704
#define IDD_INDEX_SEARCH_QUESTION 8704

#endif
