// kvfuzzseeds OUTDIR: writes the seed corpus of every fuzz target into
// OUTDIR/<target>/, made with the volume builder (nothing here is typed as
// bytes): each volume-file target's file from its MINI variant, the engine
// forms the find parser makes of the seed statements over MINI, search
// history files in both forms, server replies from the fake server's wire
// encoder and the record extractor's replies from its responder, and the
// program's connection file and command lines.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/search/srchhist.h"
#include "fuzz/fuzz.h"
#include "fuzz/page_session.h"
#include "fuzz/remote_session.h"
#include "tools/fakeneb/wire.h"
#include "tools/volbuild/graphics.h"
#include "tools/volbuild/history.h"
#include "tools/volbuild/tagfile.h"

namespace fs = std::filesystem;

namespace {

// Statements as users type them: operators, truncation, phrases, fields,
// proximity, history references, thesaurus operators.
const char* const kSeedStatements[] = {
    "heart AND lung",   "l*",
    "lung cancer",      "heart NOT liver",
    "heart NEAR lung",  "heart WITH lung",
    "heart NEAR2 lung", "TI=heart",
    "heart IN TI",      "(heart OR liver) AND lung",
    "\"lung cancer\"",  "canc?r",
    "#1 AND lung",      "heart..lung",
    "PY>1990",          "ALL",
};

// Statements that only the parser alone reads further: references into
// its history (one going round), thesaurus operators with subheadings,
// statements one after another, nested brackets and braces.
const char* const kSeedParserStatements[] = {
    "#2",
    "#1 AND heart",
    "EXPLODE heart/DI",
    "THESAURUSTERM \"heart attack\"/ALL",
    "TREE: A07.541",
    "heart; lung NEAR3 liver; PY>=1990",
    "((heart OR lung) AND (liver NOT kidney)) WITH cancer",
    "{AND(\"heart\",\"lung\")}",
    "AU=\"Smith, J\" OR TI=heart IN TI,AB",
};

// Outsized typed input: a statement of 100,000 characters whose operators
// chain into a tree thousands of levels deep (and one of 50,000 parentheses
// round a word), and an engine form nested 10,000 deep.
std::string LongStatement() {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "heart AND ";
    return text + "lung";
}

// A statement of 100,000 characters that every pass of the parser over the
// text must take in one sweep: single quotes that never close, quoted
// operator words, "(" after words and never closed, colons, notes and lone
// "&" to cut or rewrite.
std::string SweepStatement() {
    const std::string piece = "a'AND( 'x heartattack (a: [n] & ";
    std::string text;
    while (text.size() + piece.size() <= 100000)
        text += piece;
    return text;
}

std::string DeepEngineForm() {
    std::string form;
    for (int i = 0; i < 10000; ++i)
        form += "AND(\"heart\",";
    form += "\"lung\"";
    return form + std::string(10000, ')');
}

// Index patterns as browsing and term sets give them: the pattern, then
// after a newline the fields it is limited to.
const char* const kSeedPatterns[] = {
    "heart", "l*",     "h?art",        "ca$cer",  "[heart,lung]", "a:m",       "a^:^m",
    "lung:", "l*\nTI", "heart\nTI,AB", "\\*lung", "canc*r\nAB",   "ab:ba\nTI", "1990:1999\nPY",
};

void Write(const fs::path& dir, const std::string& name, const volbuild::Bytes& bytes) {
    fs::create_directories(dir);
    volbuild::WriteFile((dir / name).string(), bytes);
}

void VolumeSeeds(const fs::path& out) {
    for (const kvfuzz::VolumeTarget& t : kvfuzz::VolumeTargets()) {
        kvfuzz::MiniVolume volume;
        volume.Begin();
        volume.Build(t.variant);
        const fs::path file = volume.Scratch() / t.file;
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
            std::fprintf(stderr, "kvfuzzseeds: %s: the builder wrote no %s\n", t.name, t.file);
            std::exit(1);
        }
        fs::create_directories(out / t.name);
        fs::copy_file(file, out / t.name / "mini", fs::copy_options::overwrite_existing);
        volume.End();
    }
}

