/*
 * Adapts the record-text library's set and the object layer's databases and tables of contents to
 * the abstract classes the display reads, and parses two kinds of name. A call on the set passes
 * through rdSetServices to the library; a database comes back in a wrapper and an entry as a copy.
 * The navigator gives a parent or a path after a successful Skipto, which positioned_ records. The
 * wrappers and copies are freed here, the library's set and the databases beneath them are not.
 */
#include "VXLIB/RECDIS/RDSERVIC.h"

#include "core/runtime/util.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdtypes.h"
#include "wrap/toc.h"

int rdCharSetFromName(const char* name, int& set) {
    static const struct {
        const char* name;
        unsigned length;
        int set;
    } names[] = {
        {"pc-437", 6, cTD_CHARSET_PC437},
        {"iso-8859-1", 10, cTD_CHARSET_ISO8859_1},
        {"symbol", 6, cTD_CHARSET_SYMBOL},
    };
    if (!name) {
        set = cTD_CHARSET_PC437;
        return 1;
    }
    // Stops at the first match on the listed length, so "PC-437 text" still matches through its
    // first 6 characters.
    for (const auto& n : names)
        if (ut_strnicmp(name, n.name, n.length) == 0) {
            set = n.set;
            return 1;
        }
    return 0;
}

namespace {

// Reads "#" and a decimal number of at most nine digits at p; answers the
// position behind it, or null.
const char* ReadNumbered(const char* p, unsigned& value) {
    if (*p != '#')
        return nullptr;
    ++p;
    unsigned digits = 0;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // A tenth digit is refused, which keeps the result at 999999999 or less, so the sum cannot
        // overflow a 32-bit unsigned.
        if (++digits > 9)
            return nullptr;
        value = value * 10 + (unsigned)(*p - '0');
    }
    // A "#" with no digit behind it is no number. On failure value may already be changed, so
    // callers must go by the pointer.
    return digits ? p : nullptr;
}

}  // namespace

void rdVirtualFieldRange(const char* name, unsigned& first, unsigned& last) {
    // Cleared first, so every early return below answers (0, 0), even when the first number was
    // read: "#3:x" gives (0, 0), not (3, 3).
    first = last = 0;
    if (!name)
        return;
    unsigned a = 0, b = 0;
    const char* p = ReadNumbered(name, a);
    if (!p)
        return;
    if (*p == 0) {
        first = last = a;
        return;
    }
    if (*p != ':')
        return;
    p = ReadNumbered(p + 1, b);
    if (!p || *p != 0)
        return;
    // The order of the two is not checked: "#7:#3" gives (7, 3).
    first = a;
    last = b;
}

// ---- over the record-text library and the object layer ----

rdCoreTOCEntry::~rdCoreTOCEntry() {
    delete entry_;
}

rdTOCEntry* rdCoreTOCEntry::NewCopy() const {
    return new rdCoreTOCEntry(new core_TOCEntry(*entry_));
}

const char* rdCoreTOCEntry::GetFieldSpan() const {
    return entry_->GetFieldSpan().GetPtr();
}

unsigned rdCoreTOCEntry::GetRank() const {
    return entry_->GetType() ? static_cast<unsigned>(entry_->GetRank()) : 0;
}

int rdCoreTOCEntry::GetType() const {
    return entry_->GetType();
}

rdCoreTableOfContents::rdCoreTableOfContents(core_Database* database)
    : toc_(new core_TableOfContents(database)) {}

rdCoreTableOfContents::~rdCoreTableOfContents() {
    delete parent_;
    delete toc_;
}

int rdCoreTableOfContents::Skipto(const rdTOCEntry& entry) {
    // Cleared before the entry is examined, so a failed move leaves no current entry, and Parent
    // and GetIntraHierarchy then answer null.
    positioned_ = 0;
    auto* core = dynamic_cast<const rdCoreTOCEntry*>(&entry);
    if (!core || core->GetType() == 0)
        return 0;
    positioned_ = toc_->Skipto(core->GetEntry()).GetType() != 0;
    return positioned_;
}

const rdTOCEntry* rdCoreTableOfContents::Parent() {
    // At the top positioned_ stays set, so the path of the current entry can still be read after
    // this null.
    if (!positioned_ || !toc_->GetCurrent().HasAParent())
        return nullptr;
    core_TOCEntry& parent = toc_->Parent();
    positioned_ = parent.GetType() != 0;
    if (!positioned_)
        return nullptr;
    // The earlier answer dies here; a caller that needs it beyond the next successful Parent must
    // take a NewCopy.
    delete parent_;
    parent_ = new rdCoreTOCEntry(new core_TOCEntry(parent));
    return parent_;
}

const char* rdCoreTableOfContents::GetIntraHierarchy(const char* argument) {
    if (!positioned_)
        return nullptr;
    return toc_->GetIntraHierarchy(prString(argument ? argument : "")).GetPtr();
}

core_Config& rdCoreDatabase::GetDatabaseInfo() {
    return database_->GetDatabaseInfo();
}

rdTOCEntry* rdCoreDatabase::NewTOCEntry() {
    return new rdCoreTOCEntry(new core_TOCEntry(database_));
}

rdSetServices::~rdSetServices() {
    for (rdCoreDatabase* database : databases_)
        delete database;
}

unsigned long rdSetServices::GetCount() {
    return set_ ? set_->GetCount() : 0;
}

rdDatabase* rdSetServices::GetDatabase(unsigned index) {
    core_Database* database = set_ ? set_->GetDatabase(index) : nullptr;
    if (!database)
        return nullptr;
    // One wrapper stands for one core database: two indexes that lead to the same database give
    // the same pointer, so callers can compare pointers.
    for (rdCoreDatabase* known : databases_)
        if (known->GetDatabase() == database)
            return known;
    // The vector holds pointers, so its growth does not move wrappers already handed out; they
    // live until the destructor.
    databases_.push_back(new rdCoreDatabase(database));
    return databases_.back();
}

void rdSetServices::PositionAtRecord(unsigned long record) {
    if (set_)
        set_->PositionAtRecord(record);
}

int rdSetServices::PositionAtField(unsigned index) {
    return set_ && set_->PositionAtField(index) != nullptr;
}

const rdTOCEntry* rdSetServices::Keep(core_TOCEntry* entry) {
    // A missing entry is answered by none_, whose type is 0, not by null. Callers tell it by
    // GetType, and the copy kept before stays alive.
    if (!entry)
        return &none_;
    // Replaces the copy behind the previous answer of either GetTOCEntry, so that pointer must not
    // be used afterwards.
    entry_ = std::make_unique<rdCoreTOCEntry>(new core_TOCEntry(*entry));
    return entry_.get();
}

const rdTOCEntry* rdSetServices::GetTOCEntry() {
    return Keep(set_ ? set_->GetTOCEntry() : nullptr);
}

const rdTOCEntry* rdSetServices::GetTOCEntry(unsigned dbIndex, unsigned long recordNumber,
                                             const char* name) {
    return Keep(set_ ? set_->GetTOCEntry(dbIndex, recordNumber, name) : nullptr);
}

rdRecordSet::MarkStatus rdSetServices::IsMarked(unsigned dbIndex, unsigned long recordNumber,
                                                const char* name, unsigned level) {
    if (!set_)
        return Unmarked;
    // The cast relies on the library numbering its marks as MarkStatus does, from 0 to 2.
    return static_cast<MarkStatus>(set_->IsMarked(dbIndex, recordNumber, name, level));
}
