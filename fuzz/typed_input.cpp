// Typed-input targets over MINI, opened once for the process (the program's
// name chooses):
//   find_statement  the fuzzer's bytes as a find statement: parsed by the
//                   find parser over MINI, translated into another operator
//                   language, counted and its hits read; cut to the longest
//                   statement the program takes in (kMostStatementChars);
//   find_parser     the bytes as find statements to the parser alone, over a
//                   database that is nothing but its settings, with a search
//                   history whose entries name each other: every element
//                   read back, the statement re-rendered; cut to the longest
//                   statement the program takes in (kMostStatementChars);
//   find_parser_long  the same without the cut (statements of 100,000
//                   characters, 50,000 nested parentheses: slow per input);
//   engine_form     the bytes as an engine form handed straight to the search
//                   engine: parsed, collapsed, converted, counted, its hits
//                   read;
//   engine_form_long  the same, started from an engine form nested 10,000
//                   deep (scripts/fuzz.sh cuts the other targets' inputs
//                   shorter than that);
//   dictionary_pattern  the bytes as an index pattern, up to a first newline,
//                   and the fields it is limited to after it: MINI's
//                   dictionary set to it and the accepted terms walked;
//   old_server_rewrite  the bytes as an engine form rewritten for a server of
//                   protocol level 8 (MINI's stopwords consulted), the
//                   rewrite handed to the engine.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/remote/oldsearch.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/search/srchhist.h"
#include "fuzz/fuzz.h"

namespace {

// The find pane takes 250 characters; a history reference or a DDE command
// can make a statement a few times longer. Longer inputs are cut here, so
// that the fuzzer spends its time on what the program meets (the long
// statements have their own target).
constexpr size_t kMostStatementChars = 2048;

struct Session {
    kvfuzz::MiniVolume volume;
    VirtualDatabase_t* db = nullptr;
    SearchEngineObject_t* se = nullptr;
    RecordExtractorObject_t* re = nullptr;
    UIParserObject_t* parser = nullptr;
    FindParserDatabase seam{};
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
        LocalDatabaseFillParserSeam(s->db, &s->seam);
        s->parser = UIFindParserCreate(&s->seam, 0, 1);
        FindParserActivate(s->parser);
        return s;
    }();
    return *session;
}

// The find parser with no database behind it: the settings are all it has
// (every look-up answers "not found"). Two parsers: one over a database with
// a thesaurus and subheading groups, new-style phrases and sub-searches kept
// apart; one over a plain database.
struct ParserAlone {
    ConfigObject_t* config[2] = {};
    UIParserObject_t* parser[2] = {};
    // Made after the history is filled, so that it ends before the
    // libraries' state goes: the history's statements would be lost with the
    // list otherwise.
    ~ParserAlone() {
        for (int i = 0; i < 2; ++i) {
            FindParserDestroy(parser[i]);
            mmFree(parser[i]);
            ConfigDestroy(config[i]);
            mmFree(config[i]);
        }
        SrchHistTerminate();
    }
};

void StoreSetting(ConfigObject_t* config, const char* tag, const char* value) {
    ConfigActivate(config);
    ConfigStoreItem(config, tag, value, static_cast<u32>(std::strlen(value) + 1));
    ConfigDeActivate(config);
}

// Search history: a plain search, then two whose references go round.
void FillHistory() {
    SrchHistInitialize();
    for (const char* statement : {"heart", "#3 OR lung", "#2 AND #1"}) {
        SearchEntry_t* e = SrchHistSkipto(SrchHistGetCount() + 1);
        const u32 size = static_cast<u32>(std::strlen(statement) + 1);
        e->statement = mmAlloc(size, MM_SINGLE, 5, 0);
        std::memcpy(mmLock(e->statement), statement, size);
    }
}

ParserAlone& TheParserAlone() {
    static ParserAlone* alone = [] {
        FillHistory();
        static ParserAlone instance;
        ParserAlone* a = &instance;
        for (int i = 0; i < 2; ++i) {
            a->config[i] = static_cast<ConfigObject_t*>(ConfigCreate());
            if (i == 0) {
                StoreSetting(a->config[i], CFG_BANG01_THESAURUS, "1");
                StoreSetting(a->config[i], CFG_D08_SUBHEADING_GROUPS, "2");
                StoreSetting(a->config[i], "CORE.PhraseSearchNewStyle", "1");
            }
            FindParserDatabase seam{};
            seam.config = a->config[i];
            a->parser[i] = UIFindParserCreate(&seam, i == 0 ? 1 : 0, 1);
            FindParserActivate(a->parser[i]);
        }
        return a;
    }();
    return *alone;
}

