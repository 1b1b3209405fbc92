// Volume-file targets: a MINI volume from the builder with one file replaced
// by the fuzzer's bytes (which file: the target's entry in fuzz.h, by the
// program's name), scanned, opened through the local database
// list and used as a user would: the index browsed, a few searches counted,
// their hits positioned and their records read cooked with hits.
#include <cstdlib>

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kvfuzz::VolumeTarget* target = kvfuzz::FindVolumeTarget(kvfuzz::TargetName());
    if (!target)
        std::abort();
    // The volume is built once; every input starts from a reset process and
    // the volume with its one file replaced.
    static kvfuzz::MiniVolume volume;
    static const bool built = [] {
        volume.Begin();
        volume.Build(target->variant);
        return true;
    }();
    (void)built;
    volume.Again();
    volume.Replace(target->file, data, size);
    kvfuzz::Trapped([&] { volume.Use(volume.OpenMini()); });
    volume.Again();
    return 0;
}
