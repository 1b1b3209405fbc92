// Configuration item tags, by name.
//
// A database's configuration (config.h) is a set of items named by short
// tags: a prefix character and two digits. The tags are stored and read as
// they stand here; code, the volume builder and tests use these names so that
// a reader can tell what an item holds without looking the tag up.
//
// Naming: CFG_<tag>_<what it holds>, with the tag kept recognisable:
//   ":NN"  CFG_NN_...      where the database's files lie, list and volume facts
//   "LNN"  CFG_LNN_...     list information shown in database lists
//   "DNN"  CFG_DNN_...     database information read by the components
//   "!NN"  CFG_BANGNN_...  switches: what a database offers
//   "CNN"  CFG_CNN_...     character sets and character class tables
//   "NNN"  CFG_NNN_...     translation tables, languages and word marks
// A file item's value is the volume-qualified path of one file (or several
// joined by "+", read as one virtual file); the extension in brackets is the
// one the directory file gives it (dirfile.h).
//
// Many items come per field, language, character set or number: the tag, a
// full stop, then the part (":60.TI", "N08.TI.ENG", "D61.1"); the base items
// below say what their parts are. The names are macros so that literals join
// at compile time: write a fixed tag as CFG_60_FIELD ".TI" (or
// CFG_DEFAULTS_PREFIX CFG_FILE_ITEMS for "I1.DEF.FL"), and make one at run time
// with CfgTag(CFG_60_FIELD, name).
//
// When you introduce an item, add it here, in its group, in tag order.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

// ---- ":NN": files of the database and of its disc ----------------------------------
#define CFG_07_THESAURUS_VERSION ":07"  // thesaurus version file (.VER); makes a thesaurus database
#define CFG_08_COMPRESSION_MODEL ":08"  // compression model (.FRQ); present: records compressed
#define CFG_10_OLD_FEATURE_FILE ":10"   // binary feature file of an old-format database (.F)
#define CFG_11_TITLE_SCREEN_TEXT ":11"  // title-screen text file (.E)
#define CFG_12_HELP_INTRODUCTION ":12"  // PC help: introduction (.MI)
#define CFG_13_HELP_FIELDS ":13"        // PC help: the fields (.MF)
#define CFG_14_HELP_TERMINOLOGY ":14"   // PC help: terminology (.MT)
#define CFG_15_HELP_STOPWORDS ":15"     // PC help: stopwords (.MS)
#define CFG_16_HELP_EXAMPLES ":16"      // PC help: examples (.ME)
#define CFG_17_TERM_INDEX ":17"         // term index B-tree over all fields (.D)
#define CFG_18_FIELD_INDEX ":18"        // field index B-tree: field number and term (.V)
#define CFG_19_INVERTED_FILE ":19"      // inverted file of postings (.I0)
#define CFG_20_TEXT_INDEX ":20"         // text index: record number to text offset (.X)
#define CFG_21_RECORD_TEXT ":21"        // record text file (.T0)
#define CFG_22_DISC_MAC_EXAMPLES ":22"  // disc file: Mac guide examples (.ME)
#define CFG_23_DISC_MAC_FIELD_DESC ":23"    // disc file: Mac guide field descriptions (.MFD)
#define CFG_24_DISC_MAC_FIELD_ORDER ":24"   // disc file: Mac guide field order (.MFO)
#define CFG_25_DISC_MAC_INTRODUCTION ":25"  // disc file: Mac guide introduction (.MI)
#define CFG_26_DISC_MAC_LIMIT_FIELDS ":26"  // disc file: Mac guide limit fields (.MLF)
#define CFG_27_DISC_MAC_STOPWORDS ":27"     // disc file: Mac guide stopwords (.MS)
#define CFG_28_DISC_MAC_TERMINOLOGY ":28"   // disc file: Mac guide terminology (.MT)
#define CFG_29_MAC_CODES ":29"              // Mac code file (.CDD)
#define CFG_30_MAC_TITLE_SCREEN ":30"       // Mac title screen text (.MTI)
#define CFG_31_MAC_MOVIE ":31"              // Mac movie file (.MOV)
#define CFG_32_SUBHEADINGS ":32"            // subheading table (.SBH)
#define CFG_33_THESAURUS_FIELD_TABLE ":33"  // thesaurus field table (.F90 or .FTR)
#define CFG_34_THESAURUS_TEXT ":34"         // thesaurus record text; present = term detail (.TXT)
#define CFG_35_PERMUTED_WORDS ":35"         // permuted index word B-tree (.PTD)
#define CFG_36_PERMUTED_TERMS ":36"         // permuted index term records (.PTT)
#define CFG_37_THESAURUS_HEADINGS ":37"     // thesaurus heading B-tree (.MTD)
#define CFG_38_TREE_NUMBERS ":38"           // tree-number B-tree; present = term trees (.TND)
#define CFG_39_TREE_TEXTS ":39"             // tree term texts (.TNT)
#define CFG_40_TOC ":40"             // table-of-contents file (.SLC); no data-field providers
#define CFG_41_GRAPHICS_DATA ":41"   // graphics data file (.CGF)
#define CFG_42_GRAPHICS_INDEX ":42"  // graphics index file (.CGI)
#define CFG_43_GUIDE ":43"           // general guide file, magic "VXGG" (.GEN)
#define CFG_44_TOC_INFO ":44"        // table-of-contents information file (.FTF)
#define CFG_46_TITLE_SCREEN ":46"    // title-screen file with a 64-byte header (.TTI)

