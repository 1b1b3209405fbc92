// Fields and field tables over MINI's field table: lookups shared through
// the field-table context, fields bound by name, setters, writing fields
// back, the description pipe and virtual field names.
#include "wrap/field.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/dbfiles/fieldtable.h"
#include "wrap/dblist.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// Counts the core lookups of the field table it is put in front of.
int core_lookups = 0;
// Holds the table's own Lookup while CountingLookup stands in its place, so it must be set before
// the swap: CountingLookup calls straight through it.
u32 (*real_lookup)(FieldTableObject_t*, const char*, int) = nullptr;
// Has the signature of the table's Lookup slot and passes its arguments and result on unchanged,
// so the code under test behaves as before while the calls are counted.
u32 CountingLookup(FieldTableObject_t* table, const char* names, int expand) {
    ++core_lookups;
    return real_lookup(table, names, expand);
}

// A description pipe that reads the name of the field the table stands on
// (the database's own reads the field help, which MINI does not have).
u32 ReadCurrentName(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    // The state is the table itself, so the text follows whichever field is current at the moment
    // of the read.
    auto* table = static_cast<FieldTableObject_t*>(pipe->state);
    const std::string text =
        table->current ? std::string("field ") + table->current->shortName : "";
    const u32 at = position < 0 ? 0 : static_cast<u32>(position);
    // Covers the empty text of a table standing on no field, and keeps the unsigned subtraction
    // below from wrapping around.
    if (at >= text.size())
        return 0;
    // For "field TI" (8 characters), position 6 and count 10, this is min(10, 2), so "TI" is
    // copied and 2 returned.
    const u32 n = std::min<u32>(count, static_cast<u32>(text.size()) - at);
    std::memcpy(buffer, text.data() + at, n);
    return n;
}

class FieldTest : public WrapDbTest {
  protected:
    // MINI has to be built before the list starts, and the list has to run before it can open the
    // database. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
    }
    // The database goes before the base class takes down the environment it was opened in.
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    // The field's description as the pipe reads it.
    static std::string Text(core_Field& field) { return field.GetAll().GetPtr(); }
    core_Database* db_ = nullptr;
};

TEST_F(FieldTest, LookupsAndSkipto) {
    core_FieldTable table(db_);
    FieldTableObject_t* core = db_->GetCoreObject()->fieldTable;
    // An empty name list with the flag 1 selects the same fields as the core's own lookup of "".
    const unsigned all = table.Lookup(prString(), 1);
    EXPECT_EQ(all, core->Lookup(core, "", 1));
    EXPECT_GE(all, 2u);
    EXPECT_EQ(table.GetCount(), all);

    core_Field& ti = table.Skipto("ti");
    EXPECT_STREQ(ti.GetShortName().GetPtr(), "TI");
    EXPECT_STREQ(ti.GetLongName(), "Title");
    EXPECT_LT(ti.GetPosition(), all);
    EXPECT_EQ(ti.IsShowable(), 1);
    EXPECT_EQ(ti.IsSearchable(), 1);
    EXPECT_EQ(ti.IsFieldSet(), 0);

    // An unknown name is no error: it gives a field whose position equals the count, one past the
    // last valid index, with type 0 and empty texts.
    core_Field& none = table.Skipto("XX");
    EXPECT_EQ(none.GetPosition(), all);
    EXPECT_EQ(none.GetFieldType(), 0u);
    EXPECT_STREQ(none.GetLongName(), "");

    core_Field& past = table.Skipto(all);
    EXPECT_EQ(past.IsShowable(), 0);
    EXPECT_STREQ(past.GetLongName(), "");

    // A new lookup replaces the table's selection, so index 0 below is the abstract field, the
    // only one found.
    EXPECT_EQ(table.Lookup(prString("AB"), 0), 1u);
    EXPECT_STREQ(table.Skipto(0u).GetLongName(), "Abstract");
}

