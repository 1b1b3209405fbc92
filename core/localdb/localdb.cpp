// The local database: creation in its fixed order, the database operations,
// destruction in its fixed order, and the database information
// configuration.
#include "core/localdb/localdb.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/dirfile.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/invert.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/metahelp.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/stopwords.h"
#include "core/dbfiles/structidx.h"
#include "core/dbfiles/thesaurus.h"
#include "core/dbfiles/toc.h"
#include "core/dfapi/dfapi.h"
#include "core/group/groupdb.h"
#include "core/localdb/localdb_internal.h"
#include "core/localdb/localre.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/native.h"
#include "core/runtime/sarray.h"
#include "core/runtime/testreset.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "core/search/localse.h"
#include "core/search/termmap.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kVolumeSize = 128;
constexpr u32 kPathSize = 260;

// The data-field provider library's context, shared by every database.
uptr gProviderContext = 0;

LocalDBPrivate* P(VirtualDatabase_t* db) {
    return static_cast<LocalDBPrivate*>(mmLock(db->privateHandle));
}

bool Failed() {
    return LastErrorCode() > ERR_WARNING;
}

template <typename T>
T* As(mmHandle h) {
    return static_cast<T*>(h);
}

// ---- operations -----------------------------------------------------------------------

int Activate(VirtualDatabase_t* db) {
    if (CoreFirstActivation(&db->activations)) {
        LocalDBPrivate* p = P(db);
        db->privateData = p;
        mmHandle* c = p->components;
        db->config = As<ConfigObject_t>(c[LDB_CONFIG]);
        db->fieldTable = As<FieldTableObject_t>(c[LDB_FIELDS]);
        db->stopwords = As<StndBtreeObject_t>(c[LDB_STOPWORDS]);
        db->dictionary = As<DCObject_t>(c[LDB_DICTIONARY]);
        db->searchEngine = As<SearchEngineObject_t>(c[LDB_SEARCH]);
        db->extractor = As<RecordExtractorObject_t>(c[LDB_EXTRACTOR]);
        db->thesaurus = As<ThesaurusObject_t>(c[LDB_THESAURUS]);
        db->help = As<DatabaseHelpObject_t>(c[LDB_HELP]);
        db->toc = As<TOCObject_t>(c[LDB_TOC]);
        db->metadataHelper = LocalMetadataHelperObject(c[LDB_METAHELPER]);
        db->word = 0;
        db->graphics = As<GraphicsProviderObject_t>(c[LDB_GRAPHICS]);
    }
    return 1;
}

void DeActivate(VirtualDatabase_t* db) {
    if (db->activations == 0 || !CoreLastDeactivation(&db->activations))
        return;
    VirtualDatabaseClearCached(db);
}

int VolumesPresent(VirtualDatabase_t* db) {
    auto* volumes = As<SArray_t>(P(db)->memberVolumes);
    if (!volumes)
        return 1;
    SArrayActivate(volumes);
    int present = 1;
    const u32 n = SArrayGetSize(volumes);
    for (u32 i = 0; i < n && present; ++i) {
        const char* name = SArrayOf(volumes, i);
        if (!name || !name[0])
            continue;
        const std::string wanted = name;
        const char* found = NativeFSLookupVolume(wanted.c_str(), 0);
        present =
            found && ut_stricmp(found, wanted.c_str()) == 0 && std::strlen(found) == wanted.size();
    }
    SArrayDeActivate(volumes);
    return present;
}

int CompareCode(VirtualDatabase_t* db, const char* code) {
    char own[32] = "";
    ConfigGetItemText(db->config, CFG_L01_CODE, own, sizeof own);
    return code && std::strcmp(own, code) == 0 ? 0 : -1;
}

