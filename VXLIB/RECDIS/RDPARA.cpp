#include "VXLIB/RECDIS/RDPARA.h"

#include <cstring>

#include "core/runtime/cfgitems.h"
#include "core/runtime/kvtypes.h"

// ---- rdParagraphInfo ----------------------------------------------------------------

void rdParagraphInfo::SetName(const char* shortName) {
    name[0] = 0;
    if (!shortName)
        return;
    std::size_t n = strnlen(shortName, cNAME_SIZE - 1);
    std::memcpy(name, shortName, n);
    name[n] = 0;
}

// ---- the level table of a table of contents -------------------------------------------

// The database item "D51" describes the levels of its table of contents:
//
//   records of 172 bytes, each 43 32-bit words in the machine's order:
//     word 1   2 in the record of level 1 (the records before it describe
//              other things); level r is the record r - 1 places after it
//     word 2   non-zero: the level is a status level (a section the status
//              line names)
//
// A missing item, or one without a level-1 record, has no status levels.
class rdRecordInfo::LevelTable {
  public:
    explicit LevelTable(const core_Config& info) {
        data_ = reinterpret_cast<const unsigned char*>(info[CFG_D51_TOC_INFO]);
        unsigned length = data_ ? info.GetItemLength(CFG_D51_TOC_INFO) : 0;
        records_ = length / kRecordSize;
        for (first_ = 0; first_ < records_; ++first_)
            if (Word(first_, 1) == 2)
                break;
    }

    int IsStatus(unsigned level) const {
        if (level == 0 || first_ >= records_ || level - 1 >= records_ - first_)
            return 0;
        return Word(first_ + level - 1, 2) != 0;
    }

  private:
    static constexpr unsigned kRecordSize = 172;

    u32 Word(unsigned record, unsigned word) const {
        u32 w;
        std::memcpy(&w, data_ + (std::size_t)record * kRecordSize + word * 4, 4);
        return w;
    }

    const unsigned char* data_ = nullptr;
    unsigned records_ = 0;
    unsigned first_ = 0;
};

// ---- rdRecordInfo -------------------------------------------------------------------

namespace {

rdTOCEntry* CopyOf(const rdTOCEntry* entry) {
    return entry ? entry->NewCopy() : nullptr;
}

const char* SpanOf(const rdTOCEntry* entry) {
    const char* span = entry ? entry->GetFieldSpan() : nullptr;
    return span ? span : "";
}

unsigned RankOf(const rdTOCEntry* entry) {
    return entry ? entry->GetRank() : 0;
}

}  // namespace

rdRecordInfo::rdRecordInfo() = default;

rdRecordInfo::rdRecordInfo(rdRecordSet* recordSet, rdTableOfContents* toc, unsigned dbIndex,
                           unsigned long record, unsigned long recordNumber, unsigned field,
                           const char* name, unsigned flags, int positioned)
    : record(record), recordNumber(recordNumber), flags(flags), toc(toc) {
    if (!recordSet)
        return;
    count = recordSet->GetCount();
    database = recordSet->GetDatabase(dbIndex);
    if (!name || !*name) {
        entry = database ? database->NewTOCEntry() : nullptr;
    } else if (positioned) {
        recordSet->PositionAtRecord(record);
        recordSet->PositionAtField(field);
        entry = CopyOf(recordSet->GetTOCEntry());
        recordSet->PositionAtRecord(rdRecordSet::cNO_RECORD);
    } else {
        entry = CopyOf(recordSet->GetTOCEntry(dbIndex, recordNumber, name));
    }
    // A partly marked record is looked at more closely: its heading part,
    // then, when that is partly marked too, the field itself.
    recordMark = recordSet->IsMarked(dbIndex, recordNumber, nullptr, 0);
    headingMark = recordMark == rdRecordSet::PartlyMarked
                      ? recordSet->IsMarked(dbIndex, recordNumber, name, 1)
                      : recordMark;
    fieldMark = headingMark == rdRecordSet::PartlyMarked
                    ? recordSet->IsMarked(dbIndex, recordNumber, name, 0)
                    : headingMark;
}

rdRecordInfo::rdRecordInfo(const rdRecordInfo& source)
    : record(source.record),
      recordNumber(source.recordNumber),
      count(source.count),
      flags(source.flags),
      database(source.database),
      toc(source.toc),
      entry(CopyOf(source.entry)),
      recordMark(source.recordMark),
      headingMark(source.headingMark),
      fieldMark(source.fieldMark),
      span(source.span.GetPtr(), (int)source.span.GetSize()),
      span_taken_(source.span_taken_) {}

rdRecordInfo& rdRecordInfo::operator=(const rdRecordInfo& source) {
    if (this == &source)
        return *this;
    rdTOCEntry* copy = CopyOf(source.entry);
    delete entry;
    entry = copy;
    record = source.record;
    recordNumber = source.recordNumber;
    count = source.count;
    flags = source.flags;
    database = source.database;
    toc = source.toc;
    recordMark = source.recordMark;
    headingMark = source.headingMark;
    fieldMark = source.fieldMark;
    span = prString(source.span.GetPtr(), (int)source.span.GetSize());
    span_taken_ = source.span_taken_;
    return *this;
}

rdRecordInfo::~rdRecordInfo() {
    delete entry;
}

int rdRecordInfo::Same(const rdRecordInfo& other) {
    if (database != other.database || record != other.record ||
        recordNumber != other.recordNumber || count != other.count)
        return 0;
    const char* otherSpan = SpanOf(other.entry);
    if (std::strcmp(SpanOf(entry), otherSpan) == 0)
        return 1;
    if (!database)
        return 1;
    LevelTable levels(database->GetDatabaseInfo());
    // Without status sections every place of the record reads the same.
    if (!levels.IsStatus(1))
        return 1;
    const unsigned otherRank = RankOf(other.entry);
    if (levels.IsStatus(otherRank))
        return 0;
    const unsigned rank = RankOf(entry);
    if (rank + 1 < otherRank && levels.IsStatus(rank + 1))
        return 0;
    if (!span_taken_)
        TakeSpan(levels);
    unsigned first, last, otherFirst, otherLast;
    rdVirtualFieldRange(span.GetPtr(), first, last);
    rdVirtualFieldRange(otherSpan, otherFirst, otherLast);
    return first <= otherFirst && last >= otherLast;
}

// The span of this entry's status section: the entry's own when its level
// is a status level, else that of its nearest ancestor on one.
void rdRecordInfo::TakeSpan(const LevelTable& levels) {
    span_taken_ = 1;
    if (!entry)
        return;
    if (levels.IsStatus(entry->GetRank())) {
        span = SpanOf(entry);
        return;
    }
    if (!toc || !toc->Skipto(*entry))
        return;
    // A table's depth is small; the bound only guards against a table
    // whose parents never end.
    for (unsigned depth = 0; depth < 256; ++depth) {
        const rdTOCEntry* parent = toc->Parent();
        if (!parent)
            return;
        if (levels.IsStatus(parent->GetRank())) {
            span = SpanOf(parent);
            return;
        }
    }
}
