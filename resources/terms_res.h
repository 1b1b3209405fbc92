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

/* Texts of the term panes: the search button's two captions, the detail
   pane's headings and tree captions, the notices of a term taken without
   subheadings, and the view a browse history node stands for. */
#define IDS_TERMS_NO_SUBHEADINGS_OFFERED 6181
#define IDS_TERMS_NO_SUBHEADINGS 6192
#define IDS_TERMS_SEARCH_BUTTON 6196
#define IDS_TERMS_SEARCH_TERMS_BUTTON 6197
#define IDS_TERMS_TREE_LEVEL 6198
#define IDS_TERMS_TERM_HEADING 6199
#define IDS_TERMS_HIERARCHY_HEADING 6200
#define IDS_TERMS_LEVEL_PREFIX 6202
#define IDS_TERMS_COLUMNS_HEADING 6203
#define IDS_TERMS_TREE_CAPTION 6204
#define IDS_TERMS_LIST_VIEW 6205
#define IDS_TERMS_DETAIL_VIEW 6206
#define IDS_TERMS_HIERARCHY_VIEW 6207

/* Texts of the selected terms and their statements: rows and choices of
   the subheading dialogs, the pieces a term's statement is built of, and
   their messages. (Combining and field texts: index_res.h.) */
#define IDS_TERMS_SEE 6177                /* between a term and the term it refers to */
#define IDS_TERMS_ALL_ROW 6178            /* the subheadings' "all" row */
#define IDS_TERMS_NONE_ROW 6179           /* the "no subheading" row */
#define IDS_TERMS_TOO_MANY 6180           /* more than 30 terms selected */
#define IDS_TERMS_EXPLODED_ROW 6182       /* before an exploded term's row */
#define IDS_TERMS_NONE 6183               /* the code "*NA" and the "none" row */
#define IDS_TERMS_EXPLODE 6185            /* before an exploded term in a statement */
#define IDS_TERMS_TREE 6186               /* the tree position searched (%d) */
#define IDS_TERMS_SUBHEADING_SEP 6187     /* between subheading codes */
#define IDS_TERMS_SUBHEADING_OPEN 6188    /* opens a part of subheadings */
#define IDS_TERMS_SUBHEADING_ALL 6189     /* every subheading of a part */
#define IDS_TERMS_STATEMENT_TOO_LONG 6191 /* a term's statement too long (%s) */
#define IDS_TERMS_CHOOSE_ANOTHER 6210     /* a term not in the thesaurus (%s) */
#define IDS_TERMS_NONE_CHOICE 6211        /* the "no subheading" choice */
#define IDS_TERMS_LEVELS_ROW 6212         /* an exploded term's tree position (%d) */
#define IDS_TERMS_ALL_LEVELS_ROW 6213     /* an exploded term over all trees */

/* The buttons of the question asked before leaving the term screen. */
#define IDC_TERMS_ANSWER_CLEAR 6266
#define IDC_TERMS_ANSWER_EDIT 6267

/* Controls of the thesaurus, browse history, selected terms, subheading
   (one or two groups) and scope note dialogs. */
#define IDC_TERMS_SELECTED_LIST 6250
#define IDC_TERMS_SELECTED_REMOVE 6251
#define IDC_TERMS_SELECTED_SEARCH 6252
#define IDC_TERMS_SELECTED_SUBHEADINGS 6253
#define IDC_TERMS_SELECTED_EDIT 6254
#define IDC_TERMS_SUB_SOURCE 6255
#define IDC_TERMS_SUB_TEXT 6256
#define IDC_TERMS_SUB_ADD 6257
#define IDC_TERMS_SUB_REMOVE 6258
#define IDC_TERMS_SUB_CHOSEN 6259
#define IDC_TERMS_SUB_TERM 6260
#define IDC_TERMS_SUB2_SOURCE 6261
#define IDC_TERMS_SUB2_ADD 6262
#define IDC_TERMS_SUB2_REMOVE 6263
#define IDC_TERMS_SUB2_CHOSEN 6264
#define IDC_TERMS_SUB2_TEXT 6265
#define IDC_TERMS_SCOPE_TITLE 6268
#define IDC_TERMS_SCOPE_DISPLAY 6269
#define IDC_TERMS_THESAURUS_LIST 6270
#define IDC_TERMS_HISTORY_LIST 6271
#define IDC_TERMS_SUB_CLEAR 6272
#define IDC_TERMS_SUB2_CLEAR 6273

/* Controls of the term panes (the entry pane's are the panes' shared ones
   of search_res.h): the buttons and radios every pane has, the list, the
   detail pane's display; of the term mapping dialog and the mapped term's
   display. */
#define IDC_TERMS_DETAIL 6199
#define IDC_TERMS_ADD 6209
#define IDC_TERMS_SELECTED 6210
#define IDC_TERMS_SEARCH 6208
#define IDC_TERMS_BACK 6200
#define IDC_TERMS_ALONE 6201
#define IDC_TERMS_ALL 6202
#define IDC_TERMS_LEVELS 6204
#define IDC_TERMS_LEVEL_TEXT 6203
#define IDC_TERMS_POSITION_TEXT 6205
#define IDC_TERMS_LIST 6198
#define IDC_TERMS_DETAIL_DISPLAY 6229
#define IDC_MAPPING_STATEMENT 10004
#define IDC_MAPPING_LIST 10001
#define IDC_MAPPING_THESAURUS 5982
#define IDC_MAPPING_DETAIL 10003
#define IDC_MAPPED_TERM_DISPLAY 10003

/* The dialog font of the displays in dialogs and viewers (type 257). */
#define IDF_TERMS_DIALOG 6401

#endif
