// Help over a text index: a help object whose topics are the lines of an
// index file and whose texts are byte ranges of a document file.
//
// Index file: plain text, one topic per line: name, comma, number, comma,
// offset, comma, length. The name is the text before the first comma
// (blanks at its end stay part of it; at most 39 characters); blanks after
// each comma are skipped; the numbers are decimal. A line without three
// commas, with a longer name, or with a negative or over-long number is
// skipped. The number is reported as the topic's indentation level.
// Document file: any file; a topic's text is its bytes offset .. offset +
// length - 1 (what lies within the file), plain help text served cooked.
#include <cstring>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/helptextpipe.h"
#include "core/runtime/bufarray.h"
#include "core/runtime/handle.h"
#include "core/runtime/sarray.h"
#include "core/runtime/volumes.h"

namespace {

constexpr u32 kObjectCategory = 1;
constexpr u32 kStateCategory = 13;
constexpr u32 kNameSize = 40;
constexpr i32 kTopicType = 1;

struct IndexEntry {
    char name[kNameSize];
    i32 number;
    i32 offset;
    i32 length;
};

struct PCHelpState {
    u32 current;
    u32 count;
    Array_t entries;    // IndexEntry
    mmHandle document;  // VXFILE_T, or null without entries
    mmHandle text;      // the cooked text of the current entry
    u32 textLength;
    HelpTextPipe_t textPipe;  // its inner pipe reads `text` without owning it
};

PCHelpState* State(DatabaseHelpObject_t* help) {
    return static_cast<PCHelpState*>(help->privateData);
}

// ---- the index ------------------------------------------------------------------------

void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t')
        ++p;
}

// A decimal number up to the next comma or the end; false when negative or
// beyond 32 bits signed.
bool Number(const char*& p, i32* value) {
    SkipBlanks(p);
    if (*p == '-')
        return false;
    if (*p == '+')
        ++p;
    u64 v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<u64>(*p++ - '0');
        if (v > 0x7FFFFFFF)
            return false;
    }
    *value = static_cast<i32>(v);
    return true;
}

bool ParseLine(const char* line, IndexEntry* e) {
    std::memset(e, 0, sizeof *e);
    const char* comma = std::strchr(line, ',');
    if (!comma || static_cast<u32>(comma - line) >= kNameSize)
        return false;
    std::memcpy(e->name, line, static_cast<size_t>(comma - line));
    const char* p = comma + 1;
    if (!Number(p, &e->number) || !(p = std::strchr(p, ',')))
        return false;
    ++p;
    if (!Number(p, &e->offset) || !(p = std::strchr(p, ',')))
        return false;
    ++p;
    return Number(p, &e->length);
}

void LoadIndex(PCHelpState* st, const char* path) {
    SArray_t lines;
    SArrayPtrCreate(&lines);
    const u32 n = path ? BufferedArrayLoad(&lines, 0, path, 0) : 0;
    SArrayActivate(&lines);
    ArrayActivate(&st->entries);
    for (u32 i = 0; i < n; ++i) {
        const char* line = SArrayOf(&lines, i);
        IndexEntry e;
        if (line && ParseLine(line, &e)) {
            IndexEntry* slot = static_cast<IndexEntry*>(ArrayOf(&st->entries, st->count, nullptr));
            *slot = e;
            ++st->count;
        }
    }
    ArrayDeActivate(&st->entries);
    SArrayDeActivate(&lines);
    SArrayDestroy(&lines);
}

// ---- the text pipe --------------------------------------------------------------------

// Cooks the current entry's part of the document.
void ProduceText(void* owner) {
    auto* st = static_cast<PCHelpState*>(owner);
    if (st->current >= st->count || !st->document)
        return;
    IndexEntry e;
    ArrayGet(&st->entries, st->current, &e);
    auto* document = static_cast<VXFILE_T*>(st->document);
    u32 size = 0;
    if (document->Open(document)) {
        size = document->Size(document);
        document->Close(document);
    }
    // What lies within the document; nothing for an empty range.
    const u32 from = static_cast<u32>(e.offset);
    if (from >= size || e.length == 0)
        return;
    const u32 length =
        static_cast<u32>(e.length) < size - from ? static_cast<u32>(e.length) : size - from;
    VXFILE_T part;
    NonDestructiveVirtualFilePtrCreate(&part);
    part.AddPart(&part, st->document, static_cast<i32>(from), static_cast<i32>(length));
    u32 cooked = 0;
    st->text = LocalDBHelpGetTextPC(&part, &cooked);
    part.Destroy(&part);
    st->textLength = st->text ? cooked : 0;
    PipeHandleReset(&st->textPipe.inner, st->text, st->textLength);
}

