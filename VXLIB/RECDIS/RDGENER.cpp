// Generation of the records display's text: paragraphs made on demand at
// either end of the loaded text from the display's place in its record set
// (next and last), with record titles, labels, marker icons, rulers and
// page breaks as the options ask.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSTATUS.h"
#include "core/dbfiles/fieldtable.h"
#include "core/runtime/error.h"
#include "outside/cext/cereserve.h"
#include "wrap/field.h"

namespace {

// Kilobytes of memory a generation needs in reserve.
constexpr unsigned kGenerationReserve = 250;

// True for the paragraphs that can be one of several lines of a field. Titles, invisible fields
// and empty records carry neither flag, so NextPara and PrevPara step straight to another field
// from them.
bool IsFieldText(const rdParagraphInfo& p) {
    return (p.fieldflags & (cRD_FIELD_TEXT | cRD_FIELD_STRUCTURED)) != 0;
}
bool IsTable(const rdParagraphInfo& p) {
    return (p.fieldflags & cRD_FIELD_TABLE) != 0;
}
bool IsHeading(const rdParagraphInfo& p) {
    return (p.fieldflags & cRD_FIELD_HEADING) != 0;
}

// A failure the record set left pending goes to the innermost error trap.
void RaisePending() {
    if (u32 code = LastErrorCode())
        FollowErrorTrap(code);
}

// The number after "#" of a virtual field name; -1 for other names.
long HashNumber(const char* name) {
    // A digit must follow the "#", and reading stops at the first character that is no digit:
    // "#12a" gives 12, "#a" gives -1.
    if (!name || name[0] != '#' || name[1] < '0' || name[1] > '9')
        return -1;
    long value = 0;
    // The bound is tested before the multiplication, so the largest result is 999999999, which
    // still fits a 32-bit long.
    for (const char* p = name + 1; *p >= '0' && *p <= '9' && value < 100000000; ++p)
        value = value * 10 + (*p - '0');
    return value;
}

// printf-like formatting of a program text with arguments that are all
// given as text: each conversion takes the next argument (flags and widths
// are read over); a conversion without an argument left gives nothing. The
// texts come from the program's resources, but never reach printf.
std::string FormatText(const std::string& format, const std::vector<std::string>& args) {
    // Builds the text in one pass, consuming the arguments in order: "%s of %5d" with "3" and "10"
    // gives "3 of 10", as the width is dropped.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789.", format[j]))
            ++j;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h'))
            ++j;
        // The conversion is skipped over even when no argument is left, so a format with too many
        // conversions reads nothing past the end of args.
        if (j < format.size() && std::strchr("sdiuxXc", format[j])) {
            if (next < args.size())
                out += args[next++];
            i = j;
            continue;
        }
        // An unknown conversion or a "%" at the very end keeps its percent sign. The loop then
        // goes on with the following character, so "%q" comes out unchanged.
        out += format[i];
    }
    return out;
}

// The last (first) paragraph of the buffer carrying information.
tdParagraphRef EdgeParagraph(tdTextBuffer& buffer, int atEnd) {
    // Blank lines are inserted without information, so the search goes inwards from the edge until
    // it meets a paragraph with some. The result is null for an empty buffer or one without such a
    // paragraph.
    tdParagraphRef p = atEnd ? buffer.LastPara() : buffer.FirstPara();
    while (p && !dynamic_cast<const rdParagraphInfo*>(buffer.GetInfo(p)))
        p = atEnd ? buffer.PrevPara(p) : buffer.NextPara(p);
    return p;
}

}  // namespace

// ---- the record set's moves ---------------------------------------------------------

void rdRecordsDisplay::PositionAtRecord(unsigned long record) {
    // The pending error is raised right after the move, before a caller reads fields or counts at
    // the new place. The two PositionAtField wrappers below do the same.
    recordset->PositionAtRecord(record);
    RaisePending();
}

core_Field* rdRecordsDisplay::PositionAtField(unsigned index) {
    core_Field* field = recordset->PositionAtField(index);
    RaisePending();
    return field;
}

int rdRecordsDisplay::PositionAtField(const char* shortName) {
    const int found = recordset->PositionAtField(shortName);
    RaisePending();
    return found;
}

unsigned rdRecordsDisplay::CountFields() {
    if (!recordset)
        return 0;
    // Must agree with the count PositionAtField gives a paragraph: a record without fields still
    // takes one place for its "no fields" text. With titles on, 0 fields count as 2 and 5 fields
    // as 6.
    const unsigned fields =
        all_fields ? recordset->CountFields() : recordset->CountReferenceFields();
    return std::max(fields, 1u) + (RecordNumbers() ? 1 : 0);
}