// ---- ":NN": facts about the database, its list entry and its volume --------------
// A remote database's list entry names its server (the ":N" items).
#define CFG_REMOTE_N01_SERVER_ADDRESS ":N01"  // address of the server ("TCP/2/host/port")
#define CFG_REMOTE_N10_SERVER_ID ":N10"       // the server's id
#define CFG_REMOTE_N11_SERVER_NAME ":N11"     // the server's name
#define CFG_REMOTE_N12_SERVER_PREFIX ":N12"   // the server's prefix ("VX$": the older family)
#define CFG_REMOTE_N13_SERVER_LEVEL ":N13"    // the server's protocol level, a number
#define CFG_45_OLD_FEATURES_LOADED ":45"      // 1: the old feature file (":10") was loaded
#define CFG_48_OWN_EXTRACTOR_COPY ":48"       // 1: the engine keeps its own record extractor copy
#define CFG_49_DISC_LIST_INDEX ":49"          // the entry's record number in DISC.DBL, from 0
#define CFG_50_DISC_LIST_COUNT ":50"          // number of records in DISC.DBL
#define CFG_51_FEATURE_FILE ":51"             // "ZIVU" feature file of a new-format database (.DFF)
#define CFG_52_UPDATE ":52"                   // present: the database is an update
#define CFG_54_VOLUME ":54"                   // name of the volume the database was found on
#define CFG_55_REVERSED_NUMBERING ":55"       // non-zero: records numbered down from 0xFFFFFE
#define CFG_56_CODED_KEYS ":56"      // 1 (default): index keys packed 3-to-2; 0: keys as text
#define CFG_57_DIRECTORY_FILE ":57"  // name of the directory file the entry came from
#define CFG_58_MEMBER_VOLUMES ":58"  // member volumes, a comma list
#define CFG_59_STOPWORDS ":59"       // ":59.F", ":59.ALL": stopwords (NUL-separated)
#define CFG_60_FIELD ":60"           // ":60.F": description of field F (new-format feature file)
#define CFG_61_FIELD_SET ":61"  // ":61.F": description of field set F (new-format feature file)
#define CFG_62_VFF_CODES ":62"  // DISC.VFF: the volume's database codes, each NUL-terminated
#define CFG_67_DATA_TYPE_MODE ":67"  // above 1: field data types computed, not read
#define CFG_70_THESAURUS_HELP ":70"  // path of the thesaurus help text ("cths60.txt")
#define CFG_71_OLD_KEY_LIMIT ":71"   // 1: keys use the old key limit ("@" field keys)
#define CFG_73_HELP_MODE ":73"       // database help mode mask; 1 when absent
#define CFG_78_INFO_FILE ":78"       // database information tag file (.CFG or .DBI)

