// Hits and marks in the records display: moving from hit to hit across the
// whole record set with the current hit shown inverted, and marking
// records, heading parts and fields with marker icons in a column at the
// left of the text and a marker bar beside marked paragraphs.
//
// The record set knows which fields hold hits and what is marked; the
// display finds hits in its loaded text by their style runs (app types of
// cTD_PROMPT_HIT and up) and makes the text again around a hit that is not
// loaded. "Inverted" is the text display base's run redraw: on a window the
// run's rectangle is inverted (black text on white becomes white on black),
// on the memory device an "I" rectangle is logged; character devices show
// no inversion.
#include <cstring>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSTATUS.h"
#include "core/runtime/error.h"

namespace {

bool IsMarkerRun(const tdRun& run) {
    return run.kind == cTD_RUN_DRAWN && run.appType == rdRecordsDisplay::cAPP_MARKER;
}

bool IsHitRun(const tdRun& run) {
    return run.kind == cTD_RUN_TEXT && run.appType >= cTD_PROMPT_HIT;
}

// Field 0 with sub-position 0 is the first paragraph of a record; a later paragraph of a long
// field 0 has a sub-position above 0 and does not count.
bool StartsRecord(const rdParagraphInfo& info) {
    return info.field == 0 && info.subposition == 0;
}

bool SamePlace(const rdParagraphInfo& a, const rdParagraphInfo& b) {
    return a.record == b.record && a.field == b.field && a.subposition == b.subposition;
}

// A failure the record set left pending goes to the innermost error trap.
void RaisePendingError() {
    if (u32 code = LastErrorCode())
        FollowErrorTrap(code);
}

}  // namespace

// ---- the record set's hit moves over display field indexes ---------------------------------

int rdRecordsDisplay::FirstHit() {
    const int found = recordset->FirstHit();
    RaisePendingError();
    return found;
}

int rdRecordsDisplay::LastHit() {
    const int found = recordset->LastHit();
    RaisePendingError();
    return found;
}

// Takes and is asked in display field indexes, while the record set counts without the title. With
// record numbers on, display field 3 is field 2 to the record set. 0 means that there is no
// further hit.
int rdRecordsDisplay::NextHit(unsigned field) {
    // With record numbers display index 0 is the title: every field follows it.
    if (RecordNumbers() && field == 0)
        return FirstHit();
    const int found = recordset->NextHit(RecordNumbers() ? field - 1 : field);
    RaisePendingError();
    return found;
}

int rdRecordsDisplay::PrevHit(unsigned field) {
    // Nothing comes before the title, and field - 1 would wrap round to the largest unsigned value
    // here.
    if (RecordNumbers() && field == 0)
        return 0;
    const int found = recordset->PrevHit(RecordNumbers() ? field - 1 : field);
    RaisePendingError();
    return found;
}

// Searches from the supplier's current element, so the caller positions the supplier first. On
// success the sub-position of info becomes the number of the element with the hit; on failure info
// stays as it was and the answer is 0.
int rdRecordsDisplay::LocateHit(ceTextSupplier* supplier, rdParagraphInfo& info, int forward) {
    supplier->SetDirection(forward);
    const ceTextElement* e = supplier->Current();
    if (!e)
        e = supplier->Next();
    for (; e; e = supplier->Next()) {
        if (e->type == ceTextElement::NORMALTEXT && (e->style & ceTextElement::cHIT)) {
            info.subposition = e->number;
            return 1;
        }
    }
    return 0;
}

// ---- hits in the loaded text --------------------------------------------------------------------

const rdParagraphInfo* rdRecordsDisplay::InfoAtOffset(tdOffset offset) const {
    tdTextBuffer& buffer = Buffer();
    return InfoOf(buffer, buffer.FindPara(offset));
}

