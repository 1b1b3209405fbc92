// Record text files over builder fixtures: plain and compressed records,
// full-text parts, sizes, record selection and its failures.
#include "core/dbfiles/rectext.h"

#include <string>
#include <vector>

#include "core/dbfiles/tests/rectext_test_support.h"
#include "core/runtime/cfgitems.h"

namespace rectext_test {

using rttest::Bytes;
using rttest::OpenText;
using volbuild::RecordTextForm;
using volbuild::RecordTextOptions;
using volbuild::StoredField;
using volbuild::StoredRecord;

// A long text of words from a fixed list (enough to span several entries of
// 0xFFFF bits once coded, and to make paged arrays).
std::string Words(size_t bytes, unsigned seed) {
    // The same seed gives the same text, because unsigned arithmetic wraps in a defined way. Tests
    // can therefore build a long text without storing it.
    static const char* kWords[] = {"heart", "lung", "cancer", "risk",  "liver",    "disease",
                                   "the",   "of",   "and",    "study", "patients", "clinical"};
    std::string s;
    unsigned x = seed;
    // Whole words are added until the size is reached, so the result may run over by up to 9
    // bytes: at 11999 of 12000, "clinical. " still adds 10.
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += kWords[(x >> 16) % 12];
        s += (x >> 8) % 7 == 0 ? ". " : " ";
    }
    return s;
}

// Turns number and text pairs into a stored record, in the order given. Full-text parts are
// optional and many tests add them later.
StoredRecord Rec(std::vector<std::pair<uint16_t, std::string>> fields,
                 std::vector<std::string> fullText = {}) {
    StoredRecord r;
    for (auto& f : fields)
        r.fields.push_back(StoredField{f.first, Bytes(f.second)});
    for (auto& t : fullText)
        r.fullText.push_back(Bytes(t));
    return r;
}

// The tests rely on positions: record 0 is short, record 1 has a long field and a gap from 3 to
// 200, and record 2 has field 2 alone, so a lookup cannot count on field 1 being there.
std::vector<StoredRecord> SampleRecords(bool lineFeeds) {
    std::string lf = lineFeeds ? "\n" : "";
    return {
        Rec({{1, "heart lung" + lf}, {2, "lung cancer risk. the heart" + lf}}),
        Rec({{1, Words(12000, 7) + lf}, {3, "x" + lf}, {200, "last field" + lf}}),
        Rec({{2, "only the second" + lf}}),
    };
}

class RecordTextTest : public rttest::DbFilesTest {};

// Every field of every record reads back; absent numbers read empty.
TEST_F(RecordTextTest, PlainRecordsReadBackFieldForField) {
    // Plain texts are stored with their closing line feed, hence true here and false in the
    // compressed test.
    auto records = SampleRecords(true);
    auto w = WriteText(records, {});
    OpenText t(w.t0, "", false);
    ASSERT_TRUE(t.ok());
    for (size_t r = 0; r < records.size(); ++r) {
        ASSERT_EQ(t.Set(w.files.headerOffsets[r]), 1) << r;
        for (auto& f : records[r].fields) {
            int length = 0;
            std::string text = t.Read(f.number, &length);
            std::string want = rttest::Str(f.text);
            // Read and Size differ by one on purpose: for "heart lung\n" Read gives 10 characters
            // without the line feed, while Size gives the stored 11.
            EXPECT_EQ(length, static_cast<int>(want.size()) - 1) << "line feed not counted";
            EXPECT_EQ(text + "\n", want) << r << "/" << f.number;
            EXPECT_EQ(t.Size(f.number), static_cast<int>(want.size()));
        }
        // Numbers below, between and above the ones in use, since a search through the header may
        // go wrong at each of these places. An absent field is no error, as the last check of the
        // test confirms.
        for (u32 absent : {0u, 4u, 150u, 255u}) {
            int length = -1;
            EXPECT_EQ(t.Read(absent, &length), "");
            EXPECT_EQ(length, 0);
            EXPECT_EQ(t.Size(absent), 0);
        }
    }
    // The file was opened without full text, which is answered with -1. A file opened with it
    // answers 0 for a record that has no parts.
    EXPECT_EQ(t->CountFields(t.get()), -1);
    EXPECT_EQ(LastErrorCode(), 0u);
}

