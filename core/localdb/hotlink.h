// Hotlink helper: parses the text of one hotlink into its parts, finds the
// database a hotlink addresses, and saves and restores a database's search
// context around following it.
//
// A hotlink lies between ESC 0xF0 and ESC 0xFF in cooked text. Codes in it
// (each found anywhere; an ESC followed by ESC or "8" is an escaped byte and
// never starts a code; every search is bounded by the text's length):
//   ESC "L" opens, ESC "l" ends a link       ESC "D" database code
//   ESC "E" set name, then "(" range ")"     ESC "M" mark number ended by ";"
//   ESC "Q" a number                         ESC "P" ESC 0xFF covered text
//   ESC "X" "Y" "G" "Z" "x" "R" "r" "A": the type (0-7; 8 = none), followed
//   by the action list: a total length L, ",", then items KEYWORD n "," text
//   ")" with KEYWORD one of SEARCH( BOS( LITERAL( SHOW( GOTO(.
// A cross-reference made by the cooker (ESC "G" n, ESC "X" n,a,b,c,d) is
// rewritten into the action form first.
//
// Hotlink texts come from record text: nothing in them is trusted. Lengths
// are taken as written but cut at the end of the text, and numbers are read
// with bounds. Following a hotlink (the record extractor) never opens a path
// or runs a program named by the text: a search runs in the database, a BOS
// key is looked up in the database's own link index, a graphic is taken by
// number from the database's own graphics index, a literal is shown.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;
struct DBList_t;

enum HotlinkType : i32 {
    HL_TYPE_X = 0,
    HL_TYPE_Y = 1,
    HL_TYPE_G = 2,
    HL_TYPE_Z = 3,
    HL_TYPE_x = 4,
    HL_TYPE_R = 5,
    HL_TYPE_r = 6,
    HL_TYPE_A = 7,
    HL_TYPE_NONE = 8
};

// Keywords of the action list.
enum HotlinkKeyword : u32 { HL_SEARCH, HL_BOS, HL_LITERAL, HL_SHOW, HL_GOTO, HL_KEYWORDS };

// Forms of a parsed hotlink.
constexpr i32 HL_FORM_REWRITTEN = 1;
constexpr i32 HL_FORM_ACTION = 4;
constexpr i32 HL_FORM_NONE = -1;

constexpr u32 HL_CODE_SIZE = 18;
constexpr u32 HL_SET_SIZE = 10;
constexpr u32 HL_RANGE_SIZE = 40;

// The texts of a parsed hotlink, in this order.
enum HotlinkText : u32 {
    HL_TEXT_SEARCH,
    HL_TEXT_BOS,
    HL_TEXT_LITERAL,
    HL_TEXT_SHOW,
    HL_TEXT_GOTO,
    HL_TEXT_COVERED,
    HL_TEXTS
};

struct HotlinkTextPart_t {
    mmHandle handle;  // category 9, NUL-terminated; 0 when absent
    u32 length;
    u32 locked;
};

// The helper's private block (category 3).
struct HotlinkHelperPrivate_t {
    char databaseCode[HL_CODE_SIZE];
    char setName[HL_SET_SIZE];
    char range[HL_RANGE_SIZE];
    i32 type;
    i32 markNumber;
    i32 qNumber;
    i32 actionKind;
    i32 gotoFound;
    u32 gotoNumbers[3];
    HotlinkTextPart_t texts[HL_TEXTS];
    mmHandle savedStatement;
    RERecord_t savedRecord;
    u32 savedMarkup;
    i32 savedValid;
    i32 form;
};

struct HotlinkHelperObject_t {
    void (*Activate)(HotlinkHelperObject_t* h);
    void (*DeActivate)(HotlinkHelperObject_t* h);
    void (*Destroy)(HotlinkHelperObject_t* h);
    void (*Parse)(HotlinkHelperObject_t* h, const char* hotlink, u32 length);
    const char* (*GetDatabaseCode)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetSetName)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetRange)(HotlinkHelperObject_t* h, int* length);
    i32 (*GetType)(HotlinkHelperObject_t* h);
    int (*GetMarkNumber)(HotlinkHelperObject_t* h);
    int (*GetQNumber)(HotlinkHelperObject_t* h);
    int (*GetActionKind)(HotlinkHelperObject_t* h);
    int (*GetGoto)(HotlinkHelperObject_t* h, int* first, int* second, int* third);
    const char* (*GetSearchText)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetBOSText)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetLiteralText)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetShowText)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetGotoText)(HotlinkHelperObject_t* h, int* length);
    const char* (*GetCoveredText)(HotlinkHelperObject_t* h, int* length);
    int (*FindGroupMember)(HotlinkHelperObject_t* h, VirtualDatabase_t* group);
    int (*FindListEntry)(HotlinkHelperObject_t* h, DBList_t* list);
    void (*SaveContext)(HotlinkHelperObject_t* h, VirtualDatabase_t* db);
    void (*RestoreContext)(HotlinkHelperObject_t* h, VirtualDatabase_t* db);
    int (*GetForm)(HotlinkHelperObject_t* h);

    mmHandle privateHandle;
    HotlinkHelperPrivate_t* privateData;  // while active
    u32 activations;
};

// Fills the 23 slots, allocates and clears the private block (unlocked),
// activation count 0, parts cleared.
void HotlinkHelperPtrCreate(HotlinkHelperObject_t* helper);

// ---- parsing functions -----------------------------------------------------------

i32 ut_HLGetHotlinkType(const char* hotlink, u32 length);
// 1 for the cross-reference form; 0 for the action form and for a text
// without a type code.
int ut_HLIsCrossReference(const char* hotlink, u32 length);
// The hotlink in action form, in a new handle (category 9, NUL-terminated;
// a plain copy when it already is in that form); *newLength its length.
mmHandle ut_HLRewriteCrossReference(const char* hotlink, u32 length, int* newLength);
// The text of the keyword's item in a new handle (category 9,
// NUL-terminated), *textLength its length; 0 (length 0) when absent.
mmHandle ut_HLGetActionText(const char* hotlink, u32 length, HotlinkKeyword keyword,
                            int* textLength);

// ---- data types ----------------------------------------------------------------

// Read from the configuration item "D61.<n>": keys FAM=, FMT=, STOR=,
// CHRSET=, LANG=, VER=, each value running to the next comma or the end; a
// value longer than its field is cut to the field's width less one.
struct DataTypeInfo_t {
    char family[17];
    char format[17];
    char storage[17];
    char characterSet[65];
    char language[17];
    char version[15];
    u32 reserved;
};

// Fills out (cleared first) from "D61.<type>" of the configuration (activated
// around the reads); 1, or 0 when the item is absent.
int ut_HLGetDataTypeInfo(u32 type, ConfigObject_t* config, DataTypeInfo_t* out);
// The same over an open database (activated around it).
int GetDataTypeInfo(VirtualDatabase_t* database, u32 type, DataTypeInfo_t* out);
