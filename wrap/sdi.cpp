/*
 * Runs a saved alert: it searches the databases of a set that were not searched before and
 * presents only records whose keys are new. CountRecords does the run once, taking its state from
 * the alert string through ReadAlertString and storing the new state with WriteAlertString. The
 * indexing operator then maps new records to hits of the search kept from that run, so
 * CountRecords has to come first.
 */
#include "wrap/sdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wrap/glue.h"
#include "wrap/vxurl.h"

namespace {

// 1 when the ","-separated list holds the element whole.
bool ListHolds(const std::string& list, const std::string& element) {
    std::size_t start = 0;
    // The bound includes the list's size so that the last element is compared too; its end then
    // moves start past the size and ends the loop. Whole elements are compared, so "AB,CD" holds
    // "CD" but not "C".
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(start, end - start, element) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void AppendElement(std::string& list, const std::string& element) {
    if (!list.empty())
        list += ',';
    list += element;
}

std::string Str(const prString& text) {
    return std::string(text.GetPtr(), text.GetSize());
}

// Compares the common bytes first and then puts the shorter string first, so "AB" comes before
// "ABC". Only identical strings give 0, which Seen relies on.
int ByteOrder(const prString& a, const prString& b) {
    const unsigned common = std::min(a.GetSize(), b.GetSize());
    if (const int bytes = std::memcmp(a.GetPtr(), b.GetPtr(), common))
        return bytes;
    return a.GetSize() == b.GetSize() ? 0 : a.GetSize() < b.GetSize() ? -1 : 1;
}

// A part of any code, its body written as the codec writes bodies.
prString Part(const prString& code, const prString& body) {
    // The codec encodes the body under a throwaway one-letter code; copying from position 1 drops
    // that letter and leaves the encoded body to follow the real code.
    core_DecodeVXUrl one;
    one.AddPart('X', body);
    prString part = code;
    part.AppendSubstring(one.GetVXUrl(), 1);
    return part;
}

// These are the letters ReadAlertString takes in and WriteAlertString writes anew. A letter added
// there must be added here too, or its old part would be carried over beside the new one.
bool IsOwnCode(unsigned id) {
    return id == 'C' || id == 'I' || id == 'K' || id == 'Q' || id == 'S';
}

}  // namespace

core_SDI::core_SDI() = default;

core_SDI::core_SDI(const core_SDI& source) : core_RecordArray(source) {
    CopySDI(source);
}

core_SDI& core_SDI::operator=(const core_SDI& source) {
    if (this != &source) {
        ReleaseRun();
        core_RecordArray::operator=(source);
        CopySDI(source);
    }
    return *this;
}

core_SDI::~core_SDI() {
    ReleaseRun();
}

core_RecordArray* core_SDI::NewCopy() const {
    return new core_SDI(*this);
}

// Overwrites search_ and opened_ without releasing them, so the target must hold no run;
// assignment calls ReleaseRun first. The search is duplicated, while the opened database is shared
// and gains a use for this copy.
void core_SDI::CopySDI(const core_SDI& source) {
    alert_ = source.alert_;
    counted_ = source.counted_;
    new_count_ = source.new_count_;
    list_ = source.list_;
    set_ = source.set_;
    searched_ = source.searched_;
    search_name_ = source.search_name_;
    seen_keys_ = source.seen_keys_;
    use_checksum_ = source.use_checksum_;
    total_ = source.total_;
    new_records_ = source.new_records_;
    search_ = source.search_ ? new core_Search(*source.search_) : nullptr;
    opened_ = source.opened_;
    if (opened_)
        opened_->ShareCheckIn();
    initial_set_ = source.initial_set_;
    initial_search_ = source.initial_search_;
    initial_database_ = source.initial_database_;
    databases_changed_ = source.databases_changed_;
}

// Ends a run and can be called again without effect. The array is detached from the database
// before the use is dropped, so it does not keep a database it has no claim on.
void core_SDI::ReleaseRun() {
    delete search_;
    search_ = nullptr;
    if (opened_) {
        core_Database* opened = opened_;
        opened_ = nullptr;
        SetDatabase(nullptr, nullptr);
        opened->ShareCheckOut();
    }
}

// Does not reset counted_, so a value set after CountRecords has done its run does not cause
// another one.
core_SDI& core_SDI::SetAlertString(const prString& alert) {
    alert_ = alert;
    return *this;
}

core_SDI& core_SDI::SetDatabaseList(core_DBList* list) {
    list_ = list;
    return *this;
}

core_SDI& core_SDI::SetInitialSearch(const prString& statement) {
    initial_search_ = statement;
    return *this;
}

core_SDI& core_SDI::SetInitialSetid(const prString& setId) {
    initial_set_ = setId;
    return *this;
}

core_SDI& core_SDI::SetInitialDatabase(core_Database* database) {
    initial_database_ = database;
    return *this;
}

core_SDI& core_SDI::SetUseChecksum(int use) {
    use_checksum_ = use;
    return *this;
}

// ---- the alert string ------------------------------------------------------------------------

void core_SDI::ReadAlertString() {
    if (alert_.IsEmpty()) {
        // A new alert needs both a set and a statement; set id 4 gives "S(4)". Otherwise set_
        // stays empty and the alert counts as having no set.
        if (!initial_set_.IsEmpty() && !initial_search_.IsEmpty()) {
            set_ = "S(";
            set_ += initial_set_;
            set_ += ")";
        }
        return;
    }
    core_DecodeVXUrl url(alert_.GetPtr());
    while (url.NextPart()) {
        const prString& body = url.GetBody();
        switch (url.GetCodeId()) {
            case 'C':
                total_ = std::strtoul(body.GetPtr(), nullptr, 10);
                break;
            case 'I':
                searched_ = Str(body);
                break;
            case 'K': {
                std::size_t place = 0;
                // Inserting at the place Seen reports keeps the keys sorted and free of
                // duplicates.
                if (!Seen(body, place))
                    seen_keys_.insert(seen_keys_.begin() + static_cast<long>(place), body);
                break;
            }
            case 'Q':
                search_name_ = body;
                break;
            case 'S':
                // Rebuilt with its own code, since set_ is matched against the database list as a
                // complete part.
                set_ = Part(url.GetCode(), body);
                break;
            default:
                break;
        }
    }
}

// Composes the alert as set, search name, total, unknown parts, searched databases and seen keys.
// The old alert is still read here, so alert_ is replaced only at the end.
void core_SDI::WriteAlertString(const std::string& databases) {
    prString text = set_;
    core_DecodeVXUrl url(text.GetPtr());
    url.AddPart('Q', search_name_);
    url.AddPart('C', prString(total_));
    prString written = url.GetVXUrl();
    // Parts the alert does not know stay, in order.
    core_DecodeVXUrl old(alert_.GetPtr());
    while (old.NextPart()) {
        if (!IsOwnCode(old.GetCodeId()))
            written += Part(old.GetCode(), old.GetBody());
    }
    core_DecodeVXUrl tail(written.GetPtr());
    tail.AddPart('I', prString(databases.data(), static_cast<int>(databases.size())));
    for (const prString& key : seen_keys_)
        tail.AddPart('K', key);
    alert_ = tail.GetVXUrl();
}

// Binary search that relies on seen_keys_ being in ByteOrder. The place is set even when the key
// is absent, and is then where it has to be inserted.
bool core_SDI::Seen(const prString& key, std::size_t& place) const {
    auto at =
        std::lower_bound(seen_keys_.begin(), seen_keys_.end(), key,
                         [](const prString& a, const prString& b) { return ByteOrder(a, b) < 0; });
    place = static_cast<std::size_t>(at - seen_keys_.begin());
    return at != seen_keys_.end() && ByteOrder(*at, key) == 0;
}

// Reads the alert only while no set is known. A stored search name is enough; failing that, an
// initial statement will do.
core_SDI::ErrorCode core_SDI::IsValidAlert() {
    if (set_.IsEmpty())
        ReadAlertString();
    if (set_.IsEmpty())
        return NoSet;
    if (!search_name_.IsEmpty())
        return Valid;
    return initial_search_.IsEmpty() ? NoSearch : Valid;
}

// ---- a run -----------------------------------------------------------------------------------

unsigned long core_SDI::CountRecords() {
    // Returns before counted_ is set, so a list supplied later still gets its run.
    if (!list_)
        return 0;
    if (counted_)
        return new_count_;
    // Marked before the work, so a run that ends early is not repeated by the next call.
    counted_ = 1;
    if (set_.IsEmpty())
        ReadAlertString();
    if (set_.IsEmpty() || (search_name_.IsEmpty() && initial_search_.IsEmpty()))
        return 0;

    const bool everything = set_.Compare("S(*)", 1) == 0;
    std::string run, fresh;
    const unsigned entries = list_->Count();
    // Gathers the set's databases in run and those not yet searched in fresh. With A and B
    // searched and a set of B and C, run is "B,C" and fresh is "C"; the merge below later makes
    // run "B,C,A".
    for (unsigned i = 0; i < entries; ++i) {
        core_DBListInfo* info = list_->GetDbInfo(i);
        if (!info || !(everything || info->Contains(set_.GetPtr())))
            continue;
        const char* code = info->GetId();
        if (!code || !*code)
            continue;
        AppendElement(run, code);
        if (!ListHolds(searched_, code) && !ListHolds(fresh, code))
            AppendElement(fresh, code);
    }

    if (fresh.empty()) {
        // With nothing to search, a new alert can still be created: the statement runs on the
        // initial database just to obtain a search name to store.
        if (alert_.IsEmpty() && initial_database_) {
            core_Search first(initial_database_, initial_search_, prString());
            search_name_ = first.GetName();
            WriteAlertString(run);
        }
        return 0;
    }
    databases_changed_ = 1;
    ReleaseRun();
    opened_ = list_->CreateDB(fresh.c_str());
    // searched_ and the alert string are still unchanged here, so these databases remain
    // unsearched as far as the alert knows.
    if (!opened_)
        return 0;
    opened_->ShareCheckIn();
    SetDatabase(opened_, new core_RecordGlueSearch(opened_));
    // The run's list names every database searched so far.
    std::size_t start = 0;
    while (start < searched_.size()) {
        std::size_t end = searched_.find(',', start);
        if (end == std::string::npos)
            end = searched_.size();
        const std::string code = searched_.substr(start, end - start);
        if (!code.empty() && !ListHolds(run, code))
            AppendElement(run, code);
        start = end + 1;
    }

    // On the first run the initial statement is searched once for its name; the search that is
    // kept is then made from that name, as on later runs.
    if (search_name_.IsEmpty()) {
        core_Search first(opened_, initial_search_, prString());
        search_name_ = first.GetName();
    }
    search_ = new core_Search(opened_, prString(), search_name_);
    const unsigned long hits = search_->CountRecords();
    // A count of 0xFFFFFFFF is taken as no hits, which keeps the loop below from running over it.
    total_ = hits == 0xFFFFFFFFul ? 0 : hits;
    search_->SetCacheAhead(total_);
    for (unsigned long i = 0; i < total_; ++i) {
        // Each new key is recorded at once, so a record repeated within this run is also counted
        // once. If hits 1 and 3 of five are known, new_records_ becomes 0, 2, 4 and the count is
        // 3.
        const prString key = (*search_)[i].GetTextualIdentificationKey(use_checksum_);
        std::size_t place = 0;
        if (Seen(key, place))
            continue;
        seen_keys_.insert(seen_keys_.begin() + static_cast<long>(place), key);
        new_records_.push_back(i);
    }
    new_count_ = new_records_.size();
    searched_ = run;
    WriteAlertString(run);
    return new_count_;
}

core_Record& core_SDI::operator[](unsigned long i) {
    static core_Record none;
    if (!search_ || i >= new_records_.size())
        return none;
    // Passed on at each access so that settings changed since the run reach the search that builds
    // the record. With new_records_ 0, 2, 4, index 1 answers hit 2.
    search_->SetFieldList(GetFieldList());
    search_->SetMarkupLevel(GetMarkupLevel());
    search_->SetCacheAhead(GetCacheAhead());
    return (*search_)[new_records_[i]];
}