TEST_F(FieldTest, OneListAndFlagRunOneCoreLookup) {
    FieldTableObject_t* core = db_->GetCoreObject()->fieldTable;
    // Saved before the slot is overwritten, or CountingLookup would have nothing to call.
    real_lookup = core->Lookup;
    core->Lookup = CountingLookup;
    core_lookups = 0;
    core_FieldTable one(db_), two(db_);
    const unsigned n = one.Lookup(prString("TI,AB"), 0);
    // The same names and flag on another table of the same database are answered from the shared
    // context, so the counter stays at 1.
    EXPECT_EQ(two.Lookup(prString("TI,AB"), 0), n);
    EXPECT_EQ(core_lookups, 1);
    two.Lookup(prString("TI,AB"), 1);  // another flag
    EXPECT_EQ(core_lookups, 2);
    // Drops the remembered lookups, so repeating the one just made reaches the core again and the
    // counter goes from 2 to 3.
    core_FieldTable::ClearContext(db_);
    two.Lookup(prString("TI,AB"), 1);
    EXPECT_EQ(core_lookups, 3);
    core->Lookup = real_lookup;
}

TEST_F(FieldTest, FieldsBoundByName) {
    core_Field field(db_);
    // Only stores the name as given. The first question that needs the record runs the lookup,
    // after which the short name is the table's own spelling: "ti" becomes "TI".
    field.SetField(prString("ti"));
    EXPECT_STREQ(field.GetShortName().GetPtr(), "ti");  // no lookup yet
    EXPECT_STREQ(field.GetLongName(), "Title");         // the lookup runs
    EXPECT_STREQ(field.GetShortName().GetPtr(), "TI");
    EXPECT_EQ(field.GetPosition(), 0u);

    core_Field missing(db_);
    missing.SetField(prString("NOSUCH"));
    EXPECT_EQ(missing.IsShowable(), 0);
    EXPECT_EQ(missing.GetFieldType(), 0u);

    // An empty name binds to no field, unlike the empty list given to a table's Lookup above,
    // which selects many.
    core_Field empty(db_);
    empty.SetField(prString());
    EXPECT_EQ(empty.IsShowable(), 0);
}

TEST_F(FieldTest, FieldsReadTheirOwnDescriptionWhereverTheTableStands) {
    FieldTableObject_t* core = db_->GetCoreObject()->fieldTable;
    PipeObject_t pipe{};
    pipe.Read = ReadCurrentName;
    // ReadCurrentName casts the state back to the field table, so it must be exactly this pointer.
    pipe.state = core;
    PipeObject_t* own = core->pipe;
    core->pipe = &pipe;
    core_FieldTable table(db_);
    table.Lookup(prString(), 1);
    // Both fields are copies held side by side. The table can stand on only one of them, so
    // reading the other works only if the field moves the table first.
    core_Field ti = table.Skipto("TI");
    core_Field ab = table.Skipto("AB");
    const std::string abText = Text(ab);
    const std::string tiText = Text(ti);
    EXPECT_FALSE(tiText.empty());
    EXPECT_NE(tiText, abText);
    // Interleaved, each field puts the shared table back on itself.
    EXPECT_EQ(Text(ab), abText);
    EXPECT_EQ(Text(ti), tiText);
    core_Field byName(db_);
    byName.SetField(prString("AB"));
    EXPECT_EQ(Text(byName), abText);
    EXPECT_EQ(Text(ti), tiText);
    EXPECT_EQ(tiText, "field TI");
    // The substitute pipe is a local of this test while the core table lives on until TearDown, so
    // the table's own pipe must be back before returning.
    core->pipe = own;
}

