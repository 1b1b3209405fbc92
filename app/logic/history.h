// The program's search history: the numbered entries of the object layer's
// history (statements, results, history files) and the list the history
// pane shows of them, one item per entry, lettered member sub-searches, and
// notes that mark a new database session and the start and end of a loaded
// file.
//
// The model owns the three switches that shape how searches run
// (intermediate results, fast phrase search with its phrase limit, member
// sub-searches), takes the runner's results, deletes ranges of entries,
// saves and loads history files and runs entries again. Every change is
// announced with command 78, which the history pane answers by refreshing
// its list.
//
// Win32-free: message boxes go to a uiMessageSink, the busy indication and
// the session's database come through uiSearchHost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/logic/cmdbus.h"
#include "app/logic/messages.h"
#include "resources/search_res.h"
#include "wrap/history.h"

class uiSearchRunner;

// Messages of the history.
constexpr int kMsgSeveralDatabases =
    IDS_SEARCH_SEVERAL_DATABASES;  // label of an entry of several databases
constexpr int kMsgDeleteReferredEntries =
    IDS_SEARCH_DELETE_REFERRED_ENTRIES;  // later entries refer to those deleted
constexpr int kMsgHistoryLoadStart = IDS_SEARCH_HISTORY_LOAD_START;  // note: "%s" loaded from here
constexpr int kMsgHistoryLoadEnd = IDS_SEARCH_HISTORY_LOAD_END;      // note: end of "%s"
constexpr int kMsgHistoryTooLong =
    IDS_SEARCH_HISTORY_TOO_LONG;                             // a history holds at most %d entries
constexpr int kMsgRerunTooMany = IDS_SEARCH_RERUN_TOO_MANY;  // re-run all would pass %d entries
constexpr int kMsgHistorySaveFailed = IDS_SEARCH_HISTORY_SAVE_FAILED;  // "%s" could not be saved
constexpr int kMsgHistoryNothingLoaded = IDS_SEARCH_HISTORY_NOTHING_LOADED;  // "%s" holds no search
constexpr int kMsgMemberMissing =
    IDS_SEARCH_MEMBER_MISSING;  // the member is not open: search the session?

// The busy indication of a search as the model and the runner see it: the
// callback the counts report to, a text and a gauge. Ends when deleted.
class uiSearchProgress {
  public:
    virtual ~uiSearchProgress() = default;
    virtual core_Callback* Callback() = 0;
    virtual void SetText(const char* text) = 0;
    virtual void SetPosition(int percent) = 0;
};

// What the history model and the runner need of the program around them.
class uiSearchHost {
  public:
    virtual ~uiSearchHost() = default;
    virtual uiMessageSink& Messages() = 0;
    // A busy indication of the type (1: searching, a progress dialog with
    // Cancel after two seconds).
    virtual std::unique_ptr<uiSearchProgress> BeginBusy(unsigned type) = 0;
    // The arrow cursor back (a re-run whose statement does not parse).
    virtual void RestoreArrowCursor() {}
    // Whether the system shows its critical-error boxes (SetErrorMode);
    // answers the previous mode.
    virtual unsigned SetSystemErrorMode(unsigned mode) {
        (void)mode;
        return 0;
    }
    // The open session's database (null: none).
    virtual core_Database* SessionDatabase() = 0;
    // The description of member database i of the session.
    virtual std::string MemberDescription(unsigned index) = 0;
};

class uiSearchHistory;

// One line of the history list.
class uiHistoryItem {
  public:
    enum Kind {
        kEntry = 0,         // a history entry
        kSessionNote = 1,   // a new database session
        kLoadStart = 2,     // a history file's entries begin
        kLoadEnd = 3,       // and end
        kMemberSearch = 4,  // an entry's search over one member database
    };
    // "No number", "no member", "append".
    static constexpr unsigned kNone = 0xFFFF;

    ~uiHistoryItem();
    uiHistoryItem(const uiHistoryItem&) = delete;
    uiHistoryItem& operator=(const uiHistoryItem&) = delete;

    Kind GetKind() const { return kind_; }
    unsigned GetSerial() const { return serial_; }
    unsigned GetSessionSerial() const { return session_serial_; }
    int GetDatabaseCount() const { return database_count_; }
    // The databases searched (null for notes).
    const char* GetLabel() const { return IsNote() ? nullptr : label_.c_str(); }
    // A note's text (null for other kinds).
    const char* GetText() const { return IsNote() ? text_.c_str() : nullptr; }
    unsigned GetMemberIndex() const { return member_index_; }
    bool IsNote() const { return kind_ >= kSessionNote && kind_ <= kLoadEnd; }

    // The entry number (kind 0) or the parent entry's (kind 4); 0 for notes.
    unsigned GetNumber() const { return IsNote() ? 0 : number_; }
    void SetNumber(unsigned number) { number_ = number; }
    // The run status of the item's search (0 for notes).
    unsigned GetStatus();
    // The item's search over the session database (kind 0: the core entry;
    // kind 4: its own search over the member it ran on, found 1, or over
    // the whole session database, found 0 when that member is not open).
    // Null for notes.
    core_Search* GetEntry(int* found);
    // The result words of the item's search (zeros for notes).
    HitCount_t GetCounts();
    // The statement of the item's search ("" for notes).
    std::string GetSearchString();