void TypedSeeds(const fs::path& out) {
    kvfuzz::MiniVolume volume;
    volume.Begin();
    volume.Build(kvfuzz::Variant::kMini);
    VirtualDatabase_t* db = volume.OpenMini();
    if (!db) {
        std::fprintf(stderr, "kvfuzzseeds: MINI does not open\n");
        std::exit(1);
    }
    FindParserDatabase seam;
    LocalDatabaseFillParserSeam(db, &seam);
    UIParserObject_t* parser = UIFindParserCreate(&seam, 0, 1);
    FindParserActivate(parser);
    unsigned n = 0;
    for (const char* statement : kSeedStatements) {
        const std::string name = "s" + std::to_string(++n);
        Write(out / "find_statement", name, volbuild::ToBytes(statement));
        Write(out / "find_parser", name, volbuild::ToBytes(statement));
        UIParserError_t e{};
        if (FindParserParse(parser, statement, &e) != 1) {
            ClearError();
            continue;
        }
        UIParserResult_t r{};
        FindParserSkiptoElement(parser, 0, &r);
        if (r.engineForm) {
            const auto form = volbuild::ToBytes(static_cast<const char*>(r.engineForm));
            Write(out / "engine_form", name, form);
            Write(out / "old_server_rewrite", name, form);
        }
        mmFree(r.statement);
        mmFree(r.engineForm);
    }
    FindParserDestroy(parser);
    mmFree(parser);
    for (const char* target : {"find_statement", "find_parser_long"}) {
        Write(out / target, "long", volbuild::ToBytes(LongStatement()));
        Write(out / target, "sweeps", volbuild::ToBytes(SweepStatement()));
    }
    Write(out / "find_parser_long", "nested",
          volbuild::ToBytes(std::string(50000, '(') + "a" + std::string(50000, ')')));
    for (const char* target : {"engine_form_long", "old_server_rewrite"})
        Write(out / target, "deep", volbuild::ToBytes(DeepEngineForm()));
    n = 0;
    for (const char* statement : kSeedParserStatements)
        Write(out / "find_parser", "t" + std::to_string(++n), volbuild::ToBytes(statement));
    n = 0;
    for (const char* pattern : kSeedPatterns)
        Write(out / "dictionary_pattern", "p" + std::to_string(++n), volbuild::ToBytes(pattern));
    volume.End();
}

void HistorySeeds(const fs::path& out) {
    using namespace volbuild::history;
    const fs::path dir = out / "history_file";
    Write(dir, "text", volbuild::SearchHistoryText({"heart", "#1 AND lung"}, "cardiology"));
    Write(dir, "text_tag", volbuild::SearchHistoryText({"heart", "lung"}, "tagged", "GER"));
    Write(dir, "text_cycle", volbuild::SearchHistoryText({"#2 AND heart", "#1 OR lung"}, "cycle"));
    Write(
        dir, "binary",
        volbuild::SearchHistoryBinary({Operator(0, Term("HEART"), Term("LUNG")),
                                       Phrase("LUNG", Phrase("CANCER")), FieldValue("TI", "HEART")},
                                      {"binary", "", false}));
    Write(dir, "binary_big",
          volbuild::SearchHistoryBinary({Operator(1, Term("HEART"), Plain("LIVER"))},
                                        {"", "", true}));
}

// Replies as the fake server's wire encoder writes them: records of every
// item kind, a reply whose record continues in a later message, and an error
// notice.
void ReplySeeds(const fs::path& out) {
    const fs::path dir = out / "server_reply";
    fakeneb::Record mixed;
    mixed.Text("MINI").Num(7).Text("Medicine").Bin({1, 2, 3, 4}).Text("handle text");
    mixed.NumAs(0xF1, 300).NumAs(0xF2, 70000).Num(1).Text("1 yes");
    fakeneb::Record empty;
    empty.NoValue1().NoValue2().NumAs(0xF0, -5);
    unsigned n = 0;
    for (const auto& message : fakeneb::EncodeReply(0x21, 5, {mixed, empty, mixed}))
        Write(dir, "reply" + std::to_string(++n), message);
    fakeneb::ReplyOptions split;
    split.splitRecords = true;
    split.maxMessage = 40;
    for (const auto& message : fakeneb::EncodeReply(0x22, 6, {mixed, mixed}, split))
        Write(dir, "split" + std::to_string(++n), message);
    Write(dir, "error", fakeneb::EncodeText(1, 5, 0, "UM='No such database';EC=12;"));
    // A reply in several messages as one input (the target reads the
    // messages after the first as its continuation).
    volbuild::Bytes whole;
    for (const auto& message : fakeneb::EncodeReply(0x22, 6, {mixed, mixed, mixed}, split))
        whole.insert(whole.end(), message.begin(), message.end());
    Write(dir, "continued", whole);
    // The login's replies: the server's information and a salt.
    fakeneb::Record info;
    info.Text("SRV1").Text("Fake server").Num(7).Text("A fake").Text("VX$").Num(10).Num(2);
    info.Text("ORG1").Text("The Library").Text("S1").Text("Main site");
    Write(dir, "login_info", fakeneb::EncodeReply(256, 7, {info})[0]);
    Write(dir, "login_salt", fakeneb::EncodeReply(257, 8, {fakeneb::Record().Text("xY")})[0]);
}

