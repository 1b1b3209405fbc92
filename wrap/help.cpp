/*
 * Reads a database's help or a help file by steering one help object that its readers share. The
 * context keeps the position that object was last brought to, and the readers call Synchronize
 * before reading text, so the object moves only when it stands elsewhere. Topic and title pipes
 * then read from the help object's own pipe, while a keyword finds topic numbers and refills a
 * topic with them. core_Help ties these together; when opened by path it also owns the help
 * object, its configuration and the context, counted in Share. Most reads answer empty or 0 while
 * the help object is absent or not activated.
 */
#include "wrap/help.h"

#include <cstring>

#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"

namespace {

constexpr u32 kTitleScreens = HELP_TITLE_TTI | HELP_TITLE_MAC;

// strnlen stops at the field's size, so a text that fills its field without a NUL is not read past
// the end.
prString Bounded(const char* text, unsigned size) {
    return prString(text, static_cast<int>(strnlen(text, size)));
}

}  // namespace

// ---- the context -----------------------------------------------------------------------------

core_DatabaseHelpContext::core_DatabaseHelpContext(core_Database* database)
    : core_Context(database) {
    core_DatabaseHelpContext::pActivate();
}

// help_file_ is set before the body runs, so pActivate skips the database lookup and keeps the
// pointer handed in.
core_DatabaseHelpContext::core_DatabaseHelpContext(DatabaseHelpObject_t* help)
    : core_Context(nullptr), help_(help), help_file_(true) {
    core_DatabaseHelpContext::pActivate();
}

core_DatabaseHelpContext::~core_DatabaseHelpContext() {
    core_DatabaseHelpContext::pDeActivate();
}

bool core_DatabaseHelpContext::IsGroup() const {
    return database_ && database_->GetType() == core_Database::Group;
}

// The base's answer from before this activation decides the work: a non-zero one means the
// database's help was activated earlier and must not be activated again. A help file's object is
// activated on each call instead. A group leaves help_ null, which readers take as having no help.
int core_DatabaseHelpContext::pActivate() {
    const int was = core_Context::pActivate();
    if (!help_file_) {
        if (IsGroup())
            return was;
        help_ = core_ComponentOf(database_, &VirtualDatabase_t::help);
        if (was != 0)
            return was;
    }
    if (help_) {
        help_->Activate(help_);
        help_->SetMode(help_, kGuideModes);
    }
    return was;
}

// Mirrors pActivate: a help file's object is released on each call, a database's only when the
// base reports nothing left.
int core_DatabaseHelpContext::pDeActivate() {
    const int left = core_Context::pDeActivate();
    if (help_ && (help_file_ || (!IsGroup() && left == 0)))
        help_->DeActivate(help_);
    return left;
}

// Forgetting the position makes the next Synchronize move the help object again, even to the place
// it had before. positioned_ keeps its last value.
void core_DatabaseHelpContext::ClearContext() {
    mode_ = 0;
    topic_ = kNone;
    keyword_ = kNone;
}

// SetHelpTopic calls the help object's GetTopic directly, so the context has to be told; otherwise
// it would go on believing in the old title screen or keyword and skip a needed move.
void core_DatabaseHelpContext::TopicPositioned(unsigned n, int positioned) {
    mode_ = 0;
    topic_ = n;
    keyword_ = kNone;
    positioned_ = positioned;
}

// Compares the wanted place with the remembered one and moves only on a difference. After
// Synchronize(1, kNone, kNone) has opened the title screen, the same call again does nothing,
// while Synchronize(0, 5, kNone) sees the mode change, clears the position and goes on to fetch
// topic 5. Without a database, as for a help file, the mode is ignored. A topic that needs a move
// wins over a keyword.
void core_DatabaseHelpContext::Synchronize(int mode, unsigned topic, unsigned keyword) {
    if (!help_)
        return;
    if (mode != mode_ && database_) {
        ClearContext();
        mode_ = mode;
        if (mode != 0) {
            positioned_ = help_->OpenTitleScreen(help_, kTitleScreens) != 0;
            return;
        }
        // Back from the title screen: the topic or keyword wanted is
        // positioned below.
    }
    // The help object stands on one topic or one keyword at a time.
    if (topic != kNone && topic != topic_) {
        topic_ = topic;
        keyword_ = kNone;
        HelpTopicInfo_t info{};
        // GetTopic answers non-zero on success, whereas GetKeyword below answers 0, so the two
        // tests are opposite.
        positioned_ = help_->GetTopic(help_, topic, &info) != 0;
        return;
    }
    if (keyword != kNone && keyword != keyword_) {
        keyword_ = keyword;
        topic_ = kNone;
        HelpKeywordInfo_t info{};
        positioned_ = help_->GetKeyword(help_, keyword, &info) == 0;
    }
}

