// The table of contents over the JRNL fixture in its forms: moving through
// the upper tree and the records' lower trees, locating records and parts of
// records, what entries stand for, disabled tables and damaged files.
#include "core/dbfiles/toc.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "core/dbfiles/tests/volume_db_test_support.h"
#include "core/runtime/cfgitems.h"

namespace toc_test {

using volbuild::Bytes;

// The top byte is widened to u32 before the shift. As a promoted int, a byte of 0x80 or more would
// be shifted into the sign bit, and the child words read here do use bit 31.
u32 LE32(const Bytes& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (u32{b.at(at + 3)} << 24);
}
// A file that cannot be opened gives an empty buffer, not an error.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length at the start of a plain lower tree in T0 has its high byte first, unlike the words of
// the SLC file.
u32 BE16(const Bytes& b, size_t at) {
    return (b.at(at) << 8) | b.at(at + 1);
}

struct Form {
    const char* name;
    volbuild::JrnlOptions options;
};

// Both feature forms are crossed with both text forms, so a failure in one entry alone points at
// that pairing.
const Form kForms[] = {
    {"new plain", {volbuild::FeatureForm::kNew, volbuild::RecordTextForm::kPlain}},
    {"new compressed", {volbuild::FeatureForm::kNew, volbuild::RecordTextForm::kCompressed}},
    {"old plain", {volbuild::FeatureForm::kOld, volbuild::RecordTextForm::kPlain}},
    {"old compressed", {volbuild::FeatureForm::kOld, volbuild::RecordTextForm::kCompressed}},
};

class TOCTest : public dbtest::VolumeDbTest {
  protected:
    // Builds JRNL and opens it; the table of contents is activated.
    TOCObject_t* OpenJrnl(const volbuild::JrnlOptions& options = {}) {
        built_ = volbuild::BuildJrnl(VolumeDir("JRNL1"), options);
        return OpenToc("JRNL");
    }

    // Opens what is on disk without building it, so a test can damage the files first. When the
    // database does not open, toc_ and db_ stay null and CloseToc passes over them.
    TOCObject_t* OpenToc(const std::string& code) {
        VirtualDatabase_t* db = Open(code);
        if (!db)
            return nullptr;
        // The database is activated before its table of contents; CloseToc undoes the two in the
        // reverse order.
        db->Activate(db);
        db_ = db;
        toc_ = db->toc;
        toc_->Activate(toc_);
        return toc_;
    }

    // Can be called again after it has run: the pointers are cleared, so the call from TearDown
    // does not close a table that a loop has already closed.
    void CloseToc() {
        // Testing toc_ alone is enough, because OpenToc sets db_ together with it.
        if (toc_) {
            toc_->DeActivate(toc_);
            db_->DeActivate(db_);
            Close(db_);
        }
        toc_ = nullptr;
        db_ = nullptr;
        DestroyList();
        // The next test of the loop rewrites the same files.
        VXFileResetForTests();
    }

    void TearDown() override {
        CloseToc();
        dbtest::VolumeDbTest::TearDown();
    }

    // The JRNL volume's file with this extension.
    std::string JrnlFile(const std::string& ext) const {
        return VolumeDir("JRNL1") + "/JRNL." + ext;
    }

    // The field starts as "?", so a GetRecord that leaves it unwritten does not pass for one that
    // answers an empty field.
    std::string Field(int* answer = nullptr, i32* record = nullptr) {
        char field[TOC_FIELD_SIZE] = "?";
        i32 r = 0;
        const int a = toc_->GetRecord(toc_, nullptr, &r, field);
        if (answer)
            *answer = a;
        if (record)
            *record = r;
        return field;
    }

    volbuild::VolumeResult built_;
    VirtualDatabase_t* db_ = nullptr;
    TOCObject_t* toc_ = nullptr;
};

TEST_F(TOCTest, WalksTheUpperTree) {
    TOCObject_t* toc = OpenJrnl();
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->enabled, 1u);
    TOCData_t e{};
    ASSERT_EQ(toc->Top(toc, &e), 1);
    EXPECT_EQ(e.type, TOC_TYPE_UPPER);
    EXPECT_EQ(e.level, 1);
    EXPECT_STREQ(e.title, "Journal of Tests");
    EXPECT_EQ(e.hasChildren, 1);
    // Levels count from 1 and indexes from 0, so the root is level 1, index 0.
    EXPECT_EQ(e.index, 0);
    EXPECT_STREQ(e.databaseId, "JRNL");
    EXPECT_EQ(e.record, 1);
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(toc->Count(toc), 1u);
    // Up at the root leaves it as it was.
    EXPECT_EQ(toc->Up(toc, &e), 0);
    EXPECT_EQ(toc->Count(toc), 1u);