unsigned rdRecordsDisplay::GetRelField() {
    const unsigned field = recordset ? recordset->GetRelField() : ceRecordSet::cNO_FIELD;
    if (field == ceRecordSet::cNO_FIELD)
        return cRD_LAST;
    // The record title takes number 0 when titles are on, so the set's field 0 is the display's
    // field 1.
    return field + (RecordNumbers() ? 1 : 0);
}

int rdRecordsDisplay::InvisibleField(core_Field& field) {
    switch (Usage()) {
        case rdOptions::Show:
            return !field.IsShowable();
        case rdOptions::Print:
            return !field.IsPrintable();
        default:
            return !field.IsDownloadable();
    }
}

// ---- positioning a paragraph ----------------------------------------------------------

int rdRecordsDisplay::Position(unsigned long record) {
    // A display whose subclass makes its own text reads only the services.
    const unsigned long count = recordset  ? recordset->GetCount()
                                : services ? services->GetCount()
                                           : 0;
    // HIGHVAL in next.record means that there is no place to generate from. NextPara, PrevPara,
    // MoreText and Generate test for it. An empty set always ends here, since its count is 0.
    if (record >= count) {
        next.record = last.record = HIGHVAL;
        return 0;
    }
    if (recordset)
        recordset->GetTextSupplier()->SetDirection(1);
    at_end = 1;
    GetBuffer().SetInsertAtEnd(1);
    // No paragraph comes before the new place. With HIGHVAL and cleared flags, last matches no
    // real record in BreakBefore and RulerOf and does not pass for a table.
    last.record = HIGHVAL;
    last.field = cRD_LAST;
    last.fieldflags = 0;
    next.record = record;
    next.field = 0;
    next.subposition = 0;
    next.hitCount = 0;
    // Without a record set the count came from services, and a count above 0 means that services
    // is not null here.
    if (!recordset) {
        services->PositionAtRecord(record);
        return 1;
    }
    // The record must be set first: PositionAtField reads the record number, database and field
    // counts from the set's current record.
    PositionAtRecord(record);
    PositionAtField(next);
    return 1;
}

// Completes a paragraph from its field and subposition, for the record the set already stands at.
// It also sets font_variant, heading_level and current_field, which MakeParagraph and the style
// calls read later, so those describe the paragraph positioned last.
void rdRecordsDisplay::PositionAtField(rdParagraphInfo& para) {
    para.recordNumber = recordset->GetRecNum();
    para.databaseIndex = recordset->GetDatabaseIndex();
    core_Database* database = recordset->GetDatabase(para.databaseIndex);
    // Picks one of the two font variants, for which CalcRulers prepares separate pairs of rulers.
    font_variant = database && database->GetDatabaseInfo().HasColumns() ? 1 : 0;
    const unsigned fields =
        all_fields ? recordset->CountFields() : recordset->CountReferenceFields();
    RaisePending();
    const unsigned title = RecordNumbers() ? 1 : 0;
    heading_level = 0;
    current_field = nullptr;
    para.SetName(nullptr);
    // An empty record still gives a paragraph, so that it can be seen and stepped over. With
    // titles on, field 0 is the title and any other number, cRD_LAST included, becomes 1, the "no
    // fields" text.
    if (fields == 0) {
        para.count = 1 + title;
        para.subposition = 0;
        if (title && para.field == 0) {
            para.fieldflags = cRD_FIELD_RECORDTITLE;
        } else {
            para.field = title;
            para.fieldflags = cRD_FIELD_NOFIELDS;
        }
        return;
    }
    para.count = fields + title;
    // The title is a single paragraph that belongs to no field, so current_field stays null and
    // the set's field position is left alone.
    if (title && para.field == 0) {
        para.subposition = 0;
        para.fieldflags = cRD_FIELD_RECORDTITLE;
        return;
    }
    // The last field, asked for walking backwards (or a field the record no
    // longer has).
    if (para.field == cRD_LAST || para.field >= para.count)
        para.field = para.count - 1;
    // Takes the title's place off again: with titles on, paragraph field 3 is field 2 of the
    // record.
    core_Field* field = PositionAtField(para.field - title);
    ceTextSupplier* supplier = recordset->GetTextSupplier();
    // PrevPara asks for cRD_LAST while the supplier runs backwards, so the first element handed
    // out is the field's last. Other subpositions are sought by their number.
    const ceTextElement* element =
        para.subposition == cRD_LAST ? supplier->Next() : supplier->Seek(para.subposition);
    // The element's own number is stored, as the line steps compare against it. A field without
    // text gets 0.
    para.subposition = element ? element->number : 0;
    para.fieldflags = cRD_FIELD_TEXT;
    current_field = field;
    if (!field)
        return;
    para.SetName(field->GetShortName().GetPtr());
    if (InvisibleField(*field)) {
        // Replaces the text flag rather than adding to it: the field becomes one blank paragraph,
        // and stepping does not look for further lines in it.
        para.fieldflags = cRD_FIELD_INVISIBLE;
        para.subposition = 0;
    } else if (std::strncmp(para.name, "*LH", 3) == 0) {
        para.fieldflags |= cRD_FIELD_LH;
    } else if (const FieldInfo_t* info = recordset->GetFieldInfo();
               info && (info->flags & FIELD_FULL_TEXT)) {
        // Also replaces the text flag, which keeps MakeParagraph from putting a field label before
        // structured text. A display level takes precedence over a wide table.
        para.fieldflags = cRD_FIELD_STRUCTURED;
        if (info->displayLevel) {
            para.fieldflags |= cRD_FIELD_HEADING;
            heading_level = info->displayLevel;
        } else if (info->wideTable) {
            para.fieldflags |= cRD_FIELD_TABLE;
        }
    }
}

