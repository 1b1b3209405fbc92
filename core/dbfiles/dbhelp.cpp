// The local database help: the help object, the choice of guide family, the
// PC help files, title screens, the text pipe, and the field help access.
#include "core/dbfiles/dbhelp.h"

#include <cstring>

#include "core/dbfiles/dbhelp_internal.h"
#include "core/dbfiles/localfields.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handle.h"
#include "core/runtime/testreset.h"
#include "core/runtime/volumes.h"

using namespace dbhelp;

namespace {

// Presents database help as an object of function pointers whose topic and keyword slots change
// with the guide family in use. A mode request records a mask and installs pending slots; the next
// call that needs a family runs Choose, which tries the general, PC and Mac guides in that order.
// Selecting a topic or title screen stores the selection in the state and marks the text pipe
// stale, and ProduceText makes the text afterwards from what was stored. The state is created by
// the first Activate, so activation has to come before topics are used.
constexpr u32 kObjectCategory = 1;
constexpr u32 kStateCategory = 13;
constexpr u32 kRawCategory = 3;
constexpr u32 kTitleHeader = 64;

// The PC help files in topic order, with their topics' types and titles.
struct PCTopic {
    const char* item;
    i32 type;
    const char* title;
};
// The index in this table is the topic number: PCGetTopic, PCTopicText and CountPCFiles all use
// it, so reordering the rows renumbers the topics.
constexpr PCTopic kPCTopics[] = {
    {CFG_12_HELP_INTRODUCTION, HELP_TOPIC_INTRODUCTION, "Introduction"},
    {CFG_14_HELP_TERMINOLOGY, HELP_TOPIC_TERMINOLOGY, "Terminology"},
    {CFG_15_HELP_STOPWORDS, HELP_TOPIC_STOPWORDS, "Stopwords"},
    {CFG_16_HELP_EXAMPLES, HELP_TOPIC_EXAMPLES, "Examples"},
    {CFG_13_HELP_FIELDS, HELP_TOPIC_FIELDS, "Fields"},
    {CFG_70_THESAURUS_HELP, HELP_TOPIC_THESAURUS, "Thesaurus"},
};
constexpr u32 kPCTopicCount = sizeof kPCTopics / sizeof kPCTopics[0];

// The Mac guide set, in the order it is sought.
constexpr const char* kMacExtensions[] = {"MI", "MT", "MS", "ME", "MLF", "MFO", "MFD"};

u32 Kind(const DatabaseHelpState_t* st) {
    // Choose writes these seven bits and RequestMode discards them, so the value means something
    // once a choice has been made.
    return (st->flags >> HELP_FLAGS_KIND_SHIFT) & 0x7F;
}

void DestroyTitleFile(DatabaseHelpState_t* st) {
    // A non-null Open pointer marks a file object that exists. Zeroing the record after Destroy
    // makes a second call do nothing.
    if (st->titleFile.Open) {
        st->titleFile.Destroy(&st->titleFile);
        std::memset(&st->titleFile, 0, sizeof st->titleFile);
    }
}

// ---- families without keywords (kinds 0 and 2) --------------------------------------

i32 NoneGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t*) {
    // This family has a topic count of 0, so the selection fails for every n and leaves no current
    // topic. The caller's record is not filled.
    SelectTopic(help, n);
    return 0;
}

i32 PCGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    // SelectTopic runs first, so a number out of range still clears the earlier selection before 0
    // is returned.
    if (!SelectTopic(help, n) || n >= kPCTopicCount)
        return 0;
    const PCTopic& t = kPCTopics[n];
    FillTopic(out, t.type, 0, t.title, static_cast<u32>(std::strlen(t.title)));
    return t.type;
}

const HelpFamily kNoneFamily = {NoneGetTopic, HelpNoKeywords, HelpNoKeyword, HelpNoLookup,
                                HelpNoKeywordTopic};
const HelpFamily kPCFamily = {PCGetTopic, HelpNoKeywords, HelpNoKeyword, HelpNoLookup,
                              HelpNoKeywordTopic};

// The size of the file an item names; 0 when absent or empty.
u32 ItemFileSize(ConfigObject_t* config, const char* item) {
    const char* path = ConfigGetStringValue(config, item, nullptr);
    if (!path)
        return 0;
    VXFILE_T file;
    VXFilePtrCreate(&file, path);
    u32 size = 0;
    // A file that does not open keeps size 0 and so counts as absent. The file object is destroyed
    // on both paths.
    if (file.Open(&file)) {
        size = file.Size(&file);
        file.Close(&file);
    }
    file.Destroy(&file);
    return size;
}

