// Tests of the field table object and field matching.
#include "core/dbfiles/fieldtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable_internal.h"
#include "core/runtime/config.h"
#include "core/runtime/mm.h"
#include "core/runtime/util.h"
#include "tools/testsupport/fixtures.h"

namespace {

// With a null first argument there is no earlier text to append to, so each call makes a new
// handle; FieldMatchTest frees the one it gets from here itself.
mmHandle Text(const char* s) {
    return AppendHandle(nullptr, s);
}

// The zeroed record keeps shortName terminated, since strncpy copies at most one byte less than
// the array holds. It also leaves members null and fieldType 0 until a test sets them. Only the
// short and long names are filled in, the long one as "Long TI" for "TI".
FieldInfo_t Field(const char* name, u32 position, u32 first = 0, u32 last = 0, u32 flags = 0) {
    FieldInfo_t r{};
    std::strncpy(r.shortName, name, sizeof r.shortName - 1);
    std::snprintf(r.longName, sizeof r.longName, "Long %s", name);
    r.position = position;
    r.firstNumber = first;
    r.lastNumber = last;
    r.flags = flags;
    return r;
}

class FieldTableTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override { ProcessTest::SetUp(); }
    void TearDown() override {
        // Activations are undone until the count is zero, then Destroy runs, and only then is the
        // object's own block freed. All of this has to come before the base class tears down the
        // process the tables were made in.
        for (auto* t : tables_) {
            while (t->activations)
                t->DeActivate(t);
            t->Destroy(t);
            mmFree(t);
        }
        ProcessTest::TearDown();
    }

    FieldTableObject_t* Make(const char* code = nullptr, ConfigObject_t* config = nullptr) {
        auto* t = static_cast<FieldTableObject_t*>(GenericFieldTableCreate(code, config));
        // Recorded before it is activated and used, so TearDown releases the table even when an
        // ASSERT leaves the test early.
        tables_.push_back(t);
        t->Activate(t);
        return t;
    }
    // The record is taken by value so that a temporary from Field can be passed, while AddField
    // still gets the address of a live object.
    void Add(FieldTableObject_t* t, FieldInfo_t r) { t->AddField(t, &r); }
    void AddSet(FieldTableObject_t* t, const char* name, u32 position, const char* members,
                u32 flags = 0) {
        FieldInfo_t r = Field(name, position, 0, 0, flags);
        r.members = Text(members);
        t->AddField(t, &r);
    }
    // The lookup as "NAME" or "NAME[first-last]/type" items, comma separated.
    std::string Names(FieldTableObject_t* t, const char* list, int expand) {
        u32 n = t->Lookup(t, list, expand);
        std::string out;
        auto* p = FieldTablePriv(t);
        for (u32 i = 0; i < n; ++i) {
            FieldInfo_t* r = t->Skipto(t, i);
            if (!out.empty())
                out += ",";
            out += r ? r->shortName : "?";
            // resultItems runs parallel to the records Skipto hands out: index i means the same
            // field in both. The number range is printed only for range items, so "#7" inside FT
            // reads "FT[7-7]" and an ordinary field is just its name.
            const FieldLookupItem& it = p->resultItems[i];
            if (it.fieldType == FIELD_TYPE_RANGE)
                out += "[" + std::to_string(it.firstNumber) + "-" + std::to_string(it.lastNumber) +
                       "]";
        }
        return out;
    }
    // TI 1, AU 2, AB 3, DE 4 at positions 0-3.
    FieldTableObject_t* Basic(const char* code = nullptr) {
        // Added out of position order on purpose: a lookup that answers TI,AU,AB,DE must have
        // sorted by position, not kept the order of insertion.
        FieldTableObject_t* t = Make(code);
        Add(t, Field("AB", 2, 3, 3));
        Add(t, Field("TI", 0, 1, 1));
        Add(t, Field("DE", 3, 4, 4));
        Add(t, Field("AU", 1, 2, 2));
        return t;
    }

    std::vector<FieldTableObject_t*> tables_;
};

