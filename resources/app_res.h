/* Resource numbers of the program's own texts in the language library:
   start-up, shut-down, media retry and memory reserve messages. */
#ifndef APP_RES_H
#define APP_RES_H

#define IDS_APP_OVERRIDE_DIR 5427    /* sub-directory of override files */
#define IDS_APP_CAPTION 5430         /* caption of the program's boxes */
#define IDS_APP_RETRY_MEDIUM 5459    /* unreadable medium (drive letter %c) */
#define IDS_APP_RESERVE_PART 5461    /* reserve: more than half obtained */
#define IDS_APP_RESERVE_LOW 5462     /* reserve: half or less obtained */
#define IDS_APP_RESERVE_REFUSED 5463 /* an operation refused for memory */
#define IDS_APP_OTHER_PROGRAM 5482   /* a window "rcMainWindow" is present */

/* Captions of the message boxes. */
#define IDS_APP_CAPTION_PROGRAM 5377
#define IDS_APP_CAPTION_ERROR 5783
#define IDS_APP_CAPTION_WARNING 5784
#define IDS_APP_CAPTION_ABOUT 5785

/* Warnings of the settings file (5428 is the window library's, shared). */
#define IDS_APP_SETTING_FORMAT 5429   /* section, key, text, example */
#define IDS_APP_SETTING_VERSION 5464  /* the version expected (%d) */
#define IDS_APP_PRINT_AREA 5466       /* the margins leave too small a page */
#define IDS_APP_NO_USER_NAME 5469     /* server */
#define IDS_APP_SECOND_PASSWORD 5470  /* server */
#define IDS_APP_SECOND_USER_NAME 5471 /* server */
#define IDS_APP_CANNOT_MAP 5486       /* error code (%ld), share */
#define IDS_APP_CANNOT_UNMAP 5487     /* error code (%ld), share */

/* Texts of the display options. */
#define IDS_APP_NO_FIELDS 5805      /* a record without fields to show */
#define IDS_APP_LABEL 5806          /* label: display name */
#define IDS_APP_LONG_LABEL 5807     /* label: display name, long name */
#define IDS_APP_DOWNLOAD_TITLE 5812 /* record n + 1, records, database */
#define IDS_APP_PRINT_TITLE 5813    /* record n + 1, records, database */
#define IDS_APP_HIERARCHY 5852      /* the status line's hierarchy text */

/* Font descriptions (type 257) of the display options. */
#define IDF_APP_SHOW_TEXT 5459
#define IDF_APP_PRINT_TEXT 5460
#define IDF_APP_SHOW_FIXED 5461
#define IDF_APP_PRINT_FIXED 5462

/* Message dialog templates and their controls. */
#define IDD_APP_MSG_OK 6408     /* kinds 0, 1, 2, 6 */
#define IDD_APP_MSG_RETRY 6435  /* kind 4 */
#define IDD_APP_MSG_YESNO 6436  /* kind 3 */
#define IDD_APP_MSG_YESNO7 6453 /* kind 7 */
#define IDD_APP_MSG_CHECK 6455  /* the check box variant */
#define IDD_APP_MSG_RETRY3 6555 /* kind 8 */
#define IDD_APP_MSG_YESNO5 6560 /* kind 5 */
#define IDC_APP_MSG_HELP 8
#define IDC_APP_MSG_TEXT 5777
#define IDC_APP_MSG_NUMBER 5810
#define IDC_APP_MSG_ICON 5811
#define IDC_APP_MSG_THIRD 6003
#define IDC_APP_MSG_CHECK 6113

#endif