// The PC help files present: up to the first absent or empty one.
u32 CountPCFiles(ConfigObject_t* config) {
    u32 n = 0;
    // Stopping at the first gap keeps topic numbers equal to table indexes. With files for
    // Introduction, Terminology and Examples but none for Stopwords, the count is 2 and Examples
    // is not offered.
    while (n < kPCTopicCount && ItemFileSize(config, kPCTopics[n].item) != 0)
        ++n;
    return n;
}

mmHandle PCTopicText(DatabaseHelpState_t* st, u32* length) {
    *length = 0;
    const i32 t = st->currentTopic;
    // The sign is tested before the casts because -1 stands for no topic.
    if (t < 0 || u32(t) >= st->topicCount || u32(t) >= kPCTopicCount)
        return nullptr;
    ConfigActivate(st->config);
    const char* path = ConfigGetStringValue(st->config, kPCTopics[t].item, nullptr);
    // The path comes from the configuration, so it is used before the configuration is
    // deactivated.
    mmHandle file = path ? VXFileCreate(path) : nullptr;
    ConfigDeActivate(st->config);
    if (!file)
        return nullptr;
    auto* f = static_cast<VXFILE_T*>(file);
    mmHandle cooked = LocalDBHelpGetTextPC(f, length);
    // Destroy ends the file object inside the block; mmFree then releases the block itself, so the
    // order matters.
    f->Destroy(f);
    mmFree(file);
    return cooked;
}

// ---- the choice of family -----------------------------------------------------------

bool MacGuideFound(DatabaseHelpState_t* st) {
    if (ConfigGetNumericValue(st->config, CFG_L23_KIND, 0) != 0 ||
        !LocalGetMacGuidePrefix(st->config, st))
        return false;
    // The Mac family needs the whole set: one extension not found rejects it.
    for (const char* ext : kMacExtensions)
        if (!LocalSeekMacGuide(st, ext))
            return false;
    return true;
}

// Makes a pending choice: the first family of the mask whose files are
// there, else none.
void Choose(DatabaseHelpObject_t* help) {
    DatabaseHelpState_t* st = State(help);
    // Once a choice is made the pending flag is clear and this returns at once, so entry points
    // can call Choose freely.
    if (!st || !(st->flags & HELP_FLAGS_PENDING))
        return;
    const u32 mask = st->flags & HELP_FLAGS_MASK;
    u32 kind = HELP_GUIDE_NONE;
    ConfigActivate(st->config);
    if (mask & HELP_MODE_GENERAL) {
        // Both outcomes of the general check are remembered, so a later mode change does not
        // repeat it.
        if (!st->genChecked) {
            st->genValid = GeneralGuideCheck(st) ? 1 : 0;
            st->genChecked = 1;
        }
        if (st->genValid) {
            kind = HELP_GUIDE_GENERAL;
            Install(help, kGeneralFamily);
            st->topicCount = st->genTopicCount;
        }
    }
    if (kind == HELP_GUIDE_NONE && (mask & HELP_MODE_PC)) {
        // The introduction item alone decides for this family; the files are counted afterwards. A
        // count of 0 is not remembered as final and is taken again at the next choice.
        if (ConfigGetItem(st->config, CFG_12_HELP_INTRODUCTION, nullptr, 0))
            st->pcPresent = 1;
        if (st->pcPresent) {
            kind = HELP_GUIDE_PC;
            Install(help, kPCFamily);
            if (st->pcFileCount == 0)
                st->pcFileCount = CountPCFiles(st->config);
            st->topicCount = st->pcFileCount;
        }
    }
    if (kind == HELP_GUIDE_NONE && (mask & HELP_MODE_MAC)) {
        // Success is remembered, while a failed search is repeated at the next choice that gets
        // this far.
        if (!st->macPresent && MacGuideFound(st))
            st->macPresent = 1;
        if (st->macPresent) {
            kind = HELP_GUIDE_MAC;
            // This call has to replace the pending slots, because the pending functions call
            // through them again as soon as Choose returns.
            LocalDbHelpSwithToMac(help);
        }
    }
    if (kind == HELP_GUIDE_NONE) {
        Install(help, kNoneFamily);
        st->topicCount = 0;
    }
    ConfigDeActivate(st->config);
    // Keeps the mask, stores the new kind and drops the pending flag, which is what makes later
    // calls to Choose return early.
    st->flags = (st->flags & HELP_FLAGS_MASK) | (kind << HELP_FLAGS_KIND_SHIFT);
}

