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

#endif