// Answers the offset of the next hit run, the start of a newly entered record that has no hits, or
// cTD_NONE when the loaded text offers neither. The caller passes in the record it starts from;
// record is updated as the walk enters another one, so each record is tested for hits once.
tdOffset rdRecordsDisplay::LocateNextHit(tdOffset offset, int where, unsigned long& record) {
    tdTextBuffer& buffer = GetBuffer();
    // A caret on a character may stand on the hit shown now. One step further keeps that run from
    // being found again: with a hit run starting at 40 and the caret at 40, the search takes runs
    // from 41 on.
    if (where == cWHERE_CHAR)
        ++offset;
    if (offset > buffer.GetLength())
        return cTD_NONE;
    for (tdParagraphRef p = buffer.FindPara(offset); p; p = buffer.NextPara(p)) {
        const rdParagraphInfo* info = InfoOf(buffer, p);
        if (!info)
            return cTD_NONE;
        const tdOffset start = buffer.ParaStart(p);
        if (StartsRecord(*info) && info->record != record) {
            // A record of its own: without hits it is shown from its start.
            record = info->record;
            // The record set is positioned just for this question and set back to no record before
            // either outcome. CountFields comes first, so FirstHit is not asked of a record
            // without fields.
            PositionAtRecord(record);
            const int hits = recordset->CountFields() > 0 && recordset->FirstHit();
            PositionAtRecord(ceRecordSet::cNONE);
            if (!hits)
                return start;
        }
        if (!info->hitCount)
            continue;
        // Run starts count from their paragraph. With offset 120, a paragraph starting at 100 is
        // searched from 20, and the following one, starting at 150, from 0.
        const tdOffset from = offset > start ? offset - start : 0;
        for (const tdRun& run : buffer.ParaRuns(p))
            if (run.start >= from && IsHitRun(run))
                return start + run.start;
    }
    return cTD_NONE;
}

// The mirror of LocateNextHit, with the same answers and the same use of record, walking
// paragraphs and their runs from the back.
tdOffset rdRecordsDisplay::LocatePrevHit(tdOffset offset, int where, unsigned long& record) {
    tdTextBuffer& buffer = GetBuffer();
    // At the end of a line the offset is already past the line's last character; the step back
    // makes FindPara start from the paragraph the caret is shown in.
    if (where == cWHERE_END && offset > 0)
        --offset;
    if (offset > buffer.GetLength())
        offset = buffer.GetLength();
    for (tdParagraphRef p = buffer.FindPara(offset); p; p = buffer.PrevPara(p)) {
        const rdParagraphInfo* info = InfoOf(buffer, p);
        if (!info)
            return cTD_NONE;
        const tdOffset start = buffer.ParaStart(p);
        // Walking backwards enters a record at its last paragraph, so a change of record is enough
        // here; waiting for the record's first paragraph, as the forward search does, would pass
        // over its hits.
        if (info->record != record) {
            // Into an earlier record: without hits its start is the answer.
            record = info->record;
            PositionAtRecord(record);
            const int hits = recordset->CountFields() > 0 && recordset->FirstHit();
            PositionAtRecord(ceRecordSet::cNONE);
            if (!hits) {
                // Goes back to the record's first paragraph, or to the earliest one loaded when
                // the text begins in the middle of the record. p and info move together so that
                // the offset returned belongs to the paragraph reached.
                while (!StartsRecord(*info)) {
                    tdParagraphRef before = buffer.PrevPara(p);
                    const rdParagraphInfo* earlier = before ? InfoOf(buffer, before) : nullptr;
                    if (!earlier || earlier->record != record)
                        break;
                    p = before;
                    info = earlier;
                }
                return buffer.ParaStart(p);
            }
        }
        if (!info->hitCount)
            continue;
        // The limit is exclusive: a hit starting at the offset itself is not an earlier one. With
        // offset 120, a paragraph starting at 100 is searched for runs before 20; for one starting
        // at 60 the limit is 60, past its end, so its last hit is taken.
        const tdOffset before = offset >= start ? offset - start : buffer.ParaLength(p) + 1;
        const std::vector<tdRun>& runs = buffer.ParaRuns(p);
        for (size_t i = runs.size(); i-- > 0;)
            if (runs[i].start < before && IsHitRun(runs[i]))
                return start + runs[i].start;
    }
    return cTD_NONE;
}

// ---- hit moves
// -----------------------------------------------------------------------------------

int rdRecordsDisplay::NextHit() {
    return StepHit(1);
}

