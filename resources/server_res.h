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

#endif