// The pending forms of slots 5-9: make the choice, then call what it put
// in the slot.
i32 PendingGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    Choose(help);
    // The call goes through the slot again because Choose has just replaced it. If the pending
    // function were still installed, it would call itself without end.
    return help->GetTopic(help, n, out);
}
u32 PendingCountKeywords(DatabaseHelpObject_t* help) {
    Choose(help);
    return help->CountKeywords(help);
}
i32 PendingGetKeyword(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out) {
    Choose(help);
    return help->GetKeyword(help, k, out);
}
i32 PendingLookupKeyword(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out) {
    Choose(help);
    return help->LookupKeyword(help, text, out);
}
i32 PendingKeywordTopic(DatabaseHelpObject_t* help, i32 k, i32 i) {
    Choose(help);
    return help->KeywordTopic(help, k, i);
}
const HelpFamily kPendingFamily = {PendingGetTopic, PendingCountKeywords, PendingGetKeyword,
                                   PendingLookupKeyword, PendingKeywordTopic};

// Requests the mask; `force` makes the choice pending even when the mask is
// the one in use.
void RequestMode(DatabaseHelpObject_t* help, u32 mask, bool force) {
    DatabaseHelpState_t* st = State(help);
    mask &= HELP_FLAGS_MASK;
    // An unchanged mask keeps the family in use. A new state has zeroed flags, so a first mask of
    // 0 would look unchanged here; force gets it through.
    if (!force && mask == (st->flags & HELP_FLAGS_MASK))
        return;
    // Plain assignment discards the old kind. The old topic count remains until Choose sets a new
    // one, which is why CountTopics chooses before reading it.
    st->flags = mask | HELP_FLAGS_PENDING;
    Install(help, kPendingFamily);
}

// ---- the text pipe ------------------------------------------------------------------

// The title screen's text: from byte 64 and as stored for a ".TTI" file,
// cooked whole otherwise. The file object goes with it.
mmHandle TitleText(DatabaseHelpState_t* st, u32* length) {
    *length = 0;
    if (!st->titleFile.Open)
        return nullptr;
    VXFILE_T* f = &st->titleFile;
    mmHandle text = nullptr;
    if (f->Open(f)) {
        const u32 size = f->Size(f);
        f->SetMode(f, VXFILE_MODE_DIRECT);
        // A headered file of 100 bytes gives 36 bytes of text from offset 64; one of exactly 64
        // bytes gives none.
        const u32 from = st->titleKind == HELP_TITLE_KIND_TTI ? kTitleHeader : 0;
        if (size > from) {
            mmHandle raw = mmAlloc(size - from, MM_PAGED, kRawCategory, 0);
            const u32 got = f->ReadToHandle(f, raw, 0, static_cast<i32>(from), size - from, 0);
            if (st->titleKind == HELP_TITLE_KIND_TTI) {
                // Here the raw block itself becomes the result, so it is freed only when nothing
                // was read. The other branch cooks into a separate handle and frees the raw block.
                text = got ? raw : nullptr;
                *length = got;
                if (!got)
                    mmFree(raw);
            } else {
                text = CookHandle(raw, 0, got, length);
                mmFree(raw);
            }
        }
        f->Close(f);
    }
    // The file object is given up even when reading failed, so another production finds no title
    // until OpenTitleScreen is called again.
    DestroyTitleFile(st);
    return text;
}

// The pipe's producer callback, registered by Activate with the state as owner. It runs no choice
// of its own and relies on the kind and selection already stored.
void ProduceText(void* owner) {
    auto* st = static_cast<DatabaseHelpState_t*>(owner);
    u32 length = 0;
    mmHandle text = nullptr;
    // An opened title screen takes precedence over the guide family until SelectTopic switches the
    // source back.
    if (st->textSource == HELP_SOURCE_TITLE) {
        text = TitleText(st, &length);
    } else {
        switch (Kind(st)) {
            case HELP_GUIDE_GENERAL:
                text = GeneralGuideText(st, &length);
                break;
            case HELP_GUIDE_PC:
                text = PCTopicText(st, &length);
                break;
            case HELP_GUIDE_MAC:
                text = MacGuideText(st, &length);
                break;
            default:
                break;
        }
    }
    // The pipe takes over the handle. The state keeps a borrowed copy that must not be freed here
    // and is cleared when the pipe goes stale or closes.
    PipeHandleResetGift(&st->textPipe.inner, text, length);
    st->text = length ? text : nullptr;
}

