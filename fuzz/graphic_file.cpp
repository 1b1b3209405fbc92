// Graphics (target graphic_tiff): the fuzzer's bytes as a database's graphic,
// delivered by a pipe as the graphics provider delivers it, its header read
// and checked, its texts and image information taken, then decoded as the
// record display and printing decode it: the whole image at full size, and
// a region at half and at two-thirds size (the Group 4 reductions).
#include <cstring>

#include "core/dbfiles/graphicdata.h"
#include "fuzz/fuzz.h"

namespace {

void IgnoreRows(void*, u8*, u32, u32) {}

void Decode(GraphicDataObject_t* g, const GraphicRect_t& region, u16 scale) {
    ClearError();
    g->SetVerticalScale(g, scale);
    g->SetHorizontalScale(g, scale);
    g->SetRegion(g, &region);
    g->Height(g);
    g->Width(g);
    g->DecodeRows(g, 16, nullptr, IgnoreRows);
}

void UseGraphic(const uint8_t* data, size_t size) {
    mmHandle bytes = mmAlloc(static_cast<u32>(size ? size : 1), MM_SINGLE, 3, 0);
    kvfuzz::Finally freeBytes([&] { mmFree(bytes); });
    if (size)
        std::memcpy(bytes, data, size);
    PipeObject_t pipe{};
    PipeHandlePtrCreate(&pipe, bytes, static_cast<u32>(size));
    kvfuzz::Finally destroyPipe([&] { pipe.Destroy(&pipe); });
    auto* g = static_cast<GraphicDataObject_t*>(PipeGraphicDataCreate(&pipe));
    if (!g)
        return;
    kvfuzz::Finally destroy([&] {
        g->Destroy(g);
        mmFree(g);
    });
    g->Activate(g);
    kvfuzz::Finally deactivate([&] { g->DeActivate(g); });
    g->Title(g);
    g->Caption(g);
    const auto* info = static_cast<const GraphicImageInfo_t*>(g->ImageInfo(g));
    const i32 width = static_cast<i32>(info->width), height = static_cast<i32>(info->height);
    Decode(g, GraphicRect_t{0, 0, width, height}, 10);
    Decode(g, GraphicRect_t{width / 4, height / 3, width - width / 8, height}, 20);
    Decode(g, GraphicRect_t{8, 1, width, height / 2}, 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pipes over memory hold at most a 32-bit length.
    if (size > 0xFFFFFFu)
        return 0;
    kvfuzz::RunInput([&] {
        GraphicDataResetForTests();
        UseGraphic(data, size);
        GraphicDataResetForTests();
    });
    return 0;
}
