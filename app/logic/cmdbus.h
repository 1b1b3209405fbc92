// The command bus: how the program's windows, panes, screens and dialogs
// talk to each other without knowing each other.
//
// A command is a numbered event record. Receivers register one member
// handler per command number in their constructors and remove it in their
// destructors; senders call the typed sender of the command, which builds the
// record on the stack and dispatches it at once. Commands 0 to 30 are
// notifications that every receiver hears (the answer is 0); above 30 they
// are requests that the first receiver not answering -1 answers. Before most
// requests the bus makes sure that the program's 250 KB memory reserve can be
// had, so that no command starts when memory is short. Commands can also be
// posted and run later (the main window's timer drains the queue).
//
// The bus is Win32-free: what it needs of the program (the memory reserve,
// the "No Command Handler!" warning, the main window, the database list and
// the option dialogs) it reaches through uiBusHost; what it needs of the
// search history model and of the open database session through uiBusHistory
// and uiBusSession, which those objects implement.
//
// Single UI thread. Dispatch is re-entrant (a handler may send further
// commands); only DrainPosted guards against re-entry. A receiver may
// unregister (or be deleted) while the chain of the command it handles is
// walked: the node is only emptied then and unlinked once no walk of that
// chain runs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/commands.h"
#include "core/runtime/kvtypes.h"

// ---- event records ------------------------------------------------------------

// An event record: word 0 is the command number, the arguments follow in the
// order of the command table (pointers, numbers and flags, each a
// pointer-sized word). Words marked as texts are copied when the record is
// posted.
class uiCommand {
  public:
    static constexpr int kWords = 8;

    explicit uiCommand(unsigned id) { words_[0] = id; }

    // Appends an argument word (a record holds at most kWords - 1).
    uiCommand& Arg(uptr value);
    uiCommand& Arg(const void* pointer) { return Arg(reinterpret_cast<uptr>(pointer)); }
    uiCommand& Arg(int value) { return Arg(static_cast<uptr>(static_cast<intptr_t>(value))); }
    uiCommand& Arg(unsigned value) { return Arg(static_cast<uptr>(value)); }
    // Appends a text argument (null stays null).
    uiCommand& Text(const char* text);

    unsigned Id() const { return static_cast<unsigned>(words_[0]); }
    void SetId(unsigned id) { words_[0] = id; }
    // Word i (0 is the command number); 0 past the words given.
    uptr Word(int i) const { return i >= 0 && i < kWords ? words_[i] : 0; }
    int Int(int i) const { return static_cast<int>(static_cast<intptr_t>(Word(i))); }
    template <class T>
    T* Pointer(int i) const {
        return reinterpret_cast<T*>(Word(i));
    }
    const char* TextAt(int i) const { return reinterpret_cast<const char*>(Word(i)); }
    bool IsText(int i) const { return i > 0 && i < kWords && (texts_ >> i) & 1u; }
    // Words in use, the command number included.
    int Count() const { return count_; }
    void SetWord(int i, uptr value);

  private:
    uptr words_[kWords] = {};
    int count_ = 1;
    unsigned texts_ = 0;
};

// Switch words: an operation that sets an on/off property takes 1 (off), 2
// (on), 3 (toggle) or 0 (only ask) and answers the resulting state.
int ApplyToggle(int request, int state);

// ---- what the bus needs of the program -------------------------------------------

class uiBusSession;

// The program around the bus (the application object on Windows, fakes in
// tests).
class uiBusHost {
  public:
    virtual ~uiBusHost() = default;
    // Takes the memory reserve of that many kilobytes for a guarded
    // operation; 0 when it could not be had (the user was told).
    virtual int TakeReserve(unsigned kilobytes) = 0;
    // A request nobody answered: the warning "No Command Handler!" with the
    // command number as caption, the focus given back afterwards.
    virtual void WarnNoHandler(unsigned id) = 0;
    // WM_SYSCOLORCHANGE to the main window.
    virtual void SystemColoursChanged() = 0;
    // The database list's open flow (Open with 0); its result.
    virtual int OpenDatabases() = 0;
    // The option dialog of the settings for showing (0), printing (1) or
    // downloading (2) over the session; 1 on OK.
    virtual int EditOutputOptions(int usage, void* owner, uiBusSession* session) = 0;
};

