// Kept server replies: one store of whole replies (copies of their messages)
// that the remote objects read again instead of asking the server, with one
// least-recently-used policy and one tie to the memory manager.
//
// An entry is one reply of one or more messages, under an owner (the object
// that asked) and a key text; what else decides which lookups an entry
// answers (ranges of terms, records, paths) the users keep beside it, in a
// table of their own indexed like the entries, emptied through Dropped.
//
// A reply is taken message by message into a Filling and becomes an entry
// only when committed whole: a reply refused half-way (a damaged record
// jumps out of the reader, the server fails the request) leaves nothing.
//
// Room: at most `maxEntries` entries and a byte budget, the smaller of the
// cache's own figure and a quarter of the memory manager's budget; a new
// entry sends the least recently used ones away until it fits (the newest
// reply is kept even when it alone passes the budget: its reader needs it).
// Every kept message is registered with the memory manager's notifier (class
// 1): when memory is short the manager takes a whole entry back, and the
// next lookup asks the server again. While an entry is read (Reading) its
// messages are kept from the notifier.
//
// Statistics (hits, misses, stores, evictions, reclaims) are for the
// benchmarks and the tests. Single-threaded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/remote/message.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct ReplyCacheStats {
    u64 hits;       // lookups a kept reply answered
    u64 misses;     // lookups that had to ask the server
    u64 stores;     // replies kept
    u64 evictions;  // entries sent away for room (entries or bytes)
    u64 reclaims;   // entries the memory manager's notifier took back
    u32 entries;    // entries held now
    u32 bytes;      // the bytes of their messages
};

class ReplyCache {
  public:
    // One kept message of a reply.
    struct Message {
        mmHandle copy;
        u32 length;
        u32 records;
    };

    // Entry indexes run from 0 to Capacity() - 1; kNone is no entry.
    static constexpr u32 kNone = 0xFFFFFFFFu;

    ReplyCache(u32 maxEntries, u32 budgetBytes);
    virtual ~ReplyCache();
    ReplyCache(const ReplyCache&) = delete;
    ReplyCache& operator=(const ReplyCache&) = delete;

    // A reply being taken. Append copies the current message (the one
    // SetResponse took last, whose header is given); Commit makes the copies
    // an entry and answers its index. Copies never committed are freed.
    class Filling {
      public:
        Filling(ReplyCache* cache, i32 owner, std::string key);
        ~Filling();
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;
        void Append(const PQRL_MSGHDR* header);
        u32 Commit();
        // Frees what was taken (the server refused the reply).
        void Clear();
        bool Empty() const { return messages_.empty(); }

      private:
        ReplyCache* cache_;
        i32 owner_;
        std::string key_;
        std::vector<Message> messages_;
    };

    // Keeps an entry's messages from the notifier while they are read (a
    // reader may allocate, and an allocation may run the notifier).
    class Reading {
      public:
        Reading(ReplyCache* cache, u32 index);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

      private:
        ReplyCache* cache_;
        std::vector<mmHandle> held_;
    };

    u32 Capacity() const { return static_cast<u32>(entries_.size()); }
    bool Used(u32 index) const { return entries_[index].used; }
    // Whether the entry is used and the owner's (under exactly that key).
    bool Matches(u32 index, i32 owner) const;
    bool Matches(u32 index, i32 owner, const std::string& key) const;
    const std::vector<Message>& Messages(u32 index) const { return entries_[index].messages; }
    // The records of every message of the entry.
    u32 Records(u32 index) const;

    // Makes the message holding record n of the entry the current reply
    // (SetResponse) and answers n within that message; kNone past the end.
    u32 Select(u32 index, u32 n) const;

    // A lookup the entry answered (it becomes the most recently used), or one
    // no entry answered.
    void Hit(u32 index);
    void Miss() { ++stats_.misses; }

    void Drop(u32 index);
    void DropAll();
    // Forgets every entry without freeing its messages (the memory manager's
    // own test reset frees them).
    void Abandon();

    // Changes whenever an entry goes: an index remembered under an older
    // generation may name another reply now.
    u32 Generation() const { return generation_; }

    ReplyCacheStats Stats() const { return stats_; }

    // The notifier's work: drops the entry holding the message, or every
    // entry when it is null.
    void Reclaim(mmHandle message);

  protected:
    // The entry is going: the user empties what it keeps beside it.
    virtual void Dropped(u32) {}

  private:
    struct Entry {
        bool used = false;
        i32 owner = 0;
        std::string key;
        u64 stamp = 0;
        u32 bytes = 0;
        std::vector<Message> messages;
    };

    static void Notified(void* user, u32 level, mmHandle message);
    u32 Budget() const;
    u32 MakeRoom(u32 bytes);
    u32 Commit(i32 owner, std::string* key, std::vector<Message>* messages);

    std::vector<Entry> entries_;
    u32 budgetBytes_;
    u32 notifier_;
    u64 clock_ = 0;
    u32 generation_ = 0;
    ReplyCacheStats stats_{};
};

// The cache with the users' own record beside each entry, emptied (set to
// a fresh Meta) whenever its entry goes.
template <class Meta>
class KeyedReplyCache : public ReplyCache {
  public:
    KeyedReplyCache(u32 maxEntries, u32 budgetBytes)
        : ReplyCache(maxEntries, budgetBytes), meta_(maxEntries) {}
    // Keeps the current message (null: a reply of no messages) under the
    // owner and key with its record; answers the entry, or kNone when the
    // memory manager took it back at once.
    u32 Keep(i32 owner, std::string key, const PQRL_MSGHDR* message, Meta meta) {
        Filling filling(this, owner, std::move(key));
        if (message != nullptr)
            filling.Append(message);
        const u32 index = filling.Commit();
        if (!Used(index))
            return kNone;
        meta_[index] = std::move(meta);
        return index;
    }
    Meta& operator[](u32 index) { return meta_[index]; }
    const Meta& operator[](u32 index) const { return meta_[index]; }

  protected:
    void Dropped(u32 index) override { meta_[index] = Meta{}; }

  private:
    std::vector<Meta> meta_;
};
