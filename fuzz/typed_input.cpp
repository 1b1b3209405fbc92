// Typed-input targets over MINI, opened once for the process (the program's
// name chooses):
//   find_statement  the fuzzer's bytes as a find statement: parsed by the
//                   find parser over MINI, translated into another operator
//                   language, counted and its hits read;
//   engine_form     the bytes as an engine form handed straight to the search
//                   engine: parsed, collapsed, converted, counted, its hits
//                   read.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz.h"

namespace {

struct Session {
    kvfuzz::MiniVolume volume;
    VirtualDatabase_t* db = nullptr;
    SearchEngineObject_t* se = nullptr;
    RecordExtractorObject_t* re = nullptr;
    UIParserObject_t* parser = nullptr;
};

// MINI opened and held active, with a find parser over it (never closed: the
// process ends with it; its scratch directory goes).
Session& TheSession() {
    static Session instance;
    static Session* session = [] {
        Session* s = &instance;
        s->volume.Begin();
        s->volume.Build(kvfuzz::Variant::kMini);
        s->db = s->volume.OpenMini();
        if (!s->db)
            std::abort();
        s->db->Activate(s->db);
        s->se = s->db->searchEngine;
        s->re = s->db->extractor;
        s->se->Activate(s->se);
        s->re->Activate(s->re);
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(s->db, &seam);
        s->parser = UIFindParserCreate(&seam, 0, 1);
        FindParserActivate(s->parser);
        return s;
    }();
    return *session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = TheSession();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClearError();
    static const std::string target = kvfuzz::TargetName();
    if (target == "find_statement") {
        kvfuzz::Trapped([&] {
            FindParserTranslate(s.parser, text.c_str(), nullptr, nullptr);
            ClearError();
            kvfuzz::MiniVolume::Search(s.parser, s.se, s.re, text.c_str());
        });
    } else if (target == "engine_form") {
        kvfuzz::Trapped([&] { kvfuzz::MiniVolume::CountAndRead(s.se, s.re, text.c_str()); });
    } else {
        std::abort();
    }
    ClearError();
    return 0;
}