    ASSERT_EQ(toc->Down(toc, &e), 1);
    EXPECT_STREQ(e.title, "Volume 1 (1998)");
    EXPECT_EQ(e.level, 2);
    EXPECT_EQ(toc->Count(toc), 2u);
    ASSERT_EQ(toc->Select(toc, &e, 1), 1);
    EXPECT_STREQ(e.title, "Volume 2 (1999)");
    EXPECT_EQ(e.record, 7);
    // A copy goes into the refused call, to show that a failed Select leaves the caller's entry as
    // it was. Index 2 is the first one past the two volumes.
    TOCData_t unchanged = e;
    EXPECT_EQ(toc->Select(toc, &unchanged, 2), 0);
    EXPECT_STREQ(unchanged.title, "Volume 2 (1999)");
    ASSERT_EQ(toc->Down(toc, &e), 1);
    EXPECT_STREQ(e.title, "Issue 1");
    EXPECT_EQ(e.level, 3);
    // Up comes back to the entry that Down went through, index 1 here, and not to the first entry
    // of the node.
    ASSERT_EQ(toc->Up(toc, &e), 1);
    EXPECT_STREQ(e.title, "Volume 2 (1999)");
    EXPECT_EQ(e.index, 1);
    // A title with a hidden block and a line end.
    toc->Select(toc, &e, 0);
    ASSERT_EQ(toc->Down(toc, &e), 1);
    EXPECT_STREQ(e.title, "Issue 1 Spring");
    // A leaf: Down leaves the node as it was.
    ASSERT_EQ(toc->Down(toc, &e), 1);
    EXPECT_STREQ(e.title, "Article 1: heart valves");
    EXPECT_EQ(e.hasChildren, 0);
    EXPECT_EQ(toc->Down(toc, &e), 0);
    EXPECT_EQ(toc->Count(toc), 3u);
    int answer = -1;
    i32 record = 0;
    // In the upper tree GetRecord answers 0 with an empty field, yet still gives the record the
    // entry stands for.
    EXPECT_EQ(Field(&answer, &record), "");
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(record, 1);
}

