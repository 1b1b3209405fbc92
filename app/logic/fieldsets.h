// Field sets: the program's own pseudo-fields added to every database it
// opens (all fields, the fields that may be shown, printed or downloaded,
// free-text and default search fields, the hit field, the output sets for
// showing, printing and downloading), the current field set of a session
// or member (uiFieldSet), and field lists as texts. The holdings
// pseudo-fields ("*LH...") join only when the open database allows
// holdings. Win32-free: works on the core's field table.
#pragma once

#include <string>

#include "app/logic/messages.h"
#include "app/logic/profile.h"
#include "core/dbfiles/fieldtable.h"
#include "core/runtime/config.h"
#include "resources/dblist_res.h"

// Texts of the pseudo-fields (display and long names).
constexpr int kMsgHitDisplay = IDS_DBLIST_HIT_DISPLAY;
constexpr int kMsgHitLong = IDS_DBLIST_HIT_LONG;
constexpr int kMsgAllDisplay = IDS_DBLIST_ALL_DISPLAY;
constexpr int kMsgFreeTextLong = IDS_DBLIST_FREE_TEXT_LONG;
constexpr int kMsgDefaultDisplay = IDS_DBLIST_DEFAULT_DISPLAY;  // also the output sets'
constexpr int kMsgFreeTextDisplay = IDS_DBLIST_FREE_TEXT_DISPLAY;
constexpr int kMsgMarkedDisplay = IDS_DBLIST_MARKED_DISPLAY;
constexpr int kMsgMarkedLong = IDS_DBLIST_MARKED_LONG;

// The set flags word of a record the program adds (FieldInfo_t::reserved2).
constexpr u32 kProgramSet = 1;

// The process-wide holdings switch: the "!27" of the database being opened.
void SetHoldingsSwitch(int on);
int HoldingsSwitch();
// A name beginning with "*LH" passes only with the holdings switch on.
bool PassesHoldings(const char* name);
// Whether the entry is hidden from the user: its own 0x1000 flag, or, for an
// entry shown below a set (a non-zero display level), the result of the
// last top-level entry tested (remembered process-wide).
bool IsHiddenEntry(const FieldInfo_t* record);
// Tests: holdings off, the remembered hidden result cleared.
void FieldSetsResetForTests();

// The names the field-set text stands for (expanded), in order; "*LH..."
// names left out unless holdings is set, which also appends "*LHM" and
// "*LHC" to a non-empty list. With a separator the names are joined by it;
// with separator 0 the answer is a NUL-separated list ended by an empty
// name. clearContext (may be null) runs first: the session database's
// field-table context.
std::string FieldListText(FieldTableObject_t* table, const char* text, bool holdings,
                          char separator, void (*clearContext)() = nullptr);

// What adding the program's fields needs besides the table.
struct uiFieldSources {
    ConfigObject_t* info = nullptr;  // the database's information
    uiMessageSink* texts = nullptr;  // the names' texts (MessageFormat)
    uiProfile* settings = nullptr;   // LORVANEX.INI: [Show], [Print], [Download]
    bool holdingsMessage = false;    // [SHOW] HOLDINGS_MESSAGE
};

// Adds the pseudo-fields and the output sets to the active table of the
// database being opened (the holdings switch set from its "!27" first).
// Database sets that list a hidden field take part in the output sets under
// their own name.
void AddProgramFields(FieldTableObject_t* table, const uiFieldSources& sources);

// The current field set over a field table (activated for the object's
// life, not owned).
class uiFieldSet {
  public:
    explicit uiFieldSet(FieldTableObject_t* table, void (*clearContext)() = nullptr);
    ~uiFieldSet();
    uiFieldSet(const uiFieldSet&) = delete;
    uiFieldSet& operator=(const uiFieldSet&) = delete;

    // The set's text (null: every field); the count becomes the number of
    // fields it stands for.
    void SetFieldSet(const char* text);
    unsigned GetCount() const { return count_; }
    const char* GetText() const { return has_text_ ? text_.c_str() : nullptr; }
    // The field at the index of the set (null past the end); valid until the
    // table's next look-up.
    FieldInfo_t* GetField(unsigned index);
    // "zzfield-" and the name for a known field (answers 1); a name
    // beginning with "*" or unknown answers 0 and leaves out alone.
    int GetHelpKey(const char* name, std::string& out);
    std::string GetFieldList(const char* text, bool holdings, char separator) {
        return FieldListText(table_, text, holdings, separator, clear_);
    }
    // Whether the name stands for fields of which the first has index kind
    // 1 (a free-text set); the current set is kept.
    bool NamesKindOneSet(const char* name);

  private:
    void Relookup();

    FieldTableObject_t* table_;
    void (*clear_)();
    std::string text_;
    bool has_text_ = false;
    unsigned count_ = 0;
};
