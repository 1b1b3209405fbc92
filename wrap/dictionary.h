// The index of a database as objects: a browser over its words and the
// words themselves, each a record array over the records that hold it.
//
//   core_Scroller           positions for a scroll bar over a long list
//   core_Dictionary         the browser: look a word up, step, jump to the
//                           first, last or a scroll position, restricted to
//                           a pattern and to fields
//   core_DictionaryWord     one index word (the browser's current one, or a
//                           copy kept): its counts, a search string, and its
//                           records with the word lit
//   core_RecordGlueDCWord   the glue that makes the record extractor show
//                           the n-th record of a word
//   core_DictionaryContext  context 5: the one core dictionary of a
//                           database, shared by every browser and word; it
//                           remembers the pattern and fields last sent and
//                           the word it stands on, and moves the core only
//                           when asked for something else
//
// A browser's current word is overwritten by every move: callers keep a
// word by copying it (NewCopy, or the copy constructor).
#pragma once

#include "core/dbfiles/dict.h"
#include "core/dbfiles/stopwords.h"
#include "prim/prstring.h"
#include "wrap/contexts.h"
#include "wrap/glue.h"
#include "wrap/recordarray.h"

// Positions for a scroll bar over a list too long to count.
class core_Scroller {
  public:
    virtual unsigned long CountPositions() = 0;
    // The position of the current entry (the key is not used by every
    // scroller).
    virtual unsigned long GetPosition(const void* key) = 0;
    // Makes the entry at the position the current one.
    virtual void SkiptoPosition(unsigned long n) = 0;
    virtual ~core_Scroller() = default;

  protected:
    core_Scroller() = default;
    core_Scroller(const core_Scroller&) {}
    core_Scroller& operator=(const core_Scroller&) { return *this; }
};

// Context 5: the database's core dictionary and where it stands.
class core_DictionaryContext
    : public core_ComponentContext<DCObject_t, &VirtualDatabase_t::dictionary> {
  public:
    static constexpr unsigned kIndex = core_Database::DictionaryContext;
    // Keeps the dictionary active and notes the fields of index type 1
    // (their restriction is the whole index).
    explicit core_DictionaryContext(core_Database* database);

    DCObject_t* GetDictionary() const { return component_; }

    // Brings the core dictionary to the pattern and fields (empty: every
    // field), then onto the word (and the word's field, when given). The
    // core's restriction is sent only when it changed, and the core moves
    // only when it stands elsewhere. Nothing happens without a pattern or
    // a word.
    void Synchronize(const prString& fields, const prString& pattern, const prString& word,
                     const prString& field);
    // The next Synchronize sends pattern and fields again.
    void ClearContext() override { current_fields_.DestroyBuffer(); }

    // "*F" for no fields and for a field of index type 1; the fields else.
    prString FieldSelector(const prString& fields) const;
    // The short names of the fields of index type 1, each followed by ",".
    const prString& GetAllFieldsList() const { return all_fields_; }

  private:
    prString current_fields_;
    prString current_pattern_;
    int first_time_ = 1;
    prString all_fields_;
};

class core_DictionaryWord;

// Positions the extractor on the n-th record of a word.
class core_RecordGlueDCWord : public core_RecordGlue {
  public:
    explicit core_RecordGlueDCWord(core_Database* database);
    core_RecordGlueDCWord(const core_RecordGlueDCWord& source);
    core_RecordGlueDCWord& operator=(const core_RecordGlueDCWord& source);

    // The word (its pattern and fields, and the field of its entry); the
    // record kept is forgotten.
    void SetContext(const prString& fields, const prString& pattern, const prString& name,
                    const prString& field);
    // The core dictionary on the word, then on record GetPosition() of it;
    // the record's identification from the extractor (the hits held stay
    // this glue's own). 0 when the extractor already showed it or the word
    // has no such record.
    int PositionRE(const prString& fieldName) override;
    core_RecordGlue* NewCopy() const override;
    // 1 when no holder is attached.
    int MayDelete() const { return attachments_ == 0; }

  private:
    void Bind();

    prString name_;
    prString fields_;
    prString pattern_;
    prString field_;
    core_DictionaryContext* dc_context_ = nullptr;
    DCObject_t* dictionary_ = nullptr;
};

// One index word, and the records that hold it.
class core_DictionaryWord : public core_IndexedItem {
  public:
    // What the word is: 0 none (not found, or an error), 1 and 2 before the
    // first or after the last word, 3 found, 4 a stopword of the database.
    enum Status : unsigned { None = 0, Before = 1, After = 2, Found = 3, Stopword = 4 };

