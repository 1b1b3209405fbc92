// Tests of local field tables over the builder's old (.F) and new (.DFF)
// feature files: settings, fields, CORE options, table-of-contents
// information, damaged files, the help pipe and provider fields.
#include "core/dbfiles/localfields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/features.h"

namespace {

using volbuild::Bytes;

// Fills in the name, number and long name and leaves the other members at their FieldDef defaults,
// so a test changes just the property it is about, as OldSpec does with ownIndex and numeric.
volbuild::FieldDef Def(const char* name, u16 number, const char* longName) {
    volbuild::FieldDef f;
    f.name = name;
    f.number = number;
    f.longName = longName;
    return f;
}

// TI (field index), AU (term index), PY (numeric), citation TI, AU.
volbuild::OldFeatureSpec OldSpec() {
    volbuild::OldFeatureSpec s;
    s.d05 = "D05TEXT";
    s.d06 = "SIX";
    s.d10 = "TEN";
    s.d09 = "9AB";
    s.flags = 0x01;
    s.citationName = "CIT";
    // These are field numbers, not positions in the list below: 1 and 2 stand for TI and AU, and
    // the table gives them back as the expansion of CIT. A number that no field carries makes the
    // open fail, so a test that changes the fields must keep this list in step.
    s.citationFields = {1, 2};
    // The long name repeats the short name on purpose, so that the first test can check that the
    // "AU: " prefix is dropped.
    volbuild::FieldDef au = Def("AU", 2, "AU: Author");
    au.ownIndex = false;
    volbuild::FieldDef py = Def("PY", 3, "Year");
    py.numeric = true;
    s.fields = {Def("TI", 1, "Title"), au, py};
    return s;
}

// The offset of field record i in an old image.
size_t FieldRecord(const Bytes& image, size_t i) {
    // Bytes 38 and 39 hold a little-endian count of 16-bit words that follow the 50-byte header,
    // and the 12-byte field records start after those words. With a count of 4, record 2 would be
    // at 50 + 8 + 24 = 82. An index equal to the number of fields gives the first byte after the
    // records.
    size_t words = image[38] | (image[39] << 8);
    return 50 + 2 * words + 12 * i;
}

// Gives each test a fresh active configuration and takes ownership of the field tables it builds.
// Settings go in through Text, OldTable or NewTable runs the loader and builder over an image
// written to disk, and Item, Field and Names read the results back.
class LocalFieldsTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
        // Family and code are both MINI, and later tests rely on it: option names such as
        // "CORE.MaxRecords.MINI" and "MINI.L30" apply because they carry this name.
        Text(CFG_L07_FAMILY, "MINI");
        Text(CFG_L01_CODE, "MINI");
    }
    void TearDown() override {
        // The tables go before the configuration they were built from. Each one is brought down to
        // zero activations before Destroy, however many a test left on it, and its memory is freed
        // as a separate step.
        for (auto* t : tables_) {
            while (t->activations)
                t->DeActivate(t);
            t->Destroy(t);
            mmFree(t);
        }
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }

    void Text(const char* tag, const std::string& value) {
        // The stored length counts the terminating null, so an empty text is an item of length 1
        // and stays distinct from a missing item.
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }
    std::string Item(const char* tag) {
        u32 length = ConfigGetItemLength(config_, tag);
        if (length == CONFIG_NO_ITEM)
            return "<none>";
        const char* v = ConfigGetItem(config_, tag, nullptr, 0);
        // An item need not end in a null, so the search for one is bounded by the item's length.
        return v ? std::string(v, strnlen(v, length)) : "";
    }
    std::string WriteBytes(const std::string& name, const Bytes& b) {
        // Building the string from iterators keeps zero bytes inside the image; going through a C
        // string would cut it at the first one.
        return WriteFile(name, std::string(b.begin(), b.end()));
    }
    // Takes ownership of a new table and adds the one activation that TearDown later undoes. A
    // null handle passes straight through, so callers can test the result of a failed build.
    FieldTableObject_t* Keep(mmHandle h) {
        auto* t = static_cast<FieldTableObject_t*>(h);
        if (t) {
            tables_.push_back(t);
            t->Activate(t);
        }
        return t;
    }
    // Loads the old image through ":10" and builds the table.
    FieldTableObject_t* OldTable(const Bytes& image) {
        // Settings made by a load stay in config_, so a second call within one test starts from
        // what the first one left there.
        Text(CFG_10_OLD_FEATURE_FILE, WriteBytes("MINI" + std::to_string(++files_) + ".F", image));
        mmHandle ff = LocalLoadFeatureFile(config_);
        if (!ff)
            return nullptr;
        mmHandle t = LocalDBFieldTableCreate(config_, ff);
        // The loaded feature file is released as soon as the builder returns, whether or not a
        // table came out, so the table has to stand without it.
        mmFree(ff);
        return Keep(t);
    }
    FieldInfo_t* Field(FieldTableObject_t* t, const char* name) {
        // Null means that the name gave no field or more than one. The lookup also leaves the
        // found field as the table's current one, which the word definition and help pipe tests
        // rely on after calling this.
        return t->Lookup(t, name, 0) == 1 ? t->Skipto(t, 0) : nullptr;
    }
    // Joins the short names that a lookup finds, in table order. An empty list selects the whole
    // table, and a nonzero expand replaces a group such as CIT or ALL by its members.
    std::string Names(FieldTableObject_t* t, const char* list, int expand = 0) {
        std::string out;
        u32 n = t->Lookup(t, list, expand);
        for (u32 i = 0; i < n; ++i)
            out += (i ? "," : "") + std::string(t->Skipto(t, i)->shortName);
        return out;
    }
    // Loads a new-format feature file through ":51" and builds the table.
    FieldTableObject_t* NewTable(const volbuild::NewFeatureSpec& spec) {
        Text(CFG_51_FEATURE_FILE, WriteBytes("MINI" + std::to_string(++files_) + ".DFF",
                                             volbuild::NewFeatureFile(spec).Image()));
        // Unlike the old loader, this one returns a success flag and leaves its results as items
        // in config_, from which the table is then built.
        if (!LocalLoadNewFeatureFile(config_))
            return nullptr;
        return Keep(LocalNewFieldTableCreate(config_));
    }

    ConfigObject_t* config_ = nullptr;
    std::vector<FieldTableObject_t*> tables_;
    int files_ = 0;  // each image gets a file of its own: open files keep what they read
};