// Lets go of the current text.
void DropText(PCHelpState* st) {
    HelpTextPipeMarkStale(&st->textPipe);
    mmFree(st->text);
    st->text = nullptr;
    st->textLength = 0;
}

// ---- operations -----------------------------------------------------------------------

int Activate(DatabaseHelpObject_t* help) {
    if (!CoreFirstActivation(&help->activations))
        return static_cast<int>(help->activations);
    PCHelpState* st = State(help);
    HelpTextPipeOpen(&st->textPipe, st, ProduceText, 0);
    ArrayActivate(&st->entries);
    help->pipe = &st->textPipe.pipe;
    return static_cast<int>(help->activations);
}

void DeActivate(DatabaseHelpObject_t* help) {
    if (help->activations == 0 || !CoreLastDeactivation(&help->activations))
        return;
    PCHelpState* st = State(help);
    HelpTextPipeClose(&st->textPipe);
    mmFree(st->text);
    st->text = nullptr;
    st->textLength = 0;
    ArrayDeActivate(&st->entries);
    help->pipe = nullptr;
}

void Destroy(DatabaseHelpObject_t* help) {
    if (!help->privateData)
        return;
    while (help->activations > 0)
        DeActivate(help);
    PCHelpState* st = State(help);
    ArrayDestroy(&st->entries, 0);
    if (st->document) {
        auto* document = static_cast<VXFILE_T*>(st->document);
        document->Destroy(document);
        mmFree(st->document);
    }
    mmFree(help->privateHandle);
    help->privateHandle = nullptr;
    help->privateData = nullptr;
}

i32 FollowHotlink(DatabaseHelpObject_t*, const void*, u32) {
    return -1;
}

u32 CountTopics(DatabaseHelpObject_t* help) {
    return help->privateData ? State(help)->count : 0;
}

i32 GetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    PCHelpState* st = State(help);
    if (!st || n >= st->count)
        return 0;
    DropText(st);
    st->current = n;
    IndexEntry e;
    ArrayGet(&st->entries, n, &e);
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->type = kTopicType;
        out->level = e.number;
        std::memcpy(out->title, e.name, kNameSize);
    }
    return kTopicType;
}

u32 GuideKind(DatabaseHelpObject_t* help) {
    return CountTopics(help) ? HELP_GUIDE_PC : HELP_GUIDE_NONE;
}

using Help = DatabaseHelpObject_t;

// No keywords and no title screen: they answer as a help without guide. The
// pipe is set while the help is active.
constexpr DatabaseHelpObject_t kTemplate = {
    Activate,
    DeActivate,
    Destroy,
    FollowHotlink,
    CountTopics,
    GetTopic,
    HelpNoKeywords,
    HelpNoKeyword,
    HelpNoLookup,
    HelpNoKeywordTopic,
    CoreEmptyOp<decltype(Help::SetMode)>(),
    CoreZeroOp<decltype(Help::OpenTitleScreen)>(),
    GuideKind,
    nullptr,
    nullptr,
    nullptr,
    0,
};

mmHandle PathOf(const char* name) {
    return name && name[0] ? NativeFSMakePath(nullptr, "", name, 1) : nullptr;
}

}  // namespace

mmHandle PCDBHelpCreate(const char* indexName, const char* documentName) {
    DatabaseHelpObject_t* help = nullptr;
    mmHandle h = CoreHandleCreate(&help, kTemplate, kObjectCategory);
    help->privateHandle = mmAlloc(sizeof(PCHelpState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    help->privateData = help->privateHandle;
    PCHelpState* st = State(help);
    std::memset(st, 0, sizeof *st);
    ArrayPtrCreate(&st->entries, sizeof(IndexEntry), nullptr, 0);
    mmHandle index = PathOf(indexName);
    LoadIndex(st, index ? static_cast<const char*>(index) : nullptr);
    mmFree(index);
    if (st->count) {
        mmHandle document = PathOf(documentName);
        if (document) {
            st->document = VXFileCreate(static_cast<const char*>(document));
            auto* file = static_cast<VXFILE_T*>(st->document);
            file->SetMode(file, VXFILE_MODE_RANDOM | VXFILE_MODE_STREAMED);
            mmFree(document);
        }
    }
    return h;
}
