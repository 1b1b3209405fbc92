/* Resource numbers of the program's own texts in the language library:
   start-up, shut-down, media retry and memory reserve messages. */
#ifndef APP_RES_H
#define APP_RES_H

#define IDS_APP_OVERRIDE_DIR     5427  /* sub-directory of override files */
#define IDS_APP_CAPTION          5430  /* caption of the program's boxes */
#define IDS_APP_RETRY_MEDIUM     5459  /* unreadable medium (drive letter %c) */
#define IDS_APP_RESERVE_PART     5461  /* reserve: more than half obtained */
#define IDS_APP_RESERVE_LOW      5462  /* reserve: half or less obtained */
#define IDS_APP_RESERVE_REFUSED  5463  /* an operation refused for memory */
#define IDS_APP_OTHER_PROGRAM    5482  /* a window "rcMainWindow" is present */
#define IDS_APP_NO_MAIN_WINDOW   5483  /* the main window is not there yet */

#endif