TEST_F(LocalFieldsTest, OldFeatureFileGivesSettingsAndFields) {
    FieldTableObject_t* t = OldTable(volbuild::OldFeatureImage(OldSpec()));
    ASSERT_NE(t, nullptr) << LastErrorMsg();
    EXPECT_EQ(Item(CFG_D05_OLD_HEADER_TEXT1), "D05TEXT");
    EXPECT_EQ(Item(CFG_D06_OLD_HEADER_TEXT2), "SIX");
    EXPECT_EQ(Item(CFG_D10_OLD_HEADER_TEXT3), "TEN");
    EXPECT_EQ(Item(CFG_D09_OLD_HEADER_CODE),
              "9AB");  // the byte at 34 and as many as the text at 35 holds
    EXPECT_EQ(Item(CFG_45_OLD_FEATURES_LOADED), "1");
    // The spec's flags are 0x01, and that gives both the printable and the downloadable setting,
    // while hot links stay absent rather than "0".
    EXPECT_EQ(Item(CFG_BANG05_PRINTABLE), "1");
    EXPECT_EQ(Item(CFG_D11_DOWNLOADABLE), "1");
    EXPECT_EQ(Item(CFG_BANG06_HOTLINKS), "<none>");
    EXPECT_EQ(Item(CFG_56_CODED_KEYS), "1");
    EXPECT_EQ(Item(CFG_L13_TOC_TITLE), "Fields");
    EXPECT_EQ(Item(CFG_D13_PRINT_FIELDS), "CIT");

    // The citation is added as a field of its own ahead of the three from the file, so the table
    // holds four entries.
    EXPECT_EQ(Names(t, ""), "CIT,TI,AU,PY");
    EXPECT_EQ(Names(t, "CIT", 1), "TI,AU");
    FieldInfo_t* cit = Field(t, "CIT");
    EXPECT_STREQ(cit->longName, "CITATION");
    EXPECT_EQ(cit->flags, 0x27u);
    FieldInfo_t* ti = Field(t, "TI");
    EXPECT_STREQ(ti->longName, "Title");
    // TI keeps the default ownIndex and gets index type 2; AU below, with ownIndex false, gets 1.
    EXPECT_EQ(ti->indexType, 2u);
    EXPECT_EQ(ti->firstNumber, 1u);
    u32 showable = FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE | FIELD_SORTABLE;
    // Masking and comparing with the whole mask demands that all four bits are set; a plain
    // nonzero test would pass with one.
    EXPECT_EQ(ti->flags & showable, showable);
    EXPECT_EQ(ti->flags & (FIELD_SEARCHABLE | FIELD_DISPLAYABLE_INDEX | FIELD_ALPHA_POSTED),
              FIELD_SEARCHABLE | FIELD_DISPLAYABLE_INDEX | FIELD_ALPHA_POSTED);
    FieldInfo_t* au = Field(t, "AU");
    EXPECT_STREQ(au->longName, "Author");  // "AU: " dropped from its start
    EXPECT_EQ(au->indexType, 1u);
    FieldInfo_t* py = Field(t, "PY");
    EXPECT_EQ(py->dataType, FIELD_DATA_NUMERIC);
    EXPECT_STREQ(py->text4, "000000000000");
    // A numeric field loses the alphabetic posting flag that TI has above.
    EXPECT_EQ(py->flags & FIELD_ALPHA_POSTED, 0u);
}