// A reply record's items (wire.h's encoding) as the writer's records, item
// by item, so that the writer may split the record between messages.
fakeneb::Record RecordOfItems(const u8* items, size_t length) {
    fakeneb::Record record;
    for (size_t at = 0; at < length;) {
        size_t size = fakeneb::ItemSize(items + at, items + length);
        if (size == 0)  // cut short: the rest as it is
            size = length - at;
        record.Raw(fakeneb::Bytes(items + at, items + at + size));
        at += size;
    }
    return record;
}

// The replies again with their records split between messages of at most
// 100 bytes (notices as they are).
std::vector<u8> SplitReplies(const std::vector<u8>& replies) {
    std::vector<u8> split;
    for (size_t at = 0; at + KRS_HEADER_SIZE <= replies.size();) {
        const u8* m = replies.data() + at;
        const size_t length = fakeneb::Get16(m + 2);
        const u32 type = fakeneb::Get16(m + 6);
        at += length;
        if (!(type & KRS_REPLY_BIT)) {
            split.insert(split.end(), m, m + length);
            continue;
        }
        std::vector<fakeneb::Record> records;
        for (size_t r = 16; r + 2 <= length;) {
            const size_t items = fakeneb::Get16(m + r);
            records.push_back(RecordOfItems(m + r + 2, items));
            r += items + 4;
        }
        fakeneb::ReplyOptions options;
        options.splitRecords = true;
        options.maxMessage = 100;
        options.lastFlags = static_cast<u16>(fakeneb::Get16(m + 12));
        for (const fakeneb::Bytes& part : fakeneb::EncodeReply(
                 static_cast<u16>(type & ~KRS_REPLY_BIT), fakeneb::Get32(m + 8), records, options))
            split.insert(split.end(), part.begin(), part.end());
    }
    return split;
}

// The record extractor's replies in a page session at each server level,
// as the fake server's responder gives them (every reply to a page request
// in turn), the first message's id naming the level; and those of the
// newest level with their records split between messages.
void PageSeeds(const fs::path& out) {
    const kvfuzz::ScratchDir dir;
    for (size_t i = 0; i < std::size(kvfuzz::kPageLevels); ++i) {
        std::vector<u8> recorded;
        kvtest::ResetAll();
        kvfuzz::RunInput([&] {
            kvfuzz::PageServer server(kvfuzz::kPageLevels[i], nullptr, 0, &recorded);
            server.Install();
            kvfuzz::PageSession(dir.path.string().c_str());
        });
        if (recorded.size() < 12) {
            std::fprintf(stderr, "kvfuzzseeds: the page session read no record\n");
            std::exit(1);
        }
        recorded[8] = recorded[9] = recorded[10] = 0;
        recorded[11] = static_cast<u8>(i);
        const std::string level = std::to_string(kvfuzz::kPageLevels[i]);
        Write(out / "server_reply", "pages_level" + level,
              volbuild::Bytes(recorded.begin(), recorded.end()));
        if (i == 0) {
            const std::vector<u8> split = SplitReplies(recorded);
            Write(out / "server_reply", "pages_split_level" + level,
                  volbuild::Bytes(split.begin(), split.end()));
        }
    }
}