TEST_F(TOCTest, LocatesRecordsAndPartsInEveryForm) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const bool old = form.options.feature == volbuild::FeatureForm::kOld;
        TOCObject_t* toc = OpenJrnl(form.options);
        ASSERT_NE(toc, nullptr);
        TOCData_t e{};
        // Without a field the search ends in the upper tree, at the article on level 4. With
        // "#257" it goes on into the record's lower tree, where levels start at 1 again.
        ASSERT_EQ(toc->LocateRecord(toc, nullptr, 7, nullptr, &e), 1);
        EXPECT_STREQ(e.title, "Article 7: bone density");
        EXPECT_EQ(e.level, 4);
        EXPECT_EQ(e.record, 7);
        int answer = -1;
        i32 record = 0;
        EXPECT_EQ(Field(&answer, &record), "");
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(record, 7);

        ASSERT_EQ(toc->LocateRecord(toc, nullptr, 3, "#257", &e), 1);
        EXPECT_EQ(e.type, TOC_TYPE_LOWER);
        EXPECT_STREQ(e.title, "1.1 Background");
        EXPECT_EQ(e.level, 2);
        EXPECT_EQ(e.record, 3);
        EXPECT_EQ(e.number, 257);
        EXPECT_EQ(Field(&answer, &record), "#257");
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(record, 3);

        // Up into the top node: the level markers, then the root title.
        ASSERT_EQ(toc->Up(toc, &e), 1);
        EXPECT_STREQ(e.title, "1 Introduction");
        EXPECT_EQ(e.level, 1);
        // In this node the root title is at index 4 and the introduction at 5. The indexes
        // selected below count on that layout.
        EXPECT_EQ(e.index, 5);
        EXPECT_EQ(e.number, 256);
        EXPECT_EQ(toc->Count(toc), 7u);  // six stored, one shown more
        ASSERT_EQ(toc->Select(toc, &e, 4), 1);
        EXPECT_STREQ(e.title, "Journal of Tests");
        EXPECT_EQ(e.number, 1);
        ASSERT_EQ(toc->Select(toc, &e, 0), 1);
        EXPECT_EQ(e.type, TOC_TYPE_LOWER);
        // The two feature forms number this entry differently, 255 against 0, but GetRecord gives
        // the same field "*R" for both.
        EXPECT_EQ(e.number, old ? 255 : 0);
        EXPECT_EQ(Field(), "*R");
        // Up again: back in the upper tree at article 3.
        ASSERT_EQ(toc->Up(toc, &e), 1);
        EXPECT_EQ(e.type, TOC_TYPE_UPPER);
        EXPECT_STREQ(e.title, "Article 3: liver enzymes");
        EXPECT_EQ(e.index, 2);
        EXPECT_EQ(e.level, 4);
        EXPECT_EQ(e.hasChildren, 1);

        // Record 5: the abstract names field 2 by its short name.
        ASSERT_EQ(toc->LocateRecord(toc, nullptr, 5, "#258", &e), 1);
        EXPECT_STREQ(e.title, "2 Discussion");
        ASSERT_EQ(toc->Select(toc, &e, 5), 1);
        EXPECT_STREQ(e.title, "Abstract");
        // Only the new form names the part by letters; the old one falls back on its number. The
        // title entry below differs in the same way, "TI" against "*R".
        EXPECT_EQ(Field(), old ? "#256" : "AB");
        toc->Select(toc, &e, 4);
        EXPECT_EQ(Field(), old ? "*R" : "TI");

        // Below the first record: the first entry all the way down.
        ASSERT_EQ(toc->LocateRecord(toc, nullptr, 0, nullptr, &e), 1);
        EXPECT_STREQ(e.title, "Article 1: heart valves");
        // The last record: the entry without a record stays after it.
        ASSERT_EQ(toc->LocateRecord(toc, nullptr, 12, nullptr, &e), 1);
        EXPECT_STREQ(e.title, "Article 12: nerve repair");
        ASSERT_EQ(toc->Select(toc, &e, 3), 1);
        EXPECT_STREQ(e.title, "Erratum");
        // -1 marks an entry without a record of its own. GetRecord then climbs the path for one,
        // so its answer differs from e.record.
        EXPECT_EQ(e.record, -1);
        EXPECT_EQ(Field(&answer, &record), "");
        EXPECT_EQ(record, 10);  // from "Issue 2" above it
        EXPECT_EQ(LastErrorCode(), 0u);
        CloseToc();
    }
}

TEST_F(TOCTest, LowerTreesLieWhereTheFullTextBegins) {
    // The base rounds an odd end of header up: some tree of the forms has one.
    bool odd = false;
    int i = 0;
    for (const Form& form : kForms) {
        volbuild::VolumeResult r =
            volbuild::BuildJrnl(Path("FORM" + std::to_string(i++)), form.options);
        const Bytes& t0 = r.databases[0].files.at("T0");
        const Bytes& slc = r.databases[0].files.at("SLC");
        // The file is scanned word by word instead of being parsed, so bytes of titles may pass
        // for child words. The bound against the size of T0 drops values that cannot be offsets
        // there.
        for (size_t at = 0; at + 12 <= slc.size(); at += 4) {
            const u32 child = LE32(slc, at);
            if (!(child & 0x80000000u))
                continue;
            // Bit 31 marks a child in the record text and the other 31 bits are its offset:
            // 0x80000120 stands for offset 0x120 in T0.
            const u32 h = child & 0x7FFFFFFFu;
            if (h >= t0.size())
                continue;
            // Compressed text starts with a 2-byte length, low byte first; plain text has 10 bytes
            // of header, with the length in the first two. With h = 100 and a length of 5 the ends
            // are 107 and 115, both odd.
            const u32 end = form.options.text == volbuild::RecordTextForm::kCompressed
                                ? h + 2 + (t0[h] | (t0[h + 1] << 8))
                                : h + 10 + BE16(t0, h);
            odd = odd || (end % 2 == 1);
        }
    }
    // This checks the fixture, not the reader: if no tree ended on an odd offset, the locating
    // tests would pass without the rounding ever being needed.
    EXPECT_TRUE(odd);
}

