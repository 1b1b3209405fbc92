/* Resource numbers of the texts and dialogs of guide.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef GUIDE_RES_H
#define GUIDE_RES_H

#define IDS_GUIDE_EMPTY_TITLE 5445
/* The title dialog's header: its four pieces in order. */
#define IDS_GUIDE_HEADER_1 5835
#define IDS_GUIDE_HEADER_2 5836
#define IDS_GUIDE_HEADER_3 5837
#define IDS_GUIDE_HEADER_4 5838
#define IDS_GUIDE_TITLEDIALOG_CAPTION 5839
#define IDS_GUIDE_NO_TITLE 5840
#define IDD_TITLE_DIALOG 6433
#define IDS_GUIDE_CAPTION 6930
#define IDS_GUIDE_GUIDE_FILE 6931
#define IDS_GUIDE_GENERIC_NAME 6932
#define IDD_GUIDE_BUTTON_PANE 12373
#define IDD_GUIDE_PANE 12386
#define IDD_GUIDE_KEYWORD_DIALOG 12388

/* The viewer window's menu and accelerators (commands: menus_res.h). */
#define IDM_GUIDE_VIEWER 5904
#define IDA_GUIDE_VIEWER 5905

#endif
