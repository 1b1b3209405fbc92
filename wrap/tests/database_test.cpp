// Databases and their contexts, opened through the local list over builder
// volumes: the database's core record, information and nine contexts, its
// life and failures, and the list classes that open it.
#include "wrap/database.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/vxfile.h"
#include "core/search/localse.h"
#include "wrap/contexts.h"
#include "wrap/dblist.h"
#include "wrap/field.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

using DatabaseTest = WrapDbTest;

// Checks that a list entry reports what the volume was built with, and that fields the
// specification leaves out read as empty or 0.
TEST_F(DatabaseTest, TheLocalListDescribesItsDatabases) {
    BuildMini();
    BuildLarge();
    // The range is two eight-digit dates with a zero byte between them. Building it as a
    // std::string keeps that zero, where a plain literal would end at it.
    BuildSpec(SmallSpec("DATD", "Dated entry",
                        {{CFG_L17_DATE_RANGE, std::string("19900101") + '\0' + "19991231"},
                         {CFG_L23_KIND, "5"}}),
              "DATED1", volbuild::DirectoryKind::kDiscVff);
    core_LocalDBList& list = StartList();
    EXPECT_EQ(list.GetType(), core_DBList::LocalList);
    ASSERT_EQ(list.Count(), 3u);
    // The codes come in alphabetical order, although MINI was built first.
    EXPECT_EQ(Codes(), "DATD LRGE MINI");

    struct Case {
        const char* code;
        const char* set;
        const char* dates;
        unsigned type;
    } cases[] = {
        {"DATD", "DA", "1990/01/01-1999/12/31", 5},
        {"LRGE", "LR", "", 0},
        {"MINI", "MI", "", 0},
    };
    for (const Case& c : cases) {
        const int index = list.LocateDB(c.code);
        // LocateDB answers -1 for an unknown code, so the sign has to be tested before the cast to
        // unsigned, which would turn it into a huge index.
        ASSERT_GE(index, 0) << c.code;
        core_DBListInfo* info = list.GetDbInfo(static_cast<unsigned>(index));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->GetId(), c.code);
        EXPECT_NE(info->GetName(), nullptr);
        EXPECT_STREQ(info->GetSetid(), c.set);
        prString dates;
        info->GetDatesCovered(dates);
        EXPECT_STREQ(dates.GetPtr(), c.dates);
        EXPECT_EQ(info->GetType(), c.type);
        EXPECT_EQ(info->GetDatabaseList(), &list);
    }
    // One view, pointed at each entry asked for.
    core_DBListInfo* first = list.GetDbInfo(0);
    // This call also changes what first shows, so whatever is needed from one entry has to be read
    // or copied before the next is asked for.
    core_DBListInfo* second = list.GetDbInfo(2);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second->GetId(), "MINI");
    // With three entries the last index is 2, so 3 is the first one refused.
    EXPECT_EQ(list.GetDbInfo(3), nullptr);
    EXPECT_EQ(list.LocateDB("NONE"), -1);
}

