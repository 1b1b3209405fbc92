// The program's composition root: the one place that includes the frame
// and every screen folder. It fills the frame's table of the program's
// parts (app/frame/programparts.h) with the screen folders' makers and
// installs the output dialogs and jobs. The program's entry calls it before
// the application object is made; the tests that build the frame in
// process call it too (their fixture's reset), so they get the same
// screens.
#pragma once

void AssembleProgram();