// ---- topics ----------------------------------------------------------------------------------

core_HelpTopic::core_HelpTopic(core_Database* database)
    : core_HelpTopic(core_ComponentOf(database, &VirtualDatabase_t::help),
                     core_ContextOf<core_DatabaseHelpContext>(database)) {}

core_HelpTopic::core_HelpTopic(DatabaseHelpObject_t* help, core_DatabaseHelpContext* context)
    : help_(help), context_(context) {
    if (context_ && !context_->GetHelp())
        help_ = nullptr;  // a group's context holds no help
    if (context_)
        context_->Synchronize(1, core_DatabaseHelpContext::kNone, core_DatabaseHelpContext::kNone);
}

// Copying takes over the values and leaves the help object where it stands, unlike the other
// constructors.
core_HelpTopic::core_HelpTopic(const core_HelpTopic& source) : core_Pipe(source) {
    CopyTopic(source);
}

core_HelpTopic& core_HelpTopic::operator=(const core_HelpTopic& source) {
    if (this != &source) {
        core_Pipe::Copy(source);
        CopyTopic(source);
    }
    return *this;
}

// The context forgets its position along with the help object; if it still remembered the topic, a
// later Synchronize to that topic would be skipped and the read would find the wrong text.
// Destroying any topic therefore costs the other readers a new positioning.
core_HelpTopic::~core_HelpTopic() {
    if (help_ && help_->activations) {
        if (context_)
            context_->ClearContext();
        help_->DeActivate(help_);
        help_->Activate(help_);
    }
}

void core_HelpTopic::CopyTopic(const core_HelpTopic& source) {
    help_ = source.help_;
    context_ = source.context_;
    type_ = source.type_;
    indentation_ = source.indentation_;
    title_ = source.title_;
    number_ = source.number_;
}

// The number is kept even when the help is not active, but type, indentation and title then stay
// those of the earlier topic. A type of 0 tells that the topic could not be reached.
core_HelpTopic& core_HelpTopic::SetHelpTopic(unsigned n) {
    number_ = n;
    if (!help_ || !help_->activations)
        return *this;
    HelpTopicInfo_t info{};
    type_ = help_->GetTopic(help_, n, &info);
    if (context_)
        context_->TopicPositioned(n, type_ != 0);
    indentation_ = static_cast<unsigned>(info.level);
    title_ = Bounded(info.title, HELP_TITLE_SIZE);
    // Reading starts again at the beginning, as the old offset belonged to the previous topic's
    // text.
    SetOffset(0);
    return *this;
}

unsigned core_HelpTopic::Get(void* buffer, unsigned length, unsigned long offset) {
    if (!help_ || !help_->activations)
        return 0;
    // Another reader may have moved the shared help object since SetHelpTopic, so it is brought
    // back to this topic before its pipe is read.
    if (context_)
        context_->Synchronize(0, number_, core_DatabaseHelpContext::kNone);
    SetPipe(help_->pipe);
    return core_Pipe::Get(buffer, length, offset);
}

// ---- the title screen ----------------------------------------------------------------------

core_TitlePipe::core_TitlePipe(core_Database* database)
    : database_(database), context_(core_ContextOf<core_DatabaseHelpContext>(database)) {
    help_ = context_ ? context_->GetHelp() : nullptr;
    has_title_ = ShowTitle();
}