TEST_F(FieldTest, SettersChangeTheCopyOnly) {
    core_FieldTable table(db_);
    table.Lookup(prString(), 1);
    core_Field ti = table.Skipto("TI");
    ti.SetIsPrintable(1);
    EXPECT_EQ(ti.IsPrintable(), 1);
    // 2 is binary 10, so its bit 0 is clear and the flag set above is switched off again.
    ti.SetIsPrintable(2);  // only bit 0 counts
    EXPECT_EQ(ti.IsPrintable(), 0);
    // Taken after the printable flag has settled, so that the comparison below shows the two
    // chained setters adding their own bits and disturbing no others.
    const u32 flags = ti.GetCoreObject()->flags;
    ti.SetIsHideFromUser(1).SetRemoveArticles(1);
    EXPECT_EQ(ti.GetCoreObject()->flags, flags | FIELD_HIDDEN | FIELD_REMOVE_ARTICLES);
    ti.SetLongName(
        "A long name that goes on well past the eighty characters a record holds, and more");
    EXPECT_EQ(std::string(ti.GetLongName()).size(), 80u);
    // Cut to 12 characters, which here ends exactly after "Display name".
    ti.SetDisplayName("Display name too long");
    EXPECT_STREQ(ti.GetDisplayName(), "Display name");
    // Seventeen letters go in and fifteen stay, A to O.
    ti.SetShortName(prString("ABCDEFGHIJKLMNOPQ"));
    EXPECT_STREQ(ti.GetShortName().GetPtr(), "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(table.Skipto("TI").GetLongName(), "Title");  // the table is untouched
}

TEST_F(FieldTest, CopiesStartOutsideTheLookup) {
    core_FieldTable table(db_);
    table.Lookup(prString(), 1);
    core_Field& shared = table.Skipto("AB");
    // Giving the table's field members makes it a field set. The copy keeps that, but not its
    // place in the lookup.
    shared.SetMembers("TI,AB");
    core_Field copy(shared);
    EXPECT_EQ(copy.GetPosition(), core_Field::kNoPosition);
    EXPECT_STREQ(copy.GetLookupFields().GetPtr(), "");
    EXPECT_EQ(copy.IsFieldSet(), 1);
    // Owned members are the copy's own.
    EXPECT_NE(copy.GetCoreObject()->members, shared.GetCoreObject()->members);
    // The text can be read only between Lock and Unlock. A field without members still gives a
    // handle that locks, to an empty string.
    charHandle members = copy.GetMembers();
    EXPECT_STREQ(static_cast<const char*>(members.Lock()), "TI,AB");
    members.Unlock();
    charHandle none = table.Skipto("TI").GetMembers();
    EXPECT_STREQ(static_cast<const char*>(none.Lock()), "");
    none.Unlock();
}

TEST_F(FieldTest, AddUpdateAndDelete) {
    core_FieldTable table(db_);
    const unsigned before = table.Lookup(prString(), 1);
    core_Field set(db_);
    set.SetShortName(prString("TA"));
    set.SetLongName("Title and abstract");
    set.SetMembers("TI,AB");
    set.SetIsShowable(1);
    table.AddField(set);
    // The count comes from a fresh lookup after AddField, which has written the set into the
    // table.
    EXPECT_EQ(table.Lookup(prString(), 1), before + 1);
    core_Field& added = table.Skipto("TA");
    EXPECT_STREQ(added.GetLongName(), "Title and abstract");
    EXPECT_EQ(added.IsFieldSet(), 1);
    EXPECT_EQ(table.Lookup(prString("TA"), 1), 2u);  // expanded: its members

    core_Field ti(db_);
    ti.SetField(prString("TI"));
    ti.SetLongName("Heading");
    // The setter changed only this field object. Update writes it back to the table, where another
    // field bound to the same name then finds it.
    table.Update(ti);
    core_Field again(db_);
    again.SetField(prString("TI"));
    EXPECT_STREQ(again.GetLongName(), "Heading");

    table.Delete("TA");
    EXPECT_EQ(table.Lookup(prString(), 1), before);
    // With the set gone its name is unknown again, so the position equals the count.
    EXPECT_EQ(table.Skipto("TA").GetPosition(), before);
}

TEST_F(FieldTest, VirtualFieldNames) {
    struct Case {
        // In "#3:7" the second number lacks its own "#", so the first is still read as 3 but the
        // last comes back as 0. Names that are not virtual give 0 for both.
        const char* name;
        unsigned first, last;
    } cases[] = {{"#12", 12, 12}, {"#3:#7", 3, 7}, {"TI", 0, 0}, {"#3:7", 3, 0}, {"", 0, 0}};
    for (const Case& c : cases) {
        // Starting from 99 shows that both results are written even when the name is not a virtual
        // one.
        unsigned first = 99, last = 99;
        core_Field::InterpretVirtualField(prString(c.name), first, last);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
    }
    // Equal ends give the short form with a single number, the counterpart of "#12" above.
    EXPECT_STREQ(core_Field::CreateVirtualField(5, 5).GetPtr(), "#5");
    EXPECT_STREQ(core_Field::CreateVirtualField(3, 7).GetPtr(), "#3:#7");
}

}  // namespace
