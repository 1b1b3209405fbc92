/*
 * Adds field sets computed by test functions to a database's field table, and keeps one current
 * selection over such a table. AddProgramFields builds a template record for each set and passes
 * it with a test to the table; sets made early are expanded by name for later ones, so the order
 * of the calls matters. Inputs that do not fit a test's arguments travel through g_context. The
 * holdings switch and the last hidden result are shared by the whole process, not kept per table.
 * uiFieldSet repeats its own look-up before it reads a field, because other look-ups on the same
 * table replace the result.
 */
#include "app/logic/fieldsets.h"

#include <cstring>
#include <vector>

#include "app/logic/members.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/mm.h"
#include "core/runtime/testreset.h"

namespace {

int g_holdings = 0;
// Written by IsHiddenEntry for entries at display level 0 and read for the deeper ones, so the
// tests depend on the order in which entries reach them.
bool g_lastHidden = false;

// Folds only a to z; other bytes must match exactly. The loop stops at the end of the shorter
// text, and the last comparison holds only if both end there: "AB" against "ABC" compares the
// terminator with "C" and fails.
bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

bool InList(const char* name, const std::vector<std::string>& list) {
    for (const std::string& entry : list)
        if (SameIgnoringCase(name, entry.c_str()))
            return true;
    return false;
}

bool IsHitOrMarked(const FieldInfo_t* r) {
    return std::strcmp(r->shortName, "*H") == 0 || std::strcmp(r->shortName, "*M") == 0;
}

// The comma list of a set's members (empty for a plain field).
std::string MemberText(const FieldInfo_t* r) {
    if (!r->members)
        return "";
    // The text is copied while the handle is locked, so the result does not depend on the memory
    // after the unlock. A null from the lock gives an empty text.
    const char* text = static_cast<const char*>(mmLock(r->members));
    std::string copy = text ? text : "";
    mmUnlock(r->members);
    return copy;
}

// What the member tests below read; one database is opened at a time.
struct TestContext {
    std::vector<std::string> names;       // "*DEF" and the output sets
    std::vector<std::string> markedSets;  // database sets listing a hidden field
    u32 memberFlag = 0;
};
// Points at a local of AddProgramFields and is null outside that call. DefaultTest and OutputTest
// dereference it, so they may run only while the call is in progress.
TestContext* g_context = nullptr;

int AllTest(const FieldInfo_t* r, int) {
    return PassesHoldings(r->shortName) && !IsHitOrMarked(r);
}
// The flag is the usage bit the set asks for, handed over as the argument of the make call:
// FIELD_PRINTABLE for "*AP".
int UsageTest(const FieldInfo_t* r, int flag) {
    return (r->flags & static_cast<u32>(flag)) && !IsHiddenEntry(r) &&
           PassesHoldings(r->shortName) && !IsHitOrMarked(r);
}
int FreeTextTest(const FieldInfo_t* r, int) {
    return (r->indexType == 1 || r->indexType == 3) && (r->flags & FIELD_SEARCHABLE) &&
           !IsHiddenEntry(r);
}
int DefaultTest(const FieldInfo_t* r, int) {
    return r->indexType != 0 && !IsHiddenEntry(r) && InList(r->shortName, g_context->names);
}
// Records made by Template carry FIELD_TYPE_HIT, so the program's sets already in the table are
// kept out. With FullTextTest this divides the other entries by FIELD_FULL_TEXT; neither test
// looks at the hidden flag.
int ReferenceTest(const FieldInfo_t* r, int) {
    return !(r->flags & FIELD_FULL_TEXT) && r->dataType != FIELD_DATA_HIT &&
           r->fieldType != FIELD_TYPE_HIT;
}
int FullTextTest(const FieldInfo_t* r, int) {
    return (r->flags & FIELD_FULL_TEXT) && r->dataType != FIELD_DATA_HIT &&
           r->fieldType != FIELD_TYPE_HIT;
}
int OutputTest(const FieldInfo_t* r, int) {
    // A record with members is itself a set; it goes on to the conditions below only if
    // SetsWithHiddenMembers listed it.
    if (r->members && !InList(r->shortName, g_context->markedSets))
        return 0;
    // "FTXT" needs no place in the name list, but the usage flag, the hidden test and the holdings
    // test still apply to it.
    return (r->flags & g_context->memberFlag) && !IsHiddenEntry(r) &&
           (InList(r->shortName, g_context->names) || SameIgnoringCase(r->shortName, "FTXT")) &&
           PassesHoldings(r->shortName);
}

void CopyLabel(char* out, std::size_t size, const std::string& text) {
    // strncpy writes no terminator when the text fills the room, so the last byte is set
    // separately: with size 8, a text of ten characters keeps its first 7.
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}

// A zeroed template of a program set: entry type 2, the name, the display
// name (both copies; none for message 0), set flags 1 and the flags.
FieldInfo_t Template(const char* name, int display, u32 flags, uiMessageSink* texts) {
    FieldInfo_t set{};
    set.fieldType = FIELD_TYPE_HIT;
    set.position = FIELD_POSITION_LAST;
    CopyLabel(set.shortName, sizeof set.shortName, name);
    if (display && texts) {
        std::string label = texts->MessageFormat(display);
        CopyLabel(set.displayName, sizeof set.displayName, label);
        CopyLabel(set.secondLabel, sizeof set.secondLabel, label);
    }
    set.flags = flags;
    set.reserved2 = kProgramSet;
    return set;
}

// Database sets of the table whose members include a hidden field.
std::vector<std::string> SetsWithHiddenMembers(FieldTableObject_t* table) {
    struct Entry {
        std::string name, members;
        bool hidden;
    };
    // Names and members are copied out first, so the pairs can be compared below without moving
    // through the table again.
    std::vector<Entry> entries;
    u32 n = table->Lookup(table, nullptr, 0);
    for (u32 i = 0; i < n; ++i)
        if (FieldInfo_t* r = table->Skipto(table, i))
            entries.push_back({r->shortName, MemberText(r), (r->flags & FIELD_HIDDEN) != 0});
    std::vector<std::string> marked;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].members.empty())
            continue;
        // The added comma lets the last member be found by the same search as the others: "AU,TI"
        // is searched as "AU,TI,".
        std::string members = entries[i].members + ",";
        for (std::size_t j = i; j < entries.size(); ++j)
            if (entries[j].hidden && members.find(entries[j].name + ",") != std::string::npos) {
                marked.push_back(entries[i].name);
                break;
            }
    }
    return marked;
}

