// Message log of the remote server client.
//
// Every request the server client sends and every response it receives can
// be recorded in two ways:
//  - one summary line in an in-memory log of 500 entries, which the host
//    switches on and off and reads back line by line, as in
//        09:41:07.125     REQUEST -  type = KRS_LOGIN id = 7
//    once full, a 501st entry says
//    "Warning - log was truncated (buffer full)" and later lines are dropped;
//  - a full dump of the message (header fields, request text, response
//    records field by field) into a log file the server client opened.
//
// Messages are read as the server protocol lays them out (big-endian):
//   offset 0   u16 magic        offset 8   u32 id
//   offset 2   u16 length       offset 12  u16 flags
//   offset 4   u16 protocol     offset 14  request: the text body
//   offset 6   u16 type (bit 15: a response)
//                               offset 14  response: u16 record count,
//                                          records from offset 16
// A response record is a u16 length L, L bytes of fields, and a u16 trailer;
// a field is a type byte followed by 1 (0xF0), 2 (0xF1) or 4 (0xF2) bytes, a
// NUL-terminated text (0xF3), a u16 count n and n bytes (0xF4), or nothing.
//
// Everything read is bounded by the length the caller gives and by the
// message's own length field; a record or field that runs past them is
// reported in the dump as malformed and the dump of that message stops.
// Password values (the PASSWORD / PW item of a request body, as in the login
// and new-password requests) never reach the log file: they are written as
// PQRL_PASSWORD_MARK.
//
// Single-threaded; the in-memory log is process-wide.
#pragma once

#include <cstdio>

#include "core/runtime/kvtypes.h"

// What a password value is replaced by in the dump.
constexpr const char* PQRL_PASSWORD_MARK = "********";

// Entries of the in-memory log, and the length of one entry's line.
constexpr u32 PQRL_LOG_ENTRIES = 500;
constexpr u32 PQRL_LOG_LINE = 149;

// 1 when the in-memory log is on, else 0. It is off at start.
int PQRLLoggingStatus();
void PQRLLoggingOn();
void PQRLLoggingOff();

// Adds the summary line of the message (length bytes); answers the new entry
// count (501 once the log was truncated).
u32 PQRLAddLogEntry(const void* message, u32 length);

// Empties the log (the line buffers stay for reuse).
void PQRLLogClear();

// The first entry (null when the log is empty), then each next one (null
// after the last). The text stays valid until the log changes.
const char* PQRLLogGetFirst();
const char* PQRLLogGetNext();

// Writes the full dump of the message (length bytes) to the open file.
void PQRLLogMsg(std::FILE* file, const void* message, u32 length);

// Frees the line buffers and switches the log off.
void PQRLLogResetForTests();
