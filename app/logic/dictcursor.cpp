/*
 * Moves one dictionary object through its own function pointers and remembers how far its position
 * can be relied on. SetFields only stores the restriction; Position hands it over with the text
 * and records the strip flag, which later Sync calls reuse. Sync skips the move when the current
 * word already matches, unless reposition_ says the place is unknown. SetFields and ScrollTo set
 * that flag; Position and Sync clear it.
 */
#include "app/logic/dictcursor.h"

#include <cstring>

uiDictionaryCursor::uiDictionaryCursor(DCObject_t* dictionary, uiMessageSink& messages)
    : dc_(dictionary), messages_(messages) {
    dc_->Activate(dc_);
}

uiDictionaryCursor::~uiDictionaryCursor() {
    dc_->DeActivate(dc_);
}

void uiDictionaryCursor::StripSearchCharacters(std::string& text) {
    std::string kept;
    // strchr also finds the terminating zero of its string, so an embedded zero character is
    // dropped as well.
    for (char c : text)
        if (!std::strchr("*?$[]^:@", c))
            kept += c;
    text.swap(kept);
}

void uiDictionaryCursor::SetFields(const char* fields) {
    has_fields_ = fields != nullptr;
    fields_ = fields ? fields : "";
    reposition_ = 1;
}

// The text cut to 255 characters and, with the strip flag, without search
// characters.
std::string uiDictionaryCursor::Prepared(const char* text) const {
    std::string copy = text ? std::string(text).substr(0, kLongestText) : std::string();
    if (strip_)
        StripSearchCharacters(copy);
    return copy;
}

int uiDictionaryCursor::Position(const char* text, int strip) {
    strip_ = strip;
    std::string copy = Prepared(text);
    if (copy.empty()) {
        // The pattern is set even for an empty text, because that call carries the field
        // restriction; First then moves to the start.
        dc_->SetPattern(dc_, "a", GetFields());
        dc_->First(dc_);
    } else {
        dc_->SetPattern(dc_, copy.c_str(), GetFields());
    }
    // Only a stripping call steps back. With strip off, a text beginning with "@" can reach an
    // internal term and stay there.
    DictWord_t word{};
    if (dc_->GetWord(dc_, &word) == DC_STATUS_OK && word.status == DC_STATUS_OK &&
        word.term[0] == '@' && strip_)
        dc_->Prev(dc_);
    reposition_ = 0;
    return 0;
}

u32 uiDictionaryCursor::GetWord(DictWord_t* word) {
    dc_->GetWord(dc_, word);
    // Only the caller's copy is changed. The dictionary still stands on the internal term, so Prev
    // moves on from there.
    if (word->status == DC_STATUS_OK && word->term[0] == '@')
        word->status = DC_STATUS_AFTER;
    return word->status;
}

void uiDictionaryCursor::Next() {
    dc_->Next(dc_);
}

void uiDictionaryCursor::Prev() {
    dc_->Prev(dc_);
}

void uiDictionaryCursor::Last() {
    dc_->Last(dc_);
}

void uiDictionaryCursor::Sync(const char* term, const char* field) {
    std::string copy = Prepared(term);
    DictWord_t word{};
    if (!reposition_) {
        dc_->GetWord(dc_, &word);
        // Next, Prev and Last leave reposition_ alone, so the word itself is compared here, and
        // the field too when one is given.
        if (word.status != DC_STATUS_OK || copy != word.term ||
            (field && std::strcmp(field, word.field) != 0))
            reposition_ = 1;
        if (!reposition_)
            return;
    }
    reposition_ = 0;
    if (copy.empty()) {
        dc_->First(dc_);
        dc_->GetWord(dc_, &word);
        // The field search below compares against copy, so an empty text takes on the first term's
        // name.
        copy = word.term;
    } else {
        dc_->Locate(dc_, copy.c_str());
    }
    if (!field)
        return;
    // One term may have several words in a row, one per field. The walk ends at the wanted field,
    // or at the first word of another term, which the message then names.
    for (;;) {
        dc_->GetWord(dc_, &word);
        if (word.status != DC_STATUS_OK || copy != word.term)
            break;
        if (std::strcmp(field, word.field) == 0)
            return;
        dc_->Next(dc_);
    }
    ShowMessageF(messages_, kMsgError, 0, nullptr, kMsgTermNotInField, copy.c_str(), field,
                 word.term, word.field);
}

int uiDictionaryCursor::SyncAndPosition(u32 index, const char* term, const char* field) {
    Sync(term, field);
    dc_->SetReadAhead(dc_, 10);
    return dc_->PositionRE(dc_, index);
}

unsigned long uiDictionaryCursor::ScrollCount() {
    ScrollerObject_t* scroller = dc_ ? dc_->scroller : nullptr;
    if (!scroller || !scroller->Count)
        return 0;
    // Counting may walk the dictionary to collect its samples: the cursor
    // is brought back to the word it stood on.
    DictWord_t before{};
    const u32 status = dc_->GetWord(dc_, &before);
    const unsigned long count = scroller->Count(scroller);
    DictWord_t after{};
    dc_->GetWord(dc_, &after);
    if (status == DC_STATUS_OK &&
        (std::strcmp(before.term, after.term) != 0 || std::strcmp(before.field, after.field) != 0 ||
         after.status != DC_STATUS_OK)) {
        // Stripping is off during the return, or a term such as "B*C" would be looked up as "BC".
        // The flag is put back for later calls.
        const int strip = strip_;
        strip_ = 0;
        reposition_ = 1;
        Sync(before.term, before.field[0] ? before.field : nullptr);
        strip_ = strip;
    }
    return count;
}

long uiDictionaryCursor::ScrollPosition(const char* key) {
    ScrollerObject_t* scroller = dc_ ? dc_->scroller : nullptr;
    if (!scroller || !scroller->GetIndexCollating)
        return 0;
    const i32 position = scroller->GetIndexCollating(scroller, key);
    return position < 0 ? 0 : position;
}

void uiDictionaryCursor::ScrollTo(unsigned long position) {
    ScrollerObject_t* scroller = dc_ ? dc_->scroller : nullptr;
    if (scroller && scroller->Skipto)
        scroller->Skipto(scroller, static_cast<u32>(position));
    // The dictionary moved under the cursor.
    reposition_ = 1;
}
