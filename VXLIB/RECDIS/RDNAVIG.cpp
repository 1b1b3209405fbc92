// The records display's places, saved states, moves by record and the
// vertical scroll bar, which measures records rather than lines.
#include <cstdint>
#include <cstring>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSTATUS.h"
#include "core/runtime/error.h"

namespace {

// The scroll bar's range: 0 to this.
constexpr std::uint64_t kScrollRange = 2000;

// a * b / c rounded up when the remainder is at least half the divisor (the
// divisor halved, rounded down); in 64 bits, so that sets of millions of
// records stay exact. c must not be 0.
std::uint64_t ScaleRounded(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const std::uint64_t product = a * b;
    std::uint64_t quotient = product / c;
    // For 750 * 4 / 2000 the quotient is 1 and the remainder 1000 reaches half of 2000, so the
    // answer is 2; for 749 * 4 the remainder is 996 and the answer stays 1.
    if (product % c >= c / 2)
        ++quotient;
    return quotient;
}

// Answers null for a null reference and for a paragraph whose info is absent or of another class,
// so callers must test the result before they compare places.
const rdParagraphInfo* InfoAt(tdTextBuffer& buffer, tdParagraphRef para) {
    return para ? dynamic_cast<const rdParagraphInfo*>(buffer.GetInfo(para)) : nullptr;
}

// Orders paragraphs by record, field and sub-position.
int ComparePlace(const rdParagraphInfo& a, const rdParagraphInfo& b) {
    if (a.record != b.record)
        return a.record < b.record ? -1 : 1;
    if (a.field != b.field)
        return a.field < b.field ? -1 : 1;
    if (a.subposition != b.subposition)
        return a.subposition < b.subposition ? -1 : 1;
    return 0;
}

}  // namespace

// ---- rdRecordsSelPosition ---------------------------------------------------------------

int rdRecordsSelPosition::Compare(const tdSelPosition& o) const {
    auto* other = dynamic_cast<const rdRecordsSelPosition*>(&o);
    if (!other)
        return -1;
    // The offset decides only between two places in the same paragraph, since it counts from the
    // paragraph's start.
    if (int c = ComparePlace(info, other->info))
        return c;
    return offset < other->offset ? -1 : offset > other->offset ? 1 : 0;
}

// A position of another class leaves this one unchanged, and the caller gets no sign of it.
tdSelPosition& rdRecordsSelPosition::operator=(const tdSelPosition& o) {
    if (auto* other = dynamic_cast<const rdRecordsSelPosition*>(&o)) {
        info = other->info;
        offset = other->offset;
    }
    return *this;
}

// ---- saved states ---------------------------------------------------------------------------

rdRecordsDisplay::State::State(ceRecordSet* set, const rdRecordsSelPosition& place)
    : recordset(set), services(set), position(place) {}

// The state owns the record set it was given, and services was built on that same set, so no
// pointer to either may be used once the state is gone.
rdRecordsDisplay::State::~State() {
    delete recordset;
}

// The device stays active until this method returns, so it covers the body and the error report
// alike. A return inside the body leaves only the body, and the calling method goes on after it.
template <class Body>
void rdRecordsDisplay::Trapped(Body&& body) {
    tdActivateDevice active(GetDevice());
    if (ErrorTrapRun(body))
        Error(LastErrorCode());
}

void rdRecordsDisplay::SaveState() {
    if (!recordset)
        return;
    std::unique_ptr<rdRecordsSelPosition> top(GetPosition(0));
    rdParagraphInfo info;
    if (!top || !GetParagraphInfo(GetTopPara(), info))
        return;
    // The state gets its own copy of the set, so deleting the state later does not touch the set
    // on display.
    auto* copy = new ceRecordSet(*recordset);
    auto state = std::make_unique<State>(copy, *top);
    unsigned field = info.field;
    if (RecordNumbers() && field != 0 && field != cRD_LAST)
        --field;
    // The last argument, 0, makes rdRecordInfo look its entry up by database, record number and
    // field name instead of moving the set to the record and field. The services passed are the
    // state's own, so the info refers to the copied set and not to the one on display.
    state->info =
        rdRecordInfo(&state->services, nullptr, info.databaseIndex, info.record, info.recordNumber,
                     field, info.name, static_cast<unsigned>(info.fieldflags), 0);
    statelist.push_back(std::move(state));
}