TEST_F(TOCTest, DisabledWithoutTheFile) {
    // "!10" = 1 without ":40": disabled, and "!10" becomes 0.
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.settings.push_back({CFG_BANG10_TOC, "1"});
    volbuild::VolumeSpec v;
    v.label = "MINI1";
    v.databases.push_back(spec);
    volbuild::BuildVolume(VolumeDir("MINI1"), v);
    TOCObject_t* toc = OpenToc("MINI");
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->enabled, 0u);
    // The default of -1 differs from the expected 0, so an item that had been removed would not
    // pass for one set to 0.
    EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_BANG10_TOC, -1), 0);
    TOCData_t e{};
    EXPECT_EQ(toc->Top(toc, &e), 0);
    EXPECT_EQ(toc->Count(toc), 0u);
    EXPECT_EQ(toc->LocateRecord(toc, nullptr, 1, nullptr, &e), 0);
    // A disabled table answers 0 even when no place is given for the record and the field.
    EXPECT_EQ(toc->GetRecord(toc, nullptr, nullptr, nullptr), 0);
}

TEST_F(TOCTest, MissingRecordTextFailsTheCreation) {
    auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(config);
    // The lengths include the NUL: "1" takes 2 bytes and the path below takes 11 characters and 1.
    ConfigStoreItem(config, CFG_BANG10_TOC, "1", 2);
    ConfigStoreItem(config, CFG_40_TOC, "C:\\JRNL.SLC", 12);
    ConfigDeActivate(config);
    // The null second argument leaves the table without record text. An error is set, but an
    // object still comes back, disabled, and the caller has to destroy and free it.
    mmHandle h = LocalTOCCreate(config, nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_SETTING_MISSING);
    auto* toc = static_cast<TOCObject_t*>(h);
    EXPECT_EQ(toc->enabled, 0u);
    toc->Destroy(toc);
    mmFree(h);
    ClearError();
    ConfigDestroy(config);
    mmFree(config);
}

// Rewrites a JRNL file through a change of its bytes.
template <typename Change>
void Patch(const std::string& path, Change change) {
    // The whole file is read, changed and written back, so this has to run after the build and
    // before the table is opened.
    Bytes b = ReadBytes(path);
    change(b);
    volbuild::WriteFile(path, b);
}

// The log is a global because the handler receives only the format and its arguments, with no
// pointer of the test's own.
std::string g_debugLog;
int CaptureDebug(const char* format, va_list args) {
    // vsnprintf cuts a longer message to 511 characters and still ends it with a NUL.
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    g_debugLog += line;
    return 0;
}

TEST_F(TOCTest, DamagedFilesStopTheMove) {
    // The message names the offset (its file follows, cut to the buffer),
    // the debug log the check and the file.
    struct Case {
        const char* name;
        // The first change sets the root's entry count: 5000 entries of 12 bytes after 8 of header
        // would need 60008 bytes. The second moves the first entry's title offset to 10 bytes past
        // the end.
        void (*change)(Bytes& slc);
        const char* check;
        u32 (*offset)(const Bytes& slc);  // of the damage, in the file as built
    } cases[] = {
        {"node past the end", [](Bytes& slc) { volbuild::SetLE16(slc, 0, 5000); },
         "upper node entries past the end of the file", [](const Bytes&) { return 0u; }},
        {"title past the end",
         [](Bytes& slc) { volbuild::SetLE32(slc, 8, static_cast<u32>(slc.size()) + 10); },
         "title past the end of the file",
         [](const Bytes& slc) { return static_cast<u32>(slc.size()) + 10; }},
    };
    CoreDebug = 1;
    NativeSetDebugHandler(CaptureDebug);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, so text left by the one before cannot satisfy the
        // searches below.
        g_debugLog.clear();
        volbuild::BuildJrnl(VolumeDir("JRNL1"));
        const u32 offset = c.offset(ReadBytes(JrnlFile("SLC")));
        Patch(JrnlFile("SLC"), c.change);
        TOCObject_t* toc = OpenToc("JRNL");
        // Opening still succeeds: the damage comes to light only when a move reads the node or the
        // title.
        ASSERT_NE(toc, nullptr);
        TOCData_t e{};
        EXPECT_EQ(toc->Top(toc, &e), 0);
        EXPECT_EQ(LastErrorCode(), TOC_ERR_DAMAGED);
        const std::string where = "offset " + std::to_string(offset) + " of ";
        // rfind with position 0 compares the start of the message only, since the file name after
        // it may be cut.
        EXPECT_EQ(std::string(LastErrorMsg())
                      .rfind("Error 013A: The table of contents is damaged: " + where, 0),
                  0u)
            << LastErrorMsg();
        EXPECT_NE(g_debugLog.find("Corrupt: " + std::string(c.check) + " (toc_reader.cpp:"),
                  std::string::npos)
            << g_debugLog;
        EXPECT_NE(g_debugLog.find(where), std::string::npos) << g_debugLog;
        EXPECT_NE(g_debugLog.find(".SLC"), std::string::npos) << g_debugLog;
        EXPECT_EQ(toc->LocateRecord(toc, nullptr, 3, "#257", &e), 0);
        ClearError();
        CloseToc();
    }
}