// context_ needs no test of its own: help_ was taken from it, so a non-null help_ implies a
// context.
core_TitlePipe::~core_TitlePipe() {
    if (database_ && database_->GetType() == core_Database::Remote && help_ && help_->activations) {
        context_->ClearContext();
        help_->DeActivate(help_);
        help_->Activate(help_);
    }
}

// When the title screen is already open, Synchronize returns at once and positioned_ still holds
// the answer of the call that opened it.
int core_TitlePipe::ShowTitle() {
    if (!help_ || !context_)
        return 0;
    context_->Synchronize(1, core_DatabaseHelpContext::kNone, core_DatabaseHelpContext::kNone);
    return context_->GetMode() == 1 && context_->IsPositioned();
}

unsigned core_TitlePipe::Get(void* buffer, unsigned length, unsigned long offset) {
    if (!has_title_ || !ShowTitle())
        return 0;
    SetPipe(help_->pipe);
    return core_Pipe::Get(buffer, length, offset);
}

// ---- keywords --------------------------------------------------------------------------------

core_HelpKeyword::core_HelpKeyword(core_Database* database)
    : core_HelpKeyword(core_ComponentOf(database, &VirtualDatabase_t::help),
                       core_ContextOf<core_DatabaseHelpContext>(database)) {}

// topic_ is built from the same pair, and its constructor brings the help to the title screen, so
// making a keyword moves the shared object.
core_HelpKeyword::core_HelpKeyword(DatabaseHelpObject_t* help, core_DatabaseHelpContext* context)
    : help_(help), context_(context), topic_(help, context) {
    if (context_ && !context_->GetHelp())
        help_ = nullptr;
}

core_HelpKeyword::core_HelpKeyword(const core_HelpKeyword& source)
    : help_(source.help_),
      context_(source.context_),
      number_(source.number_),
      topic_(source.topic_),
      title_(source.title_),
      topics_(source.topics_) {}

core_HelpKeyword& core_HelpKeyword::operator=(const core_HelpKeyword& source) {
    if (this != &source) {
        help_ = source.help_;
        context_ = source.context_;
        number_ = source.number_;
        topic_ = source.topic_;
        title_ = source.title_;
        topics_ = source.topics_;
    }
    return *this;
}

// Title and topic count are emptied first, so an unknown number, kNone or inactive help leaves an
// empty keyword instead of the previous one's data.
core_HelpKeyword& core_HelpKeyword::SetKeyword(unsigned n) {
    number_ = n;
    title_.DestroyBuffer();
    topics_ = 0;
    if (!help_ || !help_->activations || n == core_DatabaseHelpContext::kNone)
        return *this;
    HelpKeywordInfo_t info{};
    if (help_->GetKeyword(help_, n, &info) == 0) {
        title_ = Bounded(info.text, HELP_KEYWORD_SIZE);
        topics_ = info.topicCount;
    }
    return *this;
}

// The text is turned into a number and the numbered overload does the filling. A negative lookup
// becomes kNone, which empties the keyword.
core_HelpKeyword& core_HelpKeyword::SetKeyword(const char* text) {
    if (!help_ || !help_->activations || !text)
        return SetKeyword(core_DatabaseHelpContext::kNone);
    HelpKeywordInfo_t info{};
    const i32 n = help_->LookupKeyword(help_, text, &info);
    return SetKeyword(n < 0 ? core_DatabaseHelpContext::kNone : static_cast<unsigned>(n));
}

// Filling topic_ moves the help object off the keyword, and TopicPositioned records that. A
// following GetTopic(1) after GetTopic(0) therefore goes back to the keyword before asking for its
// next topic.
core_HelpTopic& core_HelpKeyword::GetTopic(unsigned i) {
    if (!help_ || !help_->activations || number_ == core_DatabaseHelpContext::kNone)
        return topic_;
    if (context_)
        context_->Synchronize(0, core_DatabaseHelpContext::kNone, number_);
    const i32 topic = help_->KeywordTopic(help_, static_cast<i32>(number_), static_cast<i32>(i));
    return topic_.SetHelpTopic(topic < 0 ? core_DatabaseHelpContext::kNone
                                         : static_cast<unsigned>(topic));
}

// ---- the help --------------------------------------------------------------------------------

