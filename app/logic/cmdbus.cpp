/*
 * Carries numbered commands from senders to registered receivers, either at once or through a
 * queue. Dispatch walks the chain of a command by index and counts the walks in walking_, which
 * tells Unregister whether to empty a node or erase it; Compact then clears the empty ones behind
 * the head when the last walk ends. Post copies a record with its marked texts, and DrainPosted
 * feeds the copies through the same Dispatch. The option and dictionary services skip the chains
 * and call the host or session directly, with Guard in place of the reserve check in Dispatch.
 */
#include "app/logic/cmdbus.h"

#include <algorithm>
#include <cstring>

// ---- event records ------------------------------------------------------------

uiCommand& uiCommand::Arg(uptr value) {
    // count_ starts at 1 for the command number, so seven arguments fit; an eighth is dropped
    // without a sign.
    if (count_ < kWords)
        words_[count_++] = value;
    return *this;
}

uiCommand& uiCommand::Text(const char* text) {
    // The mark is set before Arg advances count_, so bit and word share an index: a first text
    // sets bit 1 and fills word 1.
    if (count_ < kWords)
        texts_ |= 1u << count_;
    return Arg(reinterpret_cast<uptr>(text));
}

void uiCommand::SetWord(int i, uptr value) {
    if (i < 0 || i >= kWords)
        return;
    words_[i] = value;
    // On a fresh record, SetWord(5, v) makes the count 6 and leaves words 1 to 4 zero.
    if (i >= count_)
        count_ = i + 1;
}

int ApplyToggle(int request, int state) {
    switch (request) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return state ? 0 : 1;
        default:
            return state;
    }
}

// ---- the bus ---------------------------------------------------------------------------

uiCommandBus::uiCommandBus(uiBusHost& host, uiBusHistory* history)
    : host_(host), history_(history) {
    for (auto& chain : chains_)
        chain.resize(1);  // every chain has its head
}

uiCommandBus::~uiCommandBus() = default;

// Requests that run without the reserve: the cheap ones, the ones that free
// memory or end something, and those that must work when memory is short.
bool uiCommandBus::ReserveExempt(unsigned id) {
    static constexpr unsigned kExempt[] = {cmd::Quit,
                                           cmd::ClearBrowseHistory,
                                           cmd::CloseGraphicWindow,
                                           cmd::CloseHotlinkWindow,
                                           cmd::ShowSearchScreen,
                                           cmd::QueryTermScreenState,
                                           cmd::WaitForStartupDialog,
                                           cmd::NewSession,
                                           cmd::ResetTocLayout,
                                           cmd::SetEntryText,
                                           cmd::ShowAbout,
                                           cmd::ReportSearchError,
                                           cmd::SearchSelectedTerms,
                                           cmd::ClearSelectedTerms,
                                           cmd::QueryRecordState,
                                           cmd::GoToSearchScreen,
                                           cmd::ResetTermScreen,
                                           cmd::GetEntryText,
                                           cmd::FocusPane,
                                           cmd::ChooseLanguage,
                                           cmd::ShowSearchScreenAlias,
                                           cmd::CloseGuideWindow};
    if (id <= kLastNotification)
        return true;
    return std::find(std::begin(kExempt), std::end(kExempt), id) != std::end(kExempt);
}

void uiCommandBus::Register(unsigned id, void* receiver, Handler handler) {
    if (id >= kCommands || !receiver || !handler)
        return;
    std::vector<Node>& chain = chains_[id];
    // An emptied head is reused only when nothing follows it; with later receivers in the chain,
    // filling it would let the newcomer run ahead of them.
    if (chain.size() == 1 && !chain[0].receiver) {
        chain[0] = {receiver, handler};
        return;
    }
    chain.push_back({receiver, handler});
}

void uiCommandBus::Unregister(unsigned id, const void* receiver) {
    if (id >= kCommands || !receiver)
        return;
    std::vector<Node>& chain = chains_[id];
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].receiver != receiver)
            continue;
        // The head stays (later registrations go behind it); a node under a
        // walk stays until the walk is over, so the walk never loses its place.
        if (i == 0 || walking_[id] > 0)
            chain[i] = Node{};
        else
            chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void uiCommandBus::UnregisterAll(const void* receiver) {
    for (unsigned id = 0; id < kCommands; ++id) {
        // Unregister removes one registration per call, so this repeats until the count stops
        // falling. It falls even during a walk, since an emptied node is not counted.
        for (;;) {
            unsigned before = ReceiverCount(id);
            Unregister(id, receiver);
            if (ReceiverCount(id) == before)
                break;
        }
    }
}

void uiCommandBus::Compact(unsigned id) {
    std::vector<Node>& chain = chains_[id];
    chain.erase(std::remove_if(chain.begin() + 1, chain.end(),
                               [](const Node& n) { return n.receiver == nullptr; }),
                chain.end());
}

unsigned uiCommandBus::ReceiverCount(unsigned id) const {
    if (id >= kCommands)
        return 0;
    unsigned n = 0;
    for (const Node& node : chains_[id])
        n += node.receiver ? 1 : 0;
    return n;
}

int uiCommandBus::Guard() {
    if (!enabled_ || !reserve_check_)
        return 1;
    return host_.TakeReserve(kReserveKB);
}

