#include "VXLIB/RECDIS/RDRECDIS.h"

rdRecordsDisplay::rdRecordsDisplay(tdDevice& device, const tdFont& font)
    : tdMarkedTextDisplay(device, font) {}

rdRecordsDisplay::~rdRecordsDisplay() {
    delete toc;
}

int rdRecordsDisplay::Position(unsigned long record) {
    if (!recordset || record >= recordset->GetCount()) {
        next.record = last.record = HIGHVAL;
        return 0;
    }
    at_end = 1;
    GetBuffer().SetInsertAtEnd(1);
    last.record = HIGHVAL;
    last.field = cRD_LAST;
    last.fieldflags = 0;
    next.record = record;
    next.field = 0;
    next.subposition = 0;
    recordset->PositionAtRecord(record);
    return 1;
}

const rdParagraphInfo* rdRecordsDisplay::InfoOf(const tdTextBuffer& buffer, tdParagraphRef para) {
    return dynamic_cast<const rdParagraphInfo*>(buffer.GetInfo(para));
}

int rdRecordsDisplay::GetParagraphInfo(unsigned& offset, rdParagraphInfo& info) const {
    tdTextBuffer& buffer = Buffer();
    tdParagraphRef para = buffer.FindPara(offset);
    if (!para)
        return 0;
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
    if (WhereInLine() == cWHERE_END && offset > 0)
        --offset;
    return GetParagraphInfo(buffer.FindPara(offset), info);
}

int rdRecordsDisplay::GetRecordInfo(rdRecordInfo& info, int positioned) const {
    rdParagraphInfo active;
    if (!recordset || !GetActiveInfo(active) || active.record == HIGHVAL)
        return 0;
    // With record numbers, paragraph field 0 is the title and field i the
    // set's field i - 1.
    unsigned field = active.field;
    if (options && options->GetRecordNumbers() && field != 0 && field != cRD_LAST)
        --field;
    info = rdRecordInfo(recordset, toc, active.databaseIndex, active.record, active.recordNumber,
                        field, active.name, (unsigned)active.fieldflags, positioned);
    return 1;
}