// What the bus needs of the search history model.
class uiBusHistory {
  public:
    virtual ~uiBusHistory() = default;
    // Points the model's core history at the session's database.
    virtual void SetDatabase(uiBusSession* session) = 0;
    // Items of the history list.
    virtual unsigned Count() = 0;
    // Switch words (ApplyToggle) on the intermediate-results, fast phrase
    // search and per-database search flags; each answers the flag.
    virtual int SetIntermediate(int request) = 0;
    virtual int SetFastPhraseSearch(int request) = 0;
    virtual int SetMemberSearches(int request) = 0;
};

// What the bus needs of the open database session. The pointers answered
// are the session's objects, passed on to receivers as they are.
class uiBusSession {
  public:
    virtual ~uiBusSession() = default;
    virtual void* MarkedSet() = 0;
    virtual unsigned MarkedCount() = 0;
    virtual void* FieldSet() = 0;
    virtual void* DictionaryCursor() = 0;
    virtual void* CurrentThesaurus() = 0;
    // Positions the dictionary cursor on the text; its answer.
    virtual int PositionDictionary(const char* text) = 0;
    // What the frame shows of the session (menus, button bar, caption).
    virtual bool HasTableOfContents() { return false; }
    virtual bool HasThesaurus() { return false; }
    // A numeric information item of the session's database ("D100", ...).
    virtual long InfoNumber(const char* item) {
        (void)item;
        return 0;
    }
    // The names of the distinct member databases (field help, caption).
    virtual std::vector<std::string> DistinctMemberNames() { return {}; }
    // The descriptions of the member databases (the list dialog).
    virtual std::vector<std::string> MemberDescriptions() { return {}; }
    // Whether the session's media are still there (the 10-second check).
    virtual bool CheckMedia() { return true; }
};

// ---- the bus ---------------------------------------------------------------------------

class uiCommandBus {
  public:
    // Command numbers 0 to 186.
    static constexpr unsigned kCommands = 187;
    // Commands up to this one are notifications.
    static constexpr unsigned kLastNotification = 30;
    // The memory reserve taken before a guarded request, in kilobytes.
    static constexpr unsigned kReserveKB = 250;
    // A handler's answer for "not for me".
    static constexpr int kPass = -1;
    // ShowTermList's position for "around the entry pane's text".
    static constexpr unsigned kTermListFromEntry = 0xFFFF;

    // A handler: the receiver and the record; answers -1 to pass it on.
    // Answers are pointer-sized: a few requests answer a pointer.
    using Handler = intptr_t (*)(void* receiver, uiCommand& record);

    // history may be null (no history model yet): its services answer 0.
    uiCommandBus(uiBusHost& host, uiBusHistory* history);
    ~uiCommandBus();
    uiCommandBus(const uiCommandBus&) = delete;
    uiCommandBus& operator=(const uiCommandBus&) = delete;

    // Handlers of one command run in the order of registration. The
    // receiver is the key for Unregister: pass the same pointer to both.
    void Register(unsigned id, void* receiver, Handler handler);
    // The member function form:
    // bus.Register<&Pane::OnCommand>(cmd::SetEntryText, this);
    // the member answers int or intptr_t.
    template <auto Method, class R>
    void Register(unsigned id, R* receiver) {
        Register(id, static_cast<void*>(receiver), [](void* r, uiCommand& e) -> intptr_t {
            return (static_cast<R*>(r)->*Method)(e);
        });
    }
    // Removes the first registration of the receiver for the command (none:
    // nothing happens).
    void Unregister(unsigned id, const void* receiver);
    // Unregister for every command (a receiver going away).
    void UnregisterAll(const void* receiver);

    // Runs the record through its chain (above) and answers.
    intptr_t Dispatch(uiCommand& record);
    // Queues a copy of the record (texts copied too); it runs at the next
    // DrainPosted.
    void Post(const uiCommand& record);
    // Runs the records queued before it began, in order, and frees them.
    // Does nothing while a drain runs.
    void DrainPosted();
    std::size_t PostedCount() const { return posted_.size(); }

