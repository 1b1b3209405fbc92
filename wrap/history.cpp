/*
 * Presents the core's search history as objects, runs its searches over databases and expands the
 * references between its statements. An entry object is a search filled from a core entry, and it
 * can write its texts and counts back under its number. Run counts each chosen entry in every
 * local and remote member, and the members' sums pass through one shared entry object into the
 * core list. Entry numbers start at 1 in the core and in statements, but at 0 in this class's
 * arguments and ranges, hence the many + 1. Core entry pointers are fetched again after calls that
 * may change the list.
 */
#include "wrap/history.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "core/runtime/mm.h"

namespace {

constexpr u32 kTextCategory = 5;

// A new handle holding the text (NUL-terminated), or null.
mmHandle NewText(const prString& text) {
    // One byte more than the text for the NUL: "cat" takes 4 bytes.
    const u32 size = text.GetSize() + 1;
    mmHandle handle = mmAlloc(size, MM_SINGLE, kTextCategory, 0);
    if (!handle)
        return nullptr;
    std::memcpy(mmLock(handle), text.GetPtr(), size);
    mmUnlock(handle);
    return handle;
}

std::string TextOf(mmHandle handle) {
    if (!handle)
        return std::string();
    // The string is copied while the block is locked, so the result does not depend on the handle
    // afterwards.
    std::string text(static_cast<const char*>(mmLock(handle)));
    mmUnlock(handle);
    return text;
}

// A reference in a statement: a number sign, then digits.
struct Reference {
    size_t start;   // of the number sign
    size_t length;  // of the sign and the digits
    u32 number;     // 0 when the digits do not make an entry number
};

// Every reference of the statement, in order. Numbers past the most
// entries a history holds read as 0.
std::vector<Reference> References(const std::string& statement) {
    // For "#12 AND #3" the result is {0, 3, 12} and {8, 2, 3}. A sign with no digit after it is
    // plain text and gives no reference.
    std::vector<Reference> found;
    for (size_t i = 0; i < statement.size(); ++i) {
        if (statement[i] != '#')
            continue;
        size_t end = i + 1;
        unsigned long long number = 0;
        while (end < statement.size() && statement[end] >= '0' && statement[end] <= '9') {
            // Once past the limit the number stops growing, so a long run of digits cannot
            // overflow; the digits are still consumed and belong to the reference.
            if (number <= SRCHHIST_MAX_ENTRIES)
                number = number * 10 + static_cast<unsigned>(statement[end] - '0');
            ++end;
        }
        if (end == i + 1)
            continue;
        found.push_back(
            {i, end - i, number <= SRCHHIST_MAX_ENTRIES ? static_cast<u32>(number) : 0u});
        // The loop's own increment then lands on the first character after the digits, so "#5#6"
        // gives both references.
        i = end - 1;
    }
    return found;
}

// Entry n (from 1), or null past the count.
const SearchEntry_t* EntryNumbered(u32 n) {
    return n != 0 && n <= SrchHistGetCount() ? SrchHistSkipto(n) : nullptr;
}

// The statement of entry n, or empty.
std::string StatementOf(u32 n) {
    const SearchEntry_t* entry = EntryNumbered(n);
    return entry ? TextOf(entry->statement) : std::string();
}

// A reference is followed only to an existing entry numbered below the
// one that refers (below = count + 1 for a statement not in the history),
// never twice on one path: loaded or edited histories may hold self and
// forward references.
bool Followable(u32 number, u32 below) {
    // Because each step goes to a strictly lower number, the recursion in CollectReferbacks and
    // Resolve must end.
    return number != 0 && number < below && number <= SrchHistGetCount();
}

// Collects the statements the statement refers to, by entry number.
void CollectReferbacks(const std::string& statement, u32 below, std::map<u32, std::string>& out) {
    // Goes down into each referred statement with that entry's number as the new bound. An entry
    // reached by several ways is stored once, and the map hands the entries back in number order
    // whatever the order of discovery.
    for (const Reference& r : References(statement)) {
        if (!Followable(r.number, below) || out.count(r.number))
            continue;
        const std::string referred = StatementOf(r.number);
        if (referred.empty())
            continue;
        CollectReferbacks(referred, r.number, out);
        out.emplace(r.number, referred);
    }
}

// Copies the text between references and puts each referred statement, itself resolved, in place
// of its reference. With entry 1 "cat" and entry 2 "#1 OR dog", the statement "#2 AND fish"
// becomes "cat OR dog AND fish", or "((cat) OR dog) AND fish" with parentheses, which keep each
// entry's grouping.
std::string Resolve(const std::string& statement, u32 below, bool parenthesis,
                    std::set<u32>& path) {
    std::string out;
    size_t at = 0;
    for (const Reference& r : References(statement)) {
        out.append(statement, at, r.start - at);
        at = r.start + r.length;
        if (!Followable(r.number, below) || path.count(r.number)) {
            out.append(statement, r.start, r.length);  // kept for the parser to report
            continue;
        }
        const std::string referred = StatementOf(r.number);
        if (referred.empty())
            continue;  // a reference to an entry without a statement vanishes
        // The number is on the path only while its own statement is resolved, so the same entry
        // may still be used twice side by side.
        path.insert(r.number);
        const std::string inner = Resolve(referred, r.number, parenthesis, path);
        path.erase(r.number);
        out += parenthesis ? "(" + inner + ")" : inner;
    }
    out.append(statement, at, std::string::npos);
    return out;
}

// The entries of the ranges (from 0), in range order.
std::vector<unsigned> EntriesOf(const prMultipleRange& ranges) {
    // Both ends of a range are included, and whatever lies past the history is cut off: the range
    // 2 to 9 over five entries gives 2, 3 and 4. Overlapping ranges give an entry more than once.
    std::vector<unsigned> entries;
    const unsigned count = SrchHistGetCount();
    for (unsigned i = 0; i < ranges.Count(); ++i) {
        unsigned long low = 0, high = 0;
        ranges.GetRange(i, low, high);
        for (unsigned long n = low; n <= high && n < count; ++n)
            entries.push_back(static_cast<unsigned>(n));
    }
    return entries;
}

// Nothing to do reads as finished, which also avoids dividing by 0. The result is rounded down: 3
// of 8 gives 37.
unsigned Percent(unsigned long long done, unsigned long long total) {
    return total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
}

// Keeps the marker for "no count" out of sums, where it would be added as a number.
unsigned long CountOrZero(unsigned long count) {
    return count == core_RecordArray::kNone ? 0 : count;
}

}  // namespace