void rdRecordsDisplay::RestoreState() {
    if (statelist.empty())
        return;
    // The newest state comes back first. current_state keeps it alive while recordset and services
    // point into it, so both are redirected before the table of contents is made and the place is
    // looked up.
    current_state = std::move(statelist.back());
    statelist.pop_back();
    recordset = current_state->recordset;
    delete own_services_;
    own_services_ = nullptr;
    services = &current_state->services;
    MakeTableOfContents();
    RestorePosition(current_state->position, 1);
    if (status)
        status->Update(*this, options, 1);
}

// The state last restored has already left the list for current_state, so the set it put on
// display outlives this call.
void rdRecordsDisplay::ClearStates() {
    statelist.clear();
}

// ---- places ------------------------------------------------------------------------------------

tdSelPosition* rdRecordsDisplay::GetSelPosition(tdOffset offset) {
    // start goes in as the wanted offset and is read afterwards as the start of the paragraph
    // found there. With a paragraph starting at 120, offset 135 is kept as 15 within it.
    unsigned start = offset;
    rdParagraphInfo info;
    if (!GetParagraphInfo(start, info))
        return new rdRecordsSelPosition();
    return new rdRecordsSelPosition(info, offset >= start ? offset - start : 0);
}

// Answers a new object that the caller must delete, or null when the buffer is empty. A non-zero
// caret asks for the caret's place, 0 for that of the top line.
rdRecordsSelPosition* rdRecordsDisplay::GetPosition(int caret) {
    tdTextBuffer& buffer = GetBuffer();
    if (buffer.GetLength() == 0)
        return nullptr;
    tdOffset offset = GetTopOffset();
    if (caret) {
        offset = GetCaretPosition();
        // At the end of a line the caret's offset can already belong to what follows, so one step
        // back keeps the place on the line where the caret is seen.
        if (WhereInLine() == cWHERE_END && offset > 0)
            --offset;
    }
    return static_cast<rdRecordsSelPosition*>(GetSelPosition(offset));
}

// Finds only paragraphs now in the buffer; cTD_NONE therefore means that the place is not loaded,
// not that the record set lacks it. The search runs from the end, so the last of several equal
// places would win.
tdOffset rdRecordsDisplay::ParagraphOffset(const rdParagraphInfo& info) {
    tdTextBuffer& buffer = GetBuffer();
    for (tdParagraphRef p = buffer.LastPara(); p; p = buffer.PrevPara(p)) {
        const rdParagraphInfo* here = InfoAt(buffer, p);
        if (here && ComparePlace(*here, info) == 0)
            return buffer.ParaStart(p);
    }
    return cTD_NONE;
}

// Places before the loaded text answer 0. Those after it, and those within its range that match no
// paragraph, answer cTD_NONE.
tdOffset rdRecordsDisplay::GetOffset(tdSelPosition* position) {
    auto* place = dynamic_cast<rdRecordsSelPosition*>(position);
    if (!place)
        return tdTextDisplay::GetOffset(position);
    tdTextBuffer& buffer = GetBuffer();
    tdParagraphRef first = buffer.FirstPara();
    while (first && !InfoAt(buffer, first))
        first = buffer.NextPara(first);
    tdParagraphRef last = buffer.LastPara();
    while (last && !InfoAt(buffer, last))
        last = buffer.PrevPara(last);
    if (!first || ComparePlace(place->info, *InfoAt(buffer, first)) < 0)
        return 0;
    // Once first was found, the search from the other end met a paragraph with info as well, so
    // last needs no null test.
    if (ComparePlace(place->info, *InfoAt(buffer, last)) > 0)
        return cTD_NONE;
    const tdOffset start = ParagraphOffset(place->info);
    return start == cTD_NONE ? cTD_NONE : start + place->offset;
}