TEST_F(DatabaseTest, CreateDBGivesAnInitialisedDatabase) {
    BuildMini();
    core_LocalDBList& list = StartList();
    // The code is given in lower case on purpose: the lookup ignores case and the database still
    // reports MINI.
    core_Database* db = list.CreateDB("mini");
    ASSERT_NE(db, nullptr) << LastErrorCode();
    EXPECT_EQ(db->GetType(), core_Database::Local);
    EXPECT_EQ(db->Count(), 1u);
    EXPECT_EQ(db->IsOnline(), 1);
    EXPECT_STREQ(db->GetDatabaseInfo().GetId(), "MINI");
    EXPECT_EQ(db->GetDatabaseInfo().GetDatabase(), db);
    // Each context has to exist and to point back at the database that made it.
    for (unsigned i = 0; i < core_Database::ContextCount; ++i) {
        ASSERT_NE(db->GetContext(i), nullptr) << i;
        EXPECT_EQ(db->GetContext(i)->GetDatabase(), db);
    }
    // These six contexts hold exactly one activation each after opening. The components below are
    // checked with at least 1 instead, because they may be activated from several sides.
    for (unsigned i : {core_Database::SearchEngineContext, core_Database::RecordExtractorContext,
                       core_Database::FieldTableContext, core_Database::TOCContext,
                       core_Database::DictionaryContext, core_Database::DatabaseHelpContext})
        EXPECT_EQ(db->GetContext(i)->GetActivations(), 1) << i;
    EXPECT_EQ(db->GetContext(core_Database::ContextCount), nullptr);

    // Each context keeps its component active (components may activate one
    // another too); the database keeps the core record active.
    VirtualDatabase_t* core = db->GetCoreObject();
    EXPECT_GE(core->activations, 1u);
    EXPECT_GE(core->fieldTable->activations, 1u);
    EXPECT_GE(core->extractor->activations, 1u);
    EXPECT_GE(core->searchEngine->activations, 1u);
    EXPECT_GE(core->dictionary->activations, 1u);
    EXPECT_GE(core->toc->activations, 1u);
    EXPECT_GE(core->help->activations, 1u);
    EXPECT_NE(core->searchEngine->GetCallback, nullptr);

    // Members of a plain database: itself.
    EXPECT_EQ(db->GetMember("ANY"), db);
    EXPECT_EQ(db->GetMember(0u), db);
    EXPECT_EQ(db->GetMember(1u), nullptr);
    EXPECT_TRUE(*db == prString("MINI"));
    // The whole code has to match; a leading part of it is not enough.
    EXPECT_FALSE(*db == prString("MIN"));

    // A second Initialize builds nothing.
    core_Context* fieldContext = db->GetContext(core_Database::FieldTableContext);
    // A caller may have kept a context pointer, so repeating the call must not replace the
    // contexts.
    db->Initialize();
    EXPECT_EQ(db->GetContext(core_Database::FieldTableContext), fieldContext);
    // CreateDB hands the database to its caller, who has to delete it as long as it is not shared.
    delete db;
}

TEST_F(DatabaseTest, DeletingTheDatabaseLeavesNothingAllocated) {
    BuildMini();
    core_LocalDBList& list = StartList();
    // Once opened and closed, shared caches hold what they keep.
    delete list.CreateDB("MINI");
    // Taken after the first open and close, since otherwise the memory kept by the caches would
    // look like a leak at the end.
    const u32 before = mmNBytes(MM_NB_USED);
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    // The copy has a core record and contexts of its own, yet compares equal to the original. That
    // lets either be deleted without pulling the record from under the other.
    core_Database* copy = db->NewCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetCoreObject(), db->GetCoreObject());
    EXPECT_NE(copy->GetContext(core_Database::SearchEngineContext), nullptr);
    EXPECT_TRUE(*copy == *db);
    delete copy;
    delete db;
    // Both databases must be gone by now, because the baseline was taken with none open.
    EXPECT_EQ(mmNBytes(MM_NB_USED), before);
}

