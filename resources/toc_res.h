/* Resource numbers of the texts and dialogs of toc.rc that the program
   asks for by name. Included by the script and by the code. */
#ifndef TOC_RES_H
#define TOC_RES_H

#define IDD_TOC_PANE 12288

#endif
