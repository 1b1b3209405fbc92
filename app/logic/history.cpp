/*
 * Keeps the list of history items in step with the core's search history. An entry item holds a
 * number and reads its search from the core when asked, a member search owns its copy and carries
 * its parent's number, and a note holds text. Since numbers tie the two lists together, an entry
 * must be in the core before an item refers to it, and deleting must renumber the items that stay.
 * Load and RerunAll hand copies of stored statements to the runner with intermediate_ held at 0,
 * and Changed tells the command bus, if there is one, about edits.
 */
#include "app/logic/history.h"

#include <cstdarg>

#include "app/logic/runner.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"

namespace {

// The two program-wide item counters; neither ever hands out 0.
unsigned g_item_serial = 0;
// Items made before the first session note take this value as it stands, so it has to start at 1
// to be a valid serial.
unsigned g_session_serial = 1;

// After the largest unsigned value the count goes on at 1, so serials can repeat from then on.
unsigned Next(unsigned& counter) {
    if (++counter == 0)
        counter = 1;
    return counter;
}

// Puts both counters back to their starting values, so the next item gets serial 1 in session 1.
void ResetSerials() {
    g_item_serial = 0;
    g_session_serial = 1;
}
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, ResetSerials);

// Message number formatted with the arguments, at most 255 characters.
std::string FormatMessage(uiMessageSink& sink, int number, ...) {
    const std::string format = sink.MessageFormat(number);
    char text[kMessageSize];
    va_list args;
    va_start(args, number);
    FormatBounded(text, sizeof text, format.c_str(), args);
    va_end(args);
    return text;
}

// The file at the path exists (through the core's path mapping).
bool FileExists(const char* path) {
    NativeFileHandle slot = NativeFileHandleCreate(path);
    i64 time = 0;
    // Existence is judged by whether the file's update time can be read.
    const bool exists = NativeGetUpdateTime(slot, &time) == 0;
    NativeFileHandleDestroy(slot);
    return exists;
}

void RemoveFile(const char* path) {
    NativeFileHandle slot = NativeFileHandleCreate(path);
    NativeDeleteFile(slot);
    NativeFileHandleDestroy(slot);
}

}  // namespace

// ---- items ----------------------------------------------------------------------------------

uiHistoryItem::uiHistoryItem(Kind kind) : kind_(kind), serial_(Next(g_item_serial)) {
    // The counter moves before it is copied, so a session note carries the new serial while
    // earlier items keep the old one. Rerun compares the two to tell this session's searches from
    // older ones.
    if (kind == kSessionNote)
        Next(g_session_serial);
    session_serial_ = g_session_serial;
}

uiHistoryItem::~uiHistoryItem() = default;

// The readers of an entry item read the core entry as it stands: building
// the history's shared entry object for them would move it under whoever
// holds it (a list repainting while a search is copied or counted).
unsigned uiHistoryItem::GetStatus() {
    if (kind_ == kMemberSearch)
        return own_->GetErrorCode();
    // Item numbers begin at 1 and the core's indexes at 0, so number 3 is read at index 2. A
    // number outside the history falls through to 0.
    if (kind_ == kEntry && history_ && number_ >= 1 && number_ <= history_->GetCount())
        return history_->GetErrorCode(number_ - 1);
    return 0;
}

// Answers the search with a database set on it, ready to run, or null for a note or a number
// outside the history. A member search whose database is not in the session gets the session's own
// database instead and is still answered, so callers have to look at `found`, not only at the
// pointer, to know that the member is there.
core_Search* uiHistoryItem::GetEntry(int* found) {
    int dummy = 0;
    int& out = found ? *found : dummy;
    out = 0;
    if (kind_ == kMemberSearch) {
        core_Database* session = history_ ? history_->GetDatabase() : nullptr;
        core_Database* member =
            session ? session->GetMember(own_->GetDatabaseIds().GetPtr()) : nullptr;
        own_->SetDatabase(member ? member : session);
        out = member ? 1 : 0;
        return own_.get();
    }
    if (kind_ != kEntry || !history_ || number_ < 1 || number_ > history_->GetCount())
        return nullptr;
    // This is the history's shared entry object, so the pointer answered below stays on this entry
    // only until another one is asked for.
    core_SearchHistoryEntry& entry = (*history_)[number_ - 1];
    entry.SetDatabase(history_->GetDatabase());
    out = 1;
    return &entry;
}