// 1. The reserve (unless exempt or switched off); without it nothing runs.
// 2. The chain from its head, empty nodes skipped; a request ends at the
//    first answer other than -1 (0 included).
// 3. Every receiver passed, or a notification: 0.
// 4. Nobody there for a request: the warning (when switched on), 0.
intptr_t uiCommandBus::Dispatch(uiCommand& record) {
    const unsigned id = record.Id();
    if (enabled_ && reserve_check_ && !ReserveExempt(id)) {
        if (!host_.TakeReserve(kReserveKB))
            return 0;
    }
    bool ran = false;
    if (id < kCommands) {
        // A count rather than a flag, because a handler may send the same command again; only the
        // outermost walk may compact, or an outer index would point at the wrong node.
        ++walking_[id];
        intptr_t answer = 0;
        bool answered = false;
        // By index, re-reading the size: handlers may register more receivers.
        for (std::size_t i = 0; i < chains_[id].size(); ++i) {
            // A copy, since the handler may register for this command and make the vector
            // reallocate, or unregister and empty the node.
            Node node = chains_[id][i];
            if (!node.receiver)
                continue;
            ran = true;
            answer = node.handler(node.receiver, record);
            if (record.Id() > kLastNotification && answer != kPass) {
                answered = true;
                break;
            }
        }
        if (--walking_[id] == 0)
            Compact(id);
        if (answered)
            return answer;
    }
    // A request that every receiver passed has ran set and gives no warning; a number of kCommands
    // or above has no chain and, while the bus is enabled, does.
    if (!ran && id > kLastNotification && enabled_)
        host_.WarnNoHandler(id);
    return 0;
}

void uiCommandBus::Post(const uiCommand& record) {
    auto posted = std::make_unique<Posted>();
    posted->record = record;
    // Only marked texts are duplicated. Other pointers are queued as bare words, so what they
    // point at must still exist when the queue is drained.
    for (int i = 1; i < record.Count(); ++i) {
        const char* text = record.IsText(i) ? record.TextAt(i) : nullptr;
        if (!text)
            continue;
        std::size_t length = std::strlen(text);
        auto copy = std::make_unique<char[]>(length + 1);
        std::memcpy(copy.get(), text, length + 1);
        // The record was copied with its text marks, so only the pointer has to change; the buffer
        // lives as long as posted.
        posted->record.SetWord(i, reinterpret_cast<uptr>(copy.get()));
        posted->texts.push_back(std::move(copy));
    }
    posted_.push_back(std::move(posted));
}

void uiCommandBus::DrainPosted() {
    if (draining_)
        return;
    draining_ = 1;
    // What handlers post meanwhile waits for the next drain, so a handler
    // that posts cannot keep one drain going for ever.
    std::size_t due = posted_.size();
    while (due-- > 0 && !posted_.empty()) {
        // Taken off the queue before it runs, so handlers can post meanwhile; the record and its
        // texts are freed at the end of this pass, so a handler must copy a text it wants to keep.
        std::unique_ptr<Posted> next = std::move(posted_.front());
        posted_.pop_front();
        Dispatch(next->record);
    }
    draining_ = 0;
}

int uiCommandBus::SetEnabled(int on) {
    int old = enabled_;
    enabled_ = on;
    return old;
}

int uiCommandBus::SetReserveCheck(int on) {
    int old = reserve_check_;
    reserve_check_ = on;
    return old;
}

void uiCommandBus::SetPendingHistory(const char* name) {
    pending_history_ = name ? name : "";
    history_pending_ = name ? 1 : 0;
}

int uiCommandBus::LoadPendingHistory() {
    if (history_pending_) {
        // Cleared before the load, and the name copied, so that a handler of the load can set
        // another pending name without disturbing this one, or call back here without a second
        // load.
        history_pending_ = 0;
        std::string name = pending_history_;
        LoadHistory(name.c_str());
    }
    return 1;
}

// ---- plain services -------------------------------------------------------------

unsigned uiCommandBus::GetMarkedCount() {
    return session_ ? session_->MarkedCount() : 0;
}

unsigned uiCommandBus::GetHistoryCount() {
    return history_ ? history_->Count() : 0;
}

int uiCommandBus::SetIntermediate(int request) {
    return history_ ? history_->SetIntermediate(request) : 0;
}

int uiCommandBus::SetFastPhraseSearch(int request) {
    return history_ ? history_->SetFastPhraseSearch(request) : 0;
}

int uiCommandBus::SetMemberSearches(int request) {
    return history_ ? history_->SetMemberSearches(request) : 0;
}

int uiCommandBus::OpenDatabases() {
    return host_.OpenDatabases();
}

int uiCommandBus::EditShowOptions(void* owner) {
    return Guard() ? host_.EditOutputOptions(0, owner, session_) : 0;
}

int uiCommandBus::EditPrintOptions(void* owner) {
    return Guard() ? host_.EditOutputOptions(1, owner, session_) : 0;
}

int uiCommandBus::EditDownloadOptions(void* owner) {
    return Guard() ? host_.EditOutputOptions(2, owner, session_) : 0;
}

int uiCommandBus::PositionDictionary(const char* text) {
    // The session is tested first, so no reserve is taken when there is nothing to position.
    if (!session_ || !Guard())
        return 0;
    return session_->PositionDictionary(text);
}