// Parses the statements, reads every element back and re-renders them.
void ParseAlone(UIParserObject_t* parser, const std::string& text) {
    UIParserError_t e{};
    FindParserParse(parser, text.c_str(), &e);
    for (u32 i = 0; i < FindParserCountSearchElements(parser); ++i) {
        UIParserResult_t r{};
        FindParserSkiptoElement(parser, i, &r);
        mmFree(r.statement);
        mmFree(r.engineForm);
    }
    ClearError();
    FindParserTranslate(parser, text.c_str(), nullptr, nullptr);
    // The parser keeps the last statement's elements and translation until
    // the next: an empty statement leaves it holding the same few blocks
    // after every input, so that libFuzzer's leak check (which runs an input
    // again when it ends holding more blocks than it began with) stays idle.
    ClearError();
    FindParserParse(parser, "", &e);
    FindParserTranslate(parser, "", nullptr, nullptr);
}

// Sets the dictionary to the pattern and walks what it accepts, forwards
// from the first accepted term and back from the last.
void WalkPattern(DCObject_t* dc, const std::string& text) {
    const size_t split = text.find('\n');
    const std::string pattern = text.substr(0, split);
    const std::string fields = split == std::string::npos ? "" : text.substr(split + 1);
    dc->Activate(dc);
    OnUnwind deactivate([&] { dc->DeActivate(dc); });
    dc->SetPattern(dc, pattern.c_str(), fields.c_str());
    DictWord_t word{};
    dc->First(dc);
    for (u32 i = 0; i < kvfuzz::kMostTermsBrowsed && dc->GetWord(dc, &word) == DC_STATUS_OK; ++i)
        dc->Next(dc);
    dc->Last(dc);
    for (u32 i = 0; i < kvfuzz::kMostTermsBrowsed && dc->GetWord(dc, &word) == DC_STATUS_OK; ++i)
        dc->Prev(dc);
    dc->Locate(dc, pattern.c_str());
    dc->GetWord(dc, &word);
    dc->DeActivate(dc);
}

// Rewrites the form for an older server and, when it could, searches with
// the rewrite.
void RewriteForOldServer(Session& s, const std::string& form) {
    const KRTStopwords stopwords{s.seam.isStopword, s.seam.context};
    mmHandle rewritten = KRTNormalizeSearch(form.data(), static_cast<u32>(form.size()), &stopwords);
    if (!rewritten)
        return;
    kvfuzz::Finally release([&] { mmFree(rewritten); });
    const std::string text = static_cast<const char*>(mmLock(rewritten));
    kvfuzz::MiniVolume::CountAndRead(s.se, s.re, text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    if (target == "find_parser" || target == "find_statement")
        size = std::min(size, kMostStatementChars);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClearError();
    if (target == "find_parser" || target == "find_parser_long") {
        ParserAlone& a = TheParserAlone();
        for (UIParserObject_t* parser : a.parser)
            kvfuzz::Trapped([&] { ParseAlone(parser, text); });
        ClearError();
        return 0;
    }
    Session& s = TheSession();
    if (target == "find_statement") {
        kvfuzz::Trapped([&] {
            FindParserTranslate(s.parser, text.c_str(), nullptr, nullptr);
            ClearError();
            kvfuzz::MiniVolume::Search(s.parser, s.se, s.re, text.c_str());
        });
    } else if (target == "engine_form" || target == "engine_form_long") {
        kvfuzz::Trapped([&] { kvfuzz::MiniVolume::CountAndRead(s.se, s.re, text.c_str()); });
    } else if (target == "dictionary_pattern") {
        kvfuzz::Trapped([&] { WalkPattern(s.db->dictionary, text); });
    } else if (target == "old_server_rewrite") {
        kvfuzz::Trapped([&] { RewriteForOldServer(s, text); });
    } else {
        std::abort();
    }
    ClearError();
    return 0;
}
