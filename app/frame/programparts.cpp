/*
 * Keeps one program-wide table, replaced whole by copy and read by reference.
 */
#include "app/frame/programparts.h"

namespace {

uiProgramParts gParts;

}  // namespace

void SetProgramParts(const uiProgramParts& parts) {
    gParts = parts;
}

const uiProgramParts& ProgramParts() {
    return gParts;
}