mmHandle OpenFile(VirtualDatabase_t* db, const char*, const char* tag) {
    ConfigObject_t* config = db->config;
    if (!config || !tag)
        return nullptr;
    ConfigActivate(config);
    const char* path = ConfigGetStringValue(config, tag, nullptr);
    if (!path && std::strstr(tag, ".dtd"))
        path = ConfigGetStringValue(config, "filelink.database.dtd", nullptr);
    mmHandle file = nullptr;
    if (path) {
        char volume[kVolumeSize] = "";
        char directory[kPathSize] = "";
        char name[kPathSize] = "";
        ConfigGetItemText(config, CFG_54_VOLUME, volume, sizeof volume);
        if (ut_split_volpath(path, volume, sizeof volume, directory, sizeof directory, name,
                             sizeof name)) {
            mmHandle full = NativeFSMakePath(volume[0] ? volume : nullptr, directory, name, 1);
            if (full) {
                file = VXFileCreate(static_cast<const char*>(mmLock(full)));
                mmFree(full);
            }
        }
    }
    ConfigDeActivate(config);
    return file;
}

VirtualDatabase_t* Reopen(VirtualDatabase_t* db) {
    ConfigObject_t* config = As<ConfigObject_t>(P(db)->components[LDB_CONFIG]);
    ConfigActivate(config);
    VirtualDatabase_t* copy = LocalDatabaseBuild(config);
    ConfigDeActivate(config);
    return copy;
}

// Closes each provider that holds fields of the table once.
void CloseProviders(FieldTableObject_t* table) {
    table->Activate(table);
    const u32 n = table->Lookup(table, "", 0);
    uptr closed[64];
    u32 closedCount = 0;
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* f = table->Skipto(table, i);
        if (!f || f->fieldType != FIELD_TYPE_PROVIDER || !f->applicationWord)
            continue;
        bool done = false;
        for (u32 k = 0; k < closedCount && !done; ++k)
            done = closed[k] == f->applicationWord;
        if (done)
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "Closing DFAPI provider ; field %s\n", f->shortName);
        DFCloseProvider(f->applicationWord, 11, text);
        if (closedCount < 64)
            closed[closedCount++] = f->applicationWord;
    }
    table->DeActivate(table);
}

void Destroy(VirtualDatabase_t* db) {
    if (!db->privateHandle)
        return;
    LocalDBPrivate* p = P(db);
    mmHandle* c = p->components;
    auto* config = As<ConfigObject_t>(c[LDB_CONFIG]);
    // 1. Client transformations, structure indexes, the translation
    // environment's item, and the member volumes.
    if (config) {
        db->Activate(db);
        VDBClearClientTransformations(db);
        ConfigActivate(config);
        SITerminateStructureIndexInformation(config);
        LocalDBTranslationForget(config);
        ConfigDeActivate(config);
        db->DeActivate(db);
    }
    if (p->memberVolumes) {
        SArrayDestroy(As<SArray_t>(p->memberVolumes));
        mmFree(p->memberVolumes);
        p->memberVolumes = nullptr;
    }
    // 2. Providers holding fields of the table.
    if (c[LDB_FIELDS])
        CloseProviders(As<FieldTableObject_t>(c[LDB_FIELDS]));
    // 3. Thesaurus: the database's share of the thesaurus readers goes; the
    // handle is dropped either way.
    if (c[LDB_THESAURUS]) {
        auto* th = As<ThesaurusObject_t>(c[LDB_THESAURUS]);
        if (LocalTHCanDestroy(th)) {
            th->Destroy(th);
            mmFree(c[LDB_THESAURUS]);
        }
        c[LDB_THESAURUS] = nullptr;
    }
    // 4, 5. Information configuration, inverted-file access. Handle items
    // still in the configuration (the transformations that step 1 keeps,
    // items other modules stored) are released with it: nothing else can
    // reach them once it is gone.
    if (config) {
        ConfigActivate(config);
        HandleRegRelease(config, nullptr);
        ConfigDeActivate(config);
        ConfigDestroy(config);
        mmFree(c[LDB_CONFIG]);
        c[LDB_CONFIG] = nullptr;
    }
    CoreHandleDestroy<InvertAccessObject_t>(p->invertAccess);
    // 6. The metadata helper is destroyed with its handle.
    LocalMetadataHelperDestroy(c[LDB_METAHELPER]);
    c[LDB_METAHELPER] = nullptr;
    // 7. Translation environment.
    LocalDBTranslationDestroy(p->translation);
    p->translation = 0;
    // 8. Search engine.
    CoreHandleDestroy<SearchEngineObject_t>(c[LDB_SEARCH]);
    // 9. The rest, each before the components it reads: one destroyed
    // while still active (its holder gave up in the middle of a read)
    // deactivates them. The dictionary, the record extractor and the
    // contents read the field table; the field table's help pipe reads the
    // help.
    CoreHandleDestroy<StndBtreeObject_t>(c[LDB_STOPWORDS]);
    CoreHandleDestroy<DCObject_t>(c[LDB_DICTIONARY]);
    CoreHandleDestroy<RecordExtractorObject_t>(c[LDB_EXTRACTOR]);
    CoreHandleDestroy<GraphicsProviderObject_t>(c[LDB_GRAPHICS]);
    CoreHandleDestroy<TOCObject_t>(c[LDB_TOC]);
    CoreHandleDestroy<FieldTableObject_t>(c[LDB_FIELDS]);
    CoreHandleDestroy<DatabaseHelpObject_t>(c[LDB_HELP]);
    // 10. The private data; a holder that still had the database active
    // keeps no pointer into freed components.
    mmFree(db->privateHandle);
    db->privateHandle = nullptr;
    VirtualDatabaseClearCached(db);
    db->activations = 0;
}