// ---- "LNN": list information ----------------------------------------------------
#define CFG_L00_CORE_NOTICE "L00"      // the core's fixed 64-byte notice text
#define CFG_L01_CODE "L01"             // database code, at most 16 characters
#define CFG_L02_MEMBER_CODES "L02"     // member codes of a multi-database entry (blanks or commas)
#define CFG_L03_TITLE "L03"            // title
#define CFG_L04_SECOND_TEXT "L04"      // second descriptive text (information provider)
#define CFG_L05_PRIVATE "L05"          // present: the family code "L07" becomes "#P"
#define CFG_L06_HELP_NAME "L06"        // the help's name, told when its stored file is unreadable
#define CFG_L07_FAMILY "L07"           // family code (set id)
#define CFG_L08_SHORT_NAME "L08"       // short name: the title's first word
#define CFG_L13_TOC_TITLE "L13"        // title of the table of contents ("Fields" by default)
#define CFG_L14_HELP_FILE "L14"        // help file (.HLP)
#define CFG_L17_DATE_RANGE "L17"       // dates the database covers: begin, NUL, end (.L17)
#define CFG_L18_DETAILS "L18"          // details: a longer description of the database
#define CFG_L21_FIELDS "L21"           // a field list that groups merge
#define CFG_L23_KIND "L23"             // database kind, a number (5: SGML); 0 when not given
#define CFG_L24_DEFAULT_FIELDS "L24"   // default field list of the dictionary
#define CFG_L25_FIELDS "L25"           // a field list that groups merge
#define CFG_L26_MAP_TO_FIELDS "L26"    // term mapping: the fields mapped to (short names)
#define CFG_L27_MAP_FROM_FIELDS "L27"  // term mapping: the fields mapped from (short names)
#define CFG_L28_MAP_MAX_RECORDS "L28"  // term mapping: records read (default 30)
#define CFG_L29_MAP_SIG_THRESHOLD "L29"  // term mapping: significance threshold (default 2)
#define CFG_L30_MAP_STOP_COUNT "L30"     // term mapping: stop record count (default 20)
#define CFG_L35_MAP_EXCLUDED "L35"       // term mapping: phrases never offered, a comma list
#define CFG_L31_FOUND_ON_VOLUME \
    "L31"                               // state flag: 1 for every database found on a volume;
                                        // in a server's list: the entry's indent level
#define CFG_L32_IS_DATABASE "L32"       // 1: the entry is a database; 0: a heading entry
#define CFG_L34_FORMAT_VERSION "L34"    // format version text; below "I4" is the older format
#define CFG_L36_ON_VOLUME "L36"         // state flag: 1 for every database found on a volume
#define CFG_L38_COVERAGE_MESSAGE "L38"  // coverage message

// ---- "DNN": database information --------------------------------------------------
#define CFG_D01_RECORD_COUNT "D01"       // number of records
#define CFG_D05_OLD_HEADER_TEXT1 "D05"   // old feature file: header text at offset 0
#define CFG_D06_OLD_HEADER_TEXT2 "D06"   // old feature file: header text at offset 10
#define CFG_D08_SUBHEADING_GROUPS "D08"  // subheading groups: 0, 1 or 2
#define CFG_D09_OLD_HEADER_CODE "D09"    // old feature file: the bytes at offset 34 (no NUL)
#define CFG_D10_OLD_HEADER_TEXT3 "D10"   // old feature file: header text at offset 22
#define CFG_D11_DOWNLOADABLE "D11"       // 1: records may be downloaded
#define CFG_D12_SHOW_FIELDS "D12"        // default fields shown
#define CFG_D13_PRINT_FIELDS "D13"       // default fields printed: the citation set's short name
#define CFG_D14_DOWNLOAD_FIELDS "D14"    // default fields downloaded
#define CFG_D15_KEY_TYPES "D15"          // key field types (.KEY)
#define CFG_D16_KEY_FIELDS "D16"         // key fields (.FLD)
#define CFG_D17_MESSAGE_FIELDS "D17"     // message fields (.LHM)
#define CFG_D18_THESAURUS_ID "D18"       // thesaurus id, at most 16 characters
#define CFG_D19_THESAURUS_VERSION "D19"  // thesaurus version, at most 4 characters (.VER)
#define CFG_D20_THESAURUS_FIELDS "D20"   // fields with thesaurus terms, a comma list
#define CFG_D21_PRINT_LIMIT "D21"        // records that may be printed at once (server)
#define CFG_D22_DOWNLOAD_LIMIT "D22"     // records that may be downloaded at once (server)
#define CFG_D23_PUBLISHER "D23"          // publisher
#define CFG_D25_COPYRIGHT "D25"          // copyright notice
#define CFG_D26_INACTIVITY "D26"         // the server's inactivity limit
#define CFG_D27_MAX_SESSION "D27"        // the server's session limit
#define CFG_D31_BITMAP_SEARCH "D31"      // 1: the engine takes VX$BITMAP(...)
#define CFG_D32_BUFFER_SEARCH "D32"      // 1: the engine takes VX$BUFFER(...) from clients
#define CFG_D34_THESAURUS_KNOWN "D34"    // 1: the thesaurus id is known (for other components)
#define CFG_D35_THESAURUS_SHARED "D35"   // 1: the thesaurus id is known (for other components)
#define CFG_D36_ABSTRACT_FIELD "D36"     // "AB" when the database has an abstract field
#define CFG_D46_FAKE_NEAR "D46"          // 1: the server imitates proximity operators
#define CFG_D47_SUBHEADING_GROUPS "D47"  // subheading group names: 39-byte slots "Topical", "Age"
#define CFG_D48_SORT_ARTICLES "D48"      // sorting: leading articles (NUL-ended words)
#define CFG_D49_NOTES "D49"              // notes of the database printed ahead of its records
#define CFG_D50_TOC_INFO_COUNT "D50"     // number of table-of-contents information records
#define CFG_D51_TOC_INFO "D51"      // the 172-byte information records; "D51.I" record I as read
#define CFG_D53_LAST_RECORD "D53"   // last record number
#define CFG_D54_FIRST_RECORD "D54"  // first record number
#define CFG_D58_FAMILY_FILE "D58"   // family name file (.FAM)
#define CFG_D100_MIXED_NUMBERING \
    "D100"  // 1: a group's members number index keys apart (the program tells the user)