// ---- entries ---------------------------------------------------------------------------------

core_SearchHistoryEntry::core_SearchHistoryEntry(const core_Search& search) : core_Search(search) {}

// The copy keeps the number and so can still save into the same core entry; linked_ is not carried
// over.
core_SearchHistoryEntry::core_SearchHistoryEntry(const core_SearchHistoryEntry& source)
    : core_Search(source), database_name_(source.database_name_), number_(source.number_) {}

core_SearchHistoryEntry::core_SearchHistoryEntry(const SearchEntry_t& entry, unsigned number,
                                                 core_Database* database) {
    BuildFromSearchHistory(entry, number, database);
}

// A source without a number leaves this entry's own, so the assigned search is saved to the entry
// this object already stands for.
core_SearchHistoryEntry& core_SearchHistoryEntry::operator=(const core_SearchHistoryEntry& source) {
    if (this == &source)
        return *this;
    core_Search::operator=(source);
    database_name_ = source.database_name_;
    if (source.number_ != kNoNumber)
        number_ = source.number_;
    SaveSearch();
    return *this;
}

// Since operator[] gives an object with its number, assigning a search to element 2 offers its
// results to core entry 3, within the limits SaveSearch sets.
core_SearchHistoryEntry& core_SearchHistoryEntry::operator=(const core_Search& search) {
    if (this == &search)
        return *this;
    core_Search::operator=(search);
    SaveSearch();
    return *this;
}