  private:
    friend class uiSearchHistory;
    explicit uiHistoryItem(Kind kind);

    Kind kind_;
    unsigned number_ = 0;
    unsigned serial_ = 0;
    unsigned session_serial_ = 0;
    int database_count_ = 0;
    std::string label_;
    std::string text_;                              // a note's text
    std::unique_ptr<core_SearchHistoryEntry> own_;  // kind 4's own search
    core_SearchHistory* history_ = nullptr;         // kind 0
    unsigned member_index_ = kNone;
};

class uiSearchHistory : public uiBusHistory {
  public:
    // A history holds at most this many entries when it loads a file into
    // entries already there; re-run all refuses more than half of it.
    static constexpr unsigned kMostEntries = 500;
    static constexpr unsigned kMostRerun = 250;

    // Empty; the switches from the settings. Commands go to the bus.
    uiSearchHistory(uiSearchHost& host, uiCommandBus* bus, int intermediate, int fastPhrase,
                    unsigned phraseLimit);
    ~uiSearchHistory() override;
    uiSearchHistory(const uiSearchHistory&) = delete;
    uiSearchHistory& operator=(const uiSearchHistory&) = delete;

    void SetBus(uiCommandBus* bus) { bus_ = bus; }

    // ---- what the bus asks --------------------------------------------------------
    // The core history takes the session's database.
    void SetDatabase(uiBusSession* session) override;
    unsigned Count() override { return static_cast<unsigned>(items_.size()); }
    int SetIntermediate(int request) override;
    int SetFastPhraseSearch(int request) override;
    int SetMemberSearches(int request) override;

    int GetIntermediate() const { return intermediate_; }
    int GetFastPhraseSearch() const { return fast_phrase_; }
    unsigned GetPhraseLimit() const { return phrase_limit_; }
    int GetMemberSearches() const { return member_searches_; }
    core_SearchHistory& GetCoreHistory() { return core_; }
    uiSearchHost& GetHost() { return host_; }
    uiCommandBus* GetBus() const { return bus_; }

    // ---- the list ---------------------------------------------------------------------
    uiHistoryItem* GetItem(unsigned index);
    uiHistoryItem* FindItem(unsigned serial);
    unsigned GetCurrentItem() const { return current_; }
    void SetCurrentItem(unsigned index) { current_ = index; }
    // The number the next entry gets.
    unsigned GetNextNumber() const { return core_.GetCount() + 1; }
    // The session serial of the items made now.
    static unsigned CurrentSessionSerial();

    // ---- changes ------------------------------------------------------------------------
    void AddSearch(core_Search& search);
    void AddMemberSearch(core_Search& search, unsigned parentNumber, unsigned memberIndex);
    // An item for an existing core entry; no notice, the current item stays.
    void AddEntryItem(unsigned number);
    // A note of kind 1-3 (a session note starts a new session serial).
    void AddNote(const char* text, uiHistoryItem::Kind kind);
    void ReplaceSearch(unsigned index, core_Search& search);
    void ReplaceOrAdd(unsigned index, core_Search& search, unsigned parentNumber,
                      unsigned memberIndex);

    // Deletes the entries of the ranges of 1-based numbers (ascending); 1
    // deleted, 0 refused by the user.
    int DeleteRange(const prMultipleRange& ranges);
    // Saves the ranges of 1-based numbers (null: all); 1 saved, 0 failed
    // (the user told; a file there before stays as it was).
    int Save(const char* path, const char* description, const prMultipleRange* ranges);
    // Appends the file's statements and runs them.
    void Load(const char* path, uiSearchRunner& runner);
    // The file's description, or "" with found 0 when it is no history
    // file.
    std::string GetFileDescription(const char* path, int* found);
    // Runs every entry again into new entries: 1 when the last one ran, 0
    // when a run failed (or the history is empty), kRefused when the
    // history is too long to run again (nothing ran).
    static constexpr int kRefused = 2;
    int RerunAll(uiSearchRunner& runner);
    // Runs the item's search again: a result code of the runner.
    unsigned Rerun(unsigned index, uiSearchRunner& runner);

    // Tests: both item counters back to their start.
    static void ResetSerialsForTests();

  private:
    uiHistoryItem* Append(std::unique_ptr<uiHistoryItem> item);
    // The search into core entry number (from 1).
    void StoreSearch(unsigned number, const core_Search& search);
    std::unique_ptr<uiHistoryItem> NewEntryItem(unsigned number);
    void Changed(unsigned select = uiHistoryItem::kNone);
    unsigned LastIndex() const {
        return items_.empty() ? 0 : static_cast<unsigned>(items_.size() - 1);
    }
    // Removes the items the deleted entries leave without meaning.
    void TidyNotes();
    int Message(int kind, int number, ...);

    uiSearchHost& host_;
    uiCommandBus* bus_;
    int intermediate_;
    int fast_phrase_;
    unsigned phrase_limit_;
    unsigned current_ = 0;
    std::vector<std::unique_ptr<uiHistoryItem>> items_;
    int member_searches_ = 0;
    core_SearchHistory core_;
};
