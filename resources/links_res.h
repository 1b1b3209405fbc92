/* Resource numbers of the texts and dialogs of links.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef LINKS_RES_H
#define LINKS_RES_H

#define IDS_LINKS_CANNOT_FOLLOW 5488
#define IDS_LINKS_BROWSER_NOT_STARTED 5501
#define IDS_LINKS_NO_BROWSER 5503
#define IDS_LINKS_NOT_WEB_ADDRESS 5504
#define IDS_LINKS_CHAIN_DEPTH 5585
#define IDS_LINKS_CAPTION 5587
#define IDD_HOTLINK_RECORDS_PANE 6458

/* The viewer window's menu and accelerators (commands: menus_res.h). */
#define IDM_LINKS_VIEWER 5893
#define IDA_LINKS_VIEWER 5894

/* The hotlink records pane's own buttons (the rest are the records
   pane's, search_res.h). */
#define IDC_HOTLINK_BACK 10010
#define IDC_HOTLINK_CLOSE 10011

#endif