// ---- the group access --------------------------------------------------------------------

void AccessActivate(VirtualDatabase_t* db) {
    db->Activate(db);
}
void AccessDeActivate(VirtualDatabase_t* db) {
    db->DeActivate(db);
}
// A group the list opened answers CountMembers with 1 (it presents itself
// as one database); its true member count serves the field sets.
u32 AccessMemberCount(VirtualDatabase_t* db) {
    return GroupDatabaseGetMemberCount(db);
}
VirtualDatabase_t* AccessMember(VirtualDatabase_t* db, u32 index) {
    return db->GetMember(db, index);
}
FieldTableObject_t* AccessFieldTable(VirtualDatabase_t* db) {
    return db->fieldTable;
}
ConfigObject_t* AccessConfiguration(VirtualDatabase_t* db) {
    return db->config;
}

constexpr DatabaseGroupAccess kGroupAccess = {AccessActivate,    AccessDeActivate,
                                              AccessMemberCount, AccessMember,
                                              AccessFieldTable,  AccessConfiguration};

// A single database; its components are cached while it is active.
constexpr VirtualDatabase_t kTemplate = {
    VirtualDatabaseSelfAsMember,
    VirtualDatabaseOneMember,
    VirtualDatabaseAddNoMember,
    VolumesPresent,
    CompareCode,
    OpenFile,
    Reopen,
    Activate,
    DeActivate,
    Destroy,
    VDB_TYPE_LOCAL,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    nullptr,
    nullptr,
    nullptr,
    0,
};

// ---- creation steps ------------------------------------------------------------------------

void FillMemberVolumes(LocalDBPrivate* p, ConfigObject_t* config) {
    p->memberVolumes = SArrayCreate();
    auto* volumes = As<SArray_t>(p->memberVolumes);
    SArrayActivate(volumes);
    const u32 n = ConfigCountSubValues(config, CFG_58_MEMBER_VOLUMES, ',');
    for (u32 i = 0; i < n; ++i)
        SArraySet(volumes, i, ConfigGetSubValue(config, CFG_58_MEMBER_VOLUMES, i, ','));
    SArrayDeActivate(volumes);
}

// The directory the database came from, read again into the information
// configuration; false when it is gone or names a file that is missing.
bool RereadDirectory(ConfigObject_t* config) {
    char volume[kVolumeSize] = "";
    char file[kPathSize] = "";
    char code[32] = "";
    ConfigGetItemText(config, CFG_54_VOLUME, volume, sizeof volume);
    ConfigGetItemText(config, CFG_57_DIRECTORY_FILE, file, sizeof file);
    ConfigGetItemText(config, CFG_L01_CODE, code, sizeof code);
    auto* scratch = As<ConfigObject_t>(ConfigCreate());
    ConfigActivate(scratch);
    OnUnwind release([&] {
        ConfigDeActivate(scratch);
        ConfigDestroy(scratch);
        mmFree(scratch);
    });
    bool ok = DIRLoad(scratch, volume[0] ? volume : nullptr, nullptr, file, 0) != 0;
    if (ok)
        ok = TranslateDIRTags(scratch, config, code) == 0;
    ConfigDeActivate(scratch);
    ConfigDestroy(scratch);
    mmFree(scratch);
    return ok;
}