int rdRecordsDisplay::PrevHit() {
    return StepHit(0);
}

// Tries the loaded text first, which needs no new text, and goes to HitBeyondText when nothing is
// found there. Returns 1 when the display moved, 0 when there is no further place or the move
// failed.
int rdRecordsDisplay::StepHit(int forward) {
    rdParagraphInfo active;
    if (!recordset || !GetActiveInfo(active) || active.record == HIGHVAL)
        return 0;
    tdActivateDevice on(GetDevice());
    int moved = 0;
    // The hit moves raise record set failures through RaisePendingError; this trap catches them,
    // so a failed move is reported and answered with 0 instead of leaving the function.
    const int failed = ErrorTrapRun([&] {
        unsigned long record = active.record;
        const tdOffset caret = GetCaretPosition();
        // record starts as the caret's own record, so that record is not taken for a newly entered
        // one and its start is not offered as an answer.
        const tdOffset found = forward ? LocateNextHit(caret, WhereInLine(), record)
                                       : LocatePrevHit(caret, WhereInLine(), record);
        if (found != cTD_NONE) {
            ShowHit(found);
            moved = 1;
            return;
        }
        moved = HitBeyondText(forward);
    });
    if (failed) {
        Error(LastErrorCode());
        return 0;
    }
    if (moved && status)
        status->Update(*this, options, 0);
    return moved;
}

// Asks the record set for the hit after (before) the loaded text in three steps: the rest of the
// edge paragraph's field, the other fields of that record, then the neighbouring record. Makes the
// text again around the place found and returns 1; returns 0 at the end of the record set, with
// the text and caret left as they are.
int rdRecordsDisplay::HitBeyondText(int forward) {
    tdTextBuffer& buffer = GetBuffer();
    tdParagraphRef edge = forward ? buffer.LastPara() : buffer.FirstPara();
    // Paragraphs without info name no record, so the edge is the outermost paragraph that has one.
    while (edge && !InfoOf(buffer, edge))
        edge = forward ? buffer.PrevPara(edge) : buffer.NextPara(edge);
    if (!edge)
        return 0;
    // The loaded text's last (first) paragraph and a hit at or after
    // (before) its field.
    rdParagraphInfo at = *InfoOf(buffer, edge);
    ceTextSupplier* supplier = recordset->GetTextSupplier();
    supplier->SetDirection(forward);
    PositionAtRecord(at.record);
    const unsigned lastField = at.count ? at.count - 1 : 0;
    // The moves go past the field they are given, so a neighbour is passed to include the edge
    // field itself. With the edge in field 4, NextHit(3) can answer field 4; backwards in a record
    // of 6 fields, field 3 asks PrevHit(4) and field 5 asks LastHit.
    int hit = forward ? (at.field == 0 ? FirstHit() : NextHit(at.field - 1))
                      : (at.field >= lastField ? LastHit() : PrevHit(at.field + 1));
    if (hit && GetRelField() == at.field) {
        // In the edge paragraph's own field: a later (earlier) paragraph of
        // the field that is not loaded may hold it.
        const rdParagraphInfo edgeInfo = at;
        PositionAtField(at);
        // Moves at on to the neighbouring paragraph, which may already lie in another field or
        // record; hence the comparison with edgeInfo before the hit is accepted.
        const int moved = forward ? NextPara(at) : PrevPara(at);
        if (moved && at.record == edgeInfo.record && at.field == edgeInfo.field &&
            LocateHit(supplier, at, forward)) {
            ShowHitFrom(at, forward);
            return 1;
        }
        // The paragraph move and LocateHit may have changed at and the record set's position. Both
        // go back to the edge, and the search goes on strictly past its field.
        at = edgeInfo;
        PositionAtRecord(at.record);
        hit = forward ? NextHit(at.field) : PrevHit(at.field);
    }
    // Indexes count from 0: in a set of 10 records, record 9 has no next one, as 9 + 1 >= 10, and
    // record 0 has no previous one.
    if (!hit) {
        // The next (previous) record.
        const int beyond = forward ? at.record + 1 >= recordset->GetCount() : at.record == 0;
        if (beyond) {
            PositionAtRecord(ceRecordSet::cNONE);
            return 0;
        }
        at.record = forward ? at.record + 1 : at.record - 1;
        PositionAtRecord(at.record);
        // With an empty or hitless record the move still counts. It stops there as LocateNextHit
        // and LocatePrevHit do in loaded text, so hit moves do not skip such records.
        hit = recordset->CountFields() > 0 && (forward ? FirstHit() : LastHit());
        if (!hit) {
            // A record without hits is shown from its start.
            ClearSelections();
            InvertHit(cTD_NONE);
            Reset(0);
            Position(at.record);
            LoadText();
            return 1;
        }
    }
    // The field comes from the record set's position on the hit. Sub-position 0 stands if
    // LocateHit finds no hit element, and the field is then shown from its start.
    at.field = GetRelField();
    at.subposition = 0;
    LocateHit(supplier, at, forward);
    ShowHitFrom(at, forward);
    return 1;
}