void rdRecordsDisplay::RestorePosition(const rdRecordsSelPosition& place, int reset) {
    if (!recordset)
        return;
    const unsigned long count = recordset->GetCount();
    if (count == 0)
        return;  // a set that became empty: nothing to go to
    rdRecordsSelPosition where = place;
    if (where.info.record >= count) {
        // The set shrank since the place was taken: its last record.
        where = rdRecordsSelPosition();
        where.info.record = count - 1;
    }
    Trapped([&] {
        ResetHitCount();
        Reset(reset);
        recordset->GetTextSupplier()->SetDirection(1);
        at_end = 1;
        GetBuffer().SetInsertAtEnd(1);
        const char* list = options ? options->GetFieldList() : nullptr;
        // The list has to be in force before the set is positioned, because the field number read
        // back below is relative to it.
        recordset->SetFieldList(list);
        if (options)
            recordset->SetMarkupLevel(options->GetMarkupLevel());
        next = rdParagraphInfo();
        next.record = where.info.record;
        PositionAtRecord(next.record);
        next.subposition = where.info.subposition;
        // A saved name takes precedence over the saved number, since under another field list the
        // same number can mean another field. Without a name the number is used as it is.
        if (!where.info.name[0]) {
            next.field = where.info.field;
        } else if (PositionAtField(where.info.name)) {
            next.field = GetRelField();
        } else {
            // The field left the field list: the field before where it stood.
            std::string extended = list && *list ? std::string(list) + "," : std::string();
            // The missing field is added to the list for a moment, just to learn the number it
            // gets there. The real list is then put back, and the record is positioned anew after
            // each change of list.
            extended += where.info.name;
            recordset->SetFieldList(extended.c_str());
            PositionAtRecord(next.record);
            unsigned found = PositionAtField(where.info.name) ? GetRelField() : 0;
            recordset->SetFieldList(list);
            PositionAtRecord(next.record);
            // If the field is found as number 3, the display starts at field 2; if it is found as
            // 0 or not at all, at field 0. The sub-position and offset belonged to the missing
            // field and are dropped.
            next.field = found ? found - 1 : 0;
            next.subposition = 0;
            where.offset = 0;
            const unsigned fields = CountFields();
            if (next.field > fields - 1)
                next.field = fields - 1;
        }
        // last describes what comes before the start. A start inside a record names that same
        // record, while a start at field 0 and sub-position 0 gets HIGHVAL, meaning no record.
        last = rdParagraphInfo();
        last.record = next.field || next.subposition ? next.record : HIGHVAL;
        last.field = next.subposition ? next.field : cRD_LAST;
        last.fieldflags = 0;
        PositionAtField(next);
        LoadText();
        const tdOffset start = ParagraphOffset(next);
        if (start != cTD_NONE) {
            tdTextBuffer& buffer = GetBuffer();
            // The paragraph may be shorter than when the place was taken: offset 57 in a paragraph
            // of length 40 becomes 39, and an empty paragraph gives 0.
            const unsigned length = buffer.ParaLength(buffer.FindPara(start));
            SetTopLine(start + (where.offset < length ? where.offset : length ? length - 1 : 0));
        }
    });
}

// ---- moves by record
// ------------------------------------------------------------------------------

int rdRecordsDisplay::PrevRecord() {
    rdParagraphInfo active;
    // Record 0 has nothing before it, and subtracting 1 from the unsigned number would wrap round.
    if (!GetActiveInfo(active) || active.record == HIGHVAL || active.record == 0)
        return 0;
    GotoRecord(active.record - 1, 0);
    return 1;
}

int rdRecordsDisplay::NextRecord() {
    rdParagraphInfo active;
    if (!recordset || !GetActiveInfo(active) || active.record == HIGHVAL ||
        active.record + 1 >= recordset->GetCount())
        return 0;
    GotoRecord(active.record + 1, 0);
    return 1;
}

// A record already in the buffer only needs the caret moved to its first paragraph; otherwise the
// text is thrown away and loaded afresh from that record. A number beyond the set is ignored.
void rdRecordsDisplay::GotoRecord(unsigned long record, int top) {
    if (!recordset || record >= recordset->GetCount())
        return;
    Trapped([&] {
        StopPartialScroll();
        rdParagraphInfo start;
        start.record = record;
        start.field = 0;
        start.subposition = 0;
        const tdOffset offset = ParagraphOffset(start);
        if (offset != cTD_NONE) {
            SetCaretPosition(offset, cWHERE_CHAR, top);
        } else {
            Reset(0);
            Position(record);
            LoadText();
        }
    });
    if (status)
        status->Update(*this, options, 0);
}