TEST_F(LocalFieldsTest, OldFlagsTable) {
    struct Case {
        bool coded;
        bool reversed;
        const char* i56;
        const char* i55;
    } cases[] = {{true, false, "1", "<none>"}, {false, true, "0", "1"}};
    for (const Case& c : cases) {
        volbuild::OldFeatureSpec s = OldSpec();
        s.coded = c.coded;
        s.reversed = c.reversed;
        ConfigDeleteItem(config_, CFG_55_REVERSED_NUMBERING);
        ASSERT_NE(OldTable(volbuild::OldFeatureImage(s)), nullptr);
        EXPECT_EQ(Item(CFG_56_CODED_KEYS), c.i56);
        EXPECT_EQ(Item(CFG_55_REVERSED_NUMBERING), c.i55);
    }
}

TEST_F(LocalFieldsTest, FullTextAndHierarchicalRanges) {
    volbuild::OldFeatureSpec s = OldSpec();
    // The citation from OldSpec names field 2, which does not exist among the fields below, and a
    // citation of an unknown field fails the open.
    s.citationFields.clear();
    s.fields = {Def("TI", 1, "Title"), Def("R", 10, "Range"), Def("S", 10, "S"),
                Def("T", 11, "T"),     Def("A", 12, "A"),     Def("FT", 256, "Full text")};
    Bytes image = volbuild::OldFeatureImage(s);
    // Turn R into the range 10-12 and FT into the full text.
    volbuild::SetLE16(image, FieldRecord(image, 1) + 6, 12);
    // The 16-bit value at offset 6 of a record is the field's last number. 0x7FFF there marks full
    // text, and the table then reports 0xFFFE as the last number, as checked below.
    volbuild::SetLE16(image, FieldRecord(image, 5) + 6, 0x7FFF);
    FieldInfo_t* f = nullptr;
    FieldTableObject_t* t = OldTable(image);
    ASSERT_NE(t, nullptr) << LastErrorMsg();
    EXPECT_EQ(Names(t, ""), "TI,R,S,T,A,FT");
    // S, T and A carry the numbers 10, 11 and 12, which all fall within R's range 10-12, so they
    // become its members one level down. R itself turns hierarchical and gives up its own first
    // number, which reads 0.
    EXPECT_EQ(Names(t, "R", 1), "S,T,A");
    ASSERT_NE(f = Field(t, "R"), nullptr);
    EXPECT_EQ(f->flags & FIELD_HIERARCHICAL, FIELD_HIERARCHICAL);
    EXPECT_EQ(f->firstNumber, 0u);
    ASSERT_NE(f = Field(t, "S"), nullptr);
    EXPECT_EQ(f->displayLevel, 1u);
    EXPECT_STREQ(f->displayName, "R");  // a member named after its range shows the range
    ASSERT_NE(f = Field(t, "A"), nullptr);
    EXPECT_EQ(f->displayLevel, 1u);
    EXPECT_STREQ(f->displayName, "A");
    ASSERT_NE(f = Field(t, "FT"), nullptr);
    EXPECT_EQ(f->flags & FIELD_FULL_TEXT, FIELD_FULL_TEXT);
    EXPECT_EQ(f->firstNumber, 256u);
    EXPECT_EQ(f->lastNumber, 0xFFFEu);
    EXPECT_STREQ(f->longName, "Full text");
    // A lookup by number matches ranges too: 300 lies between 256 and 0xFFFE, so it finds FT.
    EXPECT_EQ(Names(t, "#300"), "FT");
}