TEST_F(TOCTest, ChildPointingBackUpStopsTheWalk) {
    volbuild::BuildJrnl(VolumeDir("JRNL1"));
    // The volumes node's first entry leads to the volumes node itself.
    Patch(JrnlFile("SLC"), [](Bytes& slc) {
        // A node is 8 bytes of header and then entries of 12: title offset, child, first record.
        // The first entry's child is therefore at 8 + 4 = 12.
        const u32 volumes = LE32(slc, 12);
        volbuild::SetLE32(slc, volumes + 8 + 4, volumes);
    });
    TOCObject_t* toc = OpenToc("JRNL");
    ASSERT_NE(toc, nullptr);
    TOCData_t e{};
    ASSERT_EQ(toc->Top(toc, &e), 1);
    ASSERT_EQ(toc->Down(toc, &e), 1);
    // This child is the node the position is already in. Following it would deepen the path
    // without end, so the move is refused and reported as damage.
    EXPECT_EQ(toc->Down(toc, &e), 0);
    EXPECT_EQ(LastErrorCode(), TOC_ERR_DAMAGED);
    EXPECT_STREQ(e.title, "Volume 1 (1998)");  // still at the volumes
    ClearError();
    // The way to record 3 leads through Volume 1, so locating it runs into the same loop.
    EXPECT_EQ(toc->LocateRecord(toc, nullptr, 3, nullptr, &e), 0);
    EXPECT_EQ(LastErrorCode(), TOC_ERR_DAMAGED);
    ClearError();
}

