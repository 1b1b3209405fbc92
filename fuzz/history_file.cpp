// Search history files (the text form and the legacy binary form): the
// fuzzer's bytes as a history file, its description read and its entries
// loaded into the history.
#include <filesystem>

#include "core/search/srchhist.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kvfuzz::ScratchDir dir;
    const std::string path = (dir.path / "input.his").string();
    volbuild::WriteFile(path, volbuild::Bytes(data, data + size));
    kvfuzz::RunInput([&] {
        SrchHistInitialize();
        mmFree(SrchHistGetDescription(path.c_str()));
        SrchHistLoad(path.c_str());
        SrchHistTerminate();
    });
    return 0;
}