// Moves to the next line of the field, else to the next field, else to the first field of the next
// record. Returns 0 at the end of the set and marks the paragraph with HIGHVAL, so that further
// calls return 0 too.
int rdRecordsDisplay::NextPara(rdParagraphInfo& para) {
    if (para.record == HIGHVAL)
        return 0;
    if (IsFieldText(para)) {
        // A later line of the same field.
        ceTextSupplier* supplier = recordset->GetTextSupplier();
        // The search starts at the supplier's current element and passes over those not beyond the
        // present line. A step within the field leaves the flags, name and current_field as they
        // are, since PositionAtField is not called.
        for (const ceTextElement* e = supplier->Current(); e; e = supplier->Next()) {
            if (e->number > para.subposition) {
                para.subposition = e->number;
                para.hitCount = 0;
                return 1;
            }
        }
    }
    // With a count of 4, going on from field 3 gives 4 and so wraps to field 0 of the next record.
    // A count of 0, not yet filled in, is taken as 1.
    if (++para.field >= std::max(para.count, 1u)) {
        para.field = 0;
        if (para.record + 1 >= recordset->GetCount()) {
            para.record = HIGHVAL;
            return 0;
        }
        ++para.record;
        // The set has to stand at the new record before PositionAtField below counts its fields.
        PositionAtRecord(para.record);
    }
    para.subposition = 0;
    para.hitCount = 0;
    PositionAtField(para);
    return 1;
}

// The mirror of NextPara. It relies on the supplier having been turned backwards, which MoreText
// does, so that Next() leads to lower element numbers.
int rdRecordsDisplay::PrevPara(rdParagraphInfo& para) {
    if (para.record == HIGHVAL)
        return 0;
    if (IsFieldText(para)) {
        ceTextSupplier* supplier = recordset->GetTextSupplier();
        for (const ceTextElement* e = supplier->Current(); e; e = supplier->Next()) {
            if (e->number < para.subposition) {
                para.subposition = e->number;
                para.hitCount = 0;
                return 1;
            }
        }
    }
    if (para.field == 0) {
        if (para.record == 0) {
            para.record = HIGHVAL;
            return 0;
        }
        --para.record;
        PositionAtRecord(para.record);
        // The field count of the record before is not known yet. PositionAtField turns cRD_LAST
        // into count - 1 once it has counted.
        para.field = cRD_LAST;
    } else {
        --para.field;
    }
    // A field entered from behind is entered at its last line.
    para.subposition = cRD_LAST;
    para.hitCount = 0;
    PositionAtField(para);
    return 1;
}

// ---- asking for more text ----------------------------------------------------------------

int rdRecordsDisplay::MoreTextAtEnd() {
    return MoreText(1);
}

int rdRecordsDisplay::MoreTextAtStart() {
    return MoreText(0);
}

