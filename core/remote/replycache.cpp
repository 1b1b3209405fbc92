// Kept server replies.
#include "core/remote/replycache.h"

#include <cstring>
#include <utility>

namespace {

// Keeps copies of server replies in a fixed set of entries, each tied to an owner and a key. A
// Filling gathers the messages of one reply, and Commit moves them into an entry, first dropping
// the least recently used ones if entries or bytes run short. Stored copies are registered with a
// memory manager notifier, through which Reclaim gives entries back; a Reading suspends that for
// the entry it uses. Drop keeps the counts in step with the entries.
constexpr u32 kCategory = 5;
// The share of the memory manager's budget one cache may hold.
constexpr u32 kBudgetShare = 4;

void FreeMessages(std::vector<ReplyCache::Message>* messages) {
    for (const ReplyCache::Message& m : *messages)
        mmFree(m.copy);
    messages->clear();
}

}  // namespace

// A maxEntries of 0 becomes 1, so MakeRoom can always end with an entry to give. The manager holds
// this object's address, which Notified casts back.
ReplyCache::ReplyCache(u32 maxEntries, u32 budgetBytes)
    : entries_(maxEntries == 0 ? 1 : maxEntries),
      budgetBytes_(budgetBytes),
      notifier_(mmCheckInNotify(1, this, Notified)) {}

ReplyCache::~ReplyCache() {
    // Checked out before the copies are freed. They are freed directly, not through Drop, so
    // Dropped is not called during destruction.
    mmCheckOutNotify(notifier_);
    for (Entry& e : entries_)
        FreeMessages(&e.messages);
}

// ---- taking a reply -----------------------------------------------------------------------------

ReplyCache::Filling::Filling(ReplyCache* cache, i32 owner, std::string key)
    : cache_(cache), owner_(owner), key_(std::move(key)) {}

ReplyCache::Filling::~Filling() {
    FreeMessages(&messages_);
}

void ReplyCache::Filling::Append(const PQRL_MSGHDR* header) {
    // The copy is ours, not the notifier's, until the reply is whole.
    Message m{mmAlloc(header->length, MM_SINGLE, kCategory, 0), header->length, header->nrecs};
    // The copy starts at the header, KRS_HEADER_SIZE bytes before the body, so length counts the
    // header too.
    std::memcpy(m.copy, header->body - KRS_HEADER_SIZE, m.length);
    messages_.push_back(m);
}

void ReplyCache::Filling::Clear() {
    FreeMessages(&messages_);
}

u32 ReplyCache::Filling::Commit() {
    return cache_->Commit(owner_, &key_, &messages_);
}

u32 ReplyCache::Budget() const {
    // With 2,000,000 bytes free and used together the share is 500,000, which then caps a larger
    // budgetBytes_.
    const u32 share = mmNBytes(MM_NB_FREE | MM_NB_USED) / kBudgetShare;
    return budgetBytes_ < share ? budgetBytes_ : share;
}

// Sends the least recently used entries away until a reply of `bytes` fits;
// answers the free entry it is to take.
u32 ReplyCache::MakeRoom(u32 bytes) {
    const u32 budget = Budget();
    for (;;) {
        u32 freeEntry = kNone, oldest = kNone;
        for (u32 i = 0; i < Capacity(); ++i) {
            if (!entries_[i].used) {
                if (freeEntry == kNone)
                    freeEntry = i;
            } else if (oldest == kNone || entries_[i].stamp < entries_[oldest].stamp) {
                oldest = i;
            }
        }
        const bool fits = stats_.bytes + bytes <= budget;
        // With a budget of 100, entries of 60 (the oldest) and 30 and a reply of 50, dropping the
        // 60 leaves 80, which fits. A reply above the whole budget is still stored, once no used
        // entry is left.
        if (freeEntry != kNone && (fits || oldest == kNone))
            return freeEntry;
        ++stats_.evictions;
        Drop(oldest);
    }
}