TEST_F(FieldTableTest, LookupByNamesTable) {
    // The table's code is AB, so the suffix in "TI:AB" matches and "TI:CD" drops that one item
    // without spoiling the rest of the list.
    FieldTableObject_t* t = Basic("AB");
    AddSet(t, "ALL", 9, "TI,AU");
    // The expected names stand in position order whatever the order asked for: "AU TI" gives
    // TI,AU. Names match in any case, and a field named twice, directly or through an expanded
    // set, appears once. Unknown and overlong names vanish, while a list of nothing but separators
    // counts as empty and gives the whole table.
    struct Case {
        const char* list;
        int expand;
        const char* expect;
    } cases[] = {
        {nullptr, 0, "TI,AU,AB,DE,ALL"},
        {"", 0, "TI,AU,AB,DE,ALL"},
        {"TI,AU", 0, "TI,AU"},
        {"AU TI", 0, "TI,AU"},
        {"ti,TI", 0, "TI"},
        {"TI:AB", 0, "TI"},
        {"TI:CD", 0, ""},
        {"TI:CD AU", 0, "AU"},
        {"ALL", 1, "TI,AU"},
        {"ALL", 0, "ALL"},
        {"ALL,TI", 1, "TI,AU"},
        {"XX", 0, ""},
        {" , ", 0, "TI,AU,AB,DE,ALL"},
        {"TIXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(t, c.list, c.expand), c.expect)
            << (c.list ? c.list : "(null)") << " " << c.expand;
}

TEST_F(FieldTableTest, DatabaseCodeIsIgnoredByTableWithoutCode) {
    FieldTableObject_t* t = Basic(nullptr);
    EXPECT_EQ(Names(t, "TI:AB", 0), "TI");
    EXPECT_EQ(Names(t, "TI:ZZ", 0), "TI");
}

TEST_F(FieldTableTest, LastLookupIsCachedUntilTheTableChanges) {
    FieldTableObject_t* t = Basic();
    EXPECT_EQ(t->Lookup(t, "TI,AU", 0), 2u);
    EXPECT_EQ(t->Lookup(t, "ti,au", 0), 2u);  // same list, any case
    Add(t, Field("TIX", 7));                  // unprepares: the list is looked at again
    EXPECT_EQ(Names(t, "TI,AU,TIX", 0), "TI,AU,TIX");
}

TEST_F(FieldTableTest, FieldSetsExpandTwoLevelsDeep) {
    FieldTableObject_t* t = Basic();
    AddSet(t, "S3", 10, "DE");
    AddSet(t, "S2", 11, "AB,S3");
    AddSet(t, "S1", 12, "TI,S2");
    // S1 -> TI, S2 (level 2) -> AB, S3 (level 3 is listed itself).
    EXPECT_EQ(Names(t, "S1", 1), "TI,AB,S3");
    // Asked for directly, S2 is the first level and S3 the second, so here S3 is opened into DE
    // instead of being listed itself.
    EXPECT_EQ(Names(t, "S2", 1), "AB,DE");
    // The cached expansion of S2 made inside S1 answers the same again.
    EXPECT_EQ(Names(t, "S1,AU", 1), "TI,AU,AB,S3");
}

TEST_F(FieldTableTest, VirtualNumbersOfTheFullText) {
    FieldTableObject_t* t = Basic();
    Add(t, Field("FT", 5, 1, 100, FIELD_FULL_TEXT));
    // No field has 7 as its own number, so the full-text range 1-100 answers, as a range item cut
    // down to the number asked for.
    EXPECT_EQ(Names(t, "#7", 0), "FT[7-7]");
    FieldInfo_t* r = t->Skipto(t, 0);
    ASSERT_NE(r, nullptr);
    // The record handed out carries the requested numbers too, not the 1 and 100 that FT was added
    // with.
    EXPECT_EQ(r->firstNumber, 7u);
    EXPECT_EQ(r->lastNumber, 7u);
    EXPECT_EQ(Names(t, "#7:#9", 0), "FT[7-9]");
    EXPECT_EQ(Names(t, "#200", 0), "");
    // A single number wins over the range that holds it.
    EXPECT_EQ(Names(t, "#2", 0), "AU");

    FieldInfo_t out{};
    // A number found only inside the full-text range gets a name made from the number, "#12",
    // whereas 3 is AB's own number and gives AB's record.
    EXPECT_EQ(GenericGetFieldinfo(t, 12, &out), 1);
    EXPECT_STREQ(out.shortName, "#12");
    EXPECT_EQ(out.firstNumber, 12u);
    EXPECT_EQ(GenericGetFieldinfo(t, 3, &out), 1);
    EXPECT_STREQ(out.shortName, "AB");
    EXPECT_EQ(GenericGetFieldinfo(t, 500, &out), 0);
    // The record still held "AB" from the call before, so this shows that a failed search clears
    // the name.
    EXPECT_EQ(out.shortName[0], 0);
}

TEST_F(FieldTableTest, DirectNumberIndexBelow256) {
    FieldTableObject_t* t = Basic();
    EXPECT_EQ(Names(t, "#3 #1", 0), "TI,AB");
    EXPECT_EQ(Names(t, "#5", 0), "");
    // The number is larger than 32 bits can hold (4294967295 at most) and must find nothing.
    EXPECT_EQ(Names(t, "#99999999999", 0), "");
    FieldInfo_t out{};
    // Without a lookup first the table prepares itself.
    Add(t, Field("PY", 4, 9, 9));
    EXPECT_EQ(GenericGetFieldinfo(t, 9, &out), 1);
    EXPECT_STREQ(out.shortName, "PY");
}

TEST_F(FieldTableTest, ReplaceUpdateAndDelete) {
    FieldTableObject_t* t = Basic();
    FieldInfo_t r = Field("TI", 0, 1, 1, FIELD_SHOWABLE);
    std::strcpy(r.longName, "Title");
    r.members = nullptr;
    // Adding a name the table already has replaces that entry: the count stays at 4 and the long
    // name changes from "Long TI" to "Title".
    t->AddField(t, &r);
    EXPECT_EQ(t->Lookup(t, "", 0), 4u);
    EXPECT_EQ(Names(t, "TI", 0), "TI");
    FieldInfo_t* got = t->Skipto(t, 0);
    EXPECT_STREQ(got->longName, "Title");
    EXPECT_STREQ(got->displayName, "TI");  // an empty label is given back as the short name
    EXPECT_EQ(got->flags, FIELD_SHOWABLE);

    // Update with the record handed out (it carries the entry's own handles).
    AddSet(t, "ALL", 9, "TI,AU");
    ASSERT_EQ(t->Lookup(t, "ALL", 0), 1u);
    got = t->Skipto(t, 0);
    got->flags |= FIELD_UNIVERSAL;
    std::strcpy(got->longName, "Everything");
    // The index counts within the last lookup's result, not within the table; 0 is ALL here
    // because ALL was the only name looked up.
    t->Update(t, 0, got);
    got = t->Skipto(t, 0);
    EXPECT_EQ(got->flags & FIELD_UNIVERSAL, FIELD_UNIVERSAL);
    EXPECT_STREQ(got->longName, "Everything");
    // The record passed in shares its members handle with the entry, so the update must not free
    // that handle before keeping it, or the list would be lost.
    ASSERT_NE(got->members, nullptr);
    EXPECT_STREQ(static_cast<const char*>(got->members), "TI,AU");
    EXPECT_EQ(Names(t, "ALL", 1), "TI,AU");

    t->Delete(t, "AU,ALL,ti");  // case-sensitive: "ti" names nothing
    EXPECT_EQ(Names(t, "", 0), "TI,AB,DE");
    t->Update(t, 99, got);  // beyond the result: nothing
}

TEST_F(FieldTableTest, FortiethFieldRemakesTheEntryArray) {
    FieldTableObject_t* t = Make();
    auto* p = FieldTablePriv(t);
    for (u32 i = 1; i <= 60; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "F%02u", i);
        Add(t, Field(name, i, i, i));
        // The flag is 1 through the 39th field and turns 0 with the 40th.
        EXPECT_EQ(p->smallArray, i < 40 ? 1u : 0u) << i;
    }
    EXPECT_NE(p->entries.flags & ARRAY_FOOTPRINT, 0u);
    EXPECT_EQ(t->Lookup(t, "", 0), 60u);
    // F39 and F40 lie on either side of the change and #60 is found by number, so both old and new
    // entries must survive it.
    EXPECT_EQ(Names(t, "F39 F40 #60", 0), "F39,F40,F60");
    // Names left a result of three fields; the full list has to be looked up again before index 59
    // means anything.
    ASSERT_EQ(t->Lookup(t, "", 0), 60u);
    ASSERT_NE(t->Skipto(t, 59), nullptr);
    EXPECT_STREQ(t->Skipto(t, 59)->shortName, "F60");
}

TEST_F(FieldTableTest, HierarchicalSetGivesDisplayLevels) {
    FieldTableObject_t* t = Make();
    AddSet(t, "R", 0, "A,B,C", FIELD_HIERARCHICAL);
    Add(t, Field("A", 1, 10, 10));
    AddSet(t, "S", 2, "B,C", FIELD_HIERARCHICAL);
    Add(t, Field("B", 3, 11, 11));
    Add(t, Field("C", 4, 12, 12));
    Add(t, Field("D", 5, 13, 13));
    u32 n = t->Lookup(t, "", 0);
    std::string levels;
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* r = t->Skipto(t, i);
        levels += std::string(r->shortName) + std::to_string(r->displayLevel) + " ";
    }
    // R opens level 1 for its members, so A gets 1. S is not in R's list but stands among its
    // members and also gets 1; its own members B and C go one deeper, to 2. D belongs to neither
    // set and falls back to 0.
    EXPECT_EQ(levels, "R0 A1 S1 B2 C2 D0 ");
}