TEST_F(TOCTest, NoRecordOnThePathAndShortHiddenBlocks) {
    volbuild::BuildJrnl(VolumeDir("JRNL1"));
    Patch(JrnlFile("SLC"), [](Bytes& b) {
        // No upper entry gives a record: every first-record word -1 (nodes
        // end where the first title begins).
        const u32 titles = LE32(b, 8);
        for (u32 node = 0; node < titles;) {
            const u32 n = b[node] | (b[node + 1] << 8);
            for (u32 i = 0; i < n; ++i)
                volbuild::SetLE32(b, node + 8 + 12 * i + 8, 0xFFFFFFFF);
            // The nodes lie one after another, so the size of one gives the start of the next:
            // with 2 entries it is 8 + 24 = 32 bytes on.
            node += 8 + 12 * n;
        }
        // The hidden block in "Issue 1" claims a length of 0.
        for (size_t at = 0; at + 5 < b.size(); ++at)
            if (b[at] == 0x06)
                volbuild::SetLE16(b, at + 3, 0);
    });
    TOCObject_t* toc = OpenToc("JRNL");
    ASSERT_NE(toc, nullptr);
    TOCData_t e{};
    ASSERT_EQ(toc->Top(toc, &e), 1);
    ASSERT_EQ(toc->Down(toc, &e), 1);
    ASSERT_EQ(toc->Down(toc, &e), 1);
    // The intact file gives "Issue 1 Spring" here. A hidden block too short to be stepped over
    // ends the title instead.
    EXPECT_STREQ(e.title, "Issue 1");
    ASSERT_EQ(toc->Down(toc, &e), 1);
    // The third article is chosen because it has a lower tree to go down into.
    toc->Select(toc, &e, 2);
    ASSERT_EQ(toc->Down(toc, &e), 1);
    EXPECT_EQ(e.type, TOC_TYPE_LOWER);
    int answer = -1;
    i32 record = 0;
    Field(&answer, &record);
    EXPECT_EQ(answer, 0);
    // With no record on the entry or above it, the search up the path ends at -1, and that is not
    // an error.
    EXPECT_EQ(record, -1);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(TOCTest, LowerTreeOutsideTheRecordText) {
    volbuild::VolumeResult r = volbuild::BuildJrnl(VolumeDir("JRNL1"));
    const Bytes& slc = r.databases[0].files.at("SLC");
    const size_t size = r.databases[0].files.at("T0").size();
    u32 h = 0;
    // Stops at the first word that has bit 31 set and whose offset lies inside T0, as h is then no
    // longer 0.
    for (size_t at = 0; at + 4 <= slc.size() && !h; at += 4)
        if ((LE32(slc, at) & 0x80000000u) && (LE32(slc, at) & 0x7FFFFFFFu) < size)
            h = LE32(slc, at) & 0x7FFFFFFFu;
    ASSERT_NE(h, 0u);
    // The length at the start of this lower tree becomes 65520, which puts the end of its header
    // beyond the record text.
    Patch(JrnlFile("T0"), [h](Bytes& t0) { volbuild::SetBE16(t0, h, 0xFFF0); });
    TOCObject_t* toc = OpenToc("JRNL");
    ASSERT_NE(toc, nullptr);
    TOCData_t e{};
    EXPECT_EQ(toc->LocateRecord(toc, nullptr, 3, "#257", &e), 0);
    EXPECT_EQ(LastErrorCode(), TOC_ERR_DAMAGED);
    ClearError();
}

// Walks every entry below the current node, depth first, to a bound.
void Walk(TOCObject_t* toc, int depth, int* visits) {
    const u32 n = toc->Count(toc);
    for (u32 i = 0; i < n && *visits < 400; ++i) {
        TOCData_t e{};
        // One unreadable entry does not end the walk; the entries after it are still tried.
        if (!toc->Select(toc, &e, static_cast<i32>(i)))
            continue;
        ++*visits;
        char field[TOC_FIELD_SIZE];
        i32 record;
        toc->GetRecord(toc, nullptr, &record, field);
        // The toc object holds the position itself, so each Down that succeeds needs its Up before
        // the loop selects the next entry of this node.
        if (depth < 12 && toc->Down(toc, &e)) {
            Walk(toc, depth + 1, visits);
            toc->Up(toc, &e);
        }
    }
}

TEST_F(TOCTest, SeededSweepOfDamagedFiles) {
    volbuild::VolumeResult r = volbuild::BuildJrnl(VolumeDir("JRNL1"));
    const Bytes slc = r.databases[0].files.at("SLC");
    const Bytes t0 = r.databases[0].files.at("T0");
    // The seed is fixed, so each run makes the same damage and a failing round can be repeated.
    std::mt19937 rng(155);
    // The bytes are taken by value: each round starts from the good file, and damage does not pile
    // up.
    auto damage = [&rng](Bytes b) {
        if (rng() % 4 == 0) {
            // One time in four the file is cut short, to anything from 0 bytes to one less than
            // its size.
            b.resize(rng() % b.size());
        } else {
            // Otherwise 1 to 4 places are changed. The value for the xor runs from 1 to 255 and is
            // never 0, so each step alters its byte.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i)
                b[rng() % b.size()] ^= static_cast<u8>(1 + rng() % 255);
        }
        return b;
    };
    for (int round = 0; round < 40; ++round) {
        volbuild::WriteFile(JrnlFile("SLC"), damage(slc));
        // T0 is damaged in odd rounds only; in even rounds the SLC file alone is at fault.
        volbuild::WriteFile(JrnlFile("T0"), round % 2 ? damage(t0) : t0);
        TOCObject_t* toc = OpenToc("JRNL");
        // Damage may already stop the opening. CloseToc is not reached then, so the list is
        // destroyed here before the next round.
        if (!toc) {
            ClearError();
            DestroyList();
            continue;
        }
        TOCData_t e{};
        int visits = 0;
        // No answers are checked in the sweep: a move may succeed or fail, as long as it returns.
        if (toc->Top(toc, &e))
            Walk(toc, 0, &visits);
        // The fixture's records are 1 to 12, so this also asks for one below the first and one
        // past the last.
        for (i32 rec = 0; rec <= 13; ++rec)
            toc->LocateRecord(toc, nullptr, rec, "#257", &e);
        ClearError();
        CloseToc();
    }
}

}  // namespace toc_test