u32 ReplyCache::Commit(i32 owner, std::string* key, std::vector<Message>* messages) {
    u32 bytes = 0;
    for (const Message& m : *messages)
        bytes += m.length;
    const u32 index = MakeRoom(bytes);
    Entry& e = entries_[index];
    e.used = true;
    e.owner = owner;
    e.key = std::move(*key);
    e.stamp = ++clock_;
    e.bytes = bytes;
    e.messages = std::move(*messages);
    // The entry owns the copies now; the empty list keeps the Filling's destructor from freeing
    // them as well.
    messages->clear();
    ++stats_.stores;
    ++stats_.entries;
    stats_.bytes += bytes;
    // Registering may run the notifier, which may take this very entry back:
    // the users look an entry up again after storing it.
    const std::vector<Message> kept = e.messages;
    // Walks a copy of the list, since a Drop during registration empties e.messages.
    for (const Message& m : kept)
        mmNotifyMe(m.copy, notifier_);
    return index;
}

// ---- reading
// -------------------------------------------------------------------------------------

ReplyCache::Reading::Reading(ReplyCache* cache, u32 index) : cache_(cache) {
    for (const Message& m : cache->entries_[index].messages) {
        // Noted so that the destructor can register the same handles again without looking the
        // entry up.
        held_.push_back(m.copy);
        mmNotifyMe(m.copy, 0);
    }
}

ReplyCache::Reading::~Reading() {
    for (mmHandle h : held_)
        mmNotifyMe(h, cache_->notifier_);
}

bool ReplyCache::Matches(u32 index, i32 owner) const {
    return entries_[index].used && entries_[index].owner == owner;
}

bool ReplyCache::Matches(u32 index, i32 owner, const std::string& key) const {
    return Matches(index, owner) && entries_[index].key == key;
}

u32 ReplyCache::Records(u32 index) const {
    u32 n = 0;
    for (const Message& m : entries_[index].messages)
        n += m.records;
    return n;
}

// Finds the message holding record n of the whole reply and answers the record's place within it.
// With messages of 3 and 5 records, n = 4 selects the second and answers 1; past the end the
// answer is kNone.
u32 ReplyCache::Select(u32 index, u32 n) const {
    for (const Message& m : entries_[index].messages) {
        if (n < m.records) {
            SetResponse(m.copy, m.length);
            return n;
        }
        n -= m.records;
    }
    return kNone;
}

void ReplyCache::Hit(u32 index) {
    entries_[index].stamp = ++clock_;
    ++stats_.hits;
}

// ---- letting go
// ------------------------------------------------------------------------------------

void ReplyCache::Drop(u32 index) {
    Entry& e = entries_[index];
    if (!e.used)
        return;
    stats_.bytes -= e.bytes;
    --stats_.entries;
    FreeMessages(&e.messages);
    e = Entry{};
    ++generation_;
    // Called last, when the entry is blank and the counts and generation_ are up to date.
    Dropped(index);
}

void ReplyCache::DropAll() {
    for (u32 i = 0; i < Capacity(); ++i)
        Drop(i);
}

void ReplyCache::Abandon() {
    notifier_ = 0;  // gone with the manager's reset too
    for (u32 i = 0; i < Capacity(); ++i) {
        // The handles are forgotten, not freed, as the manager's reset took the copies. Drop then
        // has nothing to free but still corrects the counts.
        entries_[i].messages.clear();
        Drop(i);
    }
}

// A null message gives up every used entry; otherwise the entry holding that copy goes, with all
// its other messages.
void ReplyCache::Reclaim(mmHandle message) {
    for (u32 i = 0; i < Capacity(); ++i) {
        if (!entries_[i].used)
            continue;
        if (message == nullptr) {
            ++stats_.reclaims;
            Drop(i);
            continue;
        }
        for (const Message& m : entries_[i].messages)
            if (m.copy == message) {
                ++stats_.reclaims;
                Drop(i);
                // Leaves at once, because Drop has emptied the list this loop was walking.
                return;
            }
    }
}

void ReplyCache::Notified(void* user, u32, mmHandle message) {
    static_cast<ReplyCache*>(user)->Reclaim(message);
}