// para is a copy, as its name is cleared here. The old hit is put back to normal before
// RestorePosition, while the text it was drawn in is still loaded.
void rdRecordsDisplay::ShowHitFrom(rdParagraphInfo para, int forward) {
    para.SetName(nullptr);
    ClearSelections();
    InvertHit(cTD_NONE);
    RestorePosition(rdRecordsSelPosition(para, 0), 0);
    const tdOffset start = ParagraphOffset(para);
    if (start == cTD_NONE)
        return;
    unsigned long record = para.record;
    tdTextBuffer& buffer = GetBuffer();
    // Backwards the search starts at the paragraph's end, so its last hit is found; forwards at
    // its start. cWHERE_NONE leaves the offset unadjusted, so a hit on the paragraph's first
    // character is found too.
    const tdOffset found =
        forward
            ? LocateNextHit(start, cWHERE_NONE, record)
            : LocatePrevHit(start + buffer.ParaLength(buffer.FindPara(start)), cWHERE_NONE, record);
    if (found != cTD_NONE)
        ShowHit(found);
}

// The offset may also be the start of a record without hits: the caret goes there, and InvertHit
// finds no hit run to invert.
void rdRecordsDisplay::ShowHit(tdOffset offset) {
    ClearSelections();
    // The caret first: its move puts the hit inverted before back to normal.
    SetCaretPosition(offset, cWHERE_CHAR, 0);
    InvertHit(offset);
}

// Keeps at most one hit inverted: the one before is redrawn normal, then the run at offset is
// inverted and remembered. With cTD_NONE it does the first half alone. The hit is remembered as a
// record position and not as an offset, since offsets change when the text is made again.
void rdRecordsDisplay::InvertHit(tdOffset offset) {
    tdActivateDevice on(GetDevice());
    GetDevice().HideCaret();
    tdTextBuffer& buffer = GetBuffer();
    if (marked_hit_) {
        tdOffset at = GetOffset(marked_hit_.get());
        if (at == 0) {
            // 0 also answers a place before the loaded text.
            tdParagraphRef first = buffer.FirstPara();
            const rdParagraphInfo* info = first ? InfoOf(buffer, first) : nullptr;
            if (!info || !SamePlace(*info, marked_hit_->info))
                at = cTD_NONE;
        }
        // The place may now be outside the loaded text or hold another kind of run; then there is
        // nothing to redraw, and the remembered position is dropped all the same.
        const tdRun* run = at != cTD_NONE ? buffer.RunAt(at) : nullptr;
        if (run && IsHitRun(*run))
            RedrawRun(at, 0);
        marked_hit_.reset();
    }
    if (offset == cTD_NONE)
        return;
    const tdRun* run = buffer.RunAt(offset);
    if (!run || !IsHitRun(*run))
        return;
    RedrawRun(offset, 1);
    // marked_hit_ takes over the position object. The cast needs GetSelPosition to make an
    // rdRecordsSelPosition in this display.
    marked_hit_.reset(static_cast<rdRecordsSelPosition*>(GetSelPosition(offset)));
}