// The path of the directory file the database came from (":57" on the
// volume ":54"), for reports; its bare name when it cannot be placed.
std::string DirectoryPath(ConfigObject_t* config) {
    char volume[kVolumeSize] = "";
    char file[kPathSize] = "";
    ConfigGetItemText(config, CFG_54_VOLUME, volume, sizeof volume);
    ConfigGetItemText(config, CFG_57_DIRECTORY_FILE, file, sizeof file);
    mmHandle path = NativeFSMakePath(volume[0] ? volume : nullptr, nullptr, file, 1);
    std::string text = path ? static_cast<const char*>(path) : file;
    mmFree(path);
    return text;
}

// A report on the directory file: its name first, then what is wrong, then
// its path, so that a message cut at its length limit still names the file.
std::string DirectoryReport(ConfigObject_t* config, const std::string& what) {
    const std::string path = DirectoryPath(config);
    const size_t slash = path.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name + " " + what + ": " + path;
}

// Whether the file opens; a failed open's own error (a name the system
// refuses gives an I/O error naming nothing) is dropped for the caller's.
bool FileOpens(const char* path) {
    const bool pending = Failed();
    NativeFileHandle slot = NativeFileHandleCreate(path);
    const int opened = NativeOpen(slot, NATIVE_MODE_READ);
    NativeFileHandleDestroy(slot);
    if (!pending && Failed())
        ClearError();
    return opened != 0;
}

bool HasFile(ConfigObject_t* config, const char* tag) {
    const char* value = ConfigGetStringValue(config, tag, nullptr);
    return value && *value;
}

// A database found through a directory file has every file it is made of
// named there: a description (feature file), a dictionary and its lists,
// and the record texts with their index. A directory that lost an item (a
// line break gone joins two, a cut drops the last) would give a database
// that opens without the part and answers as empty: such a directory is
// damaged. Answers false with DIR_ERR_DAMAGED naming the directory file and
// the first file it lacks.
bool DirectoryComplete(ConfigObject_t* config) {
    if (!ConfigGetItem(config, CFG_57_DIRECTORY_FILE, nullptr, 0))
        return true;
    struct Part {
        const char* tag;
        const char* extension;
    };
    static constexpr Part kParts[] = {
        {CFG_17_TERM_INDEX, ".D"},   {CFG_19_INVERTED_FILE, ".I0"}, {CFG_20_TEXT_INDEX, ".X"},
        {CFG_21_RECORD_TEXT, ".T0"}, {CFG_51_FEATURE_FILE, ".DFF"},
    };
    const bool oldFormat = HasFile(config, CFG_10_OLD_FEATURE_FILE);
    char code[32] = "";
    ConfigGetItemText(config, CFG_L01_CODE, code, sizeof code);
    for (const Part& part : kParts) {
        if (HasFile(config, part.tag) ||
            (oldFormat && std::strcmp(part.tag, CFG_51_FEATURE_FILE) == 0))
            continue;
        const std::string place =
            DirectoryReport(config, std::string("names no ") + code + part.extension);
        SetError(DIR_ERR_DAMAGED, place.c_str());
        return false;
    }
    // A file the directory names that is not there: removed, or the name
    // in the directory changed. The report names both.
    static constexpr const char* kFiles[] = {
        CFG_17_TERM_INDEX,  CFG_18_FIELD_INDEX,  CFG_19_INVERTED_FILE,    CFG_20_TEXT_INDEX,
        CFG_21_RECORD_TEXT, CFG_51_FEATURE_FILE, CFG_10_OLD_FEATURE_FILE, CFG_08_COMPRESSION_MODEL,
    };
    char file[kPathSize] = "";
    ConfigGetItemText(config, CFG_57_DIRECTORY_FILE, file, sizeof file);
    std::vector<std::string> named;
    for (const char* tag : kFiles) {
        const std::string paths = ConfigGetStringValue(config, tag, "");
        // Each part is a file of its own: one named for two parts is a
        // changed name.
        if (!paths.empty() && std::find(named.begin(), named.end(), paths) != named.end()) {
            const size_t name = paths.find_last_of("\\/:");
            SetError(DIR_ERR_DAMAGED,
                     DirectoryReport(
                         config, "names " + paths.substr(name == std::string::npos ? 0 : name + 1) +
                                     " twice")
                         .c_str());
            return false;
        }
        named.push_back(paths);
        for (size_t at = 0; at < paths.size();) {
            const size_t comma = std::min(paths.find(',', at), paths.size());
            const std::string path = paths.substr(at, comma - at);
            at = comma + 1;
            if (path.empty() || FileOpens(path.c_str()))
                continue;
            SetError(ERR_OPEN_FILE, (std::string("named in ") + file + ": " + path).c_str());
            return false;
        }
    }
    return true;
}