// Answers whether there is a paragraph to make at the given end, and leaves next on it for
// Generate. It makes no text itself.
int rdRecordsDisplay::MoreText(int atEnd) {
    ceReserve reserve(kGenerationReserve);
    if (!reserve.obtained) {
        MouseCancel();
        if (reserve.report)
            Error(cERROR_LOW_MEMORY);
        return 0;
    }
    if (LastErrorCode() || !recordset)
        return 0;
    tdTextBuffer& buffer = GetBuffer();
    // True when the previous generation ran towards the other end, in which case next lies beyond
    // the wrong edge of the text.
    const int turned = atEnd ? !at_end : at_end;
    if (buffer.GetLength() > 0 && (recordset->GetRelRec() == ceRecordSet::cNONE ||
                                   recordset->GetRelField() == ceRecordSet::cNO_FIELD || turned)) {
        // Go on from the buffer's edge paragraph: the set was moved since, or
        // generation ran the other way.
        tdParagraphRef para = EdgeParagraph(buffer, atEnd);
        // Without an edge paragraph there is nothing to resume from. At the end, the place in next
        // may still be used; at the start there is no more text.
        if (!para)
            return atEnd && next.record != HIGHVAL;
        at_end = atEnd;
        buffer.SetInsertAtEnd(atEnd);
        recordset->GetTextSupplier()->SetDirection(atEnd);
        // EdgeParagraph has already checked the type of this information, so the static cast
        // holds.
        last = *static_cast<const rdParagraphInfo*>(buffer.GetInfo(para));
        if (last.record == HIGHVAL)
            return 0;
        // Brings the set back to the edge paragraph, which is in the buffer already, and then
        // steps once past it. PositionAtField is needed in between to restore the supplier and the
        // shared state for that field.
        PositionAtRecord(last.record);
        next = last;
        PositionAtField(next);
        return atEnd ? NextPara(next) : PrevPara(next);
    }
    // Same direction and an unmoved set: Generate left next on the first paragraph not yet made.
    return next.record != HIGHVAL;
}

// ---- generation ---------------------------------------------------------------------------

void rdRecordsDisplay::GetTextAtEnd() {
    Generate(1);
}

void rdRecordsDisplay::GetTextAtStart() {
    Generate(0);
}

int rdRecordsDisplay::BreakBefore() const {
    if (!options)
        return 0;
    // Lines of one table share record and field, so no break falls between them.
    const int otherField = next.record != last.record || next.field != last.field;
    if (options->GetTableBreaks() && IsTable(last) && otherField)
        return 1;
    // The first record of the set gets no break in an empty buffer, which would leave an empty
    // page before it. Record 0 with text already in the buffer does get one.
    if (options->GetRecordBreaks() && next.record != last.record &&
        (next.record != 0 || const_cast<rdRecordsDisplay*>(this)->GetBuffer().GetLength() > 0))
        return 1;
    // A table starts on a new page, but its later lines, with a subposition above 0, do not.
    return options->GetTableBreaks() && IsTable(next) && next.subposition == 0;
}

// Makes the paragraph at next, keeps it as last and steps on, until the record changes, a limit is
// reached or the set ends. On return next is the first paragraph not made, which MoreText relies
// on.
void rdRecordsDisplay::Generate(int atEnd) {
    if (!recordset || !options || next.record == HIGHVAL)
        return;
    tdActivateDevice active(GetDevice());
    GetBuffer().SetInsertAtEnd(atEnd);
    const unsigned long startRecord = next.record;
    unsigned characters = 0, paragraphs = 0;
    for (;;) {
        // Forwards, the paragraph before is known in last, so the break can go in before the text.
        // Backwards, it is decided after the step below.
        if (atEnd && BreakBefore())
            InsertPageBreak();
        characters += MakeParagraph(atEnd);
        ++paragraphs;
        // The copy must be taken before the step, which overwrites next. Rulers and breaks compare
        // the two.
        last = next;
        const int more = atEnd ? NextPara(next) : PrevPara(next);
        if (!atEnd) {
            // The paragraph just made learns its neighbour before it only now.
            rdParagraphInfo none;
            // When there is no paragraph before this one, an empty one stands in as the neighbour.
            SetTextRuler(last, more ? next : none, font_variant, last.fieldflags, heading_level);
            // Here next lies before last in the text. The three cases are those of BreakBefore
            // with the two swapped: after a table, before a record other than the first, and
            // before a table's first line.
            const int otherField = next.record != last.record || next.field != last.field;
            const int startsRecord = last.field == 0 && last.subposition == 0;
            if (more && ((options->GetTableBreaks() && IsTable(next) && otherField) ||
                         (options->GetRecordBreaks() && startsRecord && last.record != 0) ||
                         (options->GetTableBreaks() && IsTable(last) && last.subposition == 0)))
                InsertPageBreak();
        }
        if (!more)
            break;
        // A table and what follows it come together.
        if (atEnd && IsTable(last) && (next.record != last.record || next.field != last.field))
            continue;
        // A call normally stays within the record it began with, so the text arrives in portions.
        // The limits are tested after a paragraph is complete and can therefore be exceeded by its
        // length.
        if (next.record != startRecord || characters >= cMAX_CHARACTERS ||
            paragraphs >= cMAX_PARAGRAPHS)
            break;
    }
}