HitCount_t uiHistoryItem::GetCounts() {
    if (kind_ == kMemberSearch)
        return own_->GetResults();
    if (kind_ == kEntry && history_ && number_ >= 1 && number_ <= history_->GetCount())
        return history_->GetResults(number_ - 1);
    return HitCount_t{};
}

std::string uiHistoryItem::GetSearchString() {
    if (kind_ == kMemberSearch)
        return own_->GetStatement().GetPtr();
    if (kind_ == kEntry && history_ && number_ >= 1 && number_ <= history_->GetCount())
        return history_->GetStatement(number_ - 1);
    return std::string();
}

// ---- the model --------------------------------------------------------------------------------

uiSearchHistory::uiSearchHistory(uiSearchHost& host, uiCommandBus* bus, int intermediate,
                                 int fastPhrase, unsigned phraseLimit)
    : host_(host),
      bus_(bus),
      intermediate_(intermediate ? 1 : 0),
      fast_phrase_(fastPhrase ? 1 : 0),
      phrase_limit_(phraseLimit) {}

// The core history goes first (its member is declared last), then the
// items.
uiSearchHistory::~uiSearchHistory() = default;

// The argument is not used: the core history takes the host's session database.
void uiSearchHistory::SetDatabase(uiBusSession* session) {
    (void)session;
    core_.SetDatabase(host_.SessionDatabase());
}

int uiSearchHistory::SetIntermediate(int request) {
    return intermediate_ = ApplyToggle(request, intermediate_);
}

int uiSearchHistory::SetFastPhraseSearch(int request) {
    return fast_phrase_ = ApplyToggle(request, fast_phrase_);
}

int uiSearchHistory::SetMemberSearches(int request) {
    return member_searches_ = ApplyToggle(request, member_searches_);
}

uiHistoryItem* uiSearchHistory::GetItem(unsigned index) {
    return index < items_.size() ? items_[index].get() : nullptr;
}

uiHistoryItem* uiSearchHistory::FindItem(unsigned serial) {
    for (auto& item : items_)
        if (item->serial_ == serial)
            return item.get();
    return nullptr;
}

unsigned uiSearchHistory::CurrentSessionSerial() {
    return g_session_serial;
}

void uiSearchHistory::ResetSerialsForTests() {
    ResetSerials();
}

// The list takes ownership. The pointer answered stays good while the list grows, because the
// items are allocated one by one, and ends when the item is erased.
uiHistoryItem* uiSearchHistory::Append(std::unique_ptr<uiHistoryItem> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
}

void uiSearchHistory::Changed(unsigned select) {
    if (bus_)
        bus_->NotifyHistoryChanged(select);
}

int uiSearchHistory::Message(int kind, int number, ...) {
    va_list args;
    va_start(args, number);
    const int answer = ShowMessageV(host_.Messages(), kind, 0, nullptr, number, args);
    va_end(args);
    return answer;
}

// Builds the item for a one-based entry number without putting it in the list. The label is the
// member's description when the database has exactly one member; any other count, including no
// database at all, gets the message for several.
std::unique_ptr<uiHistoryItem> uiSearchHistory::NewEntryItem(unsigned number) {
    std::unique_ptr<uiHistoryItem> item(new uiHistoryItem(uiHistoryItem::kEntry));
    item->number_ = number;
    item->history_ = &core_;
    core_Database* database = core_.GetDatabase();
    const unsigned members = database ? database->Count() : 0;
    item->database_count_ = static_cast<int>(members);
    item->label_ = members == 1 ? host_.MemberDescription(0)
                                : FormatMessage(host_.Messages(), kMsgSeveralDatabases);
    // Holds a long member description to the length that FormatMessage's buffer allows.
    if (item->label_.size() >= kMessageSize)
        item->label_.resize(kMessageSize - 1);
    return item;
}

