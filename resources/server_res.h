/* Resource numbers of the server session: the login and new-password
   dialogs and their captions. (The server session's messages are numbered
   in app/logic/login.h and app/logic/serverevents.h.) */
#ifndef SERVER_RES_H
#define SERVER_RES_H

#define IDD_SERVER_LOGIN 10576
#define IDC_SERVER_USER 10577
#define IDC_SERVER_PASSWORD 10578
#define IDC_SERVER_ANONYMOUS 10579 /* log in without a user */
#define IDD_SERVER_NEW_PASSWORD 10580
#define IDC_SERVER_NEW_FIRST 10581
#define IDC_SERVER_NEW_SECOND 10582
#define IDS_SERVER_LOGIN_CAPTION 10583
#define IDS_SERVER_NEW_PASSWORD_CAPTION 10584

/* The server notices: every server's notices, one server's notice (dialog
   templates), the notice text's display control, the information icon
   and the server's identification, and the heading of each server's
   notice in the list ("%s": the server's name). */
#define IDD_SERVER_NOTICES 10583
#define IDD_SERVER_NOTICE 10584
#define IDC_SERVER_NOTICE_TEXT 6844
#define IDC_SERVER_NOTICE_ICON 5811
#define IDC_SERVER_NOTICE_ID 6845
#define IDC_SERVER_NOTICE_NAME 6846
#define IDC_SERVER_NOTICE_ORG_ID 6847
#define IDC_SERVER_NOTICE_ORG_NAME 6848
#define IDC_SERVER_NOTICE_SITE_ID 6849
#define IDC_SERVER_NOTICE_SITE_NAME 6850
#define IDS_SERVER_NOTICE_HEADING 6852

#endif