TEST_F(DatabaseTest, ByIndexByCodeAndSeveral) {
    BuildMini();
    BuildLarge();
    core_LocalDBList& list = StartList();
    const int large = list.LocateDB("LRGE");
    ASSERT_GE(large, 0);
    // The cast picks the overload that takes an index; the other one takes a code or a selection.
    core_Database* db = list.CreateDB(static_cast<unsigned>(large));
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(db->GetDatabaseInfo().GetId(), "LRGE");
    delete db;
    // An index past the end, an unknown code and an empty code all give null, so the result has to
    // be checked before use.
    EXPECT_EQ(list.CreateDB(99u), nullptr);
    EXPECT_EQ(list.CreateDB("NONE"), nullptr);
    EXPECT_EQ(list.CreateDB(""), nullptr);

    // Takes list indexes written as text. A single index gives that database itself, under its own
    // code.
    db = list.CreateMultipleDBs(std::to_string(large).c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(db->GetDatabaseInfo().GetId(), "LRGE");
    delete db;

    // Unknown codes are left out, and the indexes come in the order of the codes asked for: MINI
    // first, then LRGE. The returned string belongs to the caller.
    prString* indexes = list.LocateMultipleDBs("MINI,NONE,LRGE");
    ASSERT_NE(indexes, nullptr);
    EXPECT_STREQ(indexes->GetPtr(),
                 (std::to_string(list.LocateDB("MINI")) + "," + std::to_string(large)).c_str());
    delete indexes;
    indexes = list.LocateMultipleDBs("S(MI)");  // a selection by set
    EXPECT_STREQ(indexes->GetPtr(), std::to_string(list.LocateDB("MINI")).c_str());
    delete indexes;
}

TEST_F(DatabaseTest, DatabaseInformationDefaults) {
    BuildMini();
    core_LocalDBList& list = StartList();
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    core_DatabaseInfo& info = db->GetDatabaseInfo();
    // With no limit stored, the answer is the largest 32-bit number, in effect no limit.
    EXPECT_EQ(info.GetSearchPhraseLimit(), 0xFFFFFFFFul);
    EXPECT_EQ(info.SetDefaultMarkupLevel(3), 3u);
    // The setter returned 3, but the level was not stored as an item, so it would not travel with
    // a copy of the items.
    EXPECT_EQ(info.GetItemLength(CFG_MARKUP_LEVEL), CONFIG_NO_ITEM);  // nothing written
    info.SetSearchPhraseLimit(40);
    EXPECT_EQ(info.GetSearchPhraseLimit(), 40ul);
    EXPECT_EQ(info.HasTableofcontents(), 0);
    // Storing this one item is enough to turn the answer from 0 to 1.
    info.StoreItem(CFG_SGML_TOC_DBID, "X");
    EXPECT_EQ(info.HasTableofcontents(), 1);
    EXPECT_EQ(info.GetFulltextFieldname(), nullptr);  // no CFG_BANG08_FULL_TEXT
    // The two literals join into one tag, whose suffix .3 ties the item to data type 3. The value
    // is a list of key=value parts, and a part that is missing, here the storage, reads as empty.
    info.StoreItem(CFG_D61_DATA_TYPE ".3", "FAM=TIFF,FMT=G4,LANG=EN");
    core_DatabaseInfo::TypeInfo type;
    info.GetVXDataTypeInformation(3, type);
    EXPECT_STREQ(type.family.GetPtr(), "TIFF");
    EXPECT_STREQ(type.format.GetPtr(), "G4");
    EXPECT_STREQ(type.language.GetPtr(), "EN");
    EXPECT_STREQ(type.storage.GetPtr(), "");
    // For this type number no item was stored, so the format comes from the code and not from the
    // configuration.
    info.GetVXDataTypeInformation(0xFFFFFFFFu, type);
    EXPECT_STREQ(type.format.GetPtr(), "KRT");
    info.StoreItem(CFG_D63_MIME_TYPE ".3", "image/tiff");
    EXPECT_STREQ(info.GetMimeType(3).GetPtr(), "image/tiff");
    // A type without an item gives an empty string rather than null, so the result can be used
    // without a check.
    EXPECT_STREQ(info.GetMimeType(4).GetPtr(), "");
    EXPECT_EQ(db->HasSGML(), 0);
    delete db;
}

TEST_F(DatabaseTest, FullTextFieldNamesAreStored) {
    // Starts from the small specification and adds full text in three places: the field
    // definition, the record text setting and the texts of each record.
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.code = "FULL";
    volbuild::FieldDef tx;
    tx.name = "TX";
    tx.number = 256;
    tx.fullText = true;
    tx.longName = "Full text";
    spec.fields.push_back(tx);
    spec.recordText.fullText = true;
    for (auto& record : spec.records)
        record.fullText = {"first part", "second part"};
    BuildSpec(spec, "FULL1");
    core_LocalDBList& list = StartList();
    core_Database* db = list.CreateDB("FULL");
    ASSERT_NE(db, nullptr) << LastErrorCode();
    core_DatabaseInfo& info = db->GetDatabaseInfo();
    ASSERT_EQ(info.HasFulltext(), 1);
    const char* names = info.GetFulltextFieldname();
    ASSERT_NE(names, nullptr);
    // The names are also kept as an item, so reading the configuration and calling the method must
    // agree. The same holds for the range below.
    EXPECT_STREQ(info[CFG_FULL_TEXT_FIELDS], names);
    const prString range = info.GetFullTextVirtualField();
    EXPECT_EQ(range[0], '#');
    EXPECT_STREQ(info[CFG_FULL_TEXT_RANGE], range.GetPtr());
    delete db;
}

// A core database whose activation fails (as a damaged or vanished one
// may): made in the test, freed by the object that owns it.
int failing_destroys = 0;
// Sets an error and returns 0 without raising the activation count, so there is nothing to undo
// afterwards.
int FailActivate(VirtualDatabase_t*) {
    SetError(0x0123);
    return 0;
}
// Reports a failure if it is ever called: a deactivation without a successful activation would put
// the count out of step.
void NoDeActivate(VirtualDatabase_t*) {
    ADD_FAILURE() << "deactivated although never activated";
}
// Counts the call and leaves the memory alone; the record itself is freed by its owner.
void CountDestroy(VirtualDatabase_t*) {
    ++failing_destroys;
}

TEST_F(DatabaseTest, WithEveryFileSlotTakenTheOpenFailsAndTheProgramGoesOn) {
    BuildMini();
    core_LocalDBList& list = StartList();
    std::vector<NativeFileHandle> taken;
    // Creates files until the creation raises an error. The trap then returns non-zero, and since
    // push_back was not reached, the vector holds just the slots that were really taken.
    while (ErrorTrapRun([&] { taken.push_back(NativeFileHandleCreate("ballast")); }) == 0) {
    }
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_SLOTS_FULL);
    // Clears the expected error, so that the code read after CreateDB must come from the failed
    // open.
    ClearError();
    EXPECT_EQ(list.CreateDB("MINI"), nullptr);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_SLOTS_FULL);
    ClearError();
    for (NativeFileHandle slot : taken)
        NativeFileHandleDestroy(slot);
    // The same open works once the slots are back, which shows that the failed attempt left the
    // list usable.
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->Count(), 1u);
    delete db;
}