// The highest field number the database's fields cover, which its
// postings stay within; 0 (no limit) when it has full-text fields, which
// number on from 256 without a last one.
u32 HighestField(FieldTableObject_t* table) {
    if (!table)
        return 0;
    u32 highest = 0;
    table->Activate(table);
    const u32 n = table->Lookup(table, "", 0);
    for (u32 i = 0; i < n; ++i) {
        const FieldInfo_t* f = table->Skipto(table, i);
        if (f && f->lastNumber > highest)
            highest = f->lastNumber;
    }
    table->DeActivate(table);
    return highest >= 256 ? 0 : highest;
}

// A database whose description gives fields an index of their own has a
// field index: a directory without one lost its item.
bool FieldIndexNamed(LocalDBPrivate* p, ConfigObject_t* config) {
    auto* table = As<FieldTableObject_t>(p->components[LDB_FIELDS]);
    if (!table || !ConfigGetItem(config, CFG_57_DIRECTORY_FILE, nullptr, 0) ||
        HasFile(config, CFG_18_FIELD_INDEX))
        return true;
    bool wanted = false;
    table->Activate(table);
    const u32 n = table->Lookup(table, "", 0);
    for (u32 i = 0; i < n && !wanted; ++i) {
        const FieldInfo_t* f = table->Skipto(table, i);
        wanted = f && (f->indexType == 2 || f->indexType == 3);
    }
    table->DeActivate(table);
    if (!wanted)
        return true;
    char code[32] = "";
    ConfigGetItemText(config, CFG_L01_CODE, code, sizeof code);
    SetError(DIR_ERR_DAMAGED,
             DirectoryReport(config, std::string("names no ") + code + ".V").c_str());
    return false;
}

// Field table and stopwords, by the configuration's format.
void MakeFieldTable(LocalDBPrivate* p, ConfigObject_t* config) {
    if (ConfigGetItem(config, CFG_10_OLD_FEATURE_FILE, nullptr, 0)) {
        if (!DirectoryComplete(config))
            return;
        mmHandle image = LocalLoadFeatureFile(config);
        if (image) {
            p->components[LDB_FIELDS] = LocalDBFieldTableCreate(config, image);
            if (!Failed())
                p->components[LDB_STOPWORDS] = LocalStopwordsCreate(config, image);
            mmFree(image);
        }
    } else {
        const bool listed = ConfigGetItem(config, CFG_57_DIRECTORY_FILE, nullptr, 0) != nullptr;
        if (listed && !RereadDirectory(config)) {
            // Gone since the list read it, or naming a file on a volume
            // that is not there.
            SetError(DIR_ERR_DAMAGED, DirectoryReport(config, "cannot be read again").c_str());
            return;
        }
        if (!DirectoryComplete(config))
            return;
        if (LocalLoadNewFeatureFile(config) && !Failed()) {
            p->components[LDB_FIELDS] = LocalNewFieldTableCreate(config);
            if (!Failed())
                p->components[LDB_STOPWORDS] = LocalNewStopwordsCreate(config);
            if (!Failed())
                LocalNewFFCleanUpTOCINFO(config);
        }
    }
    if (!p->components[LDB_FIELDS] && !Failed())
        SetError(ERR_OPEN_FILE, "FeatureFile");
    if (!Failed())
        FieldIndexNamed(p, config);
}