void uiSearchHistory::StoreSearch(unsigned number, const core_Search& search) {
    // The run status stays the search's own: copying a search whose
    // statement does not parse parses it and puts the parser's code there.
    const unsigned status = search.GetErrorCode();
    // As a plain search: assigning an entry would keep its own number.
    core_[number - 1] = search;
    // Written after the copy, which may have put another code there. The record is reached by its
    // one-based number, not by the index used for the assignment.
    if (SearchEntry_t* entry = SrchHistSkipto(number))
        entry->errorCode = status;
}

void uiSearchHistory::AddSearch(core_Search& search) {
    // With 4 entries the search is stored as number 5 and the new item refers to that number. The
    // new item is made current before the change is announced, so listeners already find it.
    const unsigned count = core_.GetCount();
    StoreSearch(count + 1, search);
    Append(NewEntryItem(count + 1));
    current_ = LastIndex();
    Changed();
}

// The copy lives in the item and not in the core history, so the core's count and numbering stay
// as they are. The item carries its parent's number, which is how DeleteRange removes it together
// with the parent.
void uiSearchHistory::AddMemberSearch(core_Search& search, unsigned parentNumber,
                                      unsigned memberIndex) {
    std::unique_ptr<uiHistoryItem> item(new uiHistoryItem(uiHistoryItem::kMemberSearch));
    item->own_ = std::make_unique<core_SearchHistoryEntry>(static_cast<const core_Search&>(search));
    item->number_ = parentNumber;
    item->member_index_ = memberIndex;
    item->database_count_ = 1;
    item->history_ = &core_;
    if (core_Database* member = search.GetDatabase()) {
        const char* title = member->GetDatabaseInfo()[CFG_L03_TITLE];
        item->label_ = title ? title : "";
    }
    Append(std::move(item));
    current_ = LastIndex();
    Changed();
}

// Adds just the list item, for an entry the core already holds, as in Load. It neither moves
// current_ nor announces anything; that is left to the caller.
void uiSearchHistory::AddEntryItem(unsigned number) {
    Append(NewEntryItem(number));
}

void uiSearchHistory::AddNote(const char* text, uiHistoryItem::Kind kind) {
    std::unique_ptr<uiHistoryItem> item(new uiHistoryItem(kind));
    item->text_ = text ? text : "";
    Append(std::move(item));
    Changed();
}

// Puts another search behind an existing item, which keeps its place, serial and number. An index
// outside the list changes nothing and announces nothing.
void uiSearchHistory::ReplaceSearch(unsigned index, core_Search& search) {
    uiHistoryItem* item = GetItem(index);
    if (!item)
        return;
    current_ = index;
    if (item->kind_ == uiHistoryItem::kEntry) {
        if (item->number_ >= 1 && item->number_ <= core_.GetCount())
            StoreSearch(item->number_, search);
    } else if (item->own_.get() != &search) {
        // The caller may hand back the item's own search after changing it in place; then there is
        // nothing to copy and its address stays valid.
        item->own_ =
            std::make_unique<core_SearchHistoryEntry>(static_cast<const core_Search&>(search));
    }
    Changed();
}

void uiSearchHistory::ReplaceOrAdd(unsigned index, core_Search& search, unsigned parentNumber,
                                   unsigned memberIndex) {
    // Without an index the search becomes a new item: an entry of the core history when no parent
    // is given either, else a member search under that parent.
    if (index != uiHistoryItem::kNone)
        ReplaceSearch(index, search);
    else if (parentNumber == uiHistoryItem::kNone)
        AddSearch(search);
    else
        AddMemberSearch(search, parentNumber, memberIndex);
}

// ---- deleting
// ------------------------------------------------------------------------------------

