// The record extractor's BOS link index is the inverted-file layer's BOS
// target index over the same link files.
#include "core/search/boslink.h"

#include "core/dbfiles/invert.h"

mmHandle BOSLinkIndexCreate(ConfigObject_t* config, RecordExtractorObject_t* extractor) {
    return BOSTargetIndexCreate(config, extractor);
}
