/* Resource numbers of the database list, the open flow, the database
   selection dialog and the database session: their messages, and the
   selection dialog's template and controls. */
#ifndef DBLIST_RES_H
#define DBLIST_RES_H

#define IDD_DBLIST_SELECT 6403    /* the database selection dialog */
#define IDC_DBLIST_AVAILABLE 5871 /* every database of the list */
#define IDC_DBLIST_CHOSEN 5873    /* the databases to open */
#define IDC_DBLIST_ADD 6089
#define IDC_DBLIST_REMOVE 6082
#define IDC_DBLIST_INFO 5982
#define IDC_DBLIST_RESCAN 6083
#define IDC_DBLIST_RERUN 6084

#endif