int rdRecordsDisplay::StartOfRecord() {
    rdParagraphInfo active;
    if (!GetActiveInfo(active) || active.record == HIGHVAL)
        return 0;
    // Unlike GotoRecord, this reloads even when the record is in the buffer. The record number was
    // copied into active beforehand, so it outlasts the reset.
    Trapped([&] {
        StopPartialScroll();
        Reset(0);
        Position(active.record);
        LoadText();
    });
    return 1;
}

// Loads from the record's last paragraph, then pages up to fill the display with what precedes it.
// The answer is 1 once there is an active record, even if positioning on it fails.
int rdRecordsDisplay::EndOfRecord() {
    rdParagraphInfo active;
    if (!GetActiveInfo(active) || active.record == HIGHVAL)
        return 0;
    const unsigned long record = active.record;
    Trapped([&] {
        Reset(0);
        if (!Position(record))
            return;
        ceTextSupplier* supplier = recordset->GetTextSupplier();
        // Going backward from cRD_LAST settles next on the last paragraph that really exists. The
        // direction must be forward again before the text is loaded from there.
        supplier->SetDirection(0);
        next.field = cRD_LAST;
        next.subposition = cRD_LAST;
        PositionAtField(next);
        last = next;
        // Here the last paragraph is also the record's first, so nothing of the same record comes
        // before it.
        if (last.field == 0 && last.subposition == 0)
            last.record = HIGHVAL;
        supplier->SetDirection(1);
        PositionAtField(next);
        LoadText();
        // The record's last paragraph on the last line: one page up shows the
        // record's end.
        tdTextBuffer& buffer = GetBuffer();
        tdParagraphRef first = buffer.FirstPara();
        SetTopLine(buffer.ParaStart(first) + buffer.ParaLength(first));
        PageUp();
        const rdParagraphInfo* topInfo = InfoAt(buffer, GetTopPara());
        // A record shorter than the page leaves something else at the top, in which case the
        // display is laid out from the record's start instead.
        if (!topInfo || topInfo->record != record) {
            Reset(0);
            Position(record);
            LoadText();
        }
    });
    return 1;
}

// ---- the scroll bar
// ----------------------------------------------------------------------------------

void rdRecordsDisplay::CalcVertScrollBarRange(long& min, long& max) {
    min = 0;
    max = (GetMode() & cMODE_VSCROLL) ? static_cast<long>(kScrollRange) : 0;
}

long rdRecordsDisplay::CalcVertScrollBarPos() {
    if (!recordset)
        return 0;
    rdParagraphInfo top;
    if (!GetParagraphInfo(GetTopPara(), top) || top.record == HIGHVAL)
        return 0;
    const std::uint64_t count = recordset->GetCount();
    // Dividing by count - 1 puts the last record at the end of the bar: with 5 records, record 1
    // stands at 1 * 2000 / 4 = 500 and record 4 at 2000.
    if (count > 1)
        return static_cast<long>(ScaleRounded(top.record, kScrollRange, count - 1));
    // A single record is measured by its fields instead: field 3 of 11 gives 3 * 2000 / 10 = 600.
    // A top paragraph marked cRD_LAST has no usable field number and counts as 0.
    if (top.count <= 1 || top.field == cRD_LAST)
        return 0;
    return static_cast<long>(ScaleRounded(top.field, kScrollRange, top.count - 1));
}

void rdRecordsDisplay::GotoVertScrollBarPos(long pos) {
    if (!recordset || recordset->GetCount() == 0)
        return;
    StopPartialScroll();
    const std::uint64_t p = pos < 0      ? 0
                            : pos > 2000 ? kScrollRange
                                         : static_cast<std::uint64_t>(pos);
    const std::uint64_t count = recordset->GetCount();
    // The reverse of CalcVertScrollBarPos: with 5 records, position 500 gives 500 * 4 / 2000 =
    // record 1.
    if (count > 1) {
        GotoRecord(static_cast<unsigned long>(ScaleRounded(p, count - 1, kScrollRange)), 1);
        return;
    }
    // Should counting fail inside the trap, fields stays 1 and the multiplier below is 0, which
    // leads to field 0.
    unsigned fields = 1;
    Trapped([&] {
        PositionAtRecord(0);
        fields = CountFields();
    });
    rdRecordsSelPosition place;
    place.info.record = 0;
    place.info.field = static_cast<unsigned>(ScaleRounded(p, fields - 1, kScrollRange));
    RestorePosition(place, 0);
}