// ---- operations -----------------------------------------------------------------------

// The private state: made at the first activation.
void MakeState(DatabaseHelpObject_t* help) {
    // Until the state exists, privateHandle holds the configuration pointer. It has to be read
    // before the new state's handle overwrites it below; Destroy puts it back.
    auto* config = static_cast<ConfigObject_t*>(help->privateHandle);
    mmHandle h = mmAlloc(sizeof(DatabaseHelpState_t), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    auto* st = static_cast<DatabaseHelpState_t*>(h);
    std::memset(st, 0, sizeof *st);
    st->config = config;
    // Zero would mean the first topic, so the zeroed field needs an explicit "none".
    st->currentTopic = -1;
    help->privateHandle = h;
    help->privateData = st;
    ConfigActivate(config);
    ConfigGetItemText(config, CFG_54_VOLUME, st->volume, sizeof st->volume);
    const i32 type = ConfigGetNumericValue(config, CFG_L23_KIND, 0);
    // Failure leaves an empty prefix. For the other kinds no lookup is made and the prefix stays
    // empty from the zeroing above.
    if ((type == 0 || type == 5) && !LocalGetMacGuidePrefix(config, st))
        st->macPrefix[0] = 0;
    const u32 mask = static_cast<u32>(ConfigGetNumericValue(config, CFG_73_HELP_MODE, 1));
    ConfigDeActivate(config);
    // The choice is always pending at first, whatever the mask.
    RequestMode(help, mask, true);
}

int Activate(DatabaseHelpObject_t* help) {
    // Nested activations just answer the count; the pipe is opened by the first one.
    if (!CoreFirstActivation(&help->activations))
        return static_cast<int>(help->activations);
    // The state outlives deactivation, so a later activation keeps the family and the results of
    // earlier file checks.
    if (!help->privateData)
        MakeState(help);
    DatabaseHelpState_t* st = State(help);
    HelpTextPipeOpen(&st->textPipe, st, ProduceText, 1);
    help->pipe = &st->textPipe.pipe;
    return static_cast<int>(help->activations);
}

void DeActivate(DatabaseHelpObject_t* help) {
    // A deactivation without a matching activation is ignored, and the pipe stays open until the
    // last one.
    if (help->activations == 0 || !CoreLastDeactivation(&help->activations))
        return;
    DatabaseHelpState_t* st = State(help);
    HelpTextPipeClose(&st->textPipe);
    st->text = nullptr;
    help->pipe = nullptr;
}

void Destroy(DatabaseHelpObject_t* help) {
    if (!help->privateData)
        return;
    // Unwinding every open activation closes the pipe while the state that contains it still
    // exists.
    while (help->activations > 0)
        DeActivate(help);
    DatabaseHelpState_t* st = State(help);
    DestroyTitleFile(st);
    mmFree(st->topicIndex);
    mmFree(st->gen);
    mmFree(st->mfo);
    mmFree(st->mfd);
    // The pointer is saved before its state is freed, then returned to privateHandle, where
    // MakeState expects it if the object is activated again. The configuration itself is not
    // freed.
    ConfigObject_t* config = st->config;
    mmFree(help->privateHandle);
    help->privateHandle = config;
    help->privateData = nullptr;
    help->pipe = nullptr;
}

i32 FollowHotlink(DatabaseHelpObject_t* help, const void* data, u32 length) {
    Choose(help);
    if (!data || length < 2)
        return -1;
    const u8* b = static_cast<const u8*>(data);
    // The target is a 16-bit number, low byte first, less 2: bytes 05 00 give topic 3. Stored
    // values 0 and 1 give -2 and -1, which are not topic numbers.
    return static_cast<i32>(b[0] | (b[1] << 8)) - 2;
}

u32 CountTopics(DatabaseHelpObject_t* help) {
    Choose(help);
    return help->privateData ? State(help)->topicCount : 0;
}

void SetMode(DatabaseHelpObject_t* help, u32 mask) {
    // Before the first activation there is no state to hold a mask, so the request is dropped and
    // MakeState takes the mode from the configuration.
    if (help->privateData)
        RequestMode(help, mask, false);
}

// The title-screen file named by the item, when it opens and begins with
// "VXTS".
bool OpenHeaderedTitle(DatabaseHelpState_t* st, const char* path) {
    VXFILE_T* f = &st->titleFile;
    VXFilePtrCreate(f, path);
    char head[kTitleHeader] = {};
    bool ok = false;
    if (f->Open(f)) {
        // A file shorter than the 64-byte header fails on the read count, whatever it begins with.
        ok = f->Read(f, head, 0, kTitleHeader, 0) == kTitleHeader &&
             std::memcmp(head, "VXTS", 4) == 0;
        f->Close(f);
    }
    // On success the file object stays, closed, for TitleText to open again. On failure it is
    // removed so the record can take the next candidate.
    if (!ok)
        DestroyTitleFile(st);
    return ok;
}

i32 OpenTitleScreen(DatabaseHelpObject_t* help, u32 flags) {
    Choose(help);
    DatabaseHelpState_t* st = State(help);
    if (!st)
        return 0;
    // The source changes even if no title is found below; a read then gives no text, because the
    // old file object is destroyed too.
    st->textSource = HELP_SOURCE_TITLE;
    DBHPipeReset(&st->textPipe.pipe);
    DestroyTitleFile(st);
    st->titleKind = 0;
    ConfigObject_t* config = st->config;
    ConfigActivate(config);
    const char* tti = ConfigGetStringValue(config, CFG_46_TITLE_SCREEN, nullptr);
    // Candidates are tried in a fixed order, headered file, Mac screen, plain text file, and each
    // needs its bit in flags. The answer is the kind opened, or 0.
    if ((flags & HELP_TITLE_TTI) && tti && OpenHeaderedTitle(st, tti)) {
        st->titleKind = HELP_TITLE_KIND_TTI;
        ConfigDeActivate(config);
        return HELP_TITLE_KIND_TTI;
    }
    // On success this one lets go of the configuration itself.
    if ((flags & HELP_TITLE_MAC) && LocalGetMacTitleScreen(st, config))
        return HELP_TITLE_KIND_MAC;
    const char* e = ConfigGetStringValue(config, CFG_11_TITLE_SCREEN_TEXT, nullptr);
    if ((flags & HELP_TITLE_E) && e) {
        VXFILE_T* f = &st->titleFile;
        VXFilePtrCreate(f, e);
        u32 size = 0;
        if (f->Open(f)) {
            size = f->Size(f);
            f->Close(f);
        }
        // An empty or unopenable file does not count as a title. A good one is left closed but not
        // destroyed, since TitleText reads it later.
        if (size != 0) {
            st->titleKind = HELP_TITLE_KIND_E;
            ConfigDeActivate(config);
            return HELP_TITLE_KIND_E;
        }
        DestroyTitleFile(st);
    }
    ConfigDeActivate(config);
    return 0;
}

u32 GuideKind(DatabaseHelpObject_t* help) {
    Choose(help);
    return help->privateData ? Kind(State(help)) : HELP_GUIDE_NONE;
}

// Topics by number and keywords start as those of no guide family; the
// family chosen installs its own (Install). The pipe is set while the help
// is active.
constexpr DatabaseHelpObject_t kTemplate = {
    Activate,
    DeActivate,
    Destroy,
    FollowHotlink,
    CountTopics,
    NoneGetTopic,
    HelpNoKeywords,
    HelpNoKeyword,
    HelpNoLookup,
    HelpNoKeywordTopic,
    SetMode,
    OpenTitleScreen,
    GuideKind,
    nullptr,
    nullptr,
    nullptr,
    0,
};

// ---- the field help access ------------------------------------------------------------

void AccessActivate(DatabaseHelpObject_t* help) {
    help->Activate(help);
}
void AccessDeActivate(DatabaseHelpObject_t* help) {
    help->DeActivate(help);
}
i32 AccessLookup(DatabaseHelpObject_t* help, const char* keyword) {
    HelpKeywordInfo_t info;
    // The keyword details are discarded; callers of this table get only the answer.
    return help->LookupKeyword(help, keyword, &info);
}
i32 AccessKeywordTopic(DatabaseHelpObject_t* help, i32 keyword, i32 i) {
    return help->KeywordTopic(help, keyword, i);
}
void AccessGetTopic(DatabaseHelpObject_t* help, i32 topic) {
    HelpTopicInfo_t info;
    // A topic of -1 becomes the largest unsigned number, which is beyond the topic count and
    // therefore selects no topic.
    help->GetTopic(help, static_cast<u32>(topic), &info);
}
PipeObject_t* AccessTextPipe(DatabaseHelpObject_t* help) {
    // Null while the help is inactive, since the pipe is set by Activate and cleared by
    // DeActivate.
    return help->pipe;
}

constexpr FieldHelpAccess kFieldHelpAccess = {AccessActivate,     AccessDeActivate, AccessLookup,
                                              AccessKeywordTopic, AccessGetTopic,   AccessTextPipe};

}  // namespace

