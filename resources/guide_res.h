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

/* Controls of the title dialog (header, sponsor's picture, title page,
   Previous and Next), the guide's button pane (its own three buttons and
   the guide's buttons 4 to 6, made by the pane as the guide asks), the
   guide pane's display and the keyword dialog. */
#define IDC_TITLE_HEADER 5876
#define IDC_TITLE_SPONSOR 6115
#define IDC_TITLE_TEXT 5883
#define IDC_TITLE_PREVIOUS 6002
#define IDC_TITLE_NEXT 6000
#define IDC_GUIDE_CONTENTS 6932
#define IDC_GUIDE_KEYWORDS 6933
#define IDC_GUIDE_BACK 6934
#define IDC_GUIDE_BUTTON_4 6935
#define IDC_GUIDE_BUTTON_5 6936
#define IDC_GUIDE_BUTTON_6 6937
#define IDC_GUIDE_DISPLAY 6939
#define IDC_GUIDE_KEYWORD 6941
#define IDC_GUIDE_KEYWORD_LIST 6945
#define IDC_GUIDE_SHOW_TOPICS 6943
#define IDC_GUIDE_TOPIC_LIST 6946
#define IDC_GUIDE_TAKE_TOPIC 6944

/* The viewer window's menu and accelerators (commands: menus_res.h). */
#define IDM_GUIDE_VIEWER 5904
#define IDA_GUIDE_VIEWER 5905

#endif