int uiSearchHistory::DeleteRange(const prMultipleRange& ranges) {
    prMultipleRange range(ranges);
    // The caller's numbers begin at 1 and the core's at 0, so the copy is shifted down for
    // CheckRange and Delete, and back up before it is compared with item numbers.
    range.IncAll(-1);
    const bool asked = core_.CheckRange(range) != 0;
    // An answer of 7 ends the call with 0 while the core and the items are still untouched.
    if (asked && Message(kMsgQuestion, kMsgDeleteReferredEntries) == 7)
        return 0;
    core_.Delete(range);
    range.IncAll(1);

    // Counts the entry items erased so far, which is how far the numbers after them move down:
    // deleting 2 and 4 of five entries turns 3 into 2 and 5 into 3. Member searches are not
    // counted, since they share their parent's number. The items must stand in the order of their
    // numbers for this to work.
    unsigned removed = 0;
    for (std::size_t i = 0; i < items_.size();) {
        uiHistoryItem& item = *items_[i];
        if (item.IsNote()) {
            ++i;
            continue;
        }
        // The number is compared before it is lowered, so it is still the one the caller meant.
        if (range.Contains(item.number_)) {
            if (item.kind_ == uiHistoryItem::kEntry)
                ++removed;
            items_.erase(items_.begin() + static_cast<long>(i));
            continue;
        }
        item.number_ -= removed;
        // The core rewrote the parent's statement (its references moved):
        // the sub-search follows it and keeps its own counts.
        if (item.kind_ == uiHistoryItem::kMemberSearch && asked && removed != 0 &&
            item.number_ >= 1 && item.number_ <= core_.GetCount()) {
            core_Search& own = *item.own_;
            // Counting comes before the statement is replaced, so that GetResults below has this
            // search's own figures to carry over into SetSearch.
            own.CountRecords();
            core_SearchHistoryEntry& parent = core_[item.number_ - 1];
            const prString statement = parent.GetStatement();
            const prString name = parent.GetName();
            const HitCount_t counts = own.GetResults();
            own.SetSearch(statement, name, counts.records, counts.occurrences,
                          static_cast<int>(counts.broadened));
            own.SetErrorCode(1);
        }
        ++i;
    }
    TidyNotes();
    // current_ is an index, so while it is still in range it stays, even if another item now
    // stands there.
    if (current_ >= items_.size())
        current_ = LastIndex();
    Changed();
    return 1;
}

// Removes notes that have lost their searches, in one forward pass with two counters: entries
// since the last session note kept, and entries since the last load began. Only entry items count,
// not member searches. After an erase the index is not advanced, because the next item has moved
// into the gap.
void uiSearchHistory::TidyNotes() {
    unsigned sinceTrailer = 0, sinceLoad = 0;
    for (std::size_t i = 0; i < items_.size();) {
        switch (items_[i]->kind_) {
            case uiHistoryItem::kEntry:
                ++sinceTrailer;
                ++sinceLoad;
                break;
            case uiHistoryItem::kSessionNote:
                // A session note closes the entries before it, so it goes when there are none
                // since the previous one.
                if (sinceTrailer == 0) {
                    items_.erase(items_.begin() + static_cast<long>(i));
                    continue;
                }
                sinceTrailer = 0;
                break;
            case uiHistoryItem::kLoadStart:
                sinceLoad = 0;
                break;
            case uiHistoryItem::kLoadEnd:
                // The end note goes together with the item just before it. With i at 6, items 5
                // and 6 are erased and i becomes 5, where the following item now stands.
                if (sinceLoad == 0 && i > 0) {
                    items_.erase(items_.begin() + static_cast<long>(i - 1),
                                 items_.begin() + static_cast<long>(i + 1));
                    --i;
                    continue;
                }
                break;
            case uiHistoryItem::kMemberSearch:
                break;
        }
        ++i;
    }
}

// ---- files
// ------------------------------------------------------------------------------------------