    // The word of that name (looked up when not empty) in the fields.
    core_DictionaryWord(core_Database* database, const prString& name, const prString& fields);
    core_DictionaryWord(const core_DictionaryWord& source);
    core_DictionaryWord& operator=(const core_DictionaryWord& source);
    ~core_DictionaryWord() override = default;

    // The record at the range's position i of the word's records.
    core_Record& operator[](unsigned long i) override;
    unsigned long CountRecords() override { return word_.records; }
    core_RecordArray* NewCopy() const override;
    unsigned long CountOccurances() override { return word_.occurrences; }
    // The term, and " in " and the field (the argument, else the word's
    // own field) when there is one.
    prString GetSearchString(const prString& field) override;
    // Looks the name up as the only word of the pattern; a name the index
    // lacks but the stopword list holds gives a stopword.
    void SetName(const prString& name) override;

    // The core's word record becomes this word.
    void SetDictWord(const DictWord_t& word);
    const DictWord_t& GetDictWord() const { return word_; }
    void SetPattern(const prString& pattern);
    void SetFields(const prString& fields);
    const prString& GetPattern() const { return pattern_; }
    const prString& GetFields() const { return fields_; }
    const char* GetExpansion() const { return word_.expansion; }
    const char* GetCollatingSequence() const { return word_.collating; }
    Status GetStatus() const { return status_; }

    // By collating sequence.
    bool operator==(const core_DictionaryWord& other) const { return Compare(other) == 0; }
    bool operator!=(const core_DictionaryWord& other) const { return Compare(other) != 0; }
    bool operator<(const core_DictionaryWord& other) const { return Compare(other) < 0; }
    bool operator<=(const core_DictionaryWord& other) const { return Compare(other) <= 0; }
    bool operator>(const core_DictionaryWord& other) const { return Compare(other) > 0; }
    bool operator>=(const core_DictionaryWord& other) const { return Compare(other) >= 0; }

  private:
    friend class core_Dictionary;
    void Copy(const core_DictionaryWord& source);
    int Compare(const core_DictionaryWord& other) const;
    // The glue aimed at this word (its field when the word has one).
    void AimGlue(const prString& field);
    void CheckStopword(const prString& name);

    DictWord_t word_{};
    prString pattern_;
    prString fields_;
    prString search_string_;
    core_DictionaryContext* context_ = nullptr;
    DCObject_t* dictionary_ = nullptr;
    StopwordsObject_t* stopwords_ = nullptr;
    Status status_ = None;
};

// A browser over the index of a database.
class core_Dictionary : public core_Scroller {
  public:
    PR_ALLOCATED

    // Stands on the word (or where it would be) among the words of the
    // pattern ("*" when empty) in the fields (empty: all).
    core_Dictionary(core_Database* database, const prString& fields, const prString& pattern,
                    const prString& word);
    core_Dictionary(const core_Dictionary& source);
    core_Dictionary& operator=(const core_Dictionary& source);
    ~core_Dictionary() override = default;

    core_DictionaryWord& Lookup(const prString& pattern, const prString& word);
    core_DictionaryWord& Lookup(const prString& fields, const prString& pattern,
                                const prString& word);
    core_DictionaryWord& Lookup(const prString& word) { return Skipto(word); }
    core_DictionaryWord& Skipto(const prString& word);
    // The word becomes the current one; the core moves on the next step.
    core_DictionaryWord& Skipto(const core_DictionaryWord& word);
    core_DictionaryWord& First();
    core_DictionaryWord& Last();
    core_DictionaryWord& Next();
    core_DictionaryWord& Prev();
    core_DictionaryWord& Curr() { return current_; }

    void SetFieldList(const prString& fields) { current_.fields_ = fields; }
    const prString& GetFieldList() const { return current_.fields_; }
    const prString& GetLookupPattern() const { return current_.pattern_; }
    const prString& GetLookupWord() { return current_.GetName(); }

    unsigned long CountPositions() override;
    // The argument is not used: the position of the current word.
    unsigned long GetPosition(const void* unused) override;
    void SkiptoPosition(unsigned long n) override;

    // The database's dictionary context sends its restriction again.
    static void ClearContext(core_Database* database);

  private:
    void SetPattern(const prString& pattern);
    // The core's current word becomes the current word.
    core_DictionaryWord& BuildWord();
    void SynchronizeOnWord();
    void SynchronizeNoWord();
    ScrollerObject_t* Scroller() const { return dictionary_ ? dictionary_->scroller : nullptr; }

    core_DictionaryContext* context_ = nullptr;
    core_DictionaryWord current_;
    DCObject_t* dictionary_ = nullptr;
    core_Database* database_ = nullptr;
};