#define CFG_D101_MIXED_CHARSETS "D101"  // 1: a group's members use different character sets
#define CFG_D60_WORD_DATA "D60"  // "D60.F": word-breaker bytes of field F, handed on as they are
#define CFG_D61_DATA_TYPE "D61"  // "D61.N": data type N as "FAM=...,FMT=...,STOR=..." keys
#define CFG_D62_EXPANSION_FIELDS "D62"   // fields whose index keys may carry ".@" expansions
#define CFG_D63_MIME_TYPE "D63"          // "D63.N": the MIME type of data type N
#define CFG_D64_ENGINE "D64"             // 1: stored by the local search engine
#define CFG_D65_PROVIDERS_READ "D65"     // 1: the record extractor has read its provider settings
#define CFG_D66_MAX_TERM_LENGTH "D66"    // maximum term length, at most 96
#define CFG_D67_EXPANSION_FIELDS2 "D67"  // more fields whose index keys may carry ".@" expansions
#define CFG_D70_ALIAS_FIELDS "D70"       // field alias list; cooked with the list flag
#define CFG_D71_ENGINE "D71"             // 1: stored by the local search engine (also "D71.V")
#define CFG_D72_NATURAL_LANGUAGE "D72"   // 1: statements are natural language (term mapping)

// ---- "!NN": what the database offers ----------------------------------------------
#define CFG_BANG01_THESAURUS "!01"         // 1: the database has a thesaurus
#define CFG_BANG03_TREES "!03"             // 1: the database has term trees
#define CFG_BANG04_TERM_DETAIL "!04"       // 1: the database has term detail
#define CFG_BANG05_PRINTABLE "!05"         // 1: records may be printed
#define CFG_BANG06_HOTLINKS "!06"          // 1: the database has hotlinks
#define CFG_BANG07_TABLES "!07"            // 1: the database has tables
#define CFG_BANG08_FULL_TEXT "!08"         // 1: records carry a full-text part (fields 256 and up)
#define CFG_BANG09_FOOTNOTES "!09"         // 1: the database has footnotes
#define CFG_BANG10_TOC "!10"               // 1: the database has a table of contents
#define CFG_BANG11_COLUMNS "!11"           // 1: the database has columns
#define CFG_BANG13_GRAPHICS "!13"          // 1: the database has graphics
#define CFG_BANG14_ENGINE_EXTRACTOR "!14"  // 1: the search engine holds its own record extractor
#define CFG_BANG15_ENGINE "!15"            // 1: stored by the local search engine
#define CFG_BANG20_ENGINE "!20"            // 1: stored by the local search engine
#define CFG_BANG21_ENGINE "!21"            // 1: stored by the local search engine
#define CFG_BANG22_ENGINE "!22"            // 1: stored by the local search engine
#define CFG_BANG23_ENGINE "!23"            // 1: stored by the local search engine
#define CFG_BANG16_DICTIONARY "!16"      // 1: the dictionary is built (stored with "!17" and "!18")
#define CFG_BANG17_DICTIONARY "!17"      // 1: the dictionary is built
#define CFG_BANG18_DICTIONARY "!18"      // 1: the dictionary is built
#define CFG_BANG19_CASE_SENSITIVE "!19"  // 1: the server's searches are case sensitive
#define CFG_BANG24_RELEVANCE "!24"       // 1: the server ranks records by relevance
#define CFG_BANG25_RELEVANCE_SORT "!25"  // 1: the server sorts by relevance
#define CFG_BANG26_FIELD_SORT "!26"      // 1: the server sorts by fields
#define CFG_BANG27_HOLDINGS "!27"        // 1: holdings exist for the database