TEST_F(LocalFieldsTest, CoreOptionsChangeFields) {
    // Options are read while the table is built, so they have to be stored before OldTable. Some
    // names carry the database code and some do not, and both kinds take effect here.
    Text("CORE.UniversalFields", "TI");
    Text("CORE.InvisibleIndexes.MINI", "TI");
    Text("CORE.MapTo", "TI,XX");
    Text("CORE.MapFrom", "AU");
    Text("CORE.MaxRecords.MINI", "99");
    Text("MINI.L30", "7");
    FieldTableObject_t* t = OldTable(volbuild::OldFeatureImage(OldSpec()));
    ASSERT_NE(t, nullptr);
    FieldInfo_t* ti = Field(t, "TI");
    EXPECT_EQ(ti->flags & FIELD_UNIVERSAL, FIELD_UNIVERSAL);
    EXPECT_EQ(ti->flags & FIELD_DISPLAYABLE_INDEX, 0u);
    EXPECT_EQ(Field(t, "AU")->flags & FIELD_UNIVERSAL, 0u);
    // XX names no field in this table and is dropped from the stored list, leaving TI.
    EXPECT_EQ(Item(CFG_L26_MAP_TO_FIELDS), "TI");
    EXPECT_EQ(Item(CFG_L27_MAP_FROM_FIELDS), "AU");
    EXPECT_EQ(Item(CFG_L28_MAP_MAX_RECORDS), "99");
    // No option sets the threshold, so this is the default, while the stop count below comes from
    // "MINI.L30".
    EXPECT_EQ(Item(CFG_L29_MAP_SIG_THRESHOLD), "2");
    EXPECT_EQ(Item(CFG_L30_MAP_STOP_COUNT), "7");
}

TEST_F(LocalFieldsTest, KeyFieldsKeepOnlyKnownPairs) {
    // Commas and spaces both separate entries, which pair with the types by position: MI:TI with
    // a, XX:AU with b, PY with c and ZZ with d. The XX qualifier does not fit this database and ZZ
    // is no field, so TI,PY and a,c remain. A type must be dropped together with its field or the
    // later pairs would shift.
    Text("CORE.LHKeyFields", "MI:TI,XX:AU PY ZZ");
    Text("CORE.LHKeyTypes", "a,b,c,d");
    ASSERT_NE(OldTable(volbuild::OldFeatureImage(OldSpec())), nullptr);
    EXPECT_EQ(Item(CFG_D16_KEY_FIELDS), "TI,PY");
    EXPECT_EQ(Item(CFG_D15_KEY_TYPES), "a,c");

    // Neither entry survives here. The two lists are then stored as empty rather than removed, and
    // the message fields set beforehand are emptied with them.
    Text("CORE.LHKeyFields", "XX:TI,NONE");
    Text(CFG_D17_MESSAGE_FIELDS, "msg");
    ASSERT_NE(OldTable(volbuild::OldFeatureImage(OldSpec())), nullptr);
    EXPECT_EQ(Item(CFG_D16_KEY_FIELDS), "");
    EXPECT_EQ(Item(CFG_D15_KEY_TYPES), "");
    EXPECT_EQ(Item(CFG_D17_MESSAGE_FIELDS), "");
}

TEST_F(LocalFieldsTest, TocInformationKeepsEveryRecord) {
    volbuild::OldFeatureSpec s = OldSpec();
    // Bit 0x08 makes the loader read the table-of-contents information named by ":44", so that
    // item has to be set before the table is built.
    s.flags |= 0x08;
    Text(CFG_40_TOC, "toc");
    Text(CFG_44_TOC_INFO,
         WriteBytes("MINI.TOC", volbuild::TocInfoImage({{18, 0, 0, "Contents", "", ""},
                                                        {16, 5, 1, "a", "b", "c"},
                                                        {17, 6, 0, "d", "e", "f"}})));
    ASSERT_NE(OldTable(volbuild::OldFeatureImage(s)), nullptr) << LastErrorMsg();
    EXPECT_EQ(Item(CFG_BANG08_FULL_TEXT), "1");
    EXPECT_EQ(Item(CFG_BANG10_TOC), "1");
    EXPECT_EQ(Item(CFG_L13_TOC_TITLE), "Contents");
    // Three records go in but the count is 2: the one of kind 18 supplies the title "Contents" in
    // place of the default "Fields" and is not stored.
    EXPECT_EQ(Item(CFG_D50_TOC_INFO_COUNT), "2");
    // The length is asserted first so that the copy below cannot read past the item. Copying into
    // real records also avoids relying on the alignment of the item's bytes.
    ASSERT_EQ(ConfigGetItemLength(config_, CFG_D51_TOC_INFO), 2 * sizeof(TocInfoRecord_t));
    TocInfoRecord_t r[2];
    std::memcpy(r, ConfigGetItem(config_, CFG_D51_TOC_INFO, nullptr, 0), sizeof r);
    EXPECT_EQ(r[0].number, 5u);
    // The stored kind is renumbered from the file's, 16 becoming 1 and 17 becoming 2. Of the three
    // strings, the second and third land in text1 and text2.
    EXPECT_EQ(r[0].kind, 1u);
    EXPECT_EQ(r[0].flag, 1u);
    EXPECT_STREQ(r[0].text1, "b");
    EXPECT_STREQ(r[0].text2, "c");
    EXPECT_EQ(r[1].number, 6u);  // the last record is kept although kind 18 came first
    EXPECT_EQ(r[1].kind, 2u);
    EXPECT_STREQ(r[1].text2, "f");
}