// A hit stays inverted until the caret position changes. ShowHit relies on this order, as an
// inversion made before its caret move would be undone here.
void rdRecordsDisplay::CaretPosChanged(int moved) {
    InvertHit(cTD_NONE);
    if (moved && status)
        status->Update(*this, options, 0);
}

// ---- marks
// ----------------------------------------------------------------------------------------

void rdRecordsDisplay::Mark(unsigned long record, unsigned field, unsigned level) {
    // field is a display index, or cRD_LAST for the whole record. With record numbers, display
    // field 3 is marked as field 2; cRD_LAST must not be shifted, or the test below would miss it.
    if (field != cRD_LAST && RecordNumbers())
        --field;
    recordset->Mark(record, field == cRD_LAST ? ceRecordSet::cNO_FIELD : field, level);
    RaisePendingError();
}

void rdRecordsDisplay::UnMark(unsigned dbIndex, unsigned long recordNumber, const char* name,
                              unsigned level) {
    recordset->UnMark(dbIndex, recordNumber, name, level);
    RaisePendingError();
}

rdRecordSet::MarkStatus rdRecordsDisplay::IsMarked(unsigned dbIndex, unsigned long recordNumber,
                                                   const char* name, unsigned level) {
    if (!recordset)
        return rdRecordSet::Unmarked;
    return static_cast<rdRecordSet::MarkStatus>(
        recordset->IsMarked(dbIndex, recordNumber, name, level));
}

// Toggles the mark of the record, heading part or field at the caret. IsMarked and UnMark find it
// by database, record number and name, Mark by the record's and field's index; a null name and
// cRD_LAST both stand for the whole record.
void rdRecordsDisplay::Mark(TextArea area) {
    rdParagraphInfo active;
    if (!recordset || !GetActiveInfo(active) || active.record == HIGHVAL)
        return;
    // The title and the no-fields line name no field: they stand for the record.
    const int whole = area == RecordArea || !active.name[0];
    const char* name = whole ? nullptr : active.name;
    const unsigned level = !whole && area == HeadingArea ? 1 : 0;
    tdActivateDevice on(GetDevice());
    const int failed = ErrorTrapRun([&] {
        if (IsMarked(active.databaseIndex, active.recordNumber, name, level) == rdRecordSet::Marked)
            UnMark(active.databaseIndex, active.recordNumber, name, level);
        else
            Mark(active.record, whole ? cRD_LAST : active.field, level);
    });
    if (failed)
        Error(LastErrorCode());
    // Also after a failure, so that the icons show what the record set holds now.
    MarkedSetChanged();
}

// Toggles the mark belonging to the paragraph at offset: its field when the paragraph is
// structured, otherwise the whole record. The level is the heading bit of the flags, 0 for a plain
// field.
void rdRecordsDisplay::ToggleMark(tdOffset offset) {
    rdParagraphInfo info;
    tdTextBuffer& buffer = GetBuffer();
    if (!recordset || !GetParagraphInfo(buffer.FindPara(offset), info) || info.record == HIGHVAL)
        return;
    const int structured = (info.fieldflags & cRD_FIELD_STRUCTURED) != 0;
    const char* name = structured ? info.name : nullptr;
    const unsigned level = static_cast<unsigned>(info.fieldflags & cRD_FIELD_HEADING);
    const int failed = ErrorTrapRun([&] {
        if (IsMarked(info.databaseIndex, info.recordNumber, name, level) == rdRecordSet::Marked)
            UnMark(info.databaseIndex, info.recordNumber, name, level);
        else
            Mark(info.record, structured ? info.field : cRD_LAST, level);
    });
    if (failed)
        Error(LastErrorCode());
    MarkedSetChanged();
}

void rdRecordsDisplay::MarkedSetChanged() {
    RedrawMarkerIcons();
}

// Takes the bitmaps over. Each unmarked icon is directly followed by its marked one, and the array
// must keep the order of the icon indexes, because ComplexTextOut reaches the marked icon by
// adding 1.
void rdRecordsDisplay::SetMarkerIcons(tdColour markerColour, tdBitmap* record,
                                      tdBitmap* markedRecord, tdBitmap* heading,
                                      tdBitmap* markedHeading, tdBitmap* field,
                                      tdBitmap* markedField) {
    marker_colour_ = markerColour;
    tdBitmap* icons[IconCount] = {record, markedRecord, heading, markedHeading, field, markedField};
    for (unsigned i = 0; i < IconCount; ++i)
        icons_[i].reset(icons[i]);
}