// The header's last entry's stored length is not used: its text runs to H;
// two adjacent entries with one number read as one text.
TEST_F(RecordTextTest, PlainHeaderEntriesRunToTheHeaderAndJoin) {
    auto w = WriteText({Rec({{1, "alpha\n"}, {2, "beta\n"}, {3, "gamma\n"}})}, {});
    volbuild::Bytes text = w.files.text;
    u32 h = w.files.headerOffsets[0];
    // Entries are 4 bytes from h + 10, number first and length second. The third begins at h + 18,
    // so its length is at h + 20.
    volbuild::SetBE16(text, h + 10 + 8 + 2, 0xFFFF);  // last entry's length: garbage
    volbuild::SetBE16(text, h + 10 + 4, 1);           // entry 2 now continues field 1
    std::string t0 = Write("J.T0", text);
    OpenText t(t0, "", false);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.Set(h), 1);
    // Just the final line feed is dropped; the one where the two entries meet stays in the text.
    EXPECT_EQ(t.Read(1), "alpha\nbeta");
    EXPECT_EQ(t.Read(2), "");  // missing between present numbers
    EXPECT_EQ(t.Read(3), "gamma");
    // Six is "gamma\n" measured up to the header, which proves that the 0xFFFF written above was
    // ignored.
    EXPECT_EQ(t.Size(3), 6);
}

// One way of building the dictionary: with or without the built-in strings, and how many strings
// each model gets. The name becomes part of the test's name, so it must be unique and free of
// spaces.
struct CompressedCase {
    const char* name;
    bool builtins;
    unsigned strings;
    bool fullText;
};

class CompressedTest : public RecordTextTest, public testing::WithParamInterface<CompressedCase> {};

