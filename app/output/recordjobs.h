// Puts the print and download jobs of this folder where the records panes
// find them (app/frame/recordoutput.h). Done as the program loads, and again
// by the application object as it starts, beside InstallOptionsDialogs.
#pragma once

void InstallRecordOutput();