// Empty items are dropped: "A,,B" gives "A" and "B". Each round moves at past the comma or past
// the end of the text, which ends the loop.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > at)
            names.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return names;
}

// The names of an output set: the settings key of the database's code, or
// the information item expanded (twice), or "*R".
std::vector<std::string> OutputNames(FieldTableObject_t* table, const uiFieldSources& sources,
                                     const char* section, const char* item, u32 fieldCount) {
    // The family code is preferred as the settings key; the database's own code serves when the
    // family is empty.
    const char* family = ConfigGetStringValue(sources.info, CFG_L07_FAMILY, "");
    std::string code = *family ? family : ConfigGetStringValue(sources.info, CFG_L01_CODE, "");
    bool holdings = false;
    std::vector<std::string> names;
    std::string keyed;
    if (sources.settings) {
        // The room is 15 bytes per field plus one, so 10 fields give 151. The vector starts
        // zeroed, so a buffer left untouched reads as an empty text.
        std::vector<char> buffer(15 * fieldCount + 1);
        sources.settings->Read(section, code.c_str(), "", buffer.data(), buffer.size());
        keyed = buffer.data();
    }
    if (!keyed.empty()) {
        names = SplitCommas(keyed);
    } else {
        const char* given = ConfigGetStringValue(sources.info, item, "");
        if (!*given)
            given = "CITN";  // an empty item would stand for every field
        // Holdings names join only if both the message setting and the switch are on, and only on
        // this path; a list taken from the settings is used as written.
        holdings = sources.holdingsMessage && g_holdings;
        std::string first = FieldListText(table, given, holdings, ',');
        std::string list = first;
        if (!first.empty()) {
            // The first result is expanded once more, and a differing second one is put after it,
            // so names from both rounds count. Repeated names do no harm, as InList only asks
            // whether a name is present.
            std::string second = FieldListText(table, first.c_str(), holdings, ',');
            if (second != first)
                list = first + "," + second;
        }
        names = SplitCommas(list);
    }
    if (names.empty())
        names = SplitNulList(FieldListText(table, "*R", holdings, 0));
    return names;
}

}  // namespace