void OpenProviders(VirtualDatabase_t* db, LocalDBPrivate* p, ConfigObject_t* config) {
    if (ConfigGetItem(config, CFG_40_TOC, nullptr, 0))
        return;
    if (!gProviderContext) {
        uptr context = 0;
        if (DFInit(&context, LocalDatabaseFieldListCallback, LocalREDFValue, nullptr) == 0)
            gProviderContext = context;
    }
    p->providerContext = gProviderContext;
    if (!gProviderContext)
        return;
    db->Activate(db);
    if (!ConfigGetItem(config, CFG_CORE_DF_PROVIDERS, nullptr, 0)) {
        const char* name = DF_DEFAULT_PROVIDER;
        ConfigStoreItem(config, CFG_CORE_DF_PROVIDERS, name,
                        static_cast<u32>(std::strlen(name) + 1));
    }
    const std::string list = ConfigGetStringValue(config, CFG_CORE_DF_PROVIDERS, "");
    char family[16] = "";
    ConfigGetItemText(config, CFG_L07_FAMILY, family, sizeof family);
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string name =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty())
            DFOpenProvider(gProviderContext, name.c_str(), db, family[0] ? family : nullptr);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    db->DeActivate(db);
}

// "CTE.FTXT": the free-text fields in table order.
void StoreFreeTextFields(ConfigObject_t* config, FieldTableObject_t* table) {
    if (ConfigGetNumericValue(config, CFG_N01_TABLE_COUNT, 0) == 0)
        return;
    std::string names;
    table->Activate(table);
    const u32 n = table->Lookup(table, "", 0);
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* f = table->Skipto(table, i);
        if (!f || !FieldMatchEveryFreeText(f, 0))
            continue;
        if (!names.empty())
            names += ',';
        names += f->shortName;
    }
    table->DeActivate(table);
    ConfigStoreItem(config, "CTE.FTXT", names.c_str(), static_cast<u32>(names.size() + 1));
}

// Items an old-format database declares for its kinds of data.
void StoreOldFormatItems(ConfigObject_t* config) {
    if (ConfigGetNumericValue(config, CFG_BANG01_THESAURUS, 0) != 0) {
        mmHandle path = NativeFSMakePath(nullptr, "", "cths60.txt", 1);
        if (path) {
            const char* text = static_cast<const char*>(mmLock(path));
            ConfigStoreItem(config, CFG_70_THESAURUS_HELP, text,
                            static_cast<u32>(std::strlen(text) + 1));
            mmFree(path);
        }
    }
    if (!ConfigGetItem(config, CFG_10_OLD_FEATURE_FILE, nullptr, 0))
        return;
    auto store = [config](const char* tag, const char* value) {
        ConfigStoreItem(config, tag, value, static_cast<u32>(std::strlen(value) + 1));
    };
    if (ConfigGetNumericValue(config, CFG_BANG13_GRAPHICS, 0) == 1) {
        store(CFG_D61_DATA_TYPE ".1", "FAM=rastergraphics,FMT=tiff,STOR=byte,VER=1.0");
        store(CFG_D63_MIME_TYPE ".1", "image/tiff");
    }
    if (ConfigGetNumericValue(config, CFG_BANG06_HOTLINKS, 0) == 1)
        store(CFG_D61_DATA_TYPE ".2",
              "FAM=text,FMT=krt,STOR=byte,CHRSET=iso8858-1,LANG=eng,VER=2.0");
}

}  // namespace

// ---- exported ---------------------------------------------------------------------------------

