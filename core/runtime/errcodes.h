// The core's error codes: one row per code, its one name and what it means.
// This table is the one place an error code is written; modules raise the
// names (SetError(ERR_OPEN_FILE, path)), and the texts shown for them are
// in resources/core_errors.rc under the same numbers. core_tests checks the
// two against each other: every code here has its text there, every text
// there has its code here.
//
// Codes are fixed: servers, stored settings and the program's own messages
// know them by number. The name's prefix says which module raises the code;
// a code raised by several modules has a plain ERR_ name. The text's
// printf conversions are the arguments named in parentheses.
#pragma once

#include "core/runtime/kvtypes.h"

// X(name, code, what it means)
// clang-format off
#define KV_ERROR_CODE_TABLE(X) \
    X(ERR_WARNING, 1, "a warning (the operation was stopped): any error replaces it") \
    X(NATIVE_ERR_IO, 2, "open, seek, read or write failed") \
    X(GRAPHIC_ERR_MEMORY, 4, "no batch or strip buffer") \
    X(ERR_SEARCH_TOO_LONG, 6, "the search is too long for its nodes or its parse") \
    X(ERR_SEARCH_MEMORY, 7, "the memory reserve or a memory bank cannot be had") \
    X(SE_ERR_BUFFERING, 8, "a window's hits do not fit in storage") \
    X(SE_ERR_NODES, 9, "not enough memory for the search nodes") \
    X(RE_ERR_NOTHING_FOUND, 10, "a record extractor found no records") \
    X(RE_ERR_NOT_POSITIONED, 11, "a record extractor is not on a record") \
    X(RE_ERR_BAD_HOTLINK, 12, "the text of a record cannot be read for a hotlink") \
    X(RE_ERR_LINK_NOT_FOUND, 13, "the linked text cannot be found") \
    X(DBLIST_ERR_NO_RESOURCE, 16, "core resource file missing or damaged") \
    X(TXT_ERR_DICTIONARY, 0x0102, "the record text's compression dictionary is damaged") \
    X(COLLATE_ERR_BAD_KEY, 0x0105, "internal: a packed key has an odd length") \
    X(CACHE_ERR_CLIENTS, 0x0106, "internal: the file cache's client ids are exhausted") \
    X(CACHE_ERR_NO_ENTRY, 0x0107, "internal: a handle that no file cache entry holds") \
    X(GROUPDB_ERR_TOO_MANY_LISTS, 0x0108, "a tenth list joined to a database group") \
    X(ERR_NO_MEMBER, 0x0109, "a member of a group is not in the database list") \
    X(DBLIST_ERR_GROUP_CYCLE, 0x010A, "a group contains itself") \
    X(DBLIST_ERR_UNAVAILABLE, 0x010B, "this kind of database cannot be opened") \
    X(SE_ERR_FORM, 0x010D, "the statement is not engine form") \
    X(INVERT_ERR_BAD_LIST, 0x010E, "the inverted file is damaged (where)") \
    X(SE_ERR_NO_STATEMENT, 0x0111, "there is no search to run") \
    X(ERR_CACHED_RESULT_LOST, 0x0112, "internal: a cached search result was lost") \
    X(ERR_SETTING_MISSING, 0x0113, "a required database setting is missing (its tag)") \
    X(TEXTINDEX_ERR_EMPTY, 0x0114, "the text index is empty (its name)") \
    X(NATIVE_ERR_SLOTS_FULL, 0x0115, "a 201st slot (the trap is followed)") \
    X(THES_ERR_FORM, 0x0116, "a thesaurus search of a form that cannot be read") \
    X(SE_ERR_RECORD_RANGE, 0x0117, "\"D54\"/\"D53\" do not describe a record range") \
    X(THES_ERR_DAMAGED, 0x0118, "the thesaurus file is damaged (where)") \
    X(DIR_ERR_DAMAGED, 0x0119, "a directory file lacks what its database needs (where)") \
    X(DBLIST_ERR_DAMAGED, 0x011A, "a volume's directory or disc list cannot be read (which)") \
    X(ERR_WORD_RULES_DAMAGED, 0x011B, "the word breaking or phrase rules are damaged") \
    X(ERR_UNKNOWN_OBJECT, 0x0120, "internal: a record holds an object of an unknown kind (kept for its text)") \
    X(ERR_RECORD_UNREADABLE, 0x0122, "a record of the database cannot be read (where)") \
    X(ERR_OPEN_FILE, 0x0123, "a file cannot be opened (its name)") \
    X(ERR_INDEX_PAGE, 0x0126, "a page of an index file is damaged or short (where)") \
    X(FEATURE_ERR_ITEM_TOO_LONG, 0x0127, "a setting too long for a feature file") \
    X(BOS_ERR_DAMAGED, 0x0128, "the link file is damaged (where)") \
    X(GRAPHICS_ERR_INDEX, 0x0130, "the graphics index cannot be used") \
    X(GRAPHICS_ERR_DATA, 0x0133, "the graphics data cannot be used") \
    X(GRAPHIC_ERR_NOT_TIFF, 0x0136, "not a TIFF file, or not decodable") \
    X(GRAPHIC_ERR_TOO_LARGE, 0x0137, "the graphic is too large to be read (kept for its text)") \
    X(GRAPHIC_ERR_SAVE, 0x0138, "the copy cannot be written") \
    X(GRAPHIC_ERR_DECODE, 0x0139, "damaged data, empty region") \
    X(TOC_ERR_DAMAGED, 0x013A, "the table of contents is damaged (where)") \
    X(TOC_ERR_INTERNAL, 0x0350, "internal: the table of contents has a type the reader does not know") \
    X(KRS_ERR_SHORT, 0xFB00, "length below 14 (16 for a reply) or above 1024") \
    X(KRS_ERR_PAST_END, 0xFB02, "a record runs past its message") \
    X(KRS_ERR_UNREADABLE, 0xFB03, "flag 4, or an item past its message") \
    X(KRS_ERR_ITEM_TAG, 0xFB06, "an item tag outside the table") \
    X(KRS_ERR_FEW_ITEMS, 0xFB07, "the record ended before the descriptors") \
    X(KRS_ERR_MANY_ITEMS, 0xFB08, "more items than descriptors") \
    X(KRS_ERR_TRAILER, 0xFB09, "trailing record length wrong") \
    X(KRS_ERR_FEW_RECORDS, 0xFB0B, "fewer records than counted or needed") \
    X(KRS_ERR_REPLY_TYPE, 0xFB0C, "a reply to another request type") \
    X(KRS_ERR_REPLY_LONG, 0xFB0D, "a reply past its bound of messages or bytes") \
    X(KRS_ERR_COUNT, 0xFB0E, "a count outside its limits or the reply's contents") \
    X(KRS_ERR_MAGIC, 0xFB18, "a message not beginning 0xAB 0xCD") \
    X(KRS_ERR_EARLIER, 0xFB19, "a reply record asked for after its message") \
    X(KRS_ERR_TOO_LONG, 0xFB1A, "a request over 1024 bytes") \
    X(SA_ERR_NO_SLOT, 0xFB21, "internal: no free pending slot") \
    X(SA_ERR_RELEASE, 0xFB22, "internal: a session released twice") \
    X(ERR_CONNECTION_LOST, 0xFB23, "the connection is gone: a send or a poll failed, the server gave up") \
    X(SA_ERR_NESTED, 0xFB24, "a wait from inside a reply callback") \
    X(SA_ERR_SERVER, 0xFB28, "the server's error notice (argument: EC)") \
    X(SA_ERR_LOGIN_MODE, 0xFB29, "a login mode this client does not know (mode)") \
    X(SA_ERR_WEAK_LOGIN, 0xFB2A, "a weaker mode than allowed (mode, weakest allowed)") \
    X(SA_ERR_CLEAR_LOGIN, 0xFB2B, "the password in clear, not allowed") \
    X(SA_ERR_NO_CHALLENGE, 0xFB2C, "an empty or unusable login salt or challenge (mode)") \
    X(NETDB_ERR_NO_SERVER_INFO, 0xFB31, "the server's information cannot be read") \
    X(NETDB_ERR_NO_NUMBER, 0xFB32, "the open reply gives no database number") \
    X(NETDB_ERR_INFO, 0xFB33, "the first information request failed") \
    X(NETDB_ERR_OLD_INFO, 0xFB34, "the second request or the tags request failed") \
    X(NET_ERR_FILE_NOT_OPENED, 0xFB35, "the server cannot open the file (its name)") \
    X(NW_ERR_ADDRESS, 0xFB80, "malformed server address (argument: it)") \
    X(NW_ERR_TRANSPORT, 0xFB81, "a transport other than TCP/IP (argument: it)") \
    X(NW_ERR_SOCKET, 0xFB84, "socket, bind or the sockets library failed") \
    X(NW_ERR_SLOTS, 0xFB85, "all 16 connections in use") \
    X(IPC_ERR_NEED_ITEM, 0xFBA1, "a required item is missing") \
    X(IPC_ERR_OPEN_FILE, 0xFBA3, "a file cannot be opened (path, reason)") \
    X(ERR_MEMORY, 0xFC02, "memory exhausted") \
    X(ERR_TRAP_OVERFLOW, 0xFCF0, "a 33rd trap") \
    X(ERR_TRAP_UNDERFLOW, 0xFCF1, "RemoveErrorTrap with none installed") \
    X(ERR_TRAP_DEPTH, 0xFCF2, "CheckErrorTraps found another depth") \
    X(ERR_TRAP_NONE, 0xFCF3, "a jump with no trap and no code") \
    X(ERR_FREE_TEXT, 0xFCF4, "SBadEnd or a failed assertion: the message is free text") \
    X(NET_ERR_FILE_REFUSED, 0xFFFE, "the server refused the file (its name)")