// ---- shared with the family readers ---------------------------------------------------

namespace dbhelp {

DatabaseHelpState_t* State(DatabaseHelpObject_t* help) {
    // Null before the first activation and after Destroy.
    return static_cast<DatabaseHelpState_t*>(help->privateData);
}

void Install(DatabaseHelpObject_t* help, const HelpFamily& family) {
    // The five slots are replaced together so that they belong to one family. The topic count is
    // not touched and has to be set separately.
    help->GetTopic = family.GetTopic;
    help->CountKeywords = family.CountKeywords;
    help->GetKeyword = family.GetKeyword;
    help->LookupKeyword = family.LookupKeyword;
    help->KeywordTopic = family.KeywordTopic;
}

bool SelectTopic(DatabaseHelpObject_t* help, u32 n) {
    DatabaseHelpState_t* st = State(help);
    // Selecting a topic, even one out of range, also ends the title screen's hold on the pipe.
    st->textSource = HELP_SOURCE_TOPIC;
    if (n >= st->topicCount) {
        st->currentTopic = -1;
        // A read now delivers nothing: the text of no topic.
        DBHPipeReset(&st->textPipe.pipe);
        return false;
    }
    // Marking the pipe stale discards text of the previous topic; the new topic's text is made
    // later by ProduceText.
    DBHPipeReset(&st->textPipe.pipe);
    st->currentTopic = static_cast<i32>(n);
    return true;
}

void FillTopic(HelpTopicInfo_t* out, i32 type, i32 level, const char* title, u32 titleLength) {
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    out->type = type;
    out->level = level;
    // At most HELP_TITLE_SIZE - 1 bytes are copied, so the last byte stays zero from the memset
    // and a longer title is cut but still terminated.
    const u32 n = titleLength < HELP_TITLE_SIZE - 1 ? titleLength : HELP_TITLE_SIZE - 1;
    std::memcpy(out->title, title, n);
}

mmHandle VolumePath(DatabaseHelpState_t* st, const char* name) {
    return NativeFSMakePath(st->volume[0] ? st->volume : nullptr, "", name, 1);
}

mmHandle LoadWhole(const char* path, u32* size) {
    *size = 0;
    mmHandle h = VXLoadFile(path, kRawCategory, 1, size);
    // An empty file is turned into a null handle, so callers have one failure case to test.
    if (h && *size == 0) {
        mmFree(h);
        h = nullptr;
    }
    return h;
}

}  // namespace dbhelp

// ---- exported -------------------------------------------------------------------------

mmHandle LocalDBHelpCreate(ConfigObject_t* config) {
    DatabaseHelpObject_t* help = nullptr;
    mmHandle h = CoreHandleCreate(&help, kTemplate, kObjectCategory);
    // The configuration waits in privateHandle until the first activation moves it into the state.
    help->privateHandle = config;
    // Registers the access table for field help; the registration is shared, not tied to this
    // object.
    FieldHelpAccessSet(&kFieldHelpAccess);
    return h;
}

int DBHPipeReset(PipeObject_t* pipe) {
    HelpTextPipe_t* text = HelpTextPipeOf(pipe);
    if (!text)
        return 0;
    // The state's text pointer is cleared only when the pipe reports that it was marked stale. The
    // answer is 0 in every case.
    if (HelpTextPipeMarkStale(text))
        static_cast<DatabaseHelpState_t*>(text->owner)->text = nullptr;  // freed with the pipe's
    return 0;
}

void DBHelpResetForTests() {
    FieldHelpAccessSet(nullptr);
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, DBHelpResetForTests);