core_RecordArray* core_SearchHistoryEntry::NewCopy() const {
    return new core_SearchHistoryEntry(*this);
}

// Counts from another database are no longer the entry's, so operator+= must not save them by
// itself.
void core_SearchHistoryEntry::SetDatabase(core_Database* database) {
    linked_ = 0;
    core_Search::SetDatabase(database);
}

// With neither a count nor a database to count in, the answer is 0 and the base is not asked. Run
// calls the base's version by its qualified name and so passes by this test.
unsigned long core_SearchHistoryEntry::CountRecords() {
    linked_ = 0;
    if (!IsCounted() && !GetDatabase())
        return 0;
    return core_Search::CountRecords();
}

// Turns a core entry into a search. Records of 12 are taken as they are, and 0 with an error code
// is a run that failed, but 0 without an error becomes "not counted". A null database leaves the
// current database and its name untouched.
void core_SearchHistoryEntry::BuildFromSearchHistory(const SearchEntry_t& entry, unsigned number,
                                                     core_Database* database) {
    // The database first: moving to another database forgets counts.
    if (database) {
        core_Search::SetDatabase(database);
        database_name_ = prString(database->GetDatabaseInfo().GetId());
    }
    const prString statement(TextOf(entry.statement).c_str());
    const prString name(TextOf(entry.engineForm).c_str());
    // Records 0 with no error: never run.
    const bool run = !(entry.records == 0 && entry.errorCode == 0);
    SetSearch(statement, name, run ? static_cast<u32>(entry.records) : kNone, entry.occurrences, 0);
    if (!run)
        SetResults({SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0});
    SetErrorCode(entry.errorCode);
    number_ = number;
    // Set last, when texts, counts and number all agree with the core entry.
    linked_ = 1;
}

// Fills in what the core entry lacks and does not replace a statement or engine form it already
// has. Without a number, or when the number leads to no entry, nothing is written.
void core_SearchHistoryEntry::SaveSearch() {
    linked_ = 0;
    if (number_ == kNoNumber || number_ == 0)
        return;
    SearchEntry_t* entry = SrchHistSkipto(number_);
    if (!entry)
        return;
    if (!entry->statement)
        entry->statement = NewText(GetSearchString(prString()));
    if (!entry->engineForm) {
        const prString& name = GetName();
        entry = SrchHistSkipto(number_);  // parsing may not move the list, but be sure
        if (!name.IsEmpty() && entry)
            SrchHistCacheSearch(number_, NewText(name));
        // Storing the engine form may change the list, so the pointer is fetched again before the
        // counts are written through it.
        entry = SrchHistSkipto(number_);
    }
    if (!entry)
        return;
    // Counts already present stay unless this search carries error code 1. Records of 0 and -1
    // both mean that the entry has none yet.
    const bool hasCounts = entry->records != 0 && entry->records != -1;
    if (hasCounts && GetErrorCode() != 1)
        return;
    entry->records = static_cast<i32>(GetResults().records);
    entry->occurrences = GetResults().occurrences;
    entry->errorCode = GetErrorCode();
}

// SaveSearch would keep the counts of an earlier run, so they are written again here without that
// condition: an entry that held 12 and now finds 7 ends with 7. An uncounted result is stored as
// 0. The entry is looked up after SaveSearch, which may have changed the list.
void core_SearchHistoryEntry::SaveRunCounts() {
    const unsigned number = number_;
    SaveSearch();
    SearchEntry_t* entry = number == kNoNumber || number == 0 ? nullptr : SrchHistSkipto(number);
    if (!entry)
        return;
    entry->records = static_cast<i32>(CountOrZero(GetResults().records));
    entry->occurrences = static_cast<u32>(CountOrZero(GetResults().occurrences));
    entry->errorCode = GetErrorCode();
}

