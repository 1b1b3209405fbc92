#include "VXLIB/RECDIS/RDSERVIC.h"

#include "core/runtime/util.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdtypes.h"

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
        if (++digits > 9)
            return nullptr;
        value = value * 10 + (unsigned)(*p - '0');
    }
    return digits ? p : nullptr;
}

}  // namespace

void rdVirtualFieldRange(const char* name, unsigned& first, unsigned& last) {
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
    first = a;
    last = b;
}

// ---- over the record-text library and the object layer ----

core_Config& rdCoreDatabase::GetDatabaseInfo() {
    return database_->GetDatabaseInfo();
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
    for (rdCoreDatabase* known : databases_)
        if (known->GetDatabase() == database)
            return known;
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

rdRecordSet::MarkStatus rdSetServices::IsMarked(unsigned dbIndex, unsigned long recordNumber,
                                                const char* name, unsigned level) {
    if (!set_)
        return Unmarked;
    return static_cast<MarkStatus>(set_->IsMarked(dbIndex, recordNumber, name, level));
}
