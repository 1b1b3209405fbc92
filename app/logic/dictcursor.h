// The dictionary cursor: the program's one handle on the index of the open
// database. It keeps a field restriction that goes with every positioning,
// and treats the index's internal terms (those beginning with "@", which
// sort after every other term) as the end of the index. The index screen,
// the field search dialog's value list and the command bus position it.
#pragma once

#include <string>

#include "app/logic/messages.h"
#include "core/dbfiles/dict.h"
#include "core/runtime/kvtypes.h"
#include "resources/dblist_res.h"

// A field that no word of the located term carries: the term sought, the
// field sought, the term and field found.
constexpr int kMsgTermNotInField = IDS_DBLIST_TERM_NOT_IN_FIELD;

class uiDictionaryCursor {
  public:
    // Texts given to Position and Sync are cut to this many characters.
    static constexpr std::size_t kLongestText = 255;

    // Activates the dictionary (not owned; it outlives the cursor). Field
    // messages go to the sink.
    uiDictionaryCursor(DCObject_t* dictionary, uiMessageSink& messages);
    // Deactivates the dictionary.
    ~uiDictionaryCursor();
    uiDictionaryCursor(const uiDictionaryCursor&) = delete;
    uiDictionaryCursor& operator=(const uiDictionaryCursor&) = delete;

    // Removes every character of "*?$[]^:@" in place.
    static void StripSearchCharacters(std::string& text);

    // The field restriction ("TI,AB:MINI", "*F"; null: none) handed to every
    // positioning from now on.
    void SetFields(const char* fields);
    const char* GetFields() const { return has_fields_ ? fields_.c_str() : nullptr; }

    // Positions on the text (stripped of search characters when strip is
    // set; empty: the first term). A text that lands on an internal "@"
    // term steps back to the last ordinary one. Answers 0.
    int Position(const char* text, int strip);
    // The current word; an internal "@" term reads as the end of the index
    // (status 2).
    u32 GetWord(DictWord_t* word);
    void Next();
    void Prev();
    void Last();
    // Brings the dictionary to the term (and the field, when given) unless
    // it already stands there. A field the term's words do not carry gives
    // message 6078; the dictionary then stands after the run of the term.
    void Sync(const char* term, const char* field = nullptr);
    // Sync, a read-ahead of 10 records, then the dictionary's positioning
    // of the record extractor on record index of the current term.
    int SyncAndPosition(u32 index, const char* term, const char* field = nullptr);

    // The dictionary's scroller (the scroll bar of the index lists): its
    // number of positions (0 without a scroller), the position of a
    // collation key (clamped to 0 before the first), and a move to a
    // position.
    unsigned long ScrollCount();
    long ScrollPosition(const char* key);
    void ScrollTo(unsigned long position);

    bool RepositioningNeeded() const { return reposition_ != 0; }
    int StripFlag() const { return strip_; }

  private:
    std::string Prepared(const char* text) const;

    DCObject_t* dc_;
    uiMessageSink& messages_;
    std::string fields_;
    bool has_fields_ = false;
    int reposition_ = 1;
    int strip_ = 1;
};