// Clears the sum in this object only; the core entry keeps its old counts until SaveRunCounts.
void core_SearchHistoryEntry::StartRun() {
    SetResults({0, 0, 0, 0, 0});
    SetErrorCode(0);
}

// Adds another search's counts, which may make that search run. An uncounted side adds nothing: 12
// and 30 give 42, uncounted and 30 give 30. The first non-zero broadened value and the first error
// code are the ones kept.
core_SearchHistoryEntry& core_SearchHistoryEntry::operator+=(core_Search& search) {
    HitCount_t sum = GetResults();
    const unsigned long records = CountOrZero(search.CountRecords());
    const unsigned long occurrences = CountOrZero(search.CountOccurances());
    sum.records = static_cast<u32>(CountOrZero(sum.records) + records);
    sum.occurrences = static_cast<u32>(CountOrZero(sum.occurrences) + occurrences);
    if (!sum.broadened)
        sum.broadened = static_cast<u32>(search.WasBroadened());
    SetResults(sum);
    if (GetErrorCode() == 0)
        SetErrorCode(search.GetErrorCode());
    if (linked_)
        SaveSearch();
    return *this;
}

// ---- the history -------------------------------------------------------------------------------

core_SearchHistory::core_SearchHistory(core_Database* database) : database_(database) {
    SrchHistInitialize();
    pActivate();
}

core_SearchHistory::~core_SearchHistory() {
    // The shared entry goes while the history is still active; deactivating and terminating then
    // undo the constructor's steps in reverse.
    delete shared_;
    pDeActivate();
    SrchHistTerminate();
}

void core_SearchHistory::pActivate() {
    SrchHistActivate();
}

void core_SearchHistory::pDeActivate() {
    SrchHistDeActivate();
}

unsigned core_SearchHistory::GetCount() const {
    return SrchHistGetCount();
}

void core_SearchHistory::Restart() {
    // An empty history would otherwise ask for the range 1 to 0.
    if (const unsigned count = GetCount())
        SrchHistDeleteRange(1, count);
}

// Each call refills the one shared object, so a reference from an earlier call shows the newest
// entry; CopyEntry gives an independent one. Where there is no entry, the object is empty,
// uncounted and without a number, so nothing can be saved from it.
core_SearchHistoryEntry& core_SearchHistory::operator[](unsigned i) {
    static const SearchEntry_t kEmpty{};
    if (!shared_)
        shared_ = new core_SearchHistoryEntry(core_Search(nullptr, prString(), prString()));
    const unsigned count = GetCount();
    const SearchEntry_t* entry = i <= count ? SrchHistSkipto(i + 1) : nullptr;
    shared_->BuildFromSearchHistory(entry ? *entry : kEmpty,
                                    entry ? i + 1 : core_SearchHistoryEntry::kNoNumber, database_);
    // BuildFromSearchHistory has just marked the object as linked, although no core entry stands
    // behind it.
    if (!entry)
        shared_->linked_ = 0;
    return *shared_;
}

core_SearchHistoryEntry core_SearchHistory::CopyEntry(unsigned i) {
    static const SearchEntry_t kEmpty{};
    const SearchEntry_t* entry = EntryNumbered(i + 1);
    return core_SearchHistoryEntry(entry ? *entry : kEmpty,
                                   entry ? i + 1 : core_SearchHistoryEntry::kNoNumber, database_);
}

std::string core_SearchHistory::GetStatement(unsigned i) const {
    return StatementOf(i + 1);
}

