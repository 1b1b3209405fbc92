/*
 * Switches a records display to new options and tells which record and field an offset, a
 * paragraph or the caret belongs to. A change of options notes a place, resets the text, then
 * returns to that place or generates from record 0. Lookups go from the caret or offset to a
 * paragraph and on to the rdParagraphInfo attached to it, which GetRecordInfo turns into a
 * rdRecordInfo.
 */
#include "VXLIB/RECDIS/RDRECDIS.h"

#include "VXLIB/RECDIS/RDSTATUS.h"
#include "core/runtime/error.h"

rdRecordsDisplay::rdRecordsDisplay(tdDevice& device, const tdFont& font)
    : tdMarkedTextDisplay(device, font) {
    next.record = last.record = HIGHVAL;
}

rdRecordsDisplay::~rdRecordsDisplay() {
    delete toc;
    delete own_services_;
}

void rdRecordsDisplay::ChangeOptions(rdOptions* opts, int keep, unsigned long record,
                                     const char* field) {
    if (!opts || !recordset)
        return;
    tdActivateDevice active(GetDevice());
    // Declared outside the trapped body because the restore below runs after the trap has ended.
    std::unique_ptr<rdRecordsSelPosition> place;
    const int landed = ErrorTrapRun([&] {
        // An empty set takes only the options; its field list, markup level, margins and rulers
        // stay as they were.
        if (recordset->GetCount() == 0) {
            options = opts;
            next.record = last.record = HIGHVAL;
            Reset(1);
            return;
        }
        StopPartialScroll();
        if (!recordset->IsMarkedSet() && recordset->GetMarkedSet())
            recordset->GetMarkedSet()->Refresh();
        // The place to come back to.
        if (keep && GetBuffer().GetLength() > 0) {
            // Must come before Reset, since the place is worked out from the text still loaded.
            place.reset(GetPosition(1));
        } else if (record != HIGHVAL || field) {
            place = std::make_unique<rdRecordsSelPosition>();
            // A field given without a record means the first record: HIGHVAL with a field name
            // becomes record 0.
            place->info.record = record == HIGHVAL ? 0 : record;
            place->info.field = 0;
            place->info.subposition = 0;
            place->info.SetName(field);
        }
        options = opts;
        recordset->SetFieldList(opts->GetFieldList());
        recordset->SetMarkupLevel(opts->GetMarkupLevel());
        next.record = last.record = HIGHVAL;
        Reset(1);
        SetMargins(opts->GetLeftMargin(), opts->GetRightMargin());
        CalcRulers();
        if (!place) {
            Position(0);
            LoadText();
        }
    });
    if (landed)
        Error(LastErrorCode());
    else if (place)
        RestorePosition(*place, 1);
    if (status)
        status->Update(*this, options, 1);
}

const rdParagraphInfo* rdRecordsDisplay::InfoOf(const tdTextBuffer& buffer, tdParagraphRef para) {
    // Null both for a paragraph without information and for information of another class.
    return dynamic_cast<const rdParagraphInfo*>(buffer.GetInfo(para));
}

int rdRecordsDisplay::GetParagraphInfo(unsigned& offset, rdParagraphInfo& info) const {
    tdTextBuffer& buffer = Buffer();
    tdParagraphRef para = buffer.FindPara(offset);
    if (!para)
        return 0;
    // The offset moves before the lookup, so it can have changed even when the answer is 0.
    offset = buffer.ParaStart(para);
    return GetParagraphInfo(para, info);
}

int rdRecordsDisplay::GetParagraphInfo(tdParagraphRef para, rdParagraphInfo& info) const {
    tdTextBuffer& buffer = Buffer();
    if (!para || !buffer.ValidPara(para))
        return 0;
    const rdParagraphInfo* found = InfoOf(buffer, para);
    if (!found) {
        // Lines the display adds around a paragraph (blank lines, breaks)
        // carry no information of their own.
        const bool forwards = buffer.ParaLength(para) > 0;
        for (tdParagraphRef p = para; !found;) {
            p = forwards ? buffer.NextPara(p) : buffer.PrevPara(p);
            if (!p)
                return 0;
            found = InfoOf(buffer, p);
        }
    }
    info = *found;
    return 1;
}

int rdRecordsDisplay::GetActiveInfo(rdParagraphInfo& info) const {
    tdTextBuffer& buffer = Buffer();
    if (buffer.GetLength() == 0)
        return 0;
    tdOffset offset = GetCaretPosition();
    // At a line's end the offset may already belong to the next paragraph: with the caret after
    // character 39, offset 40 is looked up as 39.
    if (WhereInLine() == cWHERE_END && offset > 0)
        --offset;
    return GetParagraphInfo(buffer.FindPara(offset), info);
}

int rdRecordsDisplay::GetRecordInfo(rdRecordInfo& info, int positioned) const {
    rdParagraphInfo active;
    if (!services || !GetActiveInfo(active) || active.record == HIGHVAL)
        return 0;
    // With record numbers, paragraph field 0 is the title and field i the
    // set's field i - 1.
    unsigned field = active.field;
    // Paragraph field 3 becomes set field 2; the title stays 0, and cRD_LAST is a marker, not an
    // index to shift.
    if (options && options->GetRecordNumbers() && field != 0 && field != cRD_LAST)
        --field;
    info = rdRecordInfo(services, toc, active.databaseIndex, active.record, active.recordNumber,
                        field, active.name, (unsigned)active.fieldflags, positioned);
    return 1;
}
