// The remote record extractor: records of a database on a server, read in
// pages (request 276) that a process-wide cache of 50 replies keeps, so that
// moving among fields and records already read asks nothing.
//
// The extractor is positioned by relative hit number within the current
// search (the search engine's statement or a dictionary term, ">TERM" or
// ">FIELD:TERM"), or by absolute record number (a record descriptor given
// to PositionRE, whose hits block goes back to the server with request 278
// before the next page). Field text is read through the record pipe. Hit
// positions of a record come with request 277, the fields holding hits with
// request 287. A descriptor handed out carries the hit entries as every
// extractor's do (8 bytes each) and a hit-set tag by which the extractor
// finds the block's header again when the descriptor comes back.
//
// A page by hit may hold two records of one number (a group's members):
// each new hit number begins a record. A record none of whose fields is in
// the field list comes as a row of no field; a page without the record
// wanted leaves RE_ERR_NOTHING_FOUND.
//
// A hotlink is followed by the server (request 276 positioned by the
// hotlink's text): it answers with a record, which the extractor then stands
// on with no search, or with a text of its own, read through the record pipe
// until the extractor is positioned again. A record link made by the cooker
// (ESC "X" and its numbers) goes as "X" and the numbers; a graphic link
// (ESC "G" or ESC "A" and the reference) is opened through the database's
// graphics provider, and the record pipe reads the graphic's file until a
// field or another record is chosen.
//
// Sound behaviour where the server misbehaves: a page whose records name a
// field outside the record (RF beyond NF), a negative offset or a field
// count beyond the limit is refused (the request fails, the error is set);
// a page reply that passes its end fails the request (ProtocolError); a
// field list or hits chunk that cannot fit a request fails it with 0xFB1A.
// A page the user gave up waiting for (its deadline passed), like a search
// that could not be counted, leaves the extractor positioned nowhere: the
// rest of that read sends nothing until the extractor is positioned again.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "core/remote/netdbblock.h"
#include "core/runtime/kvtypes.h"

// A new extractor of the database (null with the error set).
mmHandle NetRECreate(NetDBPrivate* database);

// Aims the extractor at the records of a search text (a statement, or a
// dictionary term as ">TERM" or ">FIELD:TERM") searched in the given mode
// (the phrase limit), and positions it on the hit (0-based). Answers 1 when
// the text or mode changed.
i32 NetRESetSource(RecordExtractorObject_t* re, const char* text, i32 mode);
void NetRESetPosition(RecordExtractorObject_t* re, i32 number, i32 byHit);

// The positioning leads to no record (its search could not be counted):
// until the next NetRESetPosition or NetRESetSource with a change, every
// read answers nothing and sends no request.
void NetRENowhere(RecordExtractorObject_t* re);

// NetRESetSource(text, 0) and NetRESetPosition(hit, by hit).
void NetREAim(RecordExtractorObject_t* re, const char* text, u32 hit);

// The database's graphics provider, which shows the graphics that hotlinks
// name (made after the extractor).
void NetREUseGraphics(mmHandle extractor, mmHandle graphics);

// The records the next page request asks for besides the wanted one.
void NetRESetReadAhead(RecordExtractorObject_t* re, u32 records);

// The search engine's flag on the extractor: the search has been counted.
i32* NetRESearchCounted(RecordExtractorObject_t* re);

// The item level of the extractor's server (VR, or NET_LEVEL_ALL).
i32 NetRELevel(RecordExtractorObject_t* re);

// Fetches the record by absolute number for a moment (the positioning is
// kept): its relative number (0-based), its hits flag. 0 on failure.
i32 NetRERelativeOf(RecordExtractorObject_t* re, i32 record, i32* relative, i32* hasHits);

// Forgets the shared record reply cache (tests).
void NetREResetForTests();
