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

/* Named by the program (texts and dialogs of server.rc). */
#define IDS_SERVER_SERVER_MESSAGE 6827
#define IDS_SERVER_SERVER_ERROR 6828
#define IDS_SERVER_SERVER_WARNING 6829
#define IDS_SERVER_PROTOCOL_ERROR 6830
#define IDS_SERVER_SERVER_LOST 6831
#define IDS_SERVER_SERVER_RETRY 6832
#define IDS_SERVER_LOGIN_REFUSED 6833
#define IDS_SERVER_LOGIN_FAILED 6834
#define IDS_SERVER_LOGIN_WARNING 6835
#define IDS_SERVER_PASSWORD_CHANGE 6836
#define IDS_SERVER_PASSWORDS_DIFFER 6837
#define IDS_SERVER_SERVER_ERROR_PLAIN 6839
#define IDS_SERVER_SERVER_WARNING_PLAIN 6840
#define IDS_SERVER_SERVER_NOTICE_DEBUG 6841
#define IDS_SERVER_CREDENTIAL_TOO_LONG 6842
#define IDS_SERVER_CLEAR_PASSWORD_MOVED 6843
#define IDS_SERVER_CLEAR_PASSWORD_LEFT 6844
#define IDS_SERVER_CLEAR_PASSWORD_NOT_STORED 6845
#define IDS_SERVER_DATABASE_LOST 6851
#define IDS_SERVER_CLIENT_REFUSED 6853
#define IDS_SERVER_TRAFFIC_CONNECT 10585
#define IDS_SERVER_TRAFFIC_LIST 10586
#define IDS_SERVER_TRAFFIC_OPEN 10587
#define IDS_SERVER_TRAFFIC_DATA 10588

#endif