int uiSearchHistory::Save(const char* path, const char* description,
                          const prMultipleRange* ranges) {
    // A file that was there before is left alone when the save fails: the
    // core writes a temporary file and puts it in place only when whole.
    const bool existed = path && FileExists(path);
    // Clears what earlier calls left behind, so that the code tested after the save belongs to the
    // save.
    ClearError();
    const unsigned mode = host_.SetSystemErrorMode(0);
    std::unique_ptr<prMultipleRange> range;
    if (ranges) {
        range = std::make_unique<prMultipleRange>(*ranges);
        // The core's ranges begin at 0; the shift is made on a copy, so the caller's range keeps
        // its numbers.
        range->IncAll(-1);
    }
    const int saved = path ? core_.Save(path, description ? description : "", range.get()) : 0;
    host_.SetSystemErrorMode(mode);
    // Success needs both the core's answer and a clear error code; a save that answers well but
    // leaves a code is reported as failed.
    if (saved && LastErrorCode() == 0) {
        ClearError();
        return 1;
    }
    ClearError();
    if (path && !existed && FileExists(path))
        RemoveFile(path);
    ClearError();
    Message(kMsgError, kMsgHistorySaveFailed, path ? path : "");
    return 0;
}

std::string uiSearchHistory::GetFileDescription(const char* path, int* found) {
    SrchHistActivate();
    mmHandle text = path ? SrchHistGetDescription(path) : nullptr;
    SrchHistDeActivate();
    if (found)
        *found = text ? 1 : 0;
    if (!text)
        return std::string();
    // The text is copied while its handle is locked, then the handle is unlocked and freed here.
    // `found` lets the caller tell an empty description from none at all.
    std::string description(static_cast<const char*>(mmLock(text)));
    mmUnlock(text);
    mmFree(text);
    return description;
}

// Reads the file's entries into the core history first, then runs them one by one and gives each
// one tried its item. With 3 entries there before and 2 loaded, n takes the values 4 and 5. A
// statement that does not parse is kept and marked as not run; any other failure ends the load,
// and the entries not reached are deleted again, so the core holds none without an item.
void uiSearchHistory::Load(const char* path, uiSearchRunner& runner) {
    const unsigned before = core_.GetCount();
    core_.Load(path);
    ClearError();
    const unsigned after = core_.GetCount();
    // Whether anything was loaded is judged by the count alone, the core's error having been
    // cleared.
    if (after == before) {
        Message(kMsgWarning, kMsgHistoryNothingLoaded, path ? path : "");
        return;
    }
    // A history of more entries than the limit comes only from one long
    // session: it loads into an empty history; added to entries already
    // there it may not pass the limit.
    if (after > kMostEntries && before != 0) {
        Message(kMsgWarning, kMsgHistoryTooLong, static_cast<int>(kMostEntries));
        // The old count is also the index of the first loaded entry: with 3 before and 5 after,
        // indexes 3 and 4 go.
        prMultipleRange loaded(before, after - 1);
        core_.Delete(loaded);
        return;
    }

    // The setting is held at 0 while the statements run and put back at the end, so a return added
    // below this point has to restore it too.
    const int intermediate = intermediate_;
    intermediate_ = 0;
    AddNote(FormatMessage(host_.Messages(), kMsgHistoryLoadStart, path).c_str(),
            uiHistoryItem::kLoadStart);
    std::unique_ptr<uiSearchProgress> busy = host_.BeginBusy(1);
    unsigned result = 0;
    bool ok = false;
    unsigned n = before + 1;
    for (; n <= after; ++n) {
        // A copy of its own: the shared entry may move while the copy is
        // made (its statement is parsed, and the lists repaint meanwhile).
        core_SearchHistoryEntry copy = core_.CopyEntry(n - 1);
        result = runner.RunMemberSearches(copy, busy.get(), n);
        // The item is added whatever the member searches answered, so LastIndex names this entry's
        // item both for the run and for the replacements below.
        AddEntryItem(n);
        if (result == kRunDone)
            result = runner.RunEntry(copy.GetStatement().GetPtr(), busy.get(), 0, LastIndex(), 0);
        else
            ReplaceSearch(LastIndex(), copy);
        // Holds the outcome of the latest entry only: if the last statement does not parse,
        // current_ is not moved to it after the loop.
        ok = result == kRunDone;
        if (result == kRunNoParse) {
            copy.SetErrorCode(kStatusNotRun);
            ReplaceSearch(LastIndex(), copy);
            continue;
        }
        if (result != kRunDone)
            break;
    }
    busy.reset();
    ReportSearchError(bus_, result, nullptr);
    // n is the one-based number of the entry that failed, so as an index it names the one after
    // it. Failing at number 5 of 8 deletes indexes 5 to 7, which are numbers 6 to 8. After a full
    // pass n is past the count and nothing is deleted.
    if (n < after) {
        // Entries after the one that failed never ran.
        prMultipleRange unrun(n, after - 1);
        core_.Delete(unrun);
    }
    AddNote(FormatMessage(host_.Messages(), kMsgHistoryLoadEnd, path).c_str(),
            uiHistoryItem::kLoadEnd);
    if (ok) {
        // The note just added is the last item, so the last search stands one before it.
        current_ = LastIndex() - 1;
        Changed(current_);
    }
    intermediate_ = intermediate;
}