core_Help::core_Help(core_Database* database) : database_(database) {
    context_ = core_ContextOf<core_DatabaseHelpContext>(database);
    help_ = context_ ? context_->GetHelp() : nullptr;
    // Made even when there is no help, because SkiptoTopic and FollowHotlink return a reference to
    // it unconditionally.
    topic_ = new core_HelpTopic(help_, context_);
    if (help_) {
        topic_count_ = help_->CountTopics(help_);
        keyword_count_ = help_->CountKeywords(help_);
    }
}

// The path reaches the help through a configuration of its own, which has to be active while
// LocalDBHelpCreate runs. The help block stays locked as long as share_ lives, since help_ points
// into it. Here the context belongs to the share as well.
core_Help::core_Help(const char* path) {
    share_ = new Share{nullptr, nullptr, 1};
    share_->config = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(share_->config);
    ConfigActivate(config);
    const char* text = path ? path : "";
    ConfigStoreItem(config, CFG_43_GUIDE, text, static_cast<u32>(std::strlen(text) + 1));
    share_->help = LocalDBHelpCreate(config);
    ConfigDeActivate(config);
    help_ = static_cast<DatabaseHelpObject_t*>(mmLock(share_->help));
    context_ = new core_DatabaseHelpContext(help_);
    topic_ = new core_HelpTopic(help_, context_);
    topic_count_ = help_->CountTopics(help_);
    keyword_count_ = help_->CountKeywords(help_);
}

core_Help::core_Help(const core_Help& source) {
    CopyHelp(source);
}

core_Help& core_Help::operator=(const core_Help& source) {
    // Releasing first would delete the topic that CopyHelp is about to copy if both were the same
    // object.
    if (this != &source) {
        Release();
        CopyHelp(source);
    }
    return *this;
}

core_Help::~core_Help() {
    Release();
}

// Expects members that are fresh or already released, as it overwrites the pointers. The keyword
// is not copied; Keyword makes one when it is first wanted.
void core_Help::CopyHelp(const core_Help& source) {
    database_ = source.database_;
    help_ = source.help_;
    context_ = source.context_;
    topic_count_ = source.topic_count_;
    keyword_count_ = source.keyword_count_;
    share_ = source.share_;
    if (share_)
        ++share_->references;
    topic_ = new core_HelpTopic(*source.topic_);
}

// The order matters: keyword and topic go first because their destruction still uses the context
// and the help object, then the context, which deactivates the help, then the help and at last its
// configuration. With a database there is no share, and the context, obtained from the database,
// is left alone.
void core_Help::Release() {
    delete keyword_;
    keyword_ = nullptr;
    delete topic_;
    topic_ = nullptr;
    if (share_ && --share_->references == 0) {
        delete context_;
        auto* config = static_cast<ConfigObject_t*>(share_->config);
        help_->Destroy(help_);
        mmUnlock(share_->help);
        mmFree(share_->help);
        ConfigDestroy(config);
        mmFree(share_->config);
        delete share_;
    }
    share_ = nullptr;
    context_ = nullptr;
    help_ = nullptr;
}

core_HelpTopic& core_Help::SkiptoTopic(unsigned long n) {
    return topic_->SetHelpTopic(static_cast<unsigned>(n));
}

core_HelpTopic& core_Help::FollowHotlink(unsigned char* data, unsigned length) {
    if (!help_)
        return *topic_;
    const i32 topic = help_->FollowHotlink(help_, data, length);
    return SkiptoTopic(topic < 0 ? core_DatabaseHelpContext::kNone : static_cast<unsigned>(topic));
}

// Made on first use, so help read only by topics never builds one.
core_HelpKeyword& core_Help::Keyword() {
    if (!keyword_)
        keyword_ = new core_HelpKeyword(help_, context_);
    return *keyword_;
}

core_HelpKeyword& core_Help::SkiptoKeyword(unsigned long n) {
    return Keyword().SetKeyword(static_cast<unsigned>(n));
}

core_HelpKeyword& core_Help::SkiptoKeyword(const char* text) {
    return Keyword().SetKeyword(text);
}
