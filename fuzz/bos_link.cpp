// BOS link files (the target by the program's name): link files written by
// the volume builder with one of them replaced by the fuzzer's bytes,
//   bos_link_index  the key index ("FL.BOI", a B-tree),
//   bos_link_data   the link data file ("FL.BOS"),
// then the link index opened over them as a record extractor opens it: keys
// looked up alone and by pattern, matches stepped through both ways, and
// each match's link data handed to the extractor.
#include <cstdlib>
#include <string>

#include "core/dbfiles/invert.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/cfgitems.h"
#include "fuzz/fuzz.h"
#include "tools/volbuild/boslinks.h"

namespace {

constexpr u32 kMostSteps = 16;

const char* const kLookups[] = {"LINK1", "link2", "LINK*", "L?NK$", "A:Z", "NOPE", "[LINK1,LINK3]"};

// Reads the link data the index hands on, as the record display would.
int ReadLinkText(RecordExtractorObject_t*, Array_t* text, int length) {
    if (length <= 0)
        return 1;
    std::string bytes(static_cast<size_t>(length), '\0');
    ArrayActivate(text);
    ArrayMemcpyFrom(bytes.data(), text, 0, static_cast<u32>(length));
    ArrayDeActivate(text);
    return 1;
}

void Visit(DCObject_t* ix) {
    DictWord_t word{};
    if (ix->GetWord(ix, &word) != DC_STATUS_OK)
        return;
    DCPostings_t postings{};
    ix->GetPostings(ix, &postings);
    ix->PositionRE(ix, 0);
    ClearError();
}

void UseLinks(ConfigObject_t* config) {
    mmHandle reHandle = RECreate();
    auto* re = static_cast<RecordExtractorObject_t*>(reHandle);
    kvfuzz::Finally freeRe([&] {
        re->Destroy(re);
        mmFree(reHandle);
    });
    re->SetPipeText = ReadLinkText;
    mmHandle handle = BOSTargetIndexCreate(config, re);
    if (!handle)
        return;
    auto* ix = static_cast<DCObject_t*>(handle);
    kvfuzz::Finally destroy([&] {
        ix->Destroy(ix);
        mmFree(handle);
    });
    ix->Activate(ix);
    kvfuzz::Finally deactivate([&] { ix->DeActivate(ix); });
    for (const char* key : kLookups) {
        ix->Locate(ix, key);
        Visit(ix);
        for (u32 i = 0; i < kMostSteps; ++i) {
            ix->Next(ix);
            Visit(ix);
        }
        ix->Last(ix);
        for (u32 i = 0; i < kMostSteps; ++i) {
            ix->Prev(ix);
            Visit(ix);
        }
        ix->First(ix);
        Visit(ix);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    static const kvfuzz::ScratchDir dir;
    const std::string index = (dir.path / "FL.BOI").string();
    const std::string links = (dir.path / "FL.BOS").string();
    static const volbuild::BosLinkFiles files = volbuild::BosLinkImages(kvfuzz::SeedLinks());
    const volbuild::Bytes input(data, data + size);
    if (target == "bos_link_index") {
        volbuild::WriteFile(index, input);
        volbuild::WriteFile(links, files.data);
    } else if (target == "bos_link_data") {
        volbuild::WriteFile(index, files.index);
        volbuild::WriteFile(links, input);
    } else {
        std::abort();
    }
    kvfuzz::RunInput([&] {
        ConfigObject_t config;
        ConfigPtrCreate(&config);
        kvfuzz::Finally destroy([&] { ConfigDestroy(&config); });
        ConfigActivate(&config);
        kvfuzz::Finally deactivate([&] { ConfigDeActivate(&config); });
        ConfigStoreItem(&config, CFG_L01_CODE, "MINI", 5);
        ConfigStoreNumericValue(&config, CFG_56_CODED_KEYS, 0);
        ConfigStoreItem(&config, "FL.BOI", index.c_str(), static_cast<u32>(index.size() + 1));
        ConfigStoreItem(&config, "FL.BOS", links.c_str(), static_cast<u32>(links.size() + 1));
        UseLinks(&config);
    });
    return 0;
}