void SetHoldingsSwitch(int on) {
    g_holdings = on ? 1 : 0;
}

int HoldingsSwitch() {
    return g_holdings;
}

bool PassesHoldings(const char* name) {
    return g_holdings || std::strncmp(name, "*LH", 3) != 0;
}

void FieldSetsResetForTests() {
    g_holdings = 0;
    g_lastHidden = false;
}
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, FieldSetsResetForTests);

// An entry at level 0 must be tested before the entries shown below it. Once a level 0 entry with
// FIELD_HIDDEN has been tested, deeper entries answer hidden until the next level 0 entry is
// tested.
bool IsHiddenEntry(const FieldInfo_t* record) {
    if (record->displayLevel == 0)
        g_lastHidden = (record->flags & FIELD_HIDDEN) != 0;
    return g_lastHidden;
}

std::string FieldListText(FieldTableObject_t* table, const char* text, bool holdings,
                          char separator, void (*clearContext)()) {
    if (clearContext)
        clearContext();
    std::string list;
    u32 n = table->Lookup(table, text, 1);
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* r = table->Skipto(table, i);
        if (r && (holdings || std::strncmp(r->shortName, "*LH", 3) != 0))
            AppendListItem(list, r->shortName, separator);
    }
    // An empty list is not extended, so a caller can still tell that nothing was found;
    // OutputNames relies on this before its second expansion.
    if (holdings && !list.empty()) {
        AppendListItem(list, "*LHM", separator);
        AppendListItem(list, "*LHC", separator);
    }
    // A NUL-separated list ends with an empty name, so even an empty one needs a single NUL byte
    // here.
    if (!separator && list.empty())
        list.assign(1, '\0');
    return list;
}

