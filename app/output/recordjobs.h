// Puts the print and download jobs of this folder where the records panes
// find them (app/frame/recordoutput.h). The program's composition root
// (app/program/assemble.h) calls it at the start, beside
// InstallOptionsDialogs.
#pragma once

void InstallRecordOutput();