TEST_F(DatabaseTest, AFailingActivationIsNotUsed) {
    StartList();
    failing_destroys = 0;
    // Zero filling leaves every callback and component not set below as null, so a call to one of
    // them would crash the test instead of passing unnoticed.
    auto* core = static_cast<VirtualDatabase_t*>(
        mmAlloc(sizeof(VirtualDatabase_t), MM_SINGLE | MM_ZEROFILL, 1, 0));
    core->Activate = FailActivate;
    core->DeActivate = NoDeActivate;
    core->Destroy = CountDestroy;
    {
        core_Database db{VirtualDatabaseHandle(core, 0)};
        EXPECT_EQ(db.IsUsable(), 0);
        EXPECT_EQ(LastErrorCode(), 0x0123u);  // the error stays pending
        // Must do nothing on an unusable database: the checks below find no context, no member and
        // no file, although the record has no callback for any of these.
        db.Initialize();
        EXPECT_EQ(db.GetContext(0), nullptr);
        EXPECT_EQ(db.Count(), 0u);
        EXPECT_EQ(db.GetFile(prString(CFG_17_TERM_INDEX)), nullptr);
    }
    EXPECT_EQ(failing_destroys, 1);  // owned: destroyed and freed
    ClearError();
}

// The list's construction of a database, open to the test.
class OpeningList : public core_LocalDBList {
  public:
    using core_LocalDBList::ConstructVDB;
    using core_LocalDBList::core_LocalDBList;
};

TEST_F(DatabaseTest, TheListGivesNoDatabaseWhoseActivationFails) {
    StartList();
    // Made directly from the environment's configuration, since StartList returns the base class,
    // in which ConstructVDB is not open to the test.
    OpeningList list(*env_->GetConfiguration(), 0);
    failing_destroys = 0;
    auto* core = static_cast<VirtualDatabase_t*>(
        mmAlloc(sizeof(VirtualDatabase_t), MM_SINGLE | MM_ZEROFILL, 1, 0));
    core->Activate = FailActivate;
    core->DeActivate = NoDeActivate;
    core->Destroy = CountDestroy;
    // The list takes the record over even when it fails: it is destroyed once, the caller gets
    // null, and the error stays for the caller to read.
    EXPECT_EQ(list.ConstructVDB(core), nullptr);
    EXPECT_EQ(failing_destroys, 1);
    EXPECT_EQ(LastErrorCode(), 0x0123u);
    EXPECT_EQ(list.ConstructVDB(nullptr), nullptr);
    ClearError();
}