TEST_F(FieldTableTest, HitFieldsAndRanger) {
    FieldTableObject_t* t = Basic();
    FieldTableHitField(t, "*HIT", "Hits", "Hit", FIELD_POSITION_LAST, 77);
    ASSERT_EQ(t->Lookup(t, "*HIT", 0), 1u);
    FieldInfo_t* r = t->Skipto(t, 0);
    EXPECT_EQ(r->fieldType, FIELD_TYPE_HIT);
    EXPECT_EQ(r->dataType, FIELD_DATA_HIT);
    EXPECT_EQ(r->flags, 0x7u);
    // FIELD_POSITION_LAST becomes one more than the highest position in the table: the basic
    // fields end at 3, so 4.
    EXPECT_EQ(r->position, 4u);
    EXPECT_EQ(r->applicationWord, 77u);
    EXPECT_STREQ(r->displayName, "Hit");

    // The first number sits in the low 32 bits and the last in the high 32. A single "#3" fills
    // both halves, and a side that is not a "#" number leaves its half 0, so "#4:AB" is just 4.
    struct Case {
        const char* name;
        u64 expect;
    } cases[] = {{"#3:#9", 3 | (9ull << 32)},
                 {"#3", 3 | (3ull << 32)},
                 {nullptr, 0},
                 {"#4:AB", 4},
                 {"TI", 0},
                 {"TI:#5", 5ull << 32}};
    for (const Case& c : cases)
        EXPECT_EQ(VirtualFieldRanger(c.name), c.expect) << (c.name ? c.name : "(null)");
}

