/*
 * Browses a database's word dictionary and hands out its words as items whose records can be
 * fetched. The dictionary component has one pattern, field selector and current entry, shared by
 * every browser, word and glue on the database, so each operation first has the context object put
 * back the state it needs and only then steps or reads. A browser reads the entry shown into its
 * current word, and that word aims its glue, which later finds the same entry again to position on
 * a record. A name the dictionary does not hold is tried against the stopword lists.
 */
#include "wrap/dictionary.h"

#include <cstring>
#include <string>

#include "core/runtime/collate.h"
#include "core/runtime/util.h"
#include "wrap/field.h"

namespace {

const char kAllFields[] = "*F";

// Copies text into a fixed field of size bytes, cut to fit, NUL-terminated.
void CopyBounded(char* field, size_t size, const char* text) {
    // At most size - 1 bytes are copied, which leaves room for the NUL and never reads past that
    // many bytes of a longer text.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

// The field text of a core word; an empty one is every field.
const char* FieldOfWord(const DictWord_t& word) {
    return word.field[0] ? word.field : kAllFields;
}

// 1 when the comma list holds the name as a whole element (any case).
bool ListHolds(const prString& list, const prString& name) {
    unsigned at = 0;
    prString element;
    while (list.NextSubstring(at, ",", element)) {
        // The list built by the context ends in a comma, so empty elements are passed over and
        // cannot match an empty name.
        if (!element.IsEmpty() && element.Compare(name, 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

// ---- context 5 ---------------------------------------------------------------------------------

core_DictionaryContext::core_DictionaryContext(core_Database* database)
    : core_ComponentContext(database) {
    // Without a field table all_fields_ stays empty, and FieldSelector then passes any named field
    // through unchanged.
    if (!database || !database->GetContext(core_Database::FieldTableContext))
        return;
    core_FieldTable table(database);
    const unsigned count = table.Lookup(prString(), 1);
    for (unsigned i = 0; i < count; ++i) {
        core_Field& field = table.Skipto(i);
        // Collects the short names of the fields with index type 1, each followed by a comma, such
        // as "TI,AB,". FieldSelector treats these names as the all-fields selector.
        if (field.GetIndexType() == 1 && !field.GetShortName().IsEmpty()) {
            all_fields_ += field.GetShortName();
            all_fields_ += ",";
        }
    }
}

// Turns a field choice into the selector the dictionary is given. With all_fields_ "TI,AB,", both
// an empty choice and "ti" give "*F", while "AU" is returned as it is. "TI,AB" is also returned as
// it is, because the whole text is compared with single elements.
prString core_DictionaryContext::FieldSelector(const prString& fields) const {
    // Whole elements: "TI" is not the end of "ATI".
    if (fields.IsEmpty() || ListHolds(all_fields_, fields))
        return prString(kAllFields);
    return fields;
}

// Brings the shared dictionary to the given fields and pattern and, when a word is given, to that
// word's entry. The pattern is sent again only when something changed. With both pattern and word
// empty nothing is touched, so callers that want every word must pass "*".
void core_DictionaryContext::Synchronize(const prString& fields, const prString& pattern,
                                         const prString& word, const prString& field) {
    DCObject_t* dc = component_;
    if (!dc || (pattern.IsEmpty() && word.IsEmpty()))
        return;
    const prString selector = FieldSelector(fields);
    // An empty field must stay empty here: FieldSelector would make it "*F", and the search below
    // would then insist on the all-fields entry instead of accepting the word in whatever field.
    const prString wordField = field.IsEmpty() ? prString() : FieldSelector(field);

    bool changed = false;
    if (selector.Compare(current_fields_, 1) != 0 ||
        selector.GetSize() != current_fields_.GetSize()) {
        current_fields_ = selector;
        changed = true;
    }
    // The first call must send the pattern even if it equals the initial kept values, since the
    // dictionary has not been given one through this context yet.
    if (first_time_) {
        first_time_ = 0;
        changed = true;
    }
    if (pattern.Compare(current_pattern_, 1) != 0 ||
        pattern.GetSize() != current_pattern_.GetSize()) {
        current_pattern_ = pattern;
        changed = true;
    }
    if (changed)
        dc->SetPattern(dc, current_pattern_.GetPtr(), current_fields_.GetPtr());
    if (word.IsEmpty())
        return;

    // Reads the entry now shown, so that a dictionary already standing on the right word and field
    // is not moved.
    DictWord_t shown{};
    dc->GetWord(dc, &shown);
    const bool onWord = ut_stricmp(shown.term, word.GetPtr()) == 0;
    const bool onField =
        wordField.IsEmpty() || ut_stricmp(FieldOfWord(shown), wordField.GetPtr()) == 0;
    if (onWord && onField)
        return;
    dc->Locate(dc, word.GetPtr());
    if (wordField.IsEmpty())
        return;
    // The word's entries in other fields come first: step to its own.
    for (;;) {
        // Ends at the wanted field, at a different term or when no entry is left. For "cat" in
        // "AU", an entry with an empty field counts as "*F" and is stepped over, and the "AU"
        // entry after it stops the loop. If the word has no entry in that field, the dictionary is
        // left just past the word's entries.
        if (dc->GetWord(dc, &shown) != DC_STATUS_OK)
            break;
        if (ut_stricmp(shown.term, word.GetPtr()) != 0 ||
            ut_stricmp(FieldOfWord(shown), wordField.GetPtr()) == 0)
            break;
        dc->Next(dc);
    }
}

// ---- the word's glue ---------------------------------------------------------------------------

core_RecordGlueDCWord::core_RecordGlueDCWord(core_Database* database) : core_RecordGlue(database) {
    Bind();
}

// The context and dictionary pointers are not copied but looked up again from the database by
// Bind.
core_RecordGlueDCWord::core_RecordGlueDCWord(const core_RecordGlueDCWord& source)
    : core_RecordGlue(source),
      name_(source.name_),
      fields_(source.fields_),
      pattern_(source.pattern_),
      field_(source.field_) {
    Bind();
}

core_RecordGlueDCWord& core_RecordGlueDCWord::operator=(const core_RecordGlueDCWord& source) {
    if (this != &source) {
        core_RecordGlue::operator=(source);
        name_ = source.name_;
        fields_ = source.fields_;
        pattern_ = source.pattern_;
        field_ = source.field_;
        Bind();
    }
    return *this;
}

// Needs database_ to be set, so it runs after the base class has been constructed or assigned.
void core_RecordGlueDCWord::Bind() {
    dc_context_ = core_ContextOf<core_DictionaryContext>(database_);
    dictionary_ = core_ComponentOf(database_, &VirtualDatabase_t::dictionary);
}

// The record held belongs to the previous word, so it is dropped whenever the target changes.
void core_RecordGlueDCWord::SetContext(const prString& fields, const prString& pattern,
                                       const prString& name, const prString& field) {
    fields_ = fields;
    pattern_ = pattern;
    name_ = name;
    field_ = field;
    DestroyRERecord();
}

// Returns 1 only when it has newly positioned the extractor. 0 means either that the record in
// place still holds or that there is none, and in the second case the context has been cleared.
int core_RecordGlueDCWord::PositionRE(const prString&) {
    if (IsREUnchanged())
        return 0;
    if (!dc_context_ || !dictionary_ || !re_ || name_.IsEmpty()) {
        ClearContext();
        return 0;
    }
    // Must come before the dictionary's PositionRE, which takes only a position number and so
    // relies on the right entry being current; other users may have moved the dictionary since.
    dc_context_->Synchronize(fields_, pattern_, name_, field_);
    if (!dictionary_->PositionRE(dictionary_, static_cast<u32>(position_))) {
        ClearContext();  // the extractor shows no record of this glue
        return 0;
    }
    TakeShownIdentification();
    return 1;
}

core_RecordGlue* core_RecordGlueDCWord::NewCopy() const {
    return new core_RecordGlueDCWord(*this);
}

// ---- the word ---------------------------------------------------------------------------------

core_DictionaryWord::core_DictionaryWord(core_Database* database, const prString& name,
                                         const prString& fields)
    : core_IndexedItem(database, database ? new core_RecordGlueDCWord(database) : nullptr,
                       prString(), prString(), prString()),
      fields_(fields),
      context_(core_ContextOf<core_DictionaryContext>(database)),
      dictionary_(core_ComponentOf(database, &VirtualDatabase_t::dictionary)),
      stopwords_(core_ComponentOf(database, &VirtualDatabase_t::stopwords)) {
    // Runs in the body because SetName uses the fields, context, dictionary and stopword members
    // initialised above.
    core_DictionaryWord::SetName(name);
}

core_DictionaryWord::core_DictionaryWord(const core_DictionaryWord& source)
    : core_IndexedItem(source) {
    Copy(source);
}

core_DictionaryWord& core_DictionaryWord::operator=(const core_DictionaryWord& source) {
    if (this != &source) {
        core_IndexedItem::operator=(source);
        Copy(source);
    }
    return *this;
}

// The component pointers are copied as they stand, so the copy works on the same shared dictionary
// as its source.
void core_DictionaryWord::Copy(const core_DictionaryWord& source) {
    word_ = source.word_;
    pattern_ = source.pattern_;
    fields_ = source.fields_;
    search_string_ = source.search_string_;
    context_ = source.context_;
    dictionary_ = source.dictionary_;
    stopwords_ = source.stopwords_;
    status_ = source.status_;
    name_ = source.name_;
}

core_RecordArray* core_DictionaryWord::NewCopy() const {
    return new core_DictionaryWord(*this);
}

core_Record& core_DictionaryWord::operator[](unsigned long i) {
    return BuildRelative(i);
}

// Tells the glue which entry its records belong to; an empty field accepts the word in any field.
// A word made without a database has no such glue, and the call then does nothing.
void core_DictionaryWord::AimGlue(const prString& field) {
    if (auto* glue = dynamic_cast<core_RecordGlueDCWord*>(GetGlue()))
        glue->SetContext(fields_, pattern_, name_, field);
}

// Makes an entry read from the dictionary the content of this word. Stopword is not among the
// statuses set here; it comes from CheckStopword.
void core_DictionaryWord::SetDictWord(const DictWord_t& word) {
    word_ = word;
    switch (word.status) {
        case DC_STATUS_OK:
            status_ = Found;
            break;
        case DC_STATUS_BEFORE:
            status_ = Before;
            break;
        case DC_STATUS_AFTER:
            status_ = After;
            break;
        default:
            status_ = None;
            break;
    }
    name_ = prString(word_.term);
    field_ = prString(word_.field);
    dbids_ = prString(word_.database);
    // Comes last because AimGlue passes on name_, which is set just above.
    AimGlue(field_);
}

void core_DictionaryWord::SetPattern(const prString& pattern) {
    pattern_ = pattern.IsEmpty() ? prString("*") : pattern;
    AimGlue(prString());
}

// Changes only the fields and the glue's target; the word already read and its status stay until a
// name or entry is read again.
void core_DictionaryWord::SetFields(const prString& fields) {
    fields_ = fields;
    AimGlue(prString());
}

// Term "cat" with field "TI" gives "cat in TI"; with neither an argument nor a field of its own,
// the word gives just "cat". A field passed in takes precedence over the word's own.
prString core_DictionaryWord::GetSearchString(const prString& field) {
    search_string_ = prString(word_.term);
    const prString& in = field.IsEmpty() ? field_ : field;
    if (!in.IsEmpty()) {
        search_string_ += " in ";
        search_string_ += in;
    }
    return search_string_;
}

// Orders words by their collating keys, not their terms. The bytes are compared unsigned, so 0x41
// sorts before 0xC4; as signed values the order would be reversed. The loop stops at a common NUL
// or at the end of the fixed field.
int core_DictionaryWord::Compare(const core_DictionaryWord& other) const {
    const auto* a = reinterpret_cast<const unsigned char*>(word_.collating);
    const auto* b = reinterpret_cast<const unsigned char*>(other.word_.collating);
    for (size_t i = 0; i < sizeof word_.collating; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            break;
    }
    return 0;
}

// Looks the name up by using it as the pattern and reading the entry then shown. If that term is
// not the name (in any case), the stopword lists are asked. When they do not hold it either, the
// word ends with status None and an empty name, so its glue yields no record, though pattern_
// keeps the name.
void core_DictionaryWord::SetName(const prString& name) {
    word_ = DictWord_t{};
    status_ = None;
    name_ = prString();
    field_ = prString();
    if (name.IsEmpty()) {
        AimGlue(prString());
        return;
    }
    pattern_ = name;
    if (context_ && dictionary_) {
        context_->Synchronize(fields_, pattern_, prString(), prString());
        DictWord_t read{};
        dictionary_->GetWord(dictionary_, &read);
        if (ut_stricmp(read.term, name.GetPtr()) == 0) {
            SetDictWord(read);
            return;
        }
    }
    CheckStopword(name);
    AimGlue(prString());
}

// A name that the stopword list holds (as a stopword of the fields, or of
// every field) is a word of status 4 without records; the name and fields
// are cut to the record's fixed fields.
void core_DictionaryWord::CheckStopword(const prString& name) {
    word_ = DictWord_t{};
    StopwordsObject_t* list = stopwords_;
    if (!list)
        return;
    // The lists hold their words upper-cased.
    std::string key(name.GetPtr(), name.GetSize());
    // The cast to unsigned char keeps bytes above 0x7F from reaching CharToUpper as negative
    // values.
    for (char& c : key)
        c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    // A successful Lookup is not enough: the key it found must also equal the whole word. A null
    // prefix asks for stopwords of every field.
    auto holds = [&](const char* prefix) {
        BtreeEntry_t found{};
        return list->Lookup(list, key.c_str(), static_cast<u32>(key.size()), prefix, &found) &&
               found.key && ut_stricmp(found.key, key.c_str()) == 0;
    };
    // Both lookups run between Activate and DeActivate, and the answer is kept in a bool so that
    // the list is released on either outcome.
    list->Activate(list);
    const bool stopword = (!fields_.IsEmpty() && holds(fields_.GetPtr())) || holds(nullptr);
    list->DeActivate(list);
    if (!stopword)
        return;
    status_ = Stopword;
    CopyBounded(word_.term, sizeof word_.term, name.GetPtr());
    // The item keeps the full name even when the term in the record was cut to fit.
    name_ = name;
    if (!fields_.IsEmpty())
        CopyBounded(word_.field, sizeof word_.field, fields_.GetPtr());
}

// ---- the browser ------------------------------------------------------------------------------

core_Dictionary::core_Dictionary(core_Database* database, const prString& fields,
                                 const prString& pattern, const prString& word)
    : context_(core_ContextOf<core_DictionaryContext>(database)),
      current_(database, prString(), prString()),
      dictionary_(core_ComponentOf(database, &VirtualDatabase_t::dictionary)),
      database_(database) {
    // Set before SetPattern, which hands both the fields and the pattern to the glue. An empty
    // pattern becomes "*" there, so the Synchronize that follows has a pattern to send.
    current_.fields_ = fields;
    SetPattern(pattern);
    if (context_)
        context_->Synchronize(current_.fields_, current_.pattern_, word, prString());
    BuildWord();
}

core_Dictionary::core_Dictionary(const core_Dictionary& source)
    : core_Scroller(source),
      context_(source.context_),
      current_(source.current_),
      dictionary_(source.dictionary_),
      database_(source.database_) {}

core_Dictionary& core_Dictionary::operator=(const core_Dictionary& source) {
    if (this != &source) {
        context_ = source.context_;
        current_ = source.current_;
        dictionary_ = source.dictionary_;
        database_ = source.database_;
    }
    return *this;
}

void core_Dictionary::SetPattern(const prString& pattern) {
    current_.SetPattern(pattern);
}

// The core word becomes the current word; a status the core should not
// give is read as no word (or the end, without a term).
core_DictionaryWord& core_Dictionary::BuildWord() {
    DictWord_t word{};
    if (dictionary_)
        dictionary_->GetWord(dictionary_, &word);
    else
        word.status = DC_STATUS_AFTER;
    // A status of 9 with the term "cat" is taken as OK and the word counts as Found; the same
    // status without a term is taken as the end.
    if (word.status > 5)
        word.status = word.term[0] ? DC_STATUS_OK : DC_STATUS_AFTER;
    current_.SetDictWord(word);
    return current_;
}

void core_Dictionary::SynchronizeNoWord() {
    if (context_)
        context_->Synchronize(current_.fields_, current_.pattern_, prString(), prString());
}

// Next and Prev step from wherever the dictionary stands, so it is first returned to the browser's
// own word and field. When the current word has no name, only fields and pattern are restored and
// the step starts from the entry shown.
void core_Dictionary::SynchronizeOnWord() {
    if (context_)
        context_->Synchronize(current_.fields_, current_.pattern_, current_.GetName(),
                              current_.GetField());
}

core_DictionaryWord& core_Dictionary::Lookup(const prString& pattern, const prString& word) {
    SetPattern(pattern);
    if (context_)
        context_->Synchronize(current_.fields_, current_.pattern_, word, prString());
    return BuildWord();
}

// The fields are assigned directly because the SetPattern inside the other Lookup aims the glue
// with them.
core_DictionaryWord& core_Dictionary::Lookup(const prString& fields, const prString& pattern,
                                             const prString& word) {
    current_.fields_ = fields;
    return Lookup(pattern, word);
}

core_DictionaryWord& core_Dictionary::Skipto(const prString& word) {
    if (context_)
        context_->Synchronize(current_.fields_, current_.pattern_, word, prString());
    return BuildWord();
}

// Takes over the word with its fields and pattern without touching the dictionary; a later Next or
// Prev brings the dictionary to it.
core_DictionaryWord& core_Dictionary::Skipto(const core_DictionaryWord& word) {
    current_ = word;
    return current_;
}

// Only the fields and pattern need restoring, since the move does not depend on the current entry.
core_DictionaryWord& core_Dictionary::First() {
    SynchronizeNoWord();
    if (dictionary_)
        dictionary_->First(dictionary_);
    return BuildWord();
}

core_DictionaryWord& core_Dictionary::Last() {
    SynchronizeNoWord();
    if (dictionary_)
        dictionary_->Last(dictionary_);
    return BuildWord();
}

core_DictionaryWord& core_Dictionary::Next() {
    SynchronizeOnWord();
    if (dictionary_)
        dictionary_->Next(dictionary_);
    return BuildWord();
}

core_DictionaryWord& core_Dictionary::Prev() {
    SynchronizeOnWord();
    if (dictionary_)
        dictionary_->Prev(dictionary_);
    return BuildWord();
}

unsigned long core_Dictionary::CountPositions() {
    SynchronizeOnWord();
    ScrollerObject_t* scroller = Scroller();
    return scroller ? scroller->Count(scroller) : 0;
}

// The position is found from the current word's collating key, not from where the dictionary
// stands, so the word need not be located first. 0 is also the answer without a scroller.
unsigned long core_Dictionary::GetPosition(const void*) {
    SynchronizeNoWord();
    ScrollerObject_t* scroller = Scroller();
    if (!scroller)
        return 0;
    return static_cast<u32>(scroller->GetIndexCollating(scroller, current_.word_.collating));
}

// The position is cut to 32 bits for the scroller. The entry then shown by the dictionary becomes
// the current word; without a scroller the dictionary is not moved and its entry is simply read
// again.
void core_Dictionary::SkiptoPosition(unsigned long n) {
    SynchronizeNoWord();
    if (ScrollerObject_t* scroller = Scroller())
        scroller->Skipto(scroller, static_cast<u32>(n));
    BuildWord();
}

// Works from the database alone, using no browser state, and does nothing when the database has no
// dictionary context.
void core_Dictionary::ClearContext(core_Database* database) {
    if (core_DictionaryContext* context = core_ContextOf<core_DictionaryContext>(database))
        context->ClearContext();
}
