// Configuration text (the target by the program's name):
//   tag_file       the bytes as a tag file on disk: loaded into a
//                  configuration, every item read back with its sub-values,
//                  and the same file read line by line as a plain
//                  configuration file;
//   config_string  the bytes as the "tag = value;..." text that servers and
//                  connection settings deliver, loaded the same way.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime/tagfile.h"
#include "fuzz/fuzz.h"

namespace {

constexpr u32 kMostSubValues = 16;

// Reads every item back as the readers of a configuration do: its value as
// text, as a number and as a list.
void ReadItems(ConfigObject_t* config) {
    std::vector<std::string> tags;
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(config, &value, &length); tag;
         tag = ConfigNextItem(config, &value, &length))
        tags.emplace_back(tag);
    for (const std::string& tag : tags) {
        char text[256];
        ConfigGetItemText(config, tag.c_str(), text, sizeof text);
        ConfigGetNumericValue(config, tag.c_str(), 0);
        for (char separator : {' ', ','}) {
            const u32 n = ConfigCountSubValues(config, tag.c_str(), separator);
            for (u32 k = 0; k < std::min(n, kMostSubValues); ++k)
                ConfigGetSubValue(config, tag.c_str(), k, separator);
        }
    }
}

void ReadLines(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    char line[512];
    while (fgetscfg(line, sizeof line, file)) {
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    static const kvfuzz::ScratchDir dir;
    const std::string path = (dir.path / "input.cfg").string();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (target == "tag_file")
        volbuild::WriteFile(path, volbuild::Bytes(data, data + size));
    else if (target != "config_string")
        std::abort();
    kvfuzz::RunInput([&] {
        ConfigObject_t config;
        ConfigPtrCreate(&config);
        kvfuzz::Finally destroy([&] { ConfigDestroy(&config); });
        ConfigActivate(&config);
        kvfuzz::Finally deactivate([&] { ConfigDeActivate(&config); });
        if (target == "tag_file")
            TagFileLoad(&config, path.c_str());
        else
            ConfigObjectLoadFromString(&config, text.c_str(), ';');
        ReadItems(&config);
        if (target == "tag_file")
            ReadLines(path);
    });
    return 0;
}