// The second parameter is unused but needed to fit the callback type FieldTableMakeFieldset takes.
int AcceptShowable(const FieldInfo_t* r, int) {
    return (r->flags & FIELD_SHOWABLE) ? 1 : 0;
}

TEST_F(FieldTableTest, MakeFieldsetFromAcceptedFields) {
    FieldTableObject_t* t = Make();
    Add(t, Field("TI", 0, 1, 1, FIELD_SHOWABLE));
    Add(t, Field("AU", 1, 2, 2, FIELD_SHOWABLE | FIELD_HIDDEN));
    Add(t, Field("AB", 2, 3, 3));
    AddSet(t, "GRP", 3, "TI", FIELD_SHOWABLE);
    FieldInfo_t set = Field("SHOW", 9);
    EXPECT_EQ(FieldTableMakeFieldset(t, &set, 0, AcceptShowable), 1);
    ASSERT_EQ(t->Lookup(t, "SHOW", 0), 1u);
    FieldInfo_t* r = t->Skipto(t, 0);
    // "All fields" lists the set GRP itself: it joins the visible custom
    // members but not the members; the hidden AU joins only the members.
    EXPECT_STREQ(static_cast<const char*>(r->members), "TI,AU");
    EXPECT_STREQ(static_cast<const char*>(r->customMembers), "TI,GRP");

    FieldInfo_t none = Field("NONE", 10);
    // When the callback accepts nothing the answer is 0 and no empty set is added, as the lookup
    // of NONE confirms.
    EXPECT_EQ(FieldTableMakeFieldset(t, &none, 0, [](const FieldInfo_t*, int) { return 0; }), 0);
    EXPECT_EQ(t->Lookup(t, "NONE", 0), 0u);
}

