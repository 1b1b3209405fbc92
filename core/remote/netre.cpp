// The remote record extractor.
#include "core/remote/netre.h"

void NetREAim(RecordExtractorObject_t*, const char*, u32) {}

void NetRESetReadAhead(RecordExtractorObject_t*, u32) {}