// Makes the paragraph described by next and returns the characters inserted. Both directions give
// icon, tab, label, text in the buffer; at the start the pieces are inserted in reverse, because
// each one goes in front of the one before.
unsigned rdRecordsDisplay::MakeParagraph(int atEnd) {
    tdTextBuffer& buffer = GetBuffer();
    unsigned n = 0;
    const int usage = Usage();
    const int flags = next.fieldflags;
    if (atEnd) {
        // Blank lines carry no information of their own.
        if (usage == rdOptions::Download && next.field == 0 && next.subposition == 0 &&
            next.record != 0)
            n += InsertBlankLine();
        // Sets structured fields apart by a blank line on paper and in files, but keeps the text
        // directly under its heading.
        if ((usage == rdOptions::Print || usage == rdOptions::Download) &&
            (flags & cRD_FIELD_STRUCTURED) && !IsHeading(last) && last.field != next.field)
            n += InsertBlankLine();
        // At the start the ruler is left to Generate, since the neighbour before this paragraph is
        // not known until PrevPara has run.
        SetTextRuler(next, last, font_variant, flags, heading_level);
    }
    auto markers = [&] {
        if (!options->GetMarkerIcons())
            return 0u;
        unsigned m = 0;
        // The icon marks the first line of a record and the first line of a structured field.
        // Other lines get the tab alone, so that their text stays in the same column.
        const int icon =
            next.subposition == 0 && (next.field == 0 || (flags & cRD_FIELD_STRUCTURED));
        // At the end the icon goes first; at the start the tab goes in first.
        if (atEnd && icon)
            m += InsertMarkerIcon();
        m += InsertTabStop();
        if (!atEnd && icon)
            m += InsertMarkerIcon();
        return m;
    };
    // Taken after the blank lines and before the text: the newline that ends the text opens
    // another paragraph, and LastPara would then no longer be this one.
    tdParagraphRef para = atEnd ? buffer.LastPara() : nullptr;
    if (atEnd)
        n += markers();

    unsigned hits = 0;
    auto label = [&] {
        // Labels belong to plain field text. The first line of a field gets the name, and later
        // lines get a tab in its place when indenting is on.
        if (options->GetFieldLabels() == rdOptions::NoLabels || !(flags & cRD_FIELD_TEXT) ||
            !current_field)
            return 0u;
        if (next.subposition == 0)
            return InsertFieldName(*current_field);
        return options->GetIndent() ? InsertTabStop() : 0u;
    };
    // A hidden field still leaves a blank paragraph with information, so each field number keeps a
    // place in the buffer. The branches without field text reset the hit count, so hits stays 0
    // for them.
    if (flags & cRD_FIELD_INVISIBLE) {
        n += InsertBlankLine();
        ResetHitCount();
    } else if (flags & cRD_FIELD_RECORDTITLE) {
        SetDatabaseCharSet(next.databaseIndex);
        n += InsertRecordNumber(next);
        ResetHitCount();
    } else if (flags & cRD_FIELD_NOFIELDS) {
        n += InsertNoFields();
        ResetHitCount();
    } else {
        // The character set is chosen once, at the first line of a field, and later lines go on
        // with it.
        if (next.subposition == 0)
            SetDatabaseCharSet(next.databaseIndex);
        if (atEnd)
            n += label();
        n += InsertText(recordset->GetTextSupplier(), 1);
        // Read right after the text is inserted, so that the count belongs to this paragraph.
        hits = GetHitCount();
        if (!atEnd)
            n += label();
    }
    if (!atEnd) {
        // At the start, the paragraph can be looked up once its text is in the buffer.
        para = buffer.FirstPara();
        n += markers();
    }
    // The hit count goes into a copy, so next stays as the step functions left it.
    rdParagraphInfo copy = next;
    copy.hitCount = hits;
    buffer.SetInfo(para, copy);
    return n;
}

// ---- the display's own insertions -------------------------------------------------------------