// Compressed fields decode to 0x02 and the stored text; raw fields are
// copied; a field of more than 65534 bits decodes as one run; full-text
// fields decode with the dictionary's highest model.
TEST_P(CompressedTest, RecordsDecodeFieldForField) {
    const CompressedCase& c = GetParam();
    auto records = SampleRecords(false);
    // Long enough that the coded field needs more than one header entry, since a single entry's
    // length has 16 bits.
    records[1].fields[0].text = Bytes(Words(40000, 3));
    if (c.fullText) {
        for (size_t r = 0; r < records.size(); ++r) {
            // The last part is empty on purpose: it must be counted but read as nothing.
            records[r].fullText = {Bytes("full text " + std::to_string(r)),
                                   Bytes(Words(300 + 100 * r, r)), Bytes("")};
        }
    }
    RecordTextOptions opt;
    opt.form = RecordTextForm::kCompressed;
    opt.builtinStrings = c.builtins;
    opt.stringsPerModel = c.strings;
    // Record 1 alone has a field 3, so this puts a raw field between coded ones, and the loop
    // below expects it back in the same shape as they are.
    opt.rawFields = {3};
    opt.fullText = c.fullText;
    auto w = WriteText(records, opt);
    OpenText t(w.t0, w.frq, c.fullText);
    ASSERT_TRUE(t.ok()) << LastErrorMsg();
    for (size_t r = 0; r < records.size(); ++r) {
        ASSERT_EQ(t.Set(w.files.headerOffsets[r]), 1) << r;
        for (auto& f : records[r].fields) {
            int length = 0;
            std::string text = t.Read(f.number, &length);
            EXPECT_EQ(text, "\x02" + rttest::Str(f.text)) << r << "/" << f.number;
            // The length counts the leading 0x02, and no line feed is taken off as in the plain
            // form.
            EXPECT_EQ(length, static_cast<int>(text.size()));
        }
        EXPECT_EQ(t.Read(4), "");
        if (!c.fullText)
            continue;
        // Three, because the empty part keeps its place in the table.
        ASSERT_EQ(t->CountFields(t.get()), 3);
        for (size_t i = 0; i < records[r].fullText.size(); ++i) {
            std::string want = rttest::Str(records[r].fullText[i]);
            // An empty part comes back without the 0x02 that opens the other texts.
            EXPECT_EQ(t.Read(256 + static_cast<u32>(i)), want.empty() ? "" : "\x02" + want);
        }
        int next = 0;
        EXPECT_EQ(t.Size(259, &next), 0);
        // Parts are numbered from 256, so three of them end at 258. Asking for 259 gives size 0
        // and leaves next at 259 instead of moving on.
        EXPECT_EQ(next, 259);
        EXPECT_EQ(t.Read(260), "");
    }
    // Field 1 of record 2 spans continuation entries: its size is the run's.
    ASSERT_EQ(t.Set(w.files.headerOffsets[1]), 1);
    int next = 0;
    // No single 16-bit length can exceed 65535, so this sum must come from several entries. It is
    // not the decoded length either, which is about 40000.
    EXPECT_GT(t.Size(1, &next), 65535);
    // Next skips the continuation entries and the gap, and names the following field present in
    // the record.
    EXPECT_EQ(next, 3);
    EXPECT_EQ(t.Size(200, &next), t.Size(200));
    // After the last ordinary field next is -1, unlike full-text parts, where it goes one past the
    // end.
    EXPECT_EQ(next, -1);
    EXPECT_EQ(LastErrorCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, CompressedTest,
                         testing::Values(CompressedCase{"Builtins", true, 12, false},
                                         CompressedCase{"FileStringsOnly", false, 20, false},
                                         CompressedCase{"NoStrings", true, 0, false},
                                         CompressedCase{"FullText", true, 12, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordTextTest, PlainFullTextFields) {
    auto records = SampleRecords(true);
    // The "TX" at the start is ordinary text to the reader and must come back with the rest.
    records[0].fullText = {Bytes("TXfirst part\n"), Bytes("second\n")};
    records[1].fullText = {};
    records[2].fullText = {Bytes(Words(5000, 9) + "\n")};
    RecordTextOptions opt;
    opt.fullText = true;
    auto w = WriteText(records, opt);
    OpenText t(w.t0, "", true);
    ASSERT_TRUE(t.ok());
    for (size_t r = 0; r < records.size(); ++r) {
        ASSERT_EQ(t.Set(w.files.headerOffsets[r]), 1) << r;
        // Record 1 has no parts and must give 0, not the -1 of a file opened without full text.
        ASSERT_EQ(t->CountFields(t.get()), static_cast<int>(records[r].fullText.size()));
        for (size_t i = 0; i < records[r].fullText.size(); ++i) {
            std::string want = rttest::Str(records[r].fullText[i]);
            int next = 0;
            EXPECT_EQ(t.Read(256 + static_cast<u32>(i)) + "\n", want);
            EXPECT_EQ(t.Size(256 + static_cast<u32>(i), &next), static_cast<int>(want.size()));
            // Next is always the number plus one, even for the last part: record 2 has just part
            // 256 and still gives 257. Callers have to stop by the count.
            EXPECT_EQ(next, 257 + static_cast<int>(i));
        }
        // Ordinary fields must stay readable when the record also carries a full-text table.
        EXPECT_EQ(t.Read(records[r].fields[0].number) + "\n",
                  rttest::Str(records[r].fields[0].text));
    }
}

// Selecting the current record again does no I/O; after the last
// deactivation the same record is read again.
TEST_F(RecordTextTest, SetRecordOnTheCurrentRecordReadsNothing) {
    auto w = WriteText(SampleRecords(true), {});
    OpenText t(w.t0, "", false);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.Set(w.files.headerOffsets[2]), 1);
    // Counted after the first selection, so any read made by the second one would show.
    u32 reads = VXFileNativeReadCount();
    ASSERT_EQ(t.Set(w.files.headerOffsets[2]), 1);
    EXPECT_EQ(VXFileNativeReadCount(), reads);
    t->DeActivate(t.get());
    // With the last activation gone the header is dropped and -1 marks that no record is current.
    // Activating again does not bring it back, so the record has to be selected anew.
    EXPECT_EQ(t->state.headerOffset, -1);
    EXPECT_EQ(t->state.header, nullptr);
    t->Activate(t.get());
    ASSERT_EQ(t.Set(w.files.headerOffsets[2]), 1);
    EXPECT_EQ(t.Read(2), "only the second");
}

// A record that cannot be read leaves no record current: the earlier one
// is never served in its place.
TEST_F(RecordTextTest, FailedSetRecordForgetsTheEarlierRecord) {
    auto w = WriteText(SampleRecords(true), {});
    OpenText t(w.t0, "", false);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.Set(w.files.headerOffsets[0]), 1);
    // An offset 100 bytes past the end of the file, where no header can be read.
    EXPECT_EQ(t.Set(static_cast<u32>(w.files.text.size()) + 100), 0);
    EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE);
    ClearError();
    EXPECT_EQ(t->state.headerOffset, -1);
    EXPECT_EQ(t.Read(1), "");
    EXPECT_EQ(t.Size(1), 0);
    // A pending error stops the readers at once.
    ASSERT_EQ(t.Set(w.files.headerOffsets[0]), 1);
    // The pending error blocks the reader but does not disturb the current record: once cleared,
    // the same field reads without another selection.
    SetError(2);
    EXPECT_EQ(t.Read(1), "");
    ClearError();
    EXPECT_EQ(t.Read(1), "heart lung");
}

