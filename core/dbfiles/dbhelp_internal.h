// Pieces of the local database help shared by its source files: the private
// state, the readers of each guide family and the helpers they share.
#pragma once

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/helptextpipe.h"

// Bits of DatabaseHelpState_t::flags.
constexpr u32 HELP_FLAGS_MASK = 0x00FF;     // the requested mode mask
constexpr u32 HELP_FLAGS_KIND_SHIFT = 8;    // bits 8-14: the guide kind in use
constexpr u32 HELP_FLAGS_PENDING = 0x8000;  // the choice must be made again

// Text sources.
constexpr u32 HELP_SOURCE_TOPIC = 0;
constexpr u32 HELP_SOURCE_TITLE = 1;

// The private state of a local help (one block, category 13, zero-filled).
struct DatabaseHelpState_t {
    ConfigObject_t* config;
    i32 currentTopic;  // -1 when none is selected
    u32 flags;
    mmHandle text;  // the text last given to the inner pipe (the pipe owns it)
    // Kind 1: a copy of the topic index entries 1 .. N-1 (8 bytes each).
    mmHandle topicIndex;
    u8* topicIndexPtr;
    u32 pcPresent;       // ":12" seen
    u32 genChecked;      // the general guide file was checked
    u32 genValid;        // ... and is usable
    u32 macPresent;      // all seven Mac guide files were found
    VXFILE_T titleFile;  // Open is null when no file is held
    // Kind 1: the keyword records and the keyword last read.
    u32 keywordOffset;
    char keyword[HELP_KEYWORD_SIZE];
    u32 keywordTopics;
    u32 keywordListOffset;
    u32 topicCount;     // of the kind in use
    u32 genTopicCount;  // of the general guide file
    u32 pcFileCount;    // PC help files present (0: not counted yet)
    char macPrefix[5];
    HelpTextPipe_t textPipe;  // help->pipe points here; its inner pipe owns the text
    u32 textSource;           // HELP_SOURCE_*
    u32 titleKind;            // HELP_TITLE_KIND_* or 0
    // Kind 3: the field files, and the field record last looked up.
    u32 mfoSize;
    mmHandle mfo;
    u32 mfdSize;
    mmHandle mfd;
    u16 fieldOffset;
    u16 fieldLength;
    char volume[17];  // ":54", at most 16 characters
    // Kind 1: the whole general guide file.
    u32 genSize;
    u32 genKeywordCount;
    mmHandle gen;
};

// What each guide family puts into slots 5-9, and how it produces a topic's
// text (a cooked text handle the caller owns, or null; its length).
struct HelpFamily {
    i32 (*GetTopic)(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out);
    u32 (*CountKeywords)(DatabaseHelpObject_t* help);
    i32 (*GetKeyword)(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out);
    i32 (*LookupKeyword)(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out);
    i32 (*KeywordTopic)(DatabaseHelpObject_t* help, i32 k, i32 i);
};

namespace dbhelp {

DatabaseHelpState_t* State(DatabaseHelpObject_t* help);

// Installs a family's operations in slots 5-9.
void Install(DatabaseHelpObject_t* help, const HelpFamily& family);

// The common part of GetTopic: text source := topic; n out of range selects
// nothing and answers false; otherwise the text is reset and n selected.
bool SelectTopic(DatabaseHelpObject_t* help, u32 n);

// Fills out (title cut to 79 characters).
void FillTopic(HelpTopicInfo_t* out, i32 type, i32 level, const char* title, u32 titleLength);

// A volume-qualified path of the name on the help's volume ":54" (null when
// the name is refused); the caller frees it.
mmHandle VolumePath(DatabaseHelpState_t* st, const char* name);

// Loads a whole file (null when it is missing or empty) into one block.
mmHandle LoadWhole(const char* path, u32* size);

// Wraps the bytes in a byte array and cooks the range; answers the cooked
// text (null when empty) and its length. The input stays the caller's.
mmHandle CookHandle(mmHandle text, u32 from, u32 to, u32* cookedLength);

// The general guide file (kind 1).
bool GeneralGuideCheck(DatabaseHelpState_t* st);
extern const HelpFamily kGeneralFamily;
mmHandle GeneralGuideText(DatabaseHelpState_t* st, u32* length);

// The Mac guide set (kind 3).
extern const HelpFamily kMacFamily;
mmHandle MacGuideText(DatabaseHelpState_t* st, u32* length);

}  // namespace dbhelp

// Installs the Mac readers in slots 5-9, loads the field files when they are
// not loaded and sets the topic count to 5 + F. Answers the topic count, or
// 0 when the field offset file is empty or absent.
u32 LocalDbHelpSwithToMac(DatabaseHelpObject_t* help);

// Non-zero when the file prefix.extension opens on the volume ":54".
int LocalSeekMacGuide(DatabaseHelpState_t* state, const char* extension);

// Makes the state's title-screen file for the ".MTI" file (":30", else
// "L01" + ".MTI" on the volume) and opens it: on success closes it,
// deactivates config (activated by the caller), sets title-screen kind 3
// and answers 1; otherwise answers 0 with no file held.
int LocalGetMacTitleScreen(DatabaseHelpState_t* state, ConfigObject_t* config);

// Reads the disc description file (the first four characters of ":57" +
// ".CDD" on the volume ":54"): stores the prefix in the state and the title
// line in config as "L08" (unless it is "THES_TAGS"). Answers 1 when the
// file was read whole, 0 otherwise.
int LocalGetMacGuidePrefix(ConfigObject_t* config, DatabaseHelpState_t* state);