TEST(FieldMatchTest, PredicatesTable) {
    FieldInfo_t full = Field("FT", 0, 1, 100, FIELD_FULL_TEXT | FIELD_SHOWABLE | FIELD_SORTABLE);
    full.indexType = 1;
    FieldInfo_t lhm = Field("*LHM", 0, 0, 0, FIELD_SORTABLE | FIELD_DISPLAYABLE_INDEX);
    FieldInfo_t hit = Field("*H", 0, 0, 0, FIELD_SORTABLE);
    hit.fieldType = FIELD_TYPE_HIT;
    FieldInfo_t plain = Field("TI", 0, 1, 1, FIELD_PRINTABLE | FIELD_DISPLAYABLE_INDEX);
    plain.indexType = 2;
    // Each record separates some predicates: full is the only one EveryRef refuses and
    // EveryFreeText takes, lhm passes EverySortable but not SortableFields, and plain is the only
    // one without FIELD_SORTABLE. lhm also shows that FIELD_DISPLAYABLE_INDEX alone does not
    // satisfy DisplayableIndexes.
    struct Case {
        FieldPredicate predicate;
        const char* name;
        int full, lhm, hit, plain;
    } cases[] = {
        {FieldMatchEvery, "Every", 1, 1, 1, 1},
        {FieldMatchEveryRef, "EveryRef", 0, 1, 1, 1},
        {FieldMatchEverySortable, "EverySortable", 1, 1, 1, 0},
        {FieldMatchEveryFreeText, "EveryFreeText", 1, 0, 0, 0},
        {FieldMatchDisplayableFields, "DisplayableFields", 0, 0, 0, 1},
        {FieldMatchEveryDisplayable, "EveryDisplayable", 0, 0, 0, 1},
        {FieldMatchSortableFields, "SortableFields", 1, 0, 1, 0},
        {FieldMatchDisplayableIndexes, "DisplayableIndexes", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.predicate(&full, 0), c.full) << c.name;
        EXPECT_EQ(c.predicate(&lhm, 0), c.lhm) << c.name;
        EXPECT_EQ(c.predicate(&hit, 0), c.hit) << c.name;
        EXPECT_EQ(c.predicate(&plain, 0), c.plain) << c.name;
    }
}

TEST(FieldMatchTest, ExpandApplicationDefined) {
    FieldInfo_t set = Field("ALL", 0);
    // A record without members expands to a null handle, not to an empty text.
    EXPECT_EQ(FieldExpandApplicationDefined(&set, "AB", 1), nullptr);
    set.members = Text("TI,AU");
    // The suffix is added to every member, and the quotes enclose name and suffix together. An
    // empty suffix acts like null and leaves no trailing colon.
    struct Case {
        const char* suffix;
        int quote;
        const char* expect;
    } cases[] = {{"AB", 1, "\"TI:AB\",\"AU:AB\""},
                 {nullptr, 0, "TI,AU"},
                 {"", 1, "\"TI\",\"AU\""},
                 {"CD", 0, "TI:CD,AU:CD"}};
    for (const Case& c : cases) {
        mmHandle h = FieldExpandApplicationDefined(&set, c.suffix, c.quote);
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(static_cast<const char*>(h), c.expect);
        // The block must hold the text and its terminator: the first case is 15 characters and
        // needs at least 16 bytes.
        EXPECT_LE(std::strlen(static_cast<const char*>(h)) + 1, mmGetSize(h));
        mmFree(h);
    }
    // No table ever received this record, so the test frees the members itself, after the last
    // case has read them.
    mmFree(set.members);
}

}  // namespace