// Tag files as the builder writes them (sections, quoted values with
// escapes, items without values, comments), one with a line continued and
// a list; and item strings as servers send them.
void ConfigSeeds(const fs::path& out) {
    volbuild::TagFileWriter w;
    w.Comment("written by the volume builder");
    w.Section("Db");
    w.Item("Title", "A \"quoted\" /* title */\\ with\nbytes");
    w.ItemWithoutValue("Flag");
    w.Section("");
    w.Item("L01", "MINI");
    w.Item("L02", "MINI LARGE THES");
    w.Item("D53", "0x7F");
    Write(out / "tag_file", "writer", volbuild::ToBytes(w.Text()));
    Write(out / "tag_file", "plain",
          volbuild::ToBytes("# settings\n[CORE]\nPhraseSearchNewStyle = 1\nlist = a, b,, c \\\n"
                            "  d\n[]\nserver_addr1 = TCP/2/127.0.0.1/2100 # the library\n"));
    const std::string longLine = "Title=" + std::string(100000, 'x');
    Write(out / "tag_file", "long_line", volbuild::ToBytes(longLine + "\n"));
    Write(out / "config_string", "long_item", volbuild::ToBytes(longLine));
    Write(out / "config_string", "reply",
          volbuild::ToBytes("UM='No such database';EC=12;DBID=MINI;NRECS=6"));
    Write(out / "config_string", "quoted",
          volbuild::ToBytes("DBNAME=\"Mini; database\";/* note */ TOC=1;X=a\\;b;// rest"));
}

// The BOS link files of the link targets.
void LinkSeeds(const fs::path& out) {
    const volbuild::BosLinkFiles files = volbuild::BosLinkImages(kvfuzz::SeedLinks());
    Write(out / "bos_link_index", "links", files.index);
    Write(out / "bos_link_data", "links", files.data);
}

// Everything the fake server sends in a user's session with MINI, recorded
// as the client's transport receives it: from a server of the older family
// (level 8) and of the newer one (level 10).
std::string gReceived;

void SessionSeeds(const fs::path& out) {
    for (const auto& [prefix, level] : {std::pair<const char*, int>{"VX$", 8}, {"NEB", 10}}) {
        kvtest::FakeNeb server(remotetest::MiniServer(prefix, level));
        const kvfuzz::ScratchDir dir;
        gReceived.clear();
        kvtest::ResetAll();
        kvfuzz::RunInput([&] {
            NetSocketCalls().recv = [](NetSocket s, void* buffer, u32 length, int* error) {
                const i32 got = NetSocketPlatform().recv(s, buffer, length, error);
                if (got > 0)
                    gReceived.append(static_cast<const char*>(buffer), static_cast<size_t>(got));
                return got;
            };
            kvfuzz::RemoteSession(server.Address().c_str(), dir.path.string().c_str());
        });
        if (gReceived.empty()) {
            std::fprintf(stderr, "kvfuzzseeds: the fake server sent nothing\n");
            std::exit(1);
        }
        Write(out / "server_session", std::string("level") + std::to_string(level),
              volbuild::ToBytes(gReceived));
    }
}

// A TIFF image of the builder with a gradient of samples.
volbuild::Bytes SeedTiff(volbuild::TiffImageSpec spec) {
    const uint32_t rowBytes = (spec.width * spec.bitsPerSample + 7) / 8;
    spec.samples.resize(static_cast<size_t>(rowBytes) * spec.height);
    for (size_t i = 0; i < spec.samples.size(); ++i)
        spec.samples[i] = static_cast<uint8_t>(i * 7 + i / rowBytes);
    return volbuild::TiffImage(spec);
}

// Sets the value of a short field of a little-endian TIFF file's first
// directory (the builder writes no Group 4 images: an all-white bilevel image
// relabelled as Group 4 is a valid one, a vertical-mode code per row).
void SetTiffShort(volbuild::Bytes& tif, uint16_t tag, uint16_t value) {
    auto at = [&](size_t offset, unsigned bytes) {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(tif.at(offset + i)) << (8 * i);
        return v;
    };
    const uint32_t ifd = at(4, 4);
    for (uint32_t i = 0, n = at(ifd, 2); i < n; ++i) {
        const size_t entry = ifd + 2 + 12 * static_cast<size_t>(i);
        if (at(entry, 2) == tag) {
            tif.at(entry + 8) = static_cast<uint8_t>(value);
            tif.at(entry + 9) = static_cast<uint8_t>(value >> 8);
        }
    }
}