// clang-format on

#define KV_ERROR_CODE_CONSTANT(name, code, meaning) constexpr u32 name = code;
// Each row becomes one constant here, so X(ERR_OPEN_FILE, 0x0123, ...) turns into constexpr u32
// ERR_OPEN_FILE = 0x0123; and its meaning is dropped. A name used twice stops the build as a
// redefinition, but two names with the same number compile, so a new row's number has to be
// compared with the others. Two values carry rules in error.cpp: 0 must stay free, since a
// messageCode of 0 there means that no message is held, and ERR_WARNING must stay the lowest code,
// since ErrorForgetMessage tests LastCode <= ERR_WARNING to tell that no real error is pending.
KV_ERROR_CODE_TABLE(KV_ERROR_CODE_CONSTANT)
#undef KV_ERROR_CODE_CONSTANT

// One row of the table, for checks and diagnostics.
struct ErrorCodeInfo {
    // The constant's identifier as text, made from the row itself by the # operator, so renaming a
    // row changes both together. It points to a string literal: it lives as long as the program
    // and must not be freed or written to.
    const char* name;
    // The same number as the constant of that name, and the key that FormatCodeText hands to
    // NativeLoadString for the displayed text. Users see it as at least four hexadecimal digits:
    // 0x0123 is shown as "Error 0123: " and 10 as "Error 000A: ", which matters when a reported
    // number is looked up among the rows written in decimal.
    u32 code;
    // Wording for readers of the table and for diagnostics. SetError and LastErrorMsg do not use
    // it: the message they produce comes from the string resource, or is "Unknown error code" when
    // the resource has none. Rewording a meaning therefore leaves the displayed message as it was,
    // and a percent sign in it is plain text, not a conversion.
    const char* meaning;
};

// Turns a row into one array element. ERR_MEMORY, for example, gives ErrorCodeInfo{"ERR_MEMORY",
// 0xFC02, "memory exhausted"}, with the values matched to the fields by position, so the order
// here must follow the struct. The comma that separates elements belongs to this macro and not to
// the table, because the same rows also expand to declarations ending in semicolons; the comma
// left after the last element is allowed in a braced list.
#define KV_ERROR_CODE_INFO(name, code, meaning) ErrorCodeInfo{#name, code, meaning},
// The array takes its length from the rows, so a new code appears here without a count to update;
// walk it with a range-based for or derive the size with sizeof. A position is not a code: the
// numbers have gaps, so element 0 holds code 1, element 1 code 2 and element 2 already code 4. To
// find a code, compare the code fields. The rows stand in ascending order, but no check here
// enforces that. Being inline, the array is one object shared by all the source files that include
// the header.
inline constexpr ErrorCodeInfo kErrorCodeTable[] = {KV_ERROR_CODE_TABLE(KV_ERROR_CODE_INFO)};
#undef KV_ERROR_CODE_INFO