TEST_F(RecordTextTest, CreationFailuresSetErrors) {
    auto w = WriteText(SampleRecords(true), {});
    struct Case {
        const char* text;
        const char* dictionary;
        u32 error;
    } cases[] = {
        {nullptr, nullptr, ERR_SETTING_MISSING},
        {"missing.T0", nullptr, ERR_OPEN_FILE},
        {"", "missing.FRQ", ERR_OPEN_FILE},
    };
    for (const Case& c : cases) {
        // In the table a null text means no path at all, an empty one the good fixture, and
        // anything else a file that does not exist. The third case thus fails on its dictionary
        // alone.
        std::string text = c.text ? (*c.text ? Path(c.text) : w.t0) : "";
        std::string dictionary = c.dictionary ? Path(c.dictionary) : "";
        TxtFileObject_t obj;
        EXPECT_EQ(TxtFilePtrCreate(&obj, c.text ? text.c_str() : nullptr,
                                   c.dictionary ? dictionary.c_str() : nullptr, 0),
                  0);
        EXPECT_EQ(LastErrorCode(), c.error);
        ClearError();
        obj.Destroy(&obj);  // safe after a failed creation
    }
    ConfigObject_t config;
    ConfigPtrCreate(&config);
    TxtFileObject_t obj;
    // Nothing has been stored in the configuration yet, so the record text setting is missing.
    EXPECT_EQ(TxtFilePtrCreateFromConfig(&obj, &config), 0);
    EXPECT_EQ(LastErrorCode(), ERR_SETTING_MISSING);
    ClearError();
    ConfigActivate(&config);
    // Items are stored while the configuration is active, and the size includes the closing zero
    // byte of the path.
    ConfigStoreItem(&config, CFG_21_RECORD_TEXT, w.t0.c_str(), static_cast<u32>(w.t0.size()) + 1);
    ConfigDeActivate(&config);
    // Creation works although the configuration was deactivated just before, so the stored item
    // outlasts that.
    ASSERT_EQ(TxtFilePtrCreateFromConfig(&obj, &config), 1);
    // The object made from the configuration goes through its full cycle: activate, select,
    // deactivate, destroy.
    obj.Activate(&obj);
    ASSERT_EQ(obj.SetRecord(&obj, w.files.headerOffsets[0], 0), 1);
    obj.DeActivate(&obj);
    obj.Destroy(&obj);
    ConfigDestroy(&config);
}

}  // namespace rectext_test