// ---- "CNN": character sets and classes (per character set CS: "C01.CS") ------------
#define CFG_C00_CHARSETS "C00"      // "C00.F": character sets of field F, a comma list
#define CFG_C00_ALL "C00.ALL"       // character sets of every field; "PC..." for the PC sets
#define CFG_C01_LETTERS "C01"       // "C01.CS": letter class table
#define CFG_C02_DIGITS "C02"        // "C02.CS": digit class table
#define CFG_C03_SEPARATORS_A "C03"  // "C03.CS": first separator class table
#define CFG_C04_SEPARATORS_B "C04"  // "C04.CS": second separator class table
#define CFG_C05_INVALID "C05"       // "C05.CS": invalid characters

// ---- "NNN": translation environment, languages and word marks ----------------------
// F a field's short name (or ALL), L a language name, K a table number.
#define CFG_N01_TABLE_COUNT "N01"         // number of numbered tables; below 1: no environment
#define CFG_N02_TABLE "N02"               // "N02.K": rule text of numbered table K
#define CFG_N03_LANGUAGES "N03"           // "N03.F": languages of field F, a comma list
#define CFG_N03_ALL "N03.ALL"             // languages of every field; "PC..." or absent: English
#define CFG_N06_INDEX_TABLE "N06"         // table used for index keys (default N01 + 3)
#define CFG_N06_DICTIONARY_TABLE "N06.D"  // the dictionary's translation table
#define CFG_N07_TYPE_TABLE "N07"          // "N07.TYPE": table of a word type (default N01)
#define CFG_N08_LANGUAGE_TABLE "N08"      // "N08.F.L": table of language L in field F
#define CFG_N09_MARK "N09"                // "N09.F.L.I": word mark value I
#define CFG_N10_SENTENCE_ENDS "N10"       // "N10.F.L": sentence-end texts
#define CFG_N11_WORD_SEPARATORS "N11"     // "N11.F.L": word-separator texts
#define CFG_N13_BREAK_MARKS "N13"         // "N13.F.L": number of break marks (at most 3)
#define CFG_N14_END_MARKS "N14"           // "N14.F.L": number of end marks (at most 3)

// ---- remote databases: the server a database comes from ----------------------------
#define CFG_SERVER_ADDRESS ":N01"        // server address
#define CFG_SERVER_RECORD_SYNTAX ":N02"  // server record syntax
#define CFG_SERVER_ACCESS ":N03"         // server access
#define CFG_SERVER_CONNECTION ":N04"     // connection number: the first four bytes, a 32-bit number

// ---- the object layer's items -------------------------------------------------------
#define CFG_MARKUP_LEVEL "<crocus>2"     // the default markup level of records (0 when absent)
#define CFG_PHRASE_LIMIT "<crocus>3"     // the search phrase limit (none when absent)
#define CFG_FULL_TEXT_FIELDS "FT.FIELD"  // the full-text fields' short names, a comma list (kept)
#define CFG_FULL_TEXT_RANGE "wrapper.FULLTEXTRANGE"  // the full text's virtual field (kept)
#define CFG_SGML_TOC_DBID "SGML.TOC.DBID"           // present: the database has a table of contents
#define CFG_GROUP_MISSING_CODES "vx.remove.dbs"     // codes a group could not open
#define CFG_GROUP_THESAURUS_COUNT "ThesaurusCount"  // a group's distinct thesauri
#define CFG_GROUP_SAME_THESAURUS "SameThesaurus"    // "1": every member has the one thesaurus
#define CFG_GROUP_SET_COUNT "SetCount"              // a group's distinct set ids ("L07")