std::string rdRecordsDisplay::FormatOption(unsigned index,
                                           const std::vector<std::string>& args) const {
    if (!options)
        return std::string();
    // The resource text is converted before the arguments are filled in, so the arguments do not
    // pass through the translator. The result is cut to 255 characters.
    const std::string format = options->GetTranslator().Convert(options->GetString(index));
    std::string text = FormatText(format, args);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

unsigned rdRecordsDisplay::InsertRecordNumber(const rdParagraphInfo& para) {
    SetTextFgColour(0, font_variant, cSTYLE_TITLE, 0);
    SetTextBgColour(0, font_variant, cSTYLE_TITLE, 0);
    SetTextFont(0, font_variant, cSTYLE_TITLE, 0);
    core_Database* database = recordset->GetDatabase(para.databaseIndex);
    // Record numbers count from 0 inside and are shown from 1. The arguments are the record's
    // number, the number of records and the database's id, which is empty without a database.
    std::string text =
        FormatOption(3, {std::to_string(recordset->TranslateRelative(para.record) + 1),
                         std::to_string(recordset->CountRecords()),
                         database ? database->GetDatabaseInfo().GetId() : std::string()});
    // In a download the second newline leaves a blank line between the title and the first field.
    text += Usage() == rdOptions::Download ? "\n\n" : "\n";
    return InsertText(text.data(), static_cast<unsigned>(text.size()), cAPP_TITLE);
}

unsigned rdRecordsDisplay::InsertFieldName(core_Field& field) {
    SetTextFgColour(0, font_variant, cSTYLE_LABEL, 0);
    SetTextBgColour(0, font_variant, cSTYLE_LABEL, 0);
    SetTextFont(0, font_variant, cSTYLE_LABEL, 0);
    const char* display = field.GetDisplayName();
    // A field without a display name is labelled with its short name. CalcRulers makes the same
    // choice, so the column is measured with the names that are shown.
    const std::string name = display && *display ? display : field.GetShortName().GetPtr();
    const std::string text = options->GetFieldLabels() == rdOptions::LongNameLabels
                                 ? FormatOption(1, {name, field.GetLongName()})
                                 : FormatOption(2, {name});
    return InsertText(text.data(), static_cast<unsigned>(text.size()), cAPP_LABEL);
}

unsigned rdRecordsDisplay::InsertNoFields() {
    SetTextFgColour(0, font_variant, cSTYLE_NOFIELDS, 0);
    SetTextBgColour(0, font_variant, cSTYLE_NOFIELDS, 0);
    SetTextFont(0, font_variant, cSTYLE_NOFIELDS, 0);
    const std::string text = FormatOption(0, {}) + "\n";
    return InsertText(text.data(), static_cast<unsigned>(text.size()), cAPP_NOFIELDS);
}

unsigned rdRecordsDisplay::InsertTabStop() {
    SetTextFgColour(0, font_variant, cSTYLE_PLAIN, 0);
    SetTextBgColour(0, font_variant, cSTYLE_PLAIN, 0);
    SetTextFont(0, font_variant, cSTYLE_PLAIN, 0);
    return InsertText("\t", 1, cAPP_MARKER);
}

unsigned rdRecordsDisplay::InsertBlankLine() {
    SetTextFgColour(0, font_variant, cSTYLE_PLAIN, 0);
    SetTextBgColour(0, font_variant, cSTYLE_PLAIN, 0);
    SetTextFont(0, font_variant, cSTYLE_PLAIN, 0);
    return InsertText("\n", 1, cAPP_MARKER);
}

unsigned rdRecordsDisplay::InsertMarkerIcon() {
    return InsertDrawn("I", 1, cAPP_MARKER);
}

void rdRecordsDisplay::SetCharSet(const char* name) {
    int set = 0;
    // A name that is not recognised leaves the display's present character set in force.
    if (rdCharSetFromName(name, set))
        tdTextDisplay::SetCharSet(set);
}

void rdRecordsDisplay::SetDatabaseCharSet(unsigned dbIndex) {
    core_Database* database = recordset->GetDatabase(dbIndex);
    SetCharSet(database ? database->GetDatabaseInfo().GetCharacterSets() : nullptr);
}

// ---- styles
// --------------------------------------------------------------------------------------

void rdRecordsDisplay::SetFgColour(const tdTextElement& element) {
    // The element gives the style, while variant, flags and heading level come from the paragraph
    // being made. These overrides therefore depend on next having been positioned first.
    SetTextFgColour(element.style, font_variant, next.fieldflags, heading_level);
}

void rdRecordsDisplay::SetBgColour(const tdTextElement& element) {
    SetTextBgColour(element.style, font_variant, next.fieldflags, heading_level);
}

void rdRecordsDisplay::SetFont(const tdTextElement& element) {
    SetTextFont(element.style, font_variant, next.fieldflags, heading_level);
}

void rdRecordsDisplay::SetRuler(const tdTextElement& element) {
    // A table keeps the unwrapped ruler that SetTextRuler gave its paragraph, and rulers within
    // its text are ignored.
    if (!IsTable(next))
        tdTextDisplay::SetRuler(element);
}

// This version and the two below use the style alone and ignore the variant, flags and heading
// level passed to them.
void rdRecordsDisplay::SetTextFgColour(unsigned style, unsigned, int, unsigned) {
    tdTextElement element;
    element.style = style;
    tdTextDisplay::SetFgColour(element);
}

void rdRecordsDisplay::SetTextBgColour(unsigned style, unsigned, int, unsigned) {
    tdTextElement element;
    element.style = style;
    tdTextDisplay::SetBgColour(element);
}

void rdRecordsDisplay::SetTextFont(unsigned style, unsigned, int, unsigned) {
    tdTextElement element;
    element.style = style;
    tdTextDisplay::SetFont(element);
}

// ---- rulers
// ------------------------------------------------------------------------------------------

tdRuler rdRecordsDisplay::RulerOf(const rdParagraphInfo& para, const rdParagraphInfo& neighbour,
                                  unsigned variant, int flags, unsigned) const {
    // Titles and "no fields" texts take the label ruler whatever other flags they carry.
    const int structured =
        (flags & cRD_FIELD_STRUCTURED) && !(flags & (cRD_FIELD_RECORDTITLE | cRD_FIELD_NOFIELDS));
    tdRuler ruler = structured ? GetStructuredRuler(variant) : GetLabelRuler(variant);
    tdRuler::Border border;
    const int recordStart = para.field == 0 && para.subposition == 0;
    if (recordStart && para.record != 0 && para.record != HIGHVAL && options &&
        !options->GetRecordBreaks()) {
        // With record breaks on, the page break parts the records and this branch is not taken.
        // The first record gets no line, having nothing before it, and downloads get none either.
        border.style[1] = options->GetUsage() == rdOptions::Download ? 0 : 1;
    } else if (neighbour.record == para.record && para.record != HIGHVAL &&
               neighbour.field + 1 == para.field && neighbour.name[0] == '#') {
        // The line is left out while numbered fields follow one another: "#5" after "#4" gives 0,
        // but "#7" or a field with an ordinary name after "#4" gives 2.
        const long before = HashNumber(neighbour.name), now = HashNumber(para.name);
        border.style[1] = now >= 0 && now == before + 1 ? 0 : 2;
    }
    ruler.SetBorder(border);
    // Table lines must not wrap, or their columns would no longer stand under each other.
    ruler.SetAlignment((flags & cRD_FIELD_TABLE) ? tdRuler::cALIGN_UNWRAPPED
                                                 : tdRuler::cALIGN_LEFT);
    return ruler;
}

void rdRecordsDisplay::SetTextRuler(const rdParagraphInfo& para, const rdParagraphInfo& neighbour,
                                    unsigned variant, int flags, unsigned heading) {
    ChangeRuler(RulerOf(para, neighbour, variant, flags, heading));
}

// Gives the width of a label up to its tab, plus one blank: for "TI\tText" it measures "TI" and "
// ". It uses the buffer's current font, so the label font must be set before the call. Without
// labels, or without a tab in the text, the result is 0.
long rdRecordsDisplay::GetTabstop(const char* displayName) {
    if (!options || options->GetFieldLabels() == rdOptions::NoLabels)
        return 0;
    std::string text = options->GetFieldLabels() == rdOptions::LongNameLabels
                           ? FormatOption(1, {displayName, ""})
                           : FormatOption(2, {displayName});
    if (text.size() > 79)
        text.resize(79);
    const size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return 0;
    // The label, then one blank before the field's text: on a printer a
    // single device unit would set the text against the label.
    tdTextBuffer& buffer = GetBuffer();
    const tdFont& font = buffer.GetFont(buffer.GetCurrentFont());
    return GetDevice().GetTextWidth(font, text.data(), static_cast<unsigned>(tab),
                                    buffer.GetCharSet()) +
           GetDevice().GetTextWidth(font, " ", 1, buffer.GetCharSet());
}

// Prepares the four rulers that RulerOf draws on, two for each font variant: index 2 * variant for
// labelled text and the one after it for structured text. They depend on the options, the database
// and the device's fonts.
void rdRecordsDisplay::CalcRulers() {
    if (!options)
        return;
    tdActivateDevice active(GetDevice());
    core_Database* database = recordset ? recordset->GetDatabase() : nullptr;
    int mode = 1;
    const long width = options->GetRulerWidth(mode);
    tdTextBuffer& buffer = GetBuffer();
    for (unsigned variant = 0; variant < 2; ++variant) {
        // Must come before the measuring below, as all the widths are taken in the buffer's
        // current font.
        SetTextFont(0, variant, cSTYLE_LABEL, 0);
        const tdFont& font = buffer.GetFont(buffer.GetCurrentFont());
        // The marker column holds the icon as it is drawn, and a blank.
        long marker = 0;
        if (options->GetMarkerIcons())
            marker =
                (icons_[RecordIcon] ? icons_[RecordIcon]->GetSize().width
                                    : GetDevice().GetTextWidth(font, "I", 1, buffer.GetCharSet())) +
                GetDevice().GetTextWidth(font, " ", 1, buffer.GetCharSet());
        long label = 0;
        if (options->GetFieldLabels() != rdOptions::NoLabels && database) {
            core_FieldTable table(database);
            const char* list = options->GetFieldList();
            const unsigned count = table.Lookup(prString(list ? list : ""), 1);
            for (unsigned i = 0; i < count; ++i) {
                core_Field& field = table.Skipto(i);
                const char* name = field.GetShortName().GetPtr();
                // Fields that are not shown with a label must not widen the column: hidden ones,
                // field sets, and names starting with "*" other than "*LH".
                if (field.IsHideFromUser() || field.IsFieldSet() ||
                    (name[0] == '*' && std::strncmp(name, "*LH", 3) != 0))
                    continue;
                const char* display = field.GetDisplayName();
                label = std::max(label, GetTabstop(display && *display ? display : name));
            }
        }
        tdRuler& labels = rulers_[2 * variant];
        labels = tdRuler();
        // With a marker column of 20 and a widest label of 60, the tabs stand at 20 and 80. With
        // indenting, wrapped lines start at 80 under the text, otherwise at 20.
        labels.SetTabStops({marker, marker + label});
        labels.SetLeftMargin(options->GetIndent() ? marker + label : marker);
        labels.SetRightMargin(mode, width);
        tdRuler& structured = rulers_[2 * variant + 1];
        structured = tdRuler();
        structured.SetTabStops({marker});
        structured.SetLeftMargin(marker);
        structured.SetRightMargin(mode, width);
    }
    // The loop leaves the label font current, so the plain font is set again for what is inserted
    // next.
    SetTextFont(0, 0, cSTYLE_PLAIN, 0);
}

// ---- showing a record set
// ------------------------------------------------------------------------------

void rdRecordsDisplay::MakeTableOfContents() {
    // The table of contents belongs to the display and is tied to one database, so it is made anew
    // for each record set. It stays null when there is no database.
    delete toc;
    toc = nullptr;
    core_Database* database = recordset ? recordset->GetDatabase() : nullptr;
    if (database)
        toc = new rdCoreTableOfContents(database);
}

void rdRecordsDisplay::TakeServices() {
    // The display owns own_services_, and services merely points to the same object. Both are
    // replaced together, so services does not go on pointing to the deleted one.
    delete own_services_;
    own_services_ = recordset ? new rdSetServices(recordset) : nullptr;
    services = own_services_;
}

void rdRecordsDisplay::ShowRecords(ceRecordSet* set, rdOptions* opts, unsigned long record,
                                   const char* field, int allFields) {
    // The order matters: TakeServices and MakeTableOfContents read recordset, and ChangeOptions
    // comes last, when the set, its services and all_fields are in place.
    all_fields = allFields;
    recordset = set;
    TakeServices();
    MakeTableOfContents();
    ChangeOptions(opts, 0, record, field);
}

void rdRecordsDisplay::ClearRecords() {
    // Cleared before TakeServices, which then leaves both services pointers null. The record set
    // and options are let go without being deleted, as the display does not own them.
    recordset = nullptr;
    options = nullptr;
    TakeServices();
    // Makes Generate and the step functions do nothing until a new position is set.
    next.record = last.record = HIGHVAL;
    Reset(1);
    // The status line names no record any more (it would go on naming the
    // last one shown, and its search, until the next records came).
    if (status)
        status->Update(*this, options, 1);
}