void AddProgramFields(FieldTableObject_t* table, const uiFieldSources& sources) {
    uiMessageSink* texts = sources.texts;
    auto text = [&](int number) { return texts ? texts->MessageFormat(number) : std::string(); };
    TestContext context;
    // The marked sets and the field count are both taken before anything is added, so they
    // describe the table without the records added below.
    context.markedSets = SetsWithHiddenMembers(table);
    u32 fieldCount = table->Lookup(table, nullptr, 0);
    g_context = &context;

    FieldTableHitField(table, "*H", text(kMsgHitLong).substr(0, FIELD_LONG_NAME_SIZE - 1).c_str(),
                       text(kMsgHitDisplay).substr(0, FIELD_LABEL_SIZE - 1).c_str(), 0, 1);
    if (ConfigGetNumericValue(sources.info, CFG_BANG08_FULL_TEXT, 0)) {
        FieldInfo_t marked = Template("*M", kMsgMarkedDisplay, 7, texts);
        marked.position = 0;
        marked.applicationWord = 1;
        // Template has filled both labels with the display text; the second is emptied again for
        // "*M", and the position set there is replaced by 0 above.
        CopyLabel(marked.secondLabel, sizeof marked.secondLabel, "");
        CopyLabel(marked.longName, sizeof marked.longName, text(kMsgMarkedLong));
        table->AddField(table, &marked);
    }
    auto make = [&](const char* name, int display, u32 flags, FieldPredicate test, int arg) {
        FieldInfo_t set = Template(name, display, flags, texts);
        return FieldTableMakeFieldset(table, &set, arg, test);
    };
    make("*A", kMsgAllDisplay, 7, AllTest, 0);
    make("*AS", 0, FIELD_HIDDEN, UsageTest, FIELD_SHOWABLE);
    make("*AP", 0, FIELD_HIDDEN, UsageTest, FIELD_PRINTABLE);
    make("*AD", 0, FIELD_HIDDEN, UsageTest, FIELD_DOWNLOADABLE);
    {
        FieldInfo_t set = Template("*F", kMsgFreeTextDisplay, FIELD_SEARCHABLE, texts);
        CopyLabel(set.longName, sizeof set.longName, text(kMsgFreeTextLong));
        FieldTableMakeFieldset(table, &set, 0, FreeTextTest);
    }
    {
        const char* defaults = ConfigGetStringValue(sources.info, CFG_L24_DEFAULT_FIELDS, "*F");
        // An item that is present but empty also falls back to "*F". The name is expanded through
        // the table, so "*F" has to be made before this block.
        context.names = SplitNulList(FieldListText(table, *defaults ? defaults : "*F", false, 0));
        FieldInfo_t set = Template("*DEF", kMsgDefaultDisplay, 0x430, texts);
        set.indexType = 2;
        FieldTableMakeFieldset(table, &set, 0, DefaultTest);
    }
    // Has to come before the output sets, because OutputNames falls back to "*R" when it finds no
    // names.
    make("*R", 0, FIELD_HIDDEN, ReferenceTest, 0);
    make("*FT", 0, FIELD_HIDDEN, FullTextTest, 0);

    struct Output {
        const char* name;
        const char* section;
        const char* item;
        u32 flag, memberFlag;
    } outputs[] = {{"*C", "Show", CFG_D12_SHOW_FIELDS, 0x401, FIELD_SHOWABLE},
                   {"*D", "Print", CFG_D13_PRINT_FIELDS, 0x402, FIELD_PRINTABLE},
                   {"*E", "Download", CFG_D14_DOWNLOAD_FIELDS, 0x404, FIELD_DOWNLOADABLE}};
    for (const Output& o : outputs) {
        // Names and flag must both be in the context before make runs, since OutputTest reads them
        // there and ignores its int argument.
        context.names = OutputNames(table, sources, o.section, o.item, fieldCount);
        context.memberFlag = o.memberFlag;
        make(o.name, kMsgDefaultDisplay, o.flag, OutputTest, 0);
    }
    // The context is a local, so the pointer must not outlive this call.
    g_context = nullptr;
}

// ---- the current field set -------------------------------------------------------------

uiFieldSet::uiFieldSet(FieldTableObject_t* table, void (*clearContext)())
    : table_(table), clear_(clearContext) {
    table_->Activate(table_);
}

uiFieldSet::~uiFieldSet() {
    table_->DeActivate(table_);
}

// has_text_ keeps a null text apart from an empty one: GetText then gives Lookup a null, which
// stands for every field.
void uiFieldSet::SetFieldSet(const char* text) {
    has_text_ = text != nullptr;
    text_ = text ? text : "";
    count_ = static_cast<u16>(table_->Lookup(table_, GetText(), 1));
    if (clear_)
        clear_();
}

void uiFieldSet::Relookup() {
    if (clear_)
        clear_();
    table_->Lookup(table_, GetText(), 1);
}

FieldInfo_t* uiFieldSet::GetField(unsigned index) {
    Relookup();
    return table_->Skipto(table_, static_cast<u16>(index));
}

bool uiFieldSet::NamesKindOneSet(const char* name) {
    if (!name || !*name)
        return false;
    if (clear_)
        clear_();
    // Skipto is asked only after a non-zero count, and its record is read only if not null, so an
    // unknown name answers false.
    const bool kindOne = table_->Lookup(table_, name, 1) != 0 && table_->Skipto(table_, 0) &&
                         table_->Skipto(table_, 0)->indexType == 1;
    Relookup();
    return kindOne;
}

int uiFieldSet::GetHelpKey(const char* name, std::string& out) {
    if (!name || name[0] == '*')
        return 0;
    if (clear_)
        clear_();
    u32 found = table_->Lookup(table_, name, 0);
    // The current set's look-up is repeated before the result is tested, so it is back in place
    // whether or not the name was found.
    table_->Lookup(table_, GetText(), 1);
    if (!found)
        return 0;
    out = "zzfield-" + std::string(name).substr(0, FIELD_SHORT_NAME_SIZE - 1);
    return 1;
}