// Each case changes one byte of a good image or cuts it short, and must give no table and an open
// error. The good image is copied for each case, so damage does not add up.
TEST_F(LocalFieldsTest, DamagedOldFilesFailTheOpen) {
    Bytes good = volbuild::OldFeatureImage(OldSpec());
    // Record 2 is PY, the last of the three. In the table below, FieldRecord(good, 3) is the byte
    // just after the records, where the citation's field numbers start; 9 is not among the numbers
    // 1 to 3.
    size_t lastRecord = FieldRecord(good, 2);
    struct Case {
        const char* what;
        size_t at;  // byte to change, or the new length when truncating
        int value;  // -1: truncate
    } cases[] = {
        {"field count beyond the image", 40, 200},
        {"header words beyond the image", 38, 0xFF},
        {"citation count beyond the image", 43, 250},
        {"long-name offset beyond the image", lastRecord + 9, 0x7F},
        {"citation naming no field", FieldRecord(good, 3), 9},
        {"truncated header", 40, -1},
    };
    for (const Case& c : cases) {
        Bytes image = good;
        if (c.value < 0)
            image.resize(c.at);
        else
            image[c.at] = static_cast<u8>(c.value);
        EXPECT_EQ(OldTable(image), nullptr) << c.what;
        EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE) << c.what;
        // Clears the recorded error so that the next case cannot pass on a code left by this one.
        ClearError();
    }
    // A missing setting and a setting that names a missing file are told apart: the first gives
    // ERR_SETTING_MISSING, the second ERR_OPEN_FILE.
    ConfigDeleteItem(config_, CFG_10_OLD_FEATURE_FILE);
    EXPECT_EQ(LocalLoadFeatureFile(config_), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_SETTING_MISSING);
    ClearError();
    Text(CFG_10_OLD_FEATURE_FILE, Path("nothing.F"));
    EXPECT_EQ(LocalLoadFeatureFile(config_), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    ClearError();

    // Table-of-contents information: missing item, entry beyond the file.
    volbuild::OldFeatureSpec s = OldSpec();
    s.flags |= 0x08;
    // The flag asks for table-of-contents information, but this test has not stored ":44" yet, so
    // the missing setting is reported.
    EXPECT_EQ(OldTable(volbuild::OldFeatureImage(s)), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_SETTING_MISSING);
    ClearError();
    Bytes toc = volbuild::TocInfoImage({{16, 5, 1, "a", "b", "c"}});
    volbuild::SetLE16(toc, 6, 0xFFF0);
    Text(CFG_44_TOC_INFO, WriteBytes("BAD.TOC", toc));
    EXPECT_EQ(OldTable(volbuild::OldFeatureImage(s)), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    ClearError();
}

volbuild::NewFeatureSpec NewSpec() {
    volbuild::NewFeatureSpec spec;
    volbuild::FieldDef au = Def("AU", 2, "Author");
    au.ownIndex = false;
    au.thesaurusId = "MESH";
    spec.fields = {Def("TI", 1, "Title"), au};
    // The set refers to its members by short name, unlike the old citation, which uses numbers.
    spec.fieldSets = {{"ALL", "All fields", {"TI", "AU"}}};
    spec.toc = {{16, 5, 1, "a", "b", "c"}, {17, 6, 0, "d", "e", "f"}};
    return spec;
}

// A ":61" value whose ninth part (shown) is replaced.
Bytes HiddenSet(const volbuild::FieldSetDef& set, unsigned position) {
    Bytes v = volbuild::FieldSetValue(set, position);
    // Starts with one empty part so that the first character has somewhere to go. Every null opens
    // another part, so a value that ends in a null leaves an empty part at the end.
    std::vector<std::string> parts(1);
    for (u8 c : v) {
        if (c == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(c);
    }
    // The value must have at least nine parts for this index to exist.
    parts[8] = "0";
    Bytes out;
    // Stops before the last part, since that is the empty one after the final null. For example,
    // "A", null, "B", null splits into "A", "B" and "", and is written back with two nulls, not
    // three.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        out.insert(out.end(), parts[i].begin(), parts[i].end());
        out.push_back(0);
    }
    return out;
}

TEST_F(LocalFieldsTest, NewFeatureFileGivesFieldsSetsAndDefinitions) {
    // Word definitions of single fields are used from this format version on; without it the
    // charset check below would find no definition.
    Text(CFG_L34_FORMAT_VERSION, "I4");
    volbuild::NewFeatureSpec spec = NewSpec();
    spec.extraItems = {{CFG_61_FIELD_SET ".HID", HiddenSet({"HID", "Hidden", {"TI"}}, 5)}};
    FieldTableObject_t* t = NewTable(spec);
    ASSERT_NE(t, nullptr) << LastErrorMsg();
    EXPECT_EQ(Names(t, ""), "TI,AU,ALL,HID");
    EXPECT_EQ(Names(t, "ALL", 1), "TI,AU");
    // A lookup list can mix names qualified by database with numbers. AU:XX and #2 together give
    // AU just once.
    EXPECT_EQ(Names(t, "TI:MINI AU:XX #2"), "TI,AU");
    FieldInfo_t* f = Field(t, "TI");
    EXPECT_STREQ(f->longName, "Title");
    EXPECT_EQ(f->indexType, 2u);
    EXPECT_EQ(f->firstNumber, 1u);
    EXPECT_EQ(f->flags & (FIELD_SHOWABLE | FIELD_SEARCHABLE), FIELD_SHOWABLE | FIELD_SEARCHABLE);
    EXPECT_EQ(f->flags & FIELD_HIDDEN, 0u);
    // Works on the field found by the last lookup, here TI, so no other lookup may come in
    // between.
    WordDefHeader_t* h = GenericGetFieldWordInfo(t, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->charsets[0].name, "pc-437");
    EXPECT_EQ(Field(t, "HID")->flags & FIELD_HIDDEN, FIELD_HIDDEN);
    EXPECT_EQ(Field(t, "ALL")->flags & FIELD_HIDDEN, 0u);
    EXPECT_STREQ(Field(t, "AU")->thesaurusId, "MESH");
    // A thesaurus given on one field is also gathered into database-wide settings: its id, the
    // fields that use it and a flag that there is one.
    EXPECT_EQ(Item(CFG_D18_THESAURUS_ID), "MESH");
    EXPECT_EQ(Item(CFG_D20_THESAURUS_FIELDS), "AU");
    EXPECT_EQ(Item(CFG_BANG01_THESAURUS), "1");

    // For new files the table-of-contents records are converted by this separate call, into the
    // same record layout that the old loader produces.
    ASSERT_EQ(LocalNewFFCleanUpTOCINFO(config_), 1);
    ASSERT_EQ(ConfigGetItemLength(config_, CFG_D51_TOC_INFO), 2 * sizeof(TocInfoRecord_t));
    TocInfoRecord_t r[2];
    std::memcpy(r, ConfigGetItem(config_, CFG_D51_TOC_INFO, nullptr, 0), sizeof r);
    EXPECT_EQ(r[0].number, 5u);
    EXPECT_STREQ(r[0].text1, "b");
    EXPECT_EQ(r[1].kind, 2u);
    EXPECT_STREQ(r[1].text2, "f");

    // With a count of 0 the call still succeeds but leaves the stored information alone.
    Text(CFG_D50_TOC_INFO_COUNT, "0");
    Text(CFG_D51_TOC_INFO, "keep");
    ASSERT_EQ(LocalNewFFCleanUpTOCINFO(config_), 1);
    EXPECT_EQ(Item(CFG_D51_TOC_INFO), "keep");
}

TEST_F(LocalFieldsTest, PreI4DatabasesUseTheDefaultDefinition) {
    FieldTableObject_t* t = NewTable(NewSpec());  // no "L34": pre-I4
    ASSERT_NE(t, nullptr);
    ASSERT_NE(Field(t, "TI"), nullptr);
    // Without the format version, the field has no definition of its own: argument 0 gives null,
    // while argument 1 falls back to the default.
    EXPECT_EQ(GenericGetFieldWordInfo(t, 0), nullptr);
    ASSERT_NE(GenericGetFieldWordInfo(t, 1), nullptr);
}

TEST_F(LocalFieldsTest, FileNamesBecomeVolumePaths) {
    // The volume lookup and path building below need the file system layer, which stays up until
    // the last check of the test.
    NativeFSInitialize(nullptr);
    std::string volume = NativeFSLookupVolume(nullptr, 0);
    Text(CFG_54_VOLUME, volume);
    volbuild::NewFeatureSpec spec = NewSpec();
    spec.fileItems = {{CFG_17_TERM_INDEX, "MINI.D"}, {CFG_21_RECORD_TEXT, "MINI.T0+MINI.T1"}};
    ASSERT_NE(NewTable(spec), nullptr) << LastErrorMsg();
    // Builds the expected path with the same call for each file, copies it into a string and then
    // frees the handle.
    auto expect = [&](const char* file) {
        mmHandle h = NativeFSMakePath(volume.c_str(), "", file, 1);
        std::string s = h ? static_cast<const char*>(h) : "(null)";
        mmFree(h);
        return s;
    };
    EXPECT_EQ(Item(CFG_17_TERM_INDEX), expect("MINI.D"));
    // A list joined by "+" is converted piece by piece, so each file gets the full volume path and
    // the separators remain.
    EXPECT_EQ(Item(CFG_21_RECORD_TEXT), expect("MINI.T0") + "+" + expect("MINI.T1"));

    // A name that climbs out of the volume with ".." is refused and fails the open.
    spec.fileItems = {{CFG_17_TERM_INDEX, "..\\ELSEWHERE.D"}};
    EXPECT_EQ(NewTable(spec), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    ClearError();
    NativeFSTerminate();
}

TEST_F(LocalFieldsTest, DamagedNewFilesFailTheOpen) {
    // A short name too long for its field.
    volbuild::NewFeatureSpec spec = NewSpec();
    spec.extraItems = {{CFG_60_FIELD ".ABCDEFGHIJKLMNOP",
                        volbuild::FieldDescriptionValue(Def("X", 9, "Long"), 9)}};
    EXPECT_EQ(NewTable(spec), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    ClearError();
    // Items from a loaded file stay in config_, so the overlong name has to go or it would spoil
    // the later steps.
    ConfigDeleteItem(config_, CFG_60_FIELD ".ABCDEFGHIJKLMNOP");
    // A damaged image (checksum) and a missing item.
    Bytes image = volbuild::NewFeatureFile(NewSpec()).Image();
    // An exclusive or with a nonzero value changes the byte whatever it held, so the checksum no
    // longer matches.
    image[30] ^= 0x55;
    Text(CFG_51_FEATURE_FILE, WriteBytes("BAD.DFF", image));
    EXPECT_EQ(LocalLoadNewFeatureFile(config_), 0);
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    ClearError();
    ConfigDeleteItem(config_, CFG_51_FEATURE_FILE);
    EXPECT_EQ(LocalLoadNewFeatureFile(config_), 0);
    EXPECT_EQ(LastErrorCode(), ERR_SETTING_MISSING);
    ClearError();
    // A word definition that cannot be held.
    Text(CFG_L34_FORMAT_VERSION, "I4");
    spec = NewSpec();
    // This step comes last because its bad item would remain in config_ for whatever followed. The
    // format version above is what makes the field's own definition count.
    spec.extraItems = {{CFG_N03_LANGUAGES ".TI", volbuild::TextValue("english")}};
    EXPECT_EQ(NewTable(spec), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_WORD_RULES_DAMAGED) << LastErrorMsg();
    ClearError();
}

TEST_F(LocalFieldsTest, LhmFieldsLeftOutWithMessageFields) {
    volbuild::NewFeatureSpec spec = NewSpec();
    // The field is described in full like the others; being listed in the message fields is what
    // keeps it out of the table.
    spec.extraItems = {{":60.*LHM", volbuild::FieldDescriptionValue(Def("*LHM", 0, "Messages"), 7)},
                       {CFG_D17_MESSAGE_FIELDS, volbuild::TextValue("*LHM")},
                       {"X.*LHM.ENG", volbuild::TextValue("1")}};
    FieldTableObject_t* t = NewTable(spec);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Names(t, ""), "TI,AU,ALL");
}

// ---- help pipe and provider fields ------------------------------------------------

struct FakeHelp {
    std::vector<std::string> keywords;  // keyword k selects topic k
    std::vector<std::string> topics;
    PipeObject_t pipe{};
    int active = 0;
} g_help;

DatabaseHelpObject_t* HelpHandle() {
    // The table code just hands this pointer back to the callbacks, which ignore it and use
    // g_help, so the type need not match.
    return reinterpret_cast<DatabaseHelpObject_t*>(&g_help);
}

// The entries are matched by position: activate, deactivate, find a keyword or return -1, give the
// i-th topic of keyword k, select a topic, and return the pipe. Each keyword has a single topic
// with its own number, so -1 ends the list at i = 1.
const FieldHelpAccess kHelp = {
    [](DatabaseHelpObject_t*) {
        // Just the first activation reaches the pipe, and just the matching last release below
        // undoes it, so activations can nest.
        if (g_help.active++ == 0)
            g_help.pipe.Activate(&g_help.pipe);
    },
    [](DatabaseHelpObject_t*) {
        if (--g_help.active == 0)
            g_help.pipe.DeActivate(&g_help.pipe);
    },
    [](DatabaseHelpObject_t*, const char* keyword) -> i32 {
        for (size_t i = 0; i < g_help.keywords.size(); ++i)
            if (g_help.keywords[i] == keyword)
                return static_cast<i32>(i);
        return -1;
    },
    [](DatabaseHelpObject_t*, i32 k, i32 i) { return i == 0 ? k : -1; },
    [](DatabaseHelpObject_t*, i32 topic) {
        PipeHandleStringReset(&g_help.pipe, g_help.topics[static_cast<size_t>(topic)].c_str());
    },
    [](DatabaseHelpObject_t*) { return &g_help.pipe; },
};

TEST_F(LocalFieldsTest, HelpPipeReadsTheCurrentFieldsTopic) {
    // The keyword for a field is "zzfield-" followed by its short name. PY is left without one on
    // purpose.
    g_help.keywords = {"zzfield-TI", "zzfield-AU"};
    g_help.topics = {"About titles", "About authors"};
    PipeHandlePtrCreate(&g_help.pipe, nullptr, 0);
    // The callbacks must be in place before the table's pipe is created and read.
    FieldHelpAccessSet(&kHelp);
    FieldTableObject_t* t = OldTable(volbuild::OldFeatureImage(OldSpec()));
    ASSERT_NE(t, nullptr);
    LocalFieldTablePipeCreate(t, HelpHandle());
    ASSERT_NE(t->pipe, nullptr);
    auto read = [&]() {
        char buffer[64] = {};
        u32 n = t->pipe->Read(t->pipe, 0, buffer, sizeof buffer - 1);
        return std::string(buffer, n);
    };
    // Nothing is passed to the pipe; the lookup alone changes the current field, and the next read
    // from offset 0 brings that field's topic.
    Field(t, "TI");
    EXPECT_EQ(read(), "About titles");
    Field(t, "AU");
    EXPECT_EQ(read(), "About authors");
    Field(t, "PY");
    EXPECT_EQ(read(), "");  // no topic for this field
    // Releases the table here instead of waiting for TearDown, so that the balance of help
    // activations can be checked and the help pipe destroyed with no table still using it.
    // TearDown then finds no activations left and goes on to Destroy.
    while (t->activations)
        t->DeActivate(t);
    EXPECT_EQ(g_help.active, 0);
    g_help.pipe.Destroy(&g_help.pipe);
}

TEST_F(LocalFieldsTest, ProviderFieldFollowsTheFieldItNames) {
    FieldTableObject_t* t = OldTable(volbuild::OldFeatureImage(OldSpec()));
    ASSERT_NE(t, nullptr);
    // Starts zeroed, so the long name is empty; the callback fills it in from the short name, as
    // checked below.
    FieldInfo_t r{};
    std::strcpy(r.shortName, "XP");
    r.fieldType = FIELD_TYPE_PROVIDER;
    EXPECT_EQ(LocalDatabaseFieldListCallback(t, "TI", &r), 1);
    ASSERT_NE(Field(t, "XP"), nullptr);
    // Takes a copy because the next line looks up another field.
    FieldInfo_t xp = *Field(t, "XP");
    // The new field goes right after TI, the field named in the call, rather than at the end of
    // the table.
    EXPECT_EQ(xp.position, Field(t, "TI")->position + 1);
    EXPECT_STREQ(xp.longName, "XP");
    EXPECT_EQ(xp.firstNumber, 5u);  // four fields, plus one
    FieldInfo_t other{};
    std::strcpy(other.shortName, "YP");
    // A provider field that names an unknown field is turned down with 0.
    EXPECT_EQ(LocalDatabaseFieldListCallback(t, "NONE", &other), 0);
}

}  // namespace