VirtualDatabase_t* LocalDatabaseBuild(ConfigObject_t* entry) {
    if (!DatabaseGroupAccessGet())
        DatabaseGroupAccessSet(&kGroupAccess);
    // The term mapper parses statements over any database's parser view.
    if (!MapGetParserSeam())
        MapSetParserSeam(LocalDatabaseFillParserSeam);
    // 1. The record, its private data and the member-volume array.
    VirtualDatabase_t* db = nullptr;
    mmHandle handle = CoreHandleCreate(&db, kTemplate, kCategory);
    db->privateHandle = mmAlloc(sizeof(LocalDBPrivate), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LocalDBPrivate* p = P(db);
    std::memset(p, 0, sizeof *p);
    mmHandle* c = p->components;
    ConfigObject_t* config = nullptr;
    // A read refused for good jumps to an outer trap: undo as step 21 does.
    OnUnwind undo([&] {
        if (config)
            ConfigDeActivate(config);
        db->Destroy(db);
        mmFree(handle);
    });
    if (!Failed()) {
        // 2, 3. The information configuration, active during the build.
        c[LDB_CONFIG] = LocalDICreate(entry);
        config = As<ConfigObject_t>(c[LDB_CONFIG]);
        ConfigActivate(config);
        FillMemberVolumes(p, config);
        // 4. Metadata helper.
        c[LDB_METAHELPER] = LocalMetadataHelperCreate(config);
        db->metadataHelper = LocalMetadataHelperObject(c[LDB_METAHELPER]);
    }
    // 5, 6. Field table and stopwords.
    if (!Failed())
        MakeFieldTable(p, config);
    // 7. Data-field providers.
    if (!Failed())
        OpenProviders(db, p, config);
    // 8, 9. Help, and the field help pipe that reads field topics through it.
    if (!Failed()) {
        c[LDB_HELP] = LocalDBHelpCreate(config);
        LocalFieldTablePipeCreate(As<FieldTableObject_t>(c[LDB_FIELDS]),
                                  As<DatabaseHelpObject_t>(c[LDB_HELP]));
    }
    // 10. The free-text fields.
    if (!Failed())
        StoreFreeTextFields(config, As<FieldTableObject_t>(c[LDB_FIELDS]));
    // 11. Translation environment.
    if (!Failed())
        p->translation = LocalDBTranslationCreate(config);
    // 12. Record extractor.
    if (!Failed())
        c[LDB_EXTRACTOR] = LocalRECreate(As<FieldTableObject_t>(c[LDB_FIELDS]), config);
    // 13. Inverted-file access.
    if (!Failed()) {
        p->invertAccess = InvertAccessCreate(config);
        InvertAccessSetFieldLimit(p->invertAccess,
                                  HighestField(As<FieldTableObject_t>(c[LDB_FIELDS])));
    }
    // 14. Dictionary.
    if (!Failed())
        c[LDB_DICTIONARY] =
            LocalDCCreate(As<FieldTableObject_t>(c[LDB_FIELDS]), config, p->invertAccess,
                          As<RecordExtractorObject_t>(c[LDB_EXTRACTOR]), 1);
    // 15. Thesaurus.
    if (!Failed())
        c[LDB_THESAURUS] = LocalThesaurusCreate(config, As<DCObject_t>(c[LDB_DICTIONARY]));
    // 16. Search engine.
    if (!Failed())
        c[LDB_SEARCH] = LocalSECreate(config, As<FieldTableObject_t>(c[LDB_FIELDS]),
                                      As<RecordExtractorObject_t>(c[LDB_EXTRACTOR]),
                                      As<ThesaurusObject_t>(c[LDB_THESAURUS]),
                                      As<StndBtreeObject_t>(c[LDB_STOPWORDS]), p->invertAccess);
    // 17. Table of contents.
    if (!Failed())
        c[LDB_TOC] = LocalTOCCreate(config, As<FieldTableObject_t>(c[LDB_FIELDS]));
    // 18. Graphics provider.
    if (!Failed())
        c[LDB_GRAPHICS] = LocalGraphicsProviderCreate(config);
    // 19. Items that hold even when a step failed.
    if (config)
        StoreOldFormatItems(config);
    if (!Failed()) {
        // 20. The extractor knows its database; the structure indexes.
        auto* re = As<RecordExtractorObject_t>(c[LDB_EXTRACTOR]);
        re->Activate(re);
        db->Activate(db);
        LocalREAttachDatabase(re, db);
        db->DeActivate(db);
        re->DeActivate(re);
        SIInitializeStructureIndexInformation(config);
    }
    if (config)
        ConfigDeActivate(config);
    if (Failed()) {
        // 21. Undo everything.
        db->Destroy(db);
        mmFree(handle);
        return nullptr;
    }
    return db;
}

const DatabaseGroupAccess* LocalDatabaseGroupAccess() {
    return &kGroupAccess;
}

uptr LocalDatabaseProviderContext() {
    return gProviderContext;
}

void LocalDatabaseResetForTests() {
    const DatabaseGroupAccess* access = DatabaseGroupAccessGet();
    if (access && access->memberCount == kGroupAccess.memberCount)
        DatabaseGroupAccessSet(nullptr);
    gProviderContext = 0;
    LocalDIResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, LocalDatabaseResetForTests);
