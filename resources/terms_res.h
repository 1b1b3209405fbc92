/* Resource numbers of the texts and dialogs of terms.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef TERMS_RES_H
#define TERMS_RES_H

#define IDS_TERMS_TERM_NOT_IN_THESAURUS 5804
#define IDS_TERMS_UNKNOWN_TERM 6209
#define IDS_TERMS_MAPPING_PROGRESS 6428
#define IDD_MAPPING_DIALOG 8453
#define IDD_MAPPED_TERM_DIALOG 8454
#define IDD_TERM_ENTRY_PANE 8960
#define IDD_TERM_LIST_PANE 8961
#define IDD_TERM_DETAIL_PANE 8962
#define IDD_TERM_HIERARCHY_PANE 8963
#define IDD_SELECTED_TERMS_DIALOG 8964
#define IDD_SUBHEADING_DIALOG 8967
#define IDD_SUBHEADING_TEXT_DIALOG 8976
#define IDD_THESAURUS_DATABASE_DIALOG 8977
#define IDD_BROWSE_HISTORY_DIALOG 8978

/* Named by the program (texts and dialogs of terms.rc). */
#define IDD_SELECTED_TERMS_SUBHEADING_DIALOG 8965
#define IDD_TWO_PART_DIALOG 8968
#define IDD_QUESTION_DIALOG 8969

/* The dialog font of the displays in dialogs and viewers (type 257). */
#define IDF_TERMS_DIALOG 6401

#endif
