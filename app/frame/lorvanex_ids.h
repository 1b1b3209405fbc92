/* Resource numbers of the program's own resources (LORVANEX.rc). */
#ifndef LORVANEX_IDS_H
#define LORVANEX_IDS_H

#define IDI_LORVANEX 6400    /* the program's icon */
#define IDI_MAIN_WINDOW 5889 /* the main window's icon */

#endif
