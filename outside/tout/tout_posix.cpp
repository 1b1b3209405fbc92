#include "outside/tout/tout.h"

// No message queue to watch: input is what toNoteInput is told.
void toHookInput(bool) {}
