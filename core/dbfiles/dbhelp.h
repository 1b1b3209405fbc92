// Database help and guides: the help object every database carries.
//
// A DatabaseHelpObject_t is a numbered list of help topics (each with a type,
// an indentation level, a title and a text), an optional list of keywords
// that point at topics, and an optional title screen. Texts travel in cooked
// form (ESC-letter attribute tags, cooker.h) through the object's text pipe;
// the text of the selected topic or title screen is produced on the first
// read after the selection changed.
//
//     help->Activate(help);
//     u32 n = help->CountTopics(help);
//     HelpTopicInfo_t info;
//     if (help->GetTopic(help, 3, &info)) {         // selects topic 3
//         PipeObject_t* text = help->pipe;           // valid while active
//         u32 got = text->Read(text, 0, buffer, sizeof buffer);
//     }
//     help->DeActivate(help);
//     help->Destroy(help);                           // by its owner, once
//     mmFree(help);
//
// Operations 3-12 need the object to be active.
//
// The local help (LocalDBHelpCreate) serves one of three guide families a
// database may ship, chosen from a mode mask (SetMode; the database's ":73",
// default 1) the first time a topic or keyword operation needs it:
//   kind 1  the general guide file (":43", ".GEN", magic "VXGG");
//   kind 2  the PC help files (":12", ":14", ":15", ":16", ":13", ":70");
//   kind 3  the Mac guide set (prefix.MI .MT .MS .ME .MLF .MFO .MFD on the
//           volume ":54", the prefix read from the disc description file);
//   kind 0  none of them: no topics, no keywords.
// Missing, empty or damaged guide files never set an error: the choice falls
// through to the next family of the mask, and finally to kind 0.
//
// PCDBHelpCreate makes a help object over a text index (one line "name,
// level, offset, length" per topic) and a document file holding the topics'
// plain texts: only Activate, DeActivate, Destroy, FollowHotlink (-1),
// CountTopics, GetTopic, SetMode (no effect), GuideKind (2 with topics, else
// 0) and the text pipe serve; the keyword slots answer as a help without a
// guide (0 keywords, -1) and OpenTitleScreen answers 0. The subheading notes
// of a thesaurus are read this way:
//
//     mmHandle h = PCDBHelpCreate("SUBHEAD.IDX", "SUBHEAD.DOC");
//     auto* help = static_cast<DatabaseHelpObject_t*>(h);
//     help->Activate(help);
//     for (u32 t = 0; t < help->CountTopics(help); ++t) {
//         HelpTopicInfo_t info;
//         help->GetTopic(help, t, &info);           // info.title: the name
//         ... help->pipe->Read(help->pipe, 0, buffer, size) ...
//     }
//     help->DeActivate(help);
//     help->Destroy(help);
//     mmFree(h);
//
// Single-threaded.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/handle.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"
#include "core/runtime/vxfile.h"

// Topic types (HelpTopicInfo_t::type and the result of GetTopic).
constexpr i32 HELP_TOPIC_INTRODUCTION = 2;
constexpr i32 HELP_TOPIC_TERMINOLOGY = 3;
constexpr i32 HELP_TOPIC_STOPWORDS = 4;
constexpr i32 HELP_TOPIC_EXAMPLES = 5;
constexpr i32 HELP_TOPIC_FIELDS = 6;  // the list of the field topics
constexpr i32 HELP_TOPIC_THESAURUS = 7;
constexpr i32 HELP_TOPIC_FIELD = 8;  // one field; the title is the field's name
constexpr i32 HELP_TOPIC_LIMIT_FIELDS = 9;

// Guide kinds (GuideKind).
constexpr u32 HELP_GUIDE_NONE = 0;
constexpr u32 HELP_GUIDE_GENERAL = 1;
constexpr u32 HELP_GUIDE_PC = 2;
constexpr u32 HELP_GUIDE_MAC = 3;

// Mode mask bits (SetMode, ":73").
constexpr u32 HELP_MODE_GENERAL = 1;
constexpr u32 HELP_MODE_PC = 2;
constexpr u32 HELP_MODE_MAC = 4;

// OpenTitleScreen flags and title-screen kinds.
constexpr u32 HELP_TITLE_TTI = 1;  // ":46", a 64-byte "VXTS" header, cooked text
constexpr u32 HELP_TITLE_E = 2;    // ":11", plain text
constexpr u32 HELP_TITLE_MAC = 4;  // ".MTI", plain text
constexpr i32 HELP_TITLE_KIND_TTI = 1;
constexpr i32 HELP_TITLE_KIND_E = 2;
constexpr i32 HELP_TITLE_KIND_MAC = 3;

constexpr u32 HELP_TITLE_SIZE = 80;
constexpr u32 HELP_KEYWORD_SIZE = 40;

struct HelpTopicInfo_t {
    i32 type;
    i32 level;                    // indentation
    char title[HELP_TITLE_SIZE];  // NUL-terminated when shorter
};

struct HelpKeywordInfo_t {
    char text[HELP_KEYWORD_SIZE];  // NUL-padded
    u32 topicCount;
    u32 index;
};