// ---- running again
// ---------------------------------------------------------------------------------

int uiSearchHistory::RerunAll(uiSearchRunner& runner) {
    // Taken once before the loop, because statements are added as new entries on the way; reading
    // the count again would run those too.
    const unsigned count = core_.GetCount();
    if (count > kMostRerun) {
        Message(kMsgWarning, kMsgRerunTooMany, static_cast<int>(kMostEntries));
        return kRefused;
    }
    const int intermediate = intermediate_;
    intermediate_ = 0;
    std::unique_ptr<uiSearchProgress> busy = host_.BeginBusy(1);
    unsigned result = 0;
    bool ok = false;
    for (unsigned i = 0; i < count; ++i) {
        core_SearchHistoryEntry copy = core_.CopyEntry(i);
        result =
            runner.RunEntry(copy.GetStatement().GetPtr(), busy.get(), 1, uiHistoryItem::kNone, 0);
        ok = result == kRunDone;
        if (result == kRunNoParse) {
            copy.SetErrorCode(kStatusNotRun);
            AddSearch(copy);
            continue;
        }
        if (result != kRunDone)
            break;
    }
    busy.reset();
    ReportSearchError(bus_, result, nullptr);
    intermediate_ = intermediate;
    // The answer follows the last entry run, so an empty history, or a last statement that does
    // not parse, gives 0 and the final selection is not announced.
    if (!ok)
        return 0;
    current_ = LastIndex();
    Changed(current_);
    return 1;
}

// Runs one item's search again, in place when it belongs to this session and as a new entry when
// it comes from an earlier one. kRunDone is also the answer when there is nothing to run: no such
// item, a note, no search behind it, or a search this session has already counted.
unsigned uiSearchHistory::Rerun(unsigned index, uiSearchRunner& runner) {
    uiHistoryItem* item = GetItem(index);
    if (!item || item->IsNote())
        return kRunDone;
    const bool thisSession = item->session_serial_ == g_session_serial;
    if (!thisSession)
        index = uiHistoryItem::kNone;  // an earlier session's search goes into a new entry
    const unsigned status = item->GetStatus();
    int found = 0;
    core_Search* entry = item->GetEntry(&found);
    if (!entry || (thisSession && status == kStatusCounted))
        return kRunDone;
    // The text is copied now, since the pointer may be to the history's shared entry object, which
    // can move during the run.
    const std::string statement = entry->GetStatement().GetPtr();

    const int intermediate = intermediate_;
    intermediate_ = 0;
    unsigned result = kRunDone;
    if (item->kind_ == uiHistoryItem::kMemberSearch) {
        if (!found) {
            // An answer of 7 marks the search as not run and reports a cancelled run; any other
            // answer runs the statement.
            if (Message(kMsgQuestion, kMsgMemberMissing) == 7) {
                item->own_->SetErrorCode(kStatusNotRun);
                Changed();
                result = kRunCancelled;
            } else {
                std::unique_ptr<uiSearchProgress> busy = host_.BeginBusy(1);
                result = runner.RunEntry(statement, busy.get(), 1, index, 1);
            }
        }
    } else {
        std::unique_ptr<uiSearchProgress> busy = host_.BeginBusy(1);
        result =
            runner.RunEntry(statement, busy.get(), index == uiHistoryItem::kNone ? 1 : 0, index, 1);
    }
    intermediate_ = intermediate;
    current_ = index == uiHistoryItem::kNone ? LastIndex() : index;
    return result;
}