    // The two switches; each answers its previous value.
    int SetEnabled(int on);
    int SetReserveCheck(int on);

    void SetSession(uiBusSession* session) { session_ = session; }
    uiBusSession* GetSession() const { return session_; }
    // The history file to load once the main window is up (null: none).
    void SetPendingHistory(const char* name);
    // Sends 57 with the pending name when one is pending; answers 1.
    int LoadPendingHistory();

    // Registrations of the command (empty slots not counted; tests and
    // diagnostics).
    unsigned ReceiverCount(unsigned id) const;

    // ---- plain services -------------------------------------------------------
    unsigned GetMarkedCount();
    unsigned GetHistoryCount();
    int SetIntermediate(int request);
    int SetFastPhraseSearch(int request);
    int SetMemberSearches(int request);
    int OpenDatabases();
    // Reserve-guarded: 0 at once when the reserve cannot be had.
    int EditShowOptions(void* owner);
    int EditPrintOptions(void* owner);
    int EditDownloadOptions(void* owner);
    int PositionDictionary(const char* text);

    // ---- typed senders (one per command; see cmdsend.cpp) -----------------------
    int NotifyColoursChanged(int flag);
    int NotifyScreenActivated(void* screen);
    int NotifyScreenDeactivated(void* screen);
    int NotifyMappingAvailable(int flag);
    int NotifyShowOptionsChanged();
    int NotifyCanEnlargeGraphic(int flag);
    int NotifyCanReduceGraphic(int flag);
    int NotifyHistoryDeleted(int firstDeleted);
    int NotifyMarksChanged(int flag);
    int SetDatabase(uiBusSession* session, uptr a, uptr b);
    int NotifySelectedTerms(int notEmpty);
    int ShowTermHierarchyPane(int request);
    int NotifyBrowseHistory(int notEmpty);
    int NotifyRecordsCleared();
    int NotifyRecordsShown(int flag);
    int AddSelectedTerm(const char* text, void* parent, int force, int notice);
    int Quit();
    int ClearBrowseHistory();
    int ShowDeleteHistoryDialog();
    int CloseGraphicWindow(int post, uptr value);
    int CloseHotlinkWindow(int post);
    int ShowSearchScreen();
    int SearchIndexTerms(int flag);
    int ShowTermRecords(void* options, void* term);
    int ShowSearchRecords(void* options, void* historyEntry);
    int QueryTermScreenState();
    int WaitForStartupDialog();
    int HotlinkBack();
    int ShowFieldSearchDialog();
    int ShowBrowseHistoryDialog();
    int ShowPrintSetup();
    int RerunHistory();
    int NewSession();
    int LoadHistory(const char* fileName);
    int SaveHistory(uptr a, const char* fileName);
    int LoadGraphic(uptr a, void* hotlink);
    int FollowHotlink(void* options, const char* hotlinkText, int freshStart);
    int SetEntryText(const char* text, int flag);
    int ShowAbout();
    int BrowseBack();
    int OpenHotlinkWindow(const char* hotlinkText, int freshStart, void* options);
    int ShowFieldRestrictionDialog();
    int ShowIndexScreen(const char* text);
    int ReportSearchError(int result, void* errorRecord);
    int ShowMappingDialog();
    int ShowTermListPane(int request);
    int ShowSelectedTermsDialog(uptr a);
    int ShowTermDetailPane(int request);
    int MapAndSearchText(const char* text);
    int RunSearchText(const char* text);
    int SearchSelectedTerms(uptr a);
    int SaveTermView();
    int NotifyHistoryChanged(unsigned entryToSelect);
    int PositionIndexList();
    int ShowTermList(const char* word, unsigned position);
    int ShowTermDetail(const char* text);
    int ShowFieldPickDialog();
    int ShowTermHierarchy(void* treePosition, const char* termText, int row);
    int CopyGraphic(uptr a);
    int ClearSelectedTerms(uptr a);
    int SetTermSelectionMode(int refresh, int force, int mode);
    int FitGraphic(uptr a);
    int EnlargeGraphic(uptr a);
    int ReduceGraphic(uptr a);
    int MarkMode0();
    int MarkMode1();
    int MarkMode2();
    int UnmarkAll();
    int NextRecord();
    int PrevRecord();
    int StartOfRecord();
    int EndOfRecord();
    int NextHit();
    int PrevHit();
    int RestorePosition();
    int QueryRecordState();
    int PrintGraphic(uptr a);
    int PrintRecords(uptr a, uptr b);
    int SaveGraphic(uptr a, uptr b);
    int DownloadRecords(uptr a, uptr b, uptr c, uptr d);
    int OpenGraphicWindow(void* hotlink);
    int ShowMarkedRecords(uptr a);
    int ChooseSubheadings(const char* text, void* parent, void* preselected, int force, int notice,
                          int explode);
    int ToggleRecordFields(int request);
    int SetListPaneHidden(int request);
    int ShowTermScreen(const char* text);
    int GoToSearchScreen();
    int ResetTermScreen();
    // 116: the trimmed entry text of the active edit pane (the text word of
    // the record the answer points at), or null.
    const char* GetEntryText();
    int RerunHistoryEntry();
    int ShowSelectionRecords(int flag);
    int Copy();
    int Paste();
    // 1 copy, 2 paste: the control, or 0.
    uptr FindClipboardTarget(int which);
    int ShowHeldTitles();
    int SortRecords();
    int GoToBrowseHistory(int index);
    int FocusPane(int paneKind);
    int RefreshTermListPane();
    int ResetTermDetailPane();
    int RefreshTermHierarchyPane();
    int ShowSearchScreenText(const char* text);
    int ChooseLanguage();
    int ShowTocScreen(void* entry);
    int ShowTocEntryRecords(void* options, void* entry);
    int NotifyGraphicWindowOpen(int flag);
    int NotifyHotlinkWindowOpen(int flag);
    int SetSearchListFullHeight(int request);
    int ShowTocEntry(void* entry);
    uptr GetRecordTocEntry();
    int ShowInfoDialog();
    int SetTocListFullHeight(int request);
    int ShowSelectedTermsActions(uptr a);
    int StashSelectedTerms(int setAside);
    int QueryGraphicPainted(uptr a);
    int AppendSearchText(const char* text);
    int GuideMenuCommand();
    int ShowGuideContents();
    int ShowGuideKeywords();
    int GuideBack();
    int GuideButton4();
    int GuideButton5();
    int GuideButton6();
    int OpenGuideWindow(void* database, int mode, uptr value);
    int ShowGuideTopic(void* database, int mode, uptr value);
    int CloseGuideWindow(int post);
    int ShowGenericGuide();
    int SetIndexListFullHeight(int request);
    int GetCurrentScreen();
    int RequestCommand162();
    int RequestCommand166();
    int RequestCommand179();
    int RequestCommand180();

