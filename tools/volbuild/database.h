// Whole databases and volumes: records and field definitions in, every file
// of a database out (directory entry, feature file, record text, text index,
// dictionaries, inverted file), written into a volume directory.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/volbuild/dirfiles.h"
#include "tools/volbuild/features.h"
#include "tools/volbuild/fieldtext.h"
#include "tools/volbuild/graphics.h"
#include "tools/volbuild/guides.h"
#include "tools/volbuild/index.h"
#include "tools/volbuild/rectext.h"
#include "tools/volbuild/thesaurus.h"
#include "tools/volbuild/toc.h"

namespace volbuild {

struct RecordSpec {
    std::vector<std::pair<std::string, std::string>> values;  // field short name, plain text
    std::vector<std::string> fullText;                        // full-text fields 256, 257, ...
};

enum class FeatureForm {
    kOld,  // ".F" (":10"), pre-I4 text
    kNew,  // ".DFF" (":51")
};

struct DatabaseSpec {
    std::string code = "DEMO";  // 4 or 8 letters or digits
    std::string title = "Demo database", secondText;
    std::string family;  // "L07"; empty: the code's first two characters
    std::vector<FieldDef> fields;
    std::vector<FieldSetDef> fieldSets;
    std::vector<std::string> stopwords;  // all fields; counted in positions, not indexed
    // Stopwords of single fields (field short name, words; new feature form
    // only, ":59.<field>"): not indexed in that field, indexed in the others.
    std::vector<std::pair<std::string, std::vector<std::string>>> fieldStopwords;
    // Words listed among the stopwords of all fields that the index holds
    // all the same, as when the list changed after the index was built.
    std::vector<std::string> indexedStopwords;
    std::vector<StructureDef> structures;
    std::map<std::string, std::string>
        expansions;  // word -> expansion, in fields with 'expansions'
    std::vector<RecordSpec> records;
    // Further index terms with their postings as given (record numbers as
    // the database numbers them), for terms no record text produces, such
    // as the element extents "@@NAME" of structured text.
    std::vector<std::pair<std::string, std::vector<Posting>>> extraTerms;

    FeatureForm featureForm = FeatureForm::kNew;
    TextMarkup markup = TextMarkup::kPreI4;  // kI4 needs the new feature form
    RecordTextOptions recordText;
    IndexOptions index;
    bool reversedNumbering = false;  // ":55": records numbered down from 0xFFFFFE
    std::vector<TocInfoEntry> toc;   // table-of-contents information
    std::vector<std::pair<std::string, std::string>> settings;  // further items of the database
    bool keepTokens = true;  // report every word's position in DatabaseFiles::tokens
    // Also write the record numbering ("D01", "D54", "D53") among the
    // database's settings. A database publishes these items itself when it
    // opens (its text index counts the records); a test that reads the
    // inverted file without opening the database (bitmap lists count records
    // from "D54" up to "D53") asks for them here.
    bool recordRangeItems = false;
    // The table of contents (".SLC" and the records' lower trees; "!10" = 1
    // among the settings) when its root has entries.
    TocSpec tocTree;
    GuideSpec guides;  // help and guide files
    // Graphics, numbered from 0: the index (".CGI") and data (".CGF") files and
    // "!13" = 1 among the settings when there are any.
    std::vector<GraphicSpec> graphics;
};

// Where a word of a record went: the record number, the term as the index
// holds it (empty for words with no key characters) and its position.
struct TokenPosting {
    uint32_t record = 0;
    std::string term;
    Posting posting;
    bool stopword = false;
};

struct DatabaseFiles {
    std::map<std::string, Bytes> files;  // extension ("T0", "D", ...) -> contents
    std::vector<std::pair<std::string, std::string>>
        settings;                         // tag, value: what the directory must say
    std::vector<uint32_t> recordNumbers;  // of records in spec order
    std::vector<TokenPosting> tokens;  // every word of every record, in record order (keepTokens)
    IndexStats stats;
    uint32_t firstRecord = 0, lastRecord = 0;  // the numbering: "D54" and "D53"
    // Files on the volume that the directory does not list (a Mac guide
    // set), by file name, and this database's lines of the volume's disc
    // description file (empty prefix: none).
    std::map<std::string, Bytes> volumeFiles;
    std::string macPrefix, macTitle;
};

// Builds every file of one database; throws BuildError on a bad spec. With
// 'fileItemsInFeatureFile' (volumes listed by DISC.VFF) a new-format feature
// file also names the database's files (":17" = CODE.D ...) and lists those
// items in "FL", so that they resolve on the feature file's own volume.
// With a thesaurus, the field named by its 'field' is the thesaurus field:
// its values are indexed by their headings and subheadings
// (ThesaurusIndexer), not word by word.
DatabaseFiles BuildDatabaseFiles(const DatabaseSpec& spec, bool fileItemsInFeatureFile = false,
                                 const ThesaurusSpec* thesaurus = nullptr);

// The record numbering of a built database as configuration items: "D01"
// (records), "D54" (first record number) and "D53" (last record number), the
// values the text index publishes (reversed numbering: 0xFFFFFF - n and
// 0xFFFFFE).
std::vector<std::pair<std::string, std::string>> RecordRangeItems(const DatabaseFiles& files);

// A group entry: a disc-list record and directory items naming its members
// ("L02", the codes separated by blanks), with no files of its own. The
// list opens it as one database over its members.
struct GroupSpec {
    std::string code;  // 4 or 8 letters or digits
    std::string title = "Group database", secondText;
    std::vector<std::string> members;                           // codes, in order
    std::vector<std::pair<std::string, std::string>> settings;  // further items
};

struct VolumeSpec {
    std::string label = "DISC1";
    DirectoryKind directory = DirectoryKind::kLabelDir;
    std::string directoryName;  // kNamedDir / kDir21: the file's base name (default "VOLUME")
    std::vector<DatabaseSpec> databases;
    bool coreResource = true;            // also write "vxcore.rsc"
    bool discDescriptionCrOnly = false;  // the ".CDD" file's lines end with CR alone
    // The thesaurus of the volume's databases: its files are disc files
    // (DISC.VER, DISC.TXT ...), so every database of the volume has it.
    bool hasThesaurus = false;
    ThesaurusSpec thesaurus;
    // Group entries, listed after the databases (disc-list volumes only).
    std::vector<GroupSpec> groups;
};

struct VolumeResult {
    std::vector<DatabaseFiles> databases;
};

// Writes a volume into 'dir' (created when missing): the directory files
// and every database's files, named CODE.EXT.
VolumeResult BuildVolume(const std::string& dir, const VolumeSpec& spec);

// The core resource file: a feature file of the core's own settings.
Bytes CoreResourceImage();

}  // namespace volbuild