// A core database of one member with no components at all.
int PlainActivate(VirtualDatabase_t* db) {
    ++db->activations;
    return 1;
}
void PlainDeActivate(VirtualDatabase_t* db) {
    --db->activations;
}
u32 OneMember(VirtualDatabase_t*) {
    return 1;
}
int Present(VirtualDatabase_t*) {
    return 1;
}

TEST_F(DatabaseTest, ADatabaseWithoutATableOfContentsGetsAnEmptyOne) {
    StartList();
    failing_destroys = 0;
    auto* core = static_cast<VirtualDatabase_t*>(
        mmAlloc(sizeof(VirtualDatabase_t), MM_SINGLE | MM_ZEROFILL, 1, 0));
    core->Activate = PlainActivate;
    core->DeActivate = PlainDeActivate;
    core->Destroy = CountDestroy;
    // These two callbacks let the record pass for a database of one member whose volume is
    // present, which is what IsOnline reports at the end.
    core->CountMembers = OneMember;
    core->VolumesPresent = Present;
    {
        core_Database db{VirtualDatabaseHandle(core, 0)};
        db.Initialize();
        // The pointer was null from the zero filling, so the table found here was put in by
        // Initialize. Callers can use its callbacks without testing for a missing table.
        ASSERT_NE(core->toc, nullptr);
        auto* toc = static_cast<core_TOCContext*>(db.GetContext(core_Database::TOCContext));
        ASSERT_EQ(toc->GetComponent(), core->toc);
        TOCData_t node{};
        // An empty table answers 0 because it has no top node to fill in.
        EXPECT_EQ(core->toc->Top(core->toc, &node), 0);
        EXPECT_EQ(core->toc->Count(core->toc), 0u);
        EXPECT_EQ(core->toc->enabled, 0u);
        EXPECT_EQ(db.IsOnline(), 1);
    }
    EXPECT_EQ(failing_destroys, 1);  // and the empty table is freed (the fixture checks)
}

TEST_F(DatabaseTest, SharingWithoutASanctuaryCountsUsers) {
    BuildMini();
    core_LocalDBList& list = StartList();
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    // Two users check in and one checks out, which leaves one, so the database must still answer.
    db->ShareCheckIn();
    db->ShareCheckIn();
    db->ShareCheckOut();
    EXPECT_EQ(db->Count(), 1u);  // still alive
    // With no sanctuary to keep it, the database deletes itself here, and db must not be used
    // afterwards.
    db->ShareCheckOut();         // the last user deletes it (LeakSanitizer checks)
}

TEST_F(DatabaseTest, RemoveVdbHandsTheCoreDatabaseOver) {
    BuildMini();
    core_LocalDBList& list = StartList();
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    // Separates the core record from its wrapper, so that deleting the wrapper leaves the record
    // alive and with no activation left.
    VirtualDatabaseHandle handle = db->RemoveVdb();
    auto* core = static_cast<VirtualDatabase_t*>(handle.Handle());
    delete db;
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->activations, 0u);
    // The caller now does what the database would have done: Destroy comes first, because it still
    // needs the record that mmFree then gives back.
    core->Destroy(core);
    mmFree(core);
}

TEST_F(DatabaseTest, GetFileOpensTheDatabasesFiles) {
    BuildMini();
    core_LocalDBList& list = StartList();
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    // GetFile returns an untyped pointer to a new file object, which the caller has to destroy and
    // free, in that order.
    auto* file = static_cast<VXFILE_T*>(db->GetFile(prString(CFG_21_RECORD_TEXT)));
    ASSERT_NE(file, nullptr);
    file->Destroy(file);
    mmFree(file);
    EXPECT_EQ(db->GetFile(prString("NO.SUCH")), nullptr);
    // This form names the database as well as the file; a known database does not help when the
    // file is unknown.
    EXPECT_EQ(db->GetFile(prString("MINI"), prString("NO.SUCH")), nullptr);
    delete db;
}

}  // namespace