  private:
    struct Node {
        void* receiver = nullptr;
        Handler handler = nullptr;
    };
    // A posted record with its own copies of the texts it carries.
    struct Posted {
        uiCommand record{0};
        std::vector<std::unique_ptr<char[]>> texts;
    };

    // The reserve for a guarded operation: 1 when it was had (or none was
    // needed because a switch is off).
    int Guard();
    // Sends a record of the id with the words given.
    int Send(uiCommand record) { return static_cast<int>(Dispatch(record)); }
    // The records requests 41, 44 and 135: {0, options, entry, term, TOC entry}.
    int SendRecords(unsigned id, void* options, void* entry, void* term, void* tocEntry);
    // Unlinks the emptied nodes of the chain (never its head).
    void Compact(unsigned id);
    static bool ReserveExempt(unsigned id);

    uiBusHost& host_;
    int enabled_ = 1;
    int reserve_check_ = 1;
    // One chain per command; element 0 is the head, which stays.
    std::vector<Node> chains_[kCommands];
    // Walks of each chain in progress.
    unsigned walking_[kCommands] = {};
    uiBusSession* session_ = nullptr;
    std::string pending_history_;
    int history_pending_ = 0;
    uiBusHistory* history_;
    std::deque<std::unique_ptr<Posted>> posted_;
    int draining_ = 0;
};