// Cooked texts as the displays are fed them: the fields of MINI's records
// (the variant with graphics) that a search finds, cooked at the record
// display's markup level (marks, hits, hotlinks, graphics), and the topics
// and title screen of the guide volume's guide, with their links.
std::vector<std::string> CookedRecordFields() {
    std::vector<std::string> texts;
    kvfuzz::MiniVolume volume;
    volume.Begin();
    volume.Build(kvfuzz::Variant::kMiniGraphics);
    VirtualDatabase_t* db = volume.OpenMini();
    if (!db) {
        std::fprintf(stderr, "kvfuzzseeds: MINI does not open\n");
        std::exit(1);
    }
    db->Activate(db);
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, "OR(\"heart\",\"lung\")");
    HitCount_t count{};
    if (se->CountHits(se, &count, 1, 0) == 1 && count.records != SE_NOT_COUNTED) {
        for (u32 i = 0; i < std::min(count.records, 3u) && se->PositionRE(se, nullptr, i) == 1;
             ++i) {
            re->SetFieldList(re, "");
            re->SetMarkupLevel(
                re, COOK_WORDS | COOK_SENTENCES | COOK_HITS | COOK_HOTLINKS | COOK_GRAPHICS);
            for (u32 f = 0; f < re->CountFields(re); ++f) {
                if (re->Skipto(re, f))
                    texts.push_back(kvtest::PipeText(re->recordPipe));
            }
        }
    }
    re->DeActivate(re);
    se->DeActivate(se);
    db->DeActivate(db);
    volume.End();
    return texts;
}

std::vector<std::string> CookedGuideTopics() {
    std::vector<std::string> texts;
    kvfuzz::MiniVolume volume;
    volume.Begin();
    volume.Build(kvfuzz::Variant::kGuide);
    VirtualDatabase_t* db = volume.OpenDatabase("GLNK");
    if (!db) {
        std::fprintf(stderr, "kvfuzzseeds: GLNK does not open\n");
        std::exit(1);
    }
    db->Activate(db);  // which makes its help
    if (DatabaseHelpObject_t* help = db->help) {
        help->Activate(help);
        HelpTopicInfo_t info{};
        for (u32 t = 0; t < help->CountTopics(help); ++t) {
            if (help->GetTopic(help, t, &info))
                texts.push_back(kvtest::PipeText(help->pipe));
        }
        if (help->OpenTitleScreen(help, HELP_TITLE_TTI))
            texts.push_back(kvtest::PipeText(help->pipe));
        help->DeActivate(help);
    }
    db->DeActivate(db);
    volume.End();
    return texts;
}

void CookedSeeds(const fs::path& out) {
    std::vector<std::string> texts = CookedRecordFields();
    const std::vector<std::string> topics = CookedGuideTopics();
    texts.insert(texts.end(), topics.begin(), topics.end());
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    unsigned n = 0;
    for (const std::string& text : texts) {
        if (!text.empty())
            Write(out / "cooked_text", "cooked" + std::to_string(++n), volbuild::ToBytes(text));
    }
    if (n == 0) {
        std::fprintf(stderr, "kvfuzzseeds: no cooked text read\n");
        std::exit(1);
    }
}

// Servers' notices as the notice target takes them: each server's name and
// notice text, NUL between pieces. Several servers (one with none), one
// alone, and a notice of many lines with tabs and a control character.
void NoticeSeeds(const fs::path& out) {
    std::string lines;
    for (int i = 1; i <= 200; ++i)
        lines += "Line " + std::to_string(i) + "\tof the notice\r\n";
    const std::vector<std::vector<std::string>> seeds = {
        {"Library", "Closed on Friday.\r\nBack on Monday.", "Archive", "", "Search",
         "New \x01"
         "databases.\n\n"},
        {"Main server", "Welcome."},
        {"Long", lines},
    };
    unsigned n = 0;
    for (const std::vector<std::string>& pieces : seeds) {
        std::string bytes;
        for (size_t i = 0; i < pieces.size(); ++i)
            bytes += (i > 0 ? std::string(1, '\0') : std::string()) + pieces[i];
        Write(out / "server_notice", "notice" + std::to_string(++n), volbuild::ToBytes(bytes));
    }
}