HitCount_t core_SearchHistory::GetResults(unsigned i) const {
    const SearchEntry_t* entry = EntryNumbered(i + 1);
    // Records 0 with no error: never run (as BuildFromSearchHistory reads it).
    if (!entry || (entry->records == 0 && entry->errorCode == 0))
        return {SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
    return {static_cast<u32>(entry->records), entry->occurrences, 0, 0, 0};
}

unsigned core_SearchHistory::GetErrorCode(unsigned i) const {
    const SearchEntry_t* entry = EntryNumbered(i + 1);
    return entry ? entry->errorCode : 0;
}

void core_SearchHistory::SetDatabase(core_Database* database) {
    database_ = database;
    if (shared_)
        shared_->SetDatabase(database);
}

// Each deletion moves the later entries down, so the following ranges are shifted by the number
// already deleted. For 0 to 1 and 4 to 5, the first call deletes entries 1 to 2, and the second
// deletes 3 to 4, which were 5 to 6 before. This relies on ascending ranges.
void core_SearchHistory::Delete(prMultipleRange& ranges) {
    unsigned long deleted = 0;
    for (unsigned i = 0; i < ranges.Count(); ++i) {
        unsigned long low = 0, high = 0;
        ranges.GetRange(i, low, high);
        if (low < deleted)
            continue;  // not ascending: the entries are gone already
        SrchHistDeleteRange(static_cast<u32>(low - deleted + 1),
                            static_cast<u32>(high - deleted + 1));
        deleted += high - low + 1;
    }
}

// Answers 1 at the first range for which the core's check is non-zero, and changes nothing.
int core_SearchHistory::CheckRange(prMultipleRange& ranges) {
    for (unsigned i = 0; i < ranges.Count(); ++i) {
        unsigned long low = 0, high = 0;
        ranges.GetRange(i, low, high);
        if (SrchHistCheckRange(static_cast<u32>(low + 1), static_cast<u32>(high + 1)))
            return 1;
    }
    return 0;
}

unsigned core_SearchHistory::Load(const char* file) {
    return SrchHistLoad(file);
}

// The core takes pairs of first and last entry, both included, and the number of pairs: the ranges
// 0 to 2 and 5 to 5 become 1, 3, 6, 6 with a count of 2. Null ranges stand for the whole history.
int core_SearchHistory::Save(const char* file, const char* description, prMultipleRange* ranges) {
    std::vector<u32> pairs;
    if (ranges) {
        for (unsigned i = 0; i < ranges->Count(); ++i) {
            unsigned long low = 0, high = 0;
            ranges->GetRange(i, low, high);
            pairs.push_back(static_cast<u32>(low + 1));
            pairs.push_back(static_cast<u32>(high + 1));
        }
    } else {
        pairs = {1u, GetCount()};
    }
    return SrchHistSave(file, static_cast<u32>(pairs.size() / 2), pairs.data(), description);
}

// The text is copied before its handle is freed. The reference stays good for this object's life,
// but the next call replaces its content.
const prString& core_SearchHistory::GetDescription(const char* file) {
    mmHandle text = SrchHistGetDescription(file);
    description_ = prString(TextOf(text).c_str());
    mmFree(text);
    return description_;
}

// What one Run shares with its two helpers. started runs parallel to entries, and both are indexed
// by position in the run, not by entry number.
struct core_SearchHistory::RunState {
    std::vector<unsigned> entries;       // history entries (from 0) in run order
    std::vector<bool> started;           // per entry: this run's sum begun
    std::vector<core_Database*> remote;  // the remote members
    core_Callback* progress = nullptr;
    core_Callback* searchCallback = nullptr;
    // Both count pairs of entry and member: 3 entries over 2 members make 6 steps.
    unsigned long long done = 0, toDo = 0;
    bool stopped = false;
};

// Adds one member's counts to entry k of the run and reports progress; false means the user
// cancelled. The sum lives in the core entry between calls, since operator[] rebuilds the shared
// object from it each time: members with 12 and 30 leave 12 after the first call and 42 after the
// second.
bool core_SearchHistory::AddRunCounts(RunState& run, size_t k, core_Search& search) {
    const unsigned i = run.entries[k];
    core_SearchHistoryEntry& entry = (*this)[i];
    // The counts an entry gets are this run's, summed over the members: the
    // first member's start from nothing, later members' add to them.
    if (!run.started[k]) {
        // Local and remote members arrive in mixed order, so the entry's own flag tells whether
        // old counts must be dropped first.
        entry.StartRun();
        run.started[k] = true;
    }
    entry += search;
    // Needed after the addition, because SaveSearch alone may leave an earlier count standing.
    entry.SaveRunCounts();
    ++run.done;
    if (!run.progress)
        return true;
    if (core_CallbackReport* report = run.progress->GetReport()) {
        // The number shown is the entry's place in the history, while the percentage follows the
        // steps: the first of 6 gives 16.
        report->SetNumberProcessed(i + 1);
        report->SetTotal(GetCount());
        report->SetPercent(Percent(run.done, run.toDo));
    }
    if (run.progress->Report())
        return true;
    SetError(ERR_WARNING);  // the user cancelled: what was added stays
    run.stopped = true;
    return false;
}

// Tries one entry on all remote members and returns the position to try next: the same one when a
// member is not ready, the following one when the entry is done, or kDone. Counts are added only
// once all members have answered, so a repeated try cannot add a member twice. With wait set,
// ready stays true and each call gets past its entry, which lets Run's last loop end.
size_t core_SearchHistory::ProcessNetworkDbs(RunState& run, size_t next, bool wait) {
    constexpr size_t kDone = static_cast<size_t>(-1);
    if (run.remote.empty() || run.stopped || next >= run.entries.size())
        return kDone;
    const SearchEntry_t* core = SrchHistSkipto(run.entries[next] + 1);
    if (!core)
        return next + 1 < run.entries.size() ? next + 1 : kDone;
    std::vector<std::unique_ptr<core_SearchHistoryEntry>> searches;
    bool ready = true;
    for (core_Database* member : run.remote) {
        std::unique_ptr<core_SearchHistoryEntry> search(
            new core_SearchHistoryEntry(*core, run.entries[next] + 1, nullptr));
        search->SetDatabase(member);
        search->SetCallback(run.searchCallback);
        // The remote engine answers a count it has; waiting, the count is
        // asked for and waited for. A search that failed is done too: its
        // error code goes into the entry.
        if (!search->Cache()) {
            // The base's CountRecords is called directly, since only the count is wanted here.
            if (wait)
                search->core_Search::CountRecords();
            else if (search->GetErrorCode() == 0)
                ready = false;
        }
        search->SetCallback(nullptr);
        searches.push_back(std::move(search));
    }
    if (!ready)
        return next;
    for (const auto& search : searches)
        if (!AddRunCounts(run, next, *search))
            return kDone;
    return next + 1 < run.entries.size() ? next + 1 : kDone;
}

// Counts the chosen entries in each local member, one after the other, and looks in on the remote
// members before each local search so that their answers are gathered meanwhile. A cancel ends the
// loops but keeps the counts already added. With no database there are no members, and no entry
// changes.
void core_SearchHistory::Run(core_Callback* progress, core_Callback* searchCallback,
                             prMultipleRange* ranges) {
    constexpr size_t kDone = static_cast<size_t>(-1);
    prMultipleRange all;
    // On an empty history GetCount() - 1 would wrap to a huge number, so the range stays empty.
    if (!ranges && GetCount() > 0)
        all.Add(0, GetCount() - 1);
    RunState run;
    run.entries = EntriesOf(ranges ? *ranges : all);
    run.started.assign(run.entries.size(), false);
    run.progress = progress;
    run.searchCallback = searchCallback;
    unsigned task = 0;
    if (progress)
        task = progress->CheckIn();
    std::vector<core_Database*> members, local;
    if (database_) {
        if (database_->GetType() == core_Database::Group) {
            for (unsigned m = 0; m < database_->Count(); ++m)
                members.push_back(database_->GetMember(m));
        } else {
            members.push_back(database_);
        }
    }
    for (core_Database* member : members) {
        if (member && member->GetType() == core_Database::Local)
            local.push_back(member);
        else if (member && member->GetType() == core_Database::Remote)
            run.remote.push_back(member);
    }
    run.toDo =
        static_cast<unsigned long long>(run.entries.size()) * (local.size() + run.remote.size());
    size_t remoteNext = run.remote.empty() || run.entries.empty() ? kDone : 0;
    for (core_Database* member : local) {
        for (size_t k = 0; k < run.entries.size() && !run.stopped; ++k) {
            if (remoteNext != kDone)
                remoteNext = ProcessNetworkDbs(run, remoteNext, false);
            if (run.stopped)
                break;
            const unsigned i = run.entries[k];
            const SearchEntry_t* core = SrchHistSkipto(i + 1);
            if (!core)
                continue;
            // A separate object is needed, because AddRunCounts refills the shared entry while it
            // reads this search's counts.
            core_SearchHistoryEntry copy(*core, i + 1, nullptr);
            copy.SetDatabase(member);
            copy.SetCallback(searchCallback);
            copy.core_Search::CountRecords();
            copy.SetCallback(nullptr);
            AddRunCounts(run, k, copy);
        }
        if (run.stopped)
            break;
    }
    // What the remote members have left is waited for, entry after entry.
    while (remoteNext != kDone && !run.stopped)
        remoteNext = ProcessNetworkDbs(run, remoteNext, true);
    if (progress)
        progress->CheckOut(task);
}

// ---- references -------------------------------------------------------------------------------

void core_SearchHistory::GetCapsuleHistory(const prString& statement, prStringArray& out) {
    // Gives a self-contained list: the entries the statement depends on, renumbered without gaps,
    // then the statement itself. With entry 2 "cat" and entry 5 "#2 OR dog", the statement "#5 AND
    // fish" gives "cat", "#1 OR dog" and "#2 AND fish".
    std::map<u32, std::string> slots;
    const std::string given(statement.GetPtr(), statement.GetSize());
    // The statement is not in the history, so a bound one past the last entry lets it refer to all
    // of them.
    CollectReferbacks(given, GetCount() + 1, slots);
    // The renumbering: the filled slots 1, 2, 3 ... in entry order, the
    // statement last.
    std::map<u32, u32> renumbered;
    u32 next = 0;
    for (const auto& slot : slots)
        renumbered[slot.first] = ++next;
    // Replaces the numbers of collected entries; a reference that was not collected stays as it
    // was written.
    auto rewrite = [&](const std::string& text) {
        std::string result;
        size_t at = 0;
        for (const Reference& r : References(text)) {
            result.append(text, at, r.start - at);
            at = r.start + r.length;
            const auto it = renumbered.find(r.number);
            if (it != renumbered.end() && r.number != 0)
                result += "#" + std::to_string(it->second);
            else
                result.append(text, r.start, r.length);
        }
        result.append(text, at, std::string::npos);
        return result;
    };
    unsigned index = 0;
    for (const auto& slot : slots) {
        // A null string is skipped, but its index is used up, so the remaining statements keep
        // their places.
        if (prString* s = out.At(index++))
            *s = prString(rewrite(slot.second).c_str());
    }
    if (prString* s = out.At(index))
        *s = prString(rewrite(given).c_str());
}

void core_SearchHistory::ResolveReferbacks(const prString& statement, prString& out) {
    std::set<u32> path;
    // The statement is copied before out is assigned, so both may be the same string.
    const std::string given(statement.GetPtr(), statement.GetSize());
    out = prString(Resolve(given, GetCount() + 1, false, path).c_str());
}

void core_SearchHistory::ResolveReferbacksAddParenthesis(const prString& statement, prString& out) {
    std::set<u32> path;
    const std::string given(statement.GetPtr(), statement.GetSize());
    // Parentheses go around each inserted entry, not around the whole statement.
    out = prString(Resolve(given, GetCount() + 1, true, path).c_str());
}
