/* Resource numbers of the texts and dialogs of toc.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef TOC_RES_H
#define TOC_RES_H

#define IDD_TOC_PANE 12288

/* Controls of the contents pane: the tree list, its buttons and the
   status line. */
#define IDC_TOC_LIST 103
#define IDC_TOC_OPEN 104
#define IDC_TOC_CLOSE 105
#define IDC_TOC_CLOSE_ALL 106
#define IDC_TOC_RECORDS 107
#define IDC_TOC_STATUS 108
#define IDC_TOC_CURRENT 109

#endif