// TIFF images as the builder writes them: every bit depth, uncompressed and
// LZW of both code orders, several strips, a palette, big-endian, a title;
// and Group 4 bilevel images.
void GraphicSeeds(const fs::path& out) {
    const fs::path dir = out / "graphic_tiff";
    unsigned n = 0;
    for (unsigned bits : {1u, 4u, 8u}) {
        for (unsigned compression : {1u, 5u}) {
            if (bits == 1 && compression == 5)
                continue;
            volbuild::TiffImageSpec spec;
            spec.width = 37;
            spec.height = 21;
            spec.bitsPerSample = bits;
            spec.compression = compression;
            spec.rowsPerStrip = n % 2 ? 5 : 0;
            spec.bigEndian = n == 3;
            spec.title = n == 1 ? "Figure 1" : "";
            if (bits == 8 && compression == 1) {
                spec.photometric = 3;
                spec.colorMap.assign(3 << bits, 0);
                for (size_t i = 0; i < spec.colorMap.size(); ++i)
                    spec.colorMap[i] = static_cast<uint16_t>(i * 257);
            }
            Write(dir, "tiff" + std::to_string(++n), SeedTiff(spec));
            if (compression == 5) {
                spec.lzwOrder = volbuild::LzwOrder::kOldStyle;
                Write(dir, "tiff" + std::to_string(++n), SeedTiff(spec));
            }
        }
    }
    for (uint32_t rowsPerStrip : {0u, 8u}) {
        volbuild::TiffImageSpec spec;
        spec.width = 64;
        spec.height = 24;
        spec.bitsPerSample = 1;
        spec.photometric = 1;  // black is zero: white samples are 1 bits
        spec.rowsPerStrip = rowsPerStrip;
        spec.samples.assign(8 * 24, 0xFF);
        volbuild::Bytes tif = volbuild::TiffImage(spec);
        SetTiffShort(tif, 259, 4);
        Write(dir, "g4_" + std::to_string(rowsPerStrip), tif);
    }
}

// A settings file and DDE strings as the program's tests write them.
void ProgramSettingsSeeds(const fs::path& out) {
    Write(out / "settings_file", "full",
          volbuild::ToBytes("[GENERAL]\nVERSION=2\nSAVE_WINDOWPOS=1\nHOLDINGS_DIRECTORY=H:\\HOLD\n"
                            "[SCHEME1]\nHit_Hilite=10, 20 30\nPanel_Colour=1,2,3\n"
                            "[SCHEME2]\nTitle_Colour=1\t2\t3\n"
                            "[NEB]\nNEBPATH=N:\\\nUSERNAME.alpha=anna\nPASSWORD.alpha=x\n"
                            "[SHOW]\nFONT=Arial,10,0,0,0,400,0,0,0,0,0,0,0,0\nLABELS=2\n"
                            "[PRINT]\nFIXED_PITCH_FONT=Courier-LD\nSOFT_LIMIT=40\n"
                            "[DOWNLOAD]\nLINE_BREAKS=1\nBREAK_CHAR=80\nRECORDS_DRIVES=A,C,\n"
                            "[FONT]\nOEM=1\n"));
    Write(out / "dde_command", "search", volbuild::ToBytes("[SEARCH[heart AND lung]]"));
    Write(out / "dde_command", "open", volbuild::ToBytes("OPENDB [MINI LARGE]"));
}

// A connection file and command lines as the program's tests write them, and
// database setting texts.
void ProgramSeeds(const fs::path& out) {
    Write(out / "connection_file", "full",
          volbuild::ToBytes("/* Lorvanex connection */\nname = Lorvanex connection\n"
                            "version = 1.0\nserver = neb1 /* the library */\nusername = ann\n"
                            "database = MINI LARGE\nsearch = heart AND lung\n"));
    Write(out / "command_line", "options",
          volbuild::ToBytes("-dMINI -dLARGE -h C:\\HIST\\saved.his -cD:\\conn.neb"));
    Write(out / "command_line", "drives", volbuild::ToBytes("  -lD  -lE,F   MINI"));
    // Database setting texts; a NUL list of member names after name patterns.
    const std::string dates = std::string("19900101") + '\0' + "19951231";
    Write(out / "database_texts", "dates", volbuild::ToBytes(dates));
    Write(out / "database_texts", "sort", volbuild::ToBytes("TI,AU,d"));
    Write(out / "database_texts", "kind", volbuild::ToBytes("MINI, distinct"));
    const std::string members =
        std::string("MINI* large\nMINI") + '\0' + "MINI2" + '\0' + "LARGE" + '\0' + '\0';
    Write(out / "database_texts", "members", volbuild::ToBytes(members));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvfuzzseeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ignored;
    fs::remove_all(out, ignored);
    // Each volume puts the process state back as it starts and ends.
    VolumeSeeds(out);
    TypedSeeds(out);
    HistorySeeds(out);
    ConfigSeeds(out);
    LinkSeeds(out);
    SessionSeeds(out);
    ReplySeeds(out);
    PageSeeds(out);
    ProgramSeeds(out);
    ProgramSettingsSeeds(out);
    GraphicSeeds(out);
    CookedSeeds(out);
    NoticeSeeds(out);
    return 0;
}