// The first x right of the marker column, in device coordinates. With the area at 0, a ruler
// margin of 20 and a display margin of 4 it is 24: x 23 lies in the column, x 24 in the text.
long rdRecordsDisplay::MarkerColumnRight() {
    return GetDevice().GetArea().left + GetStructuredRuler(font_variant).GetLeftMargin() +
           GetLeftMargin();
}

void rdRecordsDisplay::RedrawMarkerIcons() {
    if (!options || !options->GetMarkerIcons())
        return;
    tdActivateDevice on(GetDevice());
    GetDevice().HideCaret();
    const prRectangle area = GetDevice().GetArea();
    const prRectangle strip(area.left, area.top, static_cast<int>(MarkerColumnRight()),
                            area.bottom);
    GetDevice().Invalidate(&strip);
    GetDevice().Update();
    // From now on DrawBorder also paints the bar of unmarked paragraphs, in the background colour,
    // to cover the bar of a mark taken away.
    marks_repainted_ = 1;
}

// Each marker run takes the size of the record icon, whichever icon is drawn in it later, so
// heading and field icons should have that size too.
prDimension rdRecordsDisplay::GetComplexTextExtent(tdParagraphRef para, const tdRun& run) {
    if (IsMarkerRun(run) && icons_[RecordIcon])
        return icons_[RecordIcon]->GetSize();
    return tdMarkedTextDisplay::GetComplexTextExtent(para, run);
}

void rdRecordsDisplay::ComplexTextOut(tdParagraphRef para, const tdRun& run, int x, int y,
                                      const prRectangle& line) {
    // Both record icons are needed, as they are the fallback for the other pairs; without them the
    // base class handles the run.
    if (!IsMarkerRun(run) || !icons_[RecordIcon] || !icons_[MarkedRecordIcon]) {
        tdMarkedTextDisplay::ComplexTextOut(para, run, x, y, line);
        return;
    }
    rdParagraphInfo info;
    if (!GetParagraphInfo(para, info) || info.record == HIGHVAL)
        return;
    const int structured = (info.fieldflags & cRD_FIELD_STRUCTURED) != 0;
    const int heading = (info.fieldflags & cRD_FIELD_HEADING) != 0;
    const unsigned level = static_cast<unsigned>(info.fieldflags & cRD_FIELD_HEADING);
    const int marked = IsMarked(info.databaseIndex, info.recordNumber,
                                structured ? info.name : nullptr, level) == rdRecordSet::Marked;
    // Heading is tested first, so a structured heading paragraph gets the heading icon. If either
    // icon of the chosen pair is not set, the record pair replaces both, which keeps marked and
    // unmarked looks matching.
    unsigned pair = heading ? HeadingIcon : structured ? FieldIcon : RecordIcon;
    if (!icons_[pair] || !icons_[pair + 1])
        pair = RecordIcon;
    GetDevice().DrawBitmap(*icons_[pair + (marked ? 1 : 0)], x, y, GetBackground());
}

// The base border comes first, so the bar, 2 units wide at the left edge, lies on top of it.
// Partial redraws and paragraphs without info or record get no bar.
void rdRecordsDisplay::DrawBorder(tdParagraphRef para, const prRectangle& rect, int whole) {
    tdMarkedTextDisplay::DrawBorder(para, rect, whole);
    rdParagraphInfo info;
    if (!whole || !options || !options->GetMarkerBorder() || !InfoOf(GetBuffer(), para) ||
        !GetParagraphInfo(para, info) || info.record == HIGHVAL)
        return;
    const prRectangle bar(rect.left, rect.top, rect.left + 2, rect.bottom);
    if (IsMarked(info.databaseIndex, info.recordNumber, info.name, 0) == rdRecordSet::Marked)
        GetDevice().FillRect(bar, marker_colour_);
    else if (marks_repainted_)
        GetDevice().FillRect(bar, GetBackground());
}