struct DatabaseHelpObject_t {
    // 0: the first activation makes the private state (on the first ever)
    // and the text pipe; answers the new count.
    int (*Activate)(DatabaseHelpObject_t* help);
    // 1: the last one releases the produced text.
    void (*DeActivate)(DatabaseHelpObject_t* help);
    // 2: frees the private state and all it holds; the owner frees the
    // object's handle afterwards.
    void (*Destroy)(DatabaseHelpObject_t* help);
    // 3: the topic index a help hotlink's data names (the 16-bit
    // little-endian number at data, minus 2); -1 for data under 2 bytes.
    i32 (*FollowHotlink)(DatabaseHelpObject_t* help, const void* data, u32 length);
    // 4: the number of topics.
    u32 (*CountTopics)(DatabaseHelpObject_t* help);
    // 5: selects topic n for the text pipe and fills out; answers its type,
    // 0 when n is out of range (out untouched, no topic selected) or there
    // is no guide.
    i32 (*GetTopic)(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out);
    // 6: the number of keywords.
    u32 (*CountKeywords)(DatabaseHelpObject_t* help);
    // 7: fills out with keyword k; 0, or -1 when there is none.
    i32 (*GetKeyword)(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out);
    // 8: the index of the keyword whose text equals text (out filled), or -1.
    i32 (*LookupKeyword)(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out);
    // 9: the topic of the i-th topic of keyword k, or -1.
    i32 (*KeywordTopic)(DatabaseHelpObject_t* help, i32 k, i32 i);
    // 10: requests guide families by mask (HELP_MODE_*); the choice is made
    // again before the next topic or keyword operation.
    void (*SetMode)(DatabaseHelpObject_t* help, u32 mask);
    // 11: selects the title screen for the text pipe (flags HELP_TITLE_*);
    // answers the title-screen kind found (0 none).
    i32 (*OpenTitleScreen)(DatabaseHelpObject_t* help, u32 flags);
    // 12: the guide kind in use (HELP_GUIDE_*).
    u32 (*GuideKind)(DatabaseHelpObject_t* help);

    PipeObject_t* pipe;  // the current text, while active
    // The database's configuration until the first activation (and after
    // Destroy); the private state's handle while it exists.
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};
// The keyword operations of a help without keywords: no keyword, no match,
// no topic (kinds 0 and 2, and a PC help's own object).
inline constexpr auto HelpNoKeywords = CoreZeroOp<decltype(DatabaseHelpObject_t::CountKeywords)>();
inline constexpr auto HelpNoKeyword = CoreValueOp<decltype(DatabaseHelpObject_t::GetKeyword), -1>();
inline constexpr auto HelpNoLookup =
    CoreValueOp<decltype(DatabaseHelpObject_t::LookupKeyword), -1>();
inline constexpr auto HelpNoKeywordTopic =
    CoreValueOp<decltype(DatabaseHelpObject_t::KeywordTopic), -1>();

// ---- the local help --------------------------------------------------------

// A new help object (memory category 1) over the database's configuration,
// which stays the database's. The private state is made at the first
// activation. Installs the field help access (localfields.h) so that field
// tables read field help through help objects. The caller destroys the
// object and frees its handle.
mmHandle LocalDBHelpCreate(ConfigObject_t* config);

// Cooks the bytes start .. end - 1 of the byte array in into out from
// element 0: control bytes 1-5, 0xF0, 0xF4 and 0xF5 become ESC-letter tags,
// CR LF / LF CR pairs one line end, ESC is doubled, 0, 6, 7, 8, 0x0C and
// 0x0E are dropped. Answers the number of bytes written. Both arrays stay the
// caller's.
u32 DBHCookText(Array_t* in, Array_t* out, u32 start, u32 end);

// Marks a local help's text stale and empties its inner pipe. Answers 0.
int DBHPipeReset(PipeObject_t* pipe);

// Opens the file, reads it whole, closes it and cooks it. Answers the
// cooked text (a memory handle the caller owns; null when the file is
// empty or does not open) and its length. The file object stays the
// caller's.
mmHandle LocalDBHelpGetTextPC(VXFILE_T* file, u32* length);

// Cooks the first `length` bytes of the handle, or with range (offset,
// length; a length of 0 means the whole text) that part of them. Answers the
// cooked text (the caller owns it; null when there is nothing) and its
// length; the input stays the caller's.
mmHandle LocalDBHelpGetTextMac(mmHandle text, u32 length, const u16* range, u32* cookedLength);

// ---- help over a text index ------------------------------------------------

// A help object over an index file of lines "name, number, offset, length"
// and the document file the offsets point into; both names are made into
// paths on the default volume. A missing or empty index gives an object
// without topics. Lines without three commas, names of 40 characters or
// more and negative numbers are skipped. The caller destroys the object and
// frees its handle.
mmHandle PCDBHelpCreate(const char* indexName, const char* documentName);

// Removes the field help access that the local help installs.
void DBHelpResetForTests();