// ---- other items -------------------------------------------------------------------
#define CFG_FILE_ITEMS "FL"  // tags of the items whose values are file names, NUL-separated
#define CFG_DEFAULTS_PREFIX "I1.DEF."  // the core resource's defaults: "I1.DEF." + tag
#define CFG_HAS_SGML "!HASSGML"        // 1: the database (or a member) holds SGML records
#define CFG_TRANSLATION_ENV "CT0"      // handle item: the database's translation environment
#define CFG_CLIENT_TX_PREFIX "ct."     // handle items: client transformations, "ct." + name
// Settings of the remote server client (the server access's configuration).
#define CFG_STRUCTURED_DBLIST "CORE.StructuredDBList"  // non-zero: server entries head lists
#define CFG_NEB_CLIENT_ID "NEB.ClientID"  // the prefix the client sends with its client id
#define CFG_ISRELOGIN "ISRELOGIN"         // "Y" / "N": the login's relogin flag
// Limits of every request to a server; tests set short ones.
#define CFG_REQUEST_TIME_LIMIT "CORE.RequestTimeLimit"  // seconds a request may wait at most
#define CFG_REPLY_PARTS_LIMIT "CORE.ReplyPartsLimit"    // messages one reply may span (16384)
#define CFG_REPLY_BYTES_LIMIT "CORE.ReplyBytesLimit"    // bytes one reply may span (16 MB)
// How a password may travel; the item with "." and a server's address added
// holds for that server alone and comes first.
#define CFG_WEAKEST_LOGIN "CORE.WeakestLogin"       // 1, 3 or 2: the weakest login mode used (1)
#define CFG_CLEAR_TEXT_LOGIN "CORE.ClearTextLogin"  // 1: mode 4 (password in clear) may be used
#define CFG_CORE_DEFAULT_SEARCH_FIELD "CORE.DefaultSearchField"  // fields a phrase is searched in
#define CFG_CORE_PHRASE_NEW_STYLE "CORE.PhraseSearchNewStyle"    // 1: a phrase is one WNEAR(1,
// The program's settings for the database list (LORVANEX.INI [CORE] keys become "CORE." + key).
#define CFG_CORE_PREFIX "CORE."              // prefix of the [CORE] keys' items
#define CFG_CORE_SETTINGS_LEVEL "CORE.00"    // the level of the program's settings (10)
#define CFG_CORE_MAP_FROM "CORE.MapFrom"     // drive mapping: the drives mapped from (empty)
#define CFG_CORE_MAP_TO "CORE.MapTo"         // drive mapping: the drives mapped to (empty)
#define CFG_CORE_DRIVES "CORE.DRIVES"        // local directories as volumes, ";"-separated
#define CFG_SGML_PUBLIC_ID "SGML.PUBLIC.ID"  // an SGML database's public identifier
#define CFG_CORE_RESOURCE_FILE "CORE.ResourceFileName"     // the core resource's file name
#define CFG_CORE_DF_PROVIDERS "CORE.ADDF.DFAPI.PROVIDERS"  // the data-format providers asked
#define CFG_SGML_HIT_ELEMENT "SGML.ELEMENT.HIT"  // the element an SGML record's hits are put in
#define CFG_FL_BOS_KEYS "FL.BOI"  // the link keys' index file of a database with link files
#define CFG_FL_BOS_DATA "FL.BOS"  // the link data file of a database with link files

namespace cfgitems_detail {
inline void AppendPart(std::string& tag, std::string_view part) {
    tag += '.';
    tag += part;
}
template <typename Number>
requires std::is_integral_v<Number>
inline void AppendPart(std::string& tag, Number part) {
    tag += '.';
    tag += std::to_string(part);
}
}  // namespace cfgitems_detail

// The tag of a sub-item: the base tag and each part after a full stop
// (CfgTag(CFG_N08_LANGUAGE_TABLE, "TI", "ENG") is "N08.TI.ENG"; numbers are
// written in decimal).
template <typename... Parts>
std::string CfgTag(std::string_view base, const Parts&... parts) {
    std::string tag(base);
    (cfgitems_detail::AppendPart(tag, parts), ...);
    return tag;
}
