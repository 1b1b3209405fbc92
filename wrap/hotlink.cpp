/*
 * Turns the text of a hotlink into its parts, finds the database it points to and moves the record
 * onto what it leads to. SetHotlinkText fills the identity, type and locator; GetTargetDatabase
 * uses the identity to pick a member of the from-database or to open one from the list; Follow
 * then runs a search or hands the stored text to the target's extractor. When data rather than a
 * record comes back, a core_RecordGlueHotlink keeps a counted anchor to the hotlink and follows it
 * again once the extractor has moved on. The glue's id and the shared myCurrentId tell who moved
 * the extractor last. core_GraphicRef, which finds the type of a linked graphic, owns the handle
 * it opens.
 */
#include "wrap/hotlink.h"

#include <cstring>
#include <string>

#include "core/dbfiles/graphics.h"
#include "core/localdb/localre.h"
#include "core/runtime/vxfile.h"
#include "wrap/contexts.h"
#include "wrap/sanctuary.h"
#include "wrap/search.h"
#include "wrap/vxurl.h"

namespace {

constexpr char kEsc = 0x1B;

// Glue ids of hotlink glues; the last one handed out.
unsigned last_glue_id = 0;

bool SanctuaryShares() {
    return core_DatabaseSanctuary::Sharer != nullptr;
}

// A text operation of the parser as a string (empty when absent).
prString ParserText(HotlinkHelperObject_t& parser,
                    const char* (*HotlinkHelperObject_t::*op)(HotlinkHelperObject_t*, int*)) {
    // The operations are function pointers held in the parser object, so the parser is passed to
    // itself explicitly.
    int length = 0;
    const char* text = (parser.*op)(&parser, &length);
    if (!text || length <= 0)
        return prString();
    return prString(text, length);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// 1 when the comma-separated list holds the element whole.
bool ListHolds(const std::string& list, const std::string& element) {
    // Compares whole elements: in "ABC,D" the passes test "ABC" (0 to 3) and "D" (4 to 5), so "AB"
    // is not found. After the last element start is size + 1, which ends the loop.
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(start, end - start, element) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// ---- life ------------------------------------------------------------------------------------

core_Hotlink::core_Hotlink() = default;

// The anchor is not taken over: it belongs to the source, and the copy makes its own when Anchor()
// is first called.
core_Hotlink::core_Hotlink(const core_Hotlink& source) : core_Record(source) {
    CopyHotlink(source);
}

core_Hotlink& core_Hotlink::operator=(const core_Hotlink& source) {
    if (this != &source) {
        core_Record::operator=(source);
        // The old target is checked out first because CopyHotlink overwrites target_ and
        // counts_target_ without looking at them. The self-assignment test matters here: releasing
        // would clear the very target that is to be copied.
        ReleaseTarget();
        CopyHotlink(source);
    }
    return *this;
}

core_Hotlink::~core_Hotlink() {
    if (anchor_) {
        // Glues may still hold the anchor, so it is cleared before the hotlink's own use is
        // dropped; PositionRE then gets no hotlink from it and answers 0.
        anchor_->Clear();
        anchor_->DropUser();
    }
    // The glue and the field refer to the target database: they go before
    // the target may.
    current_ = core_RecordField();
    ReleaseTarget();
}

core_Record* core_Hotlink::NewCopy() const {
    return new core_Hotlink(*this);
}

// Takes over the text, the parsed identity and the target, but resets what belongs to one use of
// the link: locator, prompt, MIME type, goto field, record number and usage. The copy therefore
// counts as not followed. Expects that the object holds no counted target, since target_ is simply
// overwritten.
void core_Hotlink::CopyHotlink(const core_Hotlink& source) {
    hotlink_text_ = source.hotlink_text_;
    database_id_ = source.database_id_;
    set_id_ = source.set_id_;
    date_range_ = source.date_range_;
    raw_data_type_ = source.raw_data_type_;
    formatting_type_ = source.formatting_type_;
    hotlink_type_ = source.hotlink_type_;
    database_list_ = source.database_list_;
    from_database_ = source.from_database_;
    version_ = source.version_;
    record_locator_.DestroyBuffer();
    prompt_.DestroyBuffer();
    mime_type_.DestroyBuffer();
    se_friendly_.DestroyBuffer();
    literal_.DestroyBuffer();
    goto_field_.DestroyBuffer();
    record_number_ = 0;
    usage_ = NotFollowed;
    own_database_ = false;
    target_ = source.target_;
    counts_target_ = false;
    if (!target_)
        return;
    // A copy is one more user of a target the source counts, so that the
    // source's end cannot delete it under the copy.
    if (source.counts_target_) {
        target_->ShareCheckIn();
        counts_target_ = true;
    }
    if (!SanctuaryShares())
        StandInTarget(target_);
}

// Records the target and whether it must be checked out later. With a sharer each target is
// counted and none is owned; without one, an opened target is both counted and owned, and a member
// of the from-database is neither. Does not release an earlier target: GetTargetDatabase calls it
// just when target_ is null.
void core_Hotlink::UseTarget(core_Database* target, bool opened) {
    target_ = target;
    own_database_ = opened && !SanctuaryShares();
    // Without a sanctuary only a target this hotlink opened is counted: a
    // member of the from-database belongs to its group.
    if (target && (SanctuaryShares() || opened)) {
        target->ShareCheckIn();
        counts_target_ = true;
    }
}

// The fields are cleared before the check-out, which may end the database, so the hotlink never
// holds a pointer to a target that is gone. A second call finds no target and does nothing.
void core_Hotlink::ReleaseTarget() {
    core_Database* target = target_;
    const bool counted = counts_target_;
    target_ = nullptr;
    counts_target_ = false;
    own_database_ = false;
    if (target && counted)
        target->ShareCheckOut();
}

// Made on first demand. The AddUser here is the hotlink's own use, dropped in the destructor; a
// glue that keeps the anchor adds one more for itself.
core_HotlinkAnchor* core_Hotlink::Anchor() {
    if (!anchor_) {
        anchor_ = new core_HotlinkAnchor(this);
        anchor_->AddUser();
    }
    return anchor_;
}

void core_Hotlink::StandInTarget(core_Database* target) {
    SetDatabase(target);
}

// ---- settings --------------------------------------------------------------------------------

core_Hotlink& core_Hotlink::SetFromDatabase(core_Database* database) {
    // The pointer is stored without a check-in, so the database has to stay alive as long as the
    // hotlink may look at it.
    from_database_ = database;
    return *this;
}

core_Hotlink& core_Hotlink::SetDatabaseList(core_DBList* list) {
    database_list_ = list;
    return *this;
}

prString core_Hotlink::MimeTypeOfRawType(int type) {
    static const char* const kTable[] = {"",
                                         "image/tiff",
                                         "image/cgm",
                                         "image/fif",
                                         "image/jpeg",
                                         "image/tex",
                                         "image/gif",
                                         "application/metaview",
                                         "application/tabview",
                                         "application/pdf",
                                         nullptr};
    // The bound has to match the eleven table slots. Type 4 gives "image/jpeg" and type 0 an empty
    // string, while type 10 meets the null slot and, like a number out of range, ends as
    // "image/tiff".
    if (type >= 0 && type < 11 && kTable[type])
        return prString(kTable[type]);
    return prString("image/tiff");
}

// Makes a field reference from the goto text: "12,3" becomes "#12", "7" becomes "#7", and a name
// such as "TITLE" stays as it is. With a comma, a leading 0 gives "#1", so "0,5" means the first
// field.
prString core_Hotlink::GotoFieldOfText(const prString& text) {
    const unsigned comma = text.Index(',');
    if (comma != prString::npos) {
        if (text[0] == '0')
            return prString("#1");
        prString field("#");
        field.AppendSubstring(text, 0, comma);
        return field;
    }
    if (!text.IsEmpty() && IsDigit(text[0])) {
        prString field("#");
        field += text;
        return field;
    }
    return text;
}

core_Hotlink& core_Hotlink::SetHotlinkText(const prString& text) {
    // Cleared up front because the parsed literal is stored only when it is not empty. The prompt
    // is not cleared, so an earlier one stays when the new text covers nothing.
    literal_.DestroyBuffer();
    hotlink_text_ = text;
    HotlinkHelperObject_t parser;
    HotlinkHelperPtrCreate(&parser);
    parser.Activate(&parser);
    parser.Parse(&parser, text.GetPtr(), text.GetSize());
    database_id_ = ParserText(parser, &HotlinkHelperObject_t::GetDatabaseCode);
    set_id_ = ParserText(parser, &HotlinkHelperObject_t::GetSetName);
    date_range_ = ParserText(parser, &HotlinkHelperObject_t::GetRange);
    hotlink_type_ = parser.GetType(&parser);
    raw_data_type_ = parser.GetMarkNumber(&parser);
    prString literal = ParserText(parser, &HotlinkHelperObject_t::GetLiteralText);
    if (!literal.IsEmpty())
        literal_ = literal;
    formatting_type_ = parser.GetQNumber(&parser);
    const int form = parser.GetForm(&parser);
    // A form of zero or less becomes version 0, which keeps a negative number from turning into a
    // huge unsigned one.
    version_ = form > 0 ? static_cast<unsigned>(form) : 0;
    // A URL's hotlink keeps its locator and still follows its search.
    se_friendly_ = ParserText(parser, &HotlinkHelperObject_t::GetSearchText);
    // BuildLocator also sets the goto field, the MIME type and the preferred fields, so these stay
    // as they were when a locator is already there. It reads from the parser and must run before
    // the parser is destroyed.
    if (record_locator_.IsEmpty())
        BuildLocator(parser);
    prString prompt = ParserText(parser, &HotlinkHelperObject_t::GetCoveredText);
    if (!prompt.IsEmpty())
        prompt_ = prompt;
    parser.DeActivate(&parser);
    parser.Destroy(&parser);
    return *this;
}

void core_Hotlink::BuildLocator(HotlinkHelperObject_t& parser) {
    core_DecodeVXUrl url;
    url.AddPart(core_DecodeVXUrl::Version, prString(static_cast<unsigned long>(version_)));
    // A search text takes precedence: the locator then carries the search instead of a form, and
    // neither the raw type nor the MIME type is touched.
    if (!se_friendly_.IsEmpty()) {
        url.AddPart(core_DecodeVXUrl::Search, se_friendly_);
    } else {
        const prString target = ParserText(parser, &HotlinkHelperObject_t::GetBOSText);
        if (!target.IsEmpty()) {
            // The type of a graphic comes from opening it in the from-database, under the target
            // text without its first character; the reference closes it again at the end of the
            // block. Without a from-database type 1 is assumed, which the table maps to
            // "image/tiff".
            if (hotlink_type_ == Graphic && from_database_) {
                prString name;
                name.AppendSubstring(target, 1);
                core_GraphicRef graphic(from_database_, name, database_id_);
                raw_data_type_ = graphic.GetType();
            } else if (hotlink_type_ == Graphic) {
                raw_data_type_ = 1;
            } else {
                raw_data_type_ = parser.GetMarkNumber(&parser);
            }
            prString form;
            // The prefix is added only when the text does not start with it: "X1" becomes
            // "*BOS=X1", while "*BOS=X1" stays unchanged.
            if (target.Index("*BOS") != 0)
                form = "*BOS=";
            form += target;
            url.AddPart(core_DecodeVXUrl::Form, form);
        }
        // Must come before the MIME lookup, which works from the replaced type.
        if (raw_data_type_ == kRecordText)
            raw_data_type_ = kKnownMime;
        mime_type_ = MimeTypeOfRawType(raw_data_type_);
    }
    const prString gotoText = ParserText(parser, &HotlinkHelperObject_t::GetGotoText);
    if (!gotoText.IsEmpty()) {
        goto_field_ = GotoFieldOfText(gotoText);
        url.AddPart(core_DecodeVXUrl::Goto, goto_field_);
    }
    const prString fields = ParserText(parser, &HotlinkHelperObject_t::GetShowText);
    if (!fields.IsEmpty()) {
        SetPreferedFieldList(fields.GetPtr());
        url.AddPart(core_DecodeVXUrl::FieldList, fields);
    }
    record_locator_ = url.GetVXUrl();
}

// Completes the text with its identity when it has none, the database id going before the set id.
// The result is stored, so a second call finds the ESC D or ESC E code and adds nothing.
const prString& core_Hotlink::GetHotlinkText() {
    const std::string text(hotlink_text_.GetPtr(), hotlink_text_.GetSize());
    // The literal is split because D and E are hex digits: written in one piece, "\x1BD" would be
    // read as a single escape.
    if (text.find("\x1B"
                  "D") != std::string::npos ||
        text.find("\x1B"
                  "E") != std::string::npos)
        return hotlink_text_;
    std::string identity;
    if (!database_id_.IsEmpty())
        identity = std::string(
                       "\x1B"
                       "D") +
                   database_id_.GetPtr();
    else if (!set_id_.IsEmpty())
        identity = std::string(
                       "\x1B"
                       "E") +
                   set_id_.GetPtr();
    const std::size_t open = text.find(
        "\x1B"
        "L");
    if (identity.empty() || open == std::string::npos)
        return hotlink_text_;
    // The identity goes right behind the two characters ESC L: with database id "AB", ESC L rest
    // becomes ESC L ESC D AB rest.
    const std::string completed = text.substr(0, open + 2) + identity + text.substr(open + 2);
    hotlink_text_ = prString(completed.data(), static_cast<int>(completed.size()));
    return hotlink_text_;
}

// ---- information -----------------------------------------------------------------------------

const prString& core_Hotlink::GetMimeType() {
    // Asks the from-database once and keeps the answer; an empty type is asked for again on the
    // next call.
    if (mime_type_.IsEmpty() && from_database_)
        mime_type_ =
            from_database_->GetDatabaseInfo().GetMimeType(static_cast<unsigned>(raw_data_type_));
    return mime_type_;
}

void core_Hotlink::GetVXDataTypeInformation(core_DatabaseInfo::TypeInfo& info) {
    // The database the link came from is asked before the target. With neither, info is left as
    // the caller passed it.
    core_Database* database = from_database_ ? from_database_ : target_;
    if (!database)
        return;
    database->GetDatabaseInfo().GetVXDataTypeInformation(static_cast<unsigned>(raw_data_type_),
                                                         info);
    if (info.format.IsEmpty())
        info.format = usage_ == RecordTarget ? "KRT" : "tiff";
}

// Joins the codes of the list's databases that contain the id, as in "A,B", each code once, for
// CreateDB to open together. The caller has to make sure that database_list_ is set.
prString core_Hotlink::ListCodesHolding(const prString& urlId) {
    std::string codes;
    const unsigned count = database_list_->Count();
    for (unsigned i = 0; i < count; ++i) {
        core_DBListInfo* info = database_list_->GetDbInfo(i);
        if (!info || !info->Contains(urlId.GetPtr()))
            continue;
        const char* code = info->GetId();
        if (!code || !*code || ListHolds(codes, code))
            continue;
        if (!codes.empty())
            codes += ',';
        codes += code;
    }
    return prString(codes.data(), static_cast<int>(codes.size()));
}

// The first success is kept in target_ and answered from then on. Members of the from-database are
// tried before the list, so a database is opened only when no member fits.
core_Database* core_Hotlink::GetTargetDatabase() {
    if (target_)
        return target_;
    const prString urlId = core_DBListInfo::BuildURLId(set_id_, date_range_, database_id_);
    // A link without an identity points into the database it came from.
    core_Database* found = nullptr;
    if (from_database_) {
        const unsigned members = from_database_->Count();
        for (unsigned i = 0; i < members; ++i) {
            core_Database* member = from_database_->GetMember(i);
            // The loop runs on after a match, so the last fitting member is taken; without an
            // identity that is the last member there is.
            if (member && (urlId.IsEmpty() || member->GetDatabaseInfo().Contains(urlId.GetPtr())))
                found = member;
        }
    }
    if (found) {
        UseTarget(found, false);
        return target_;
    }
    if (!database_list_ || urlId.IsEmpty())
        return nullptr;
    const prString codes = ListCodesHolding(urlId);
    if (codes.IsEmpty())
        return nullptr;
    core_Database* opened = database_list_->CreateDB(codes.GetPtr());
    if (opened)
        UseTarget(opened, true);
    return target_;
}

// ---- following -------------------------------------------------------------------------------

int core_Hotlink::FollowInExtractor() {
    // Answers 2 when the target lacks an extractor, a context or the follow operation, and also
    // for results other than positioned or loaded. Callers make sure that a target is known first.
    RecordExtractorObject_t* re = core_ComponentOf(target_, &VirtualDatabase_t::extractor);
    auto* context = core_ContextOf<core_RecordExtractorContext>(target_);
    if (!re || !context || !re->FollowHotlink)
        return 2;
    // The extractor moves: no glue may take it for standing on its record.
    context->ClearContext();
    // Glue ids are handed out from 1, so 0 matches no hotlink glue. A caller that wants its glue
    // to count as current has to set the id again afterwards.
    core_RecordGlue::myCurrentId = 0;
    const int usage = re->FollowHotlink(re, hotlink_text_.GetPtr(), hotlink_text_.GetSize());
    return usage == RE_HOTLINK_POSITIONED || usage == RE_HOTLINK_LOADED ? usage : 2;
}

int core_Hotlink::Follow() {
    core_Database* target = GetTargetDatabase();
    if (!target)
        return 0;
    // Record numbers count from 1 and 0 means none: number 3 needs at least three hits and takes
    // search[2].
    if (record_number_ && !se_friendly_.IsEmpty()) {
        core_Search search(target, prString(), se_friendly_);
        // The value for a search that is not counted needs its own test: as the largest 32-bit
        // number it would pass the comparison with record_number_.
        if (search.CountRecords() == 0xFFFFFFFFul || search.CountRecords() < record_number_)
            return 0;
        usage_ = RecordTarget;
        raw_data_type_ = kRecordText;
        StandInTarget(target);
        core_Record& hit = search[record_number_ - 1];
        core_RecordGlue* glue = hit.GetCurrent().GetGlue();
        if (!glue)
            return 0;
        SetRecord(glue);
        return 1;
    }
    StandInTarget(target);
    RecordExtractorObject_t* re = core_ComponentOf(target, &VirtualDatabase_t::extractor);
    // Markup level and field list are handed over before the follow, so that they are in force
    // when the extractor moves. Graphics go without them.
    if (hotlink_type_ != Graphic && re) {
        re->SetMarkupLevel(re, GetMarkupLevel());
        const prString& fields = current_.GetFieldList();
        if (!fields.IsEmpty())
            re->SetFieldList(re, fields.GetPtr());
    }
    const int usage = FollowInExtractor();
    if (usage == DataTarget) {
        usage_ = DataTarget;
        // FollowInExtractor has just reset the current id and the context; the new glue claims the
        // id in its constructor and the context is told of it below. PositionRE then sees that the
        // data is already loaded and does not follow a second time.
        auto* glue = new core_RecordGlueHotlink(target, this);
        SetRecord(glue);
        current_.SetDatatype(static_cast<unsigned>(raw_data_type_));
        if (auto* context = core_ContextOf<core_RecordExtractorContext>(target))
            context->SetCurrentGlue(glue);
        return 1;
    }
    if (usage != RecordTarget || !re)
        return 0;
    usage_ = RecordTarget;
    RERecord_t shown;
    RERecordInit(&shown);
    re->GetRERecord(re, &shown, nullptr);
    // The number and the code are taken out before the release, which ends the record's hold on
    // its contents.
    const unsigned long number = shown.recordNumber;
    const prString code(shown.databaseCode);
    RERecordRelease(&shown);
    SetRecord(new core_RecordGlueAbsolute(target, number, code));
    // The field list goes in first and the position is reset, so that Skipto searches the new list
    // from its start. Without preferred fields the goto field alone forms the list.
    if (!goto_field_.IsEmpty()) {
        const prString& preferred = GetPreferedFieldList();
        current_.SetFieldList(preferred.IsEmpty() ? goto_field_ : preferred);
        current_.ResetPosition();
        Skipto(goto_field_.GetPtr());
    }
    return 1;
}

// ---- the hotlink's glue ----------------------------------------------------------------------

core_RecordGlueHotlink::core_RecordGlueHotlink(core_Database* database, core_Hotlink* hotlink)
    : core_RecordGlueSimple(database) {
    // A glue without a hotlink is allowed; it has no anchor and cannot reload its data.
    if (hotlink) {
        anchor_ = hotlink->Anchor();
        anchor_->AddUser();
    }
    glue_id_ = ++last_glue_id;
    // Claims the extractor at once, so the glue should be made right after the hotlink's data was
    // loaded, as Follow does.
    myCurrentId = glue_id_;
}

// The copy keeps the glue id, so it counts as standing on the same data as its source and needs no
// follow of its own.
core_RecordGlueHotlink::core_RecordGlueHotlink(const core_RecordGlueHotlink& source)
    : core_RecordGlueSimple(source), anchor_(source.anchor_), glue_id_(source.glue_id_) {
    if (anchor_)
        anchor_->AddUser();
}

core_RecordGlueHotlink& core_RecordGlueHotlink::operator=(const core_RecordGlueHotlink& source) {
    if (this != &source) {
        core_RecordGlueSimple::operator=(source);
        // The new anchor gains its user before the old one loses it: when both are the same
        // anchor, dropping first could end it.
        if (source.anchor_)
            source.anchor_->AddUser();
        if (anchor_)
            anchor_->DropUser();
        anchor_ = source.anchor_;
        glue_id_ = source.glue_id_;
    }
    return *this;
}

core_RecordGlueHotlink::~core_RecordGlueHotlink() {
    if (anchor_)
        anchor_->DropUser();
}

core_RecordGlue* core_RecordGlueHotlink::NewCopy() const {
    return new core_RecordGlueHotlink(*this);
}

int core_RecordGlueHotlink::PositionRE(const prString&) {
    // The extractor still holds the data when this glue (or a copy of it)
    // was the last to move it.
    auto* shown =
        Context() ? dynamic_cast<core_RecordGlueHotlink*>(Context()->GetCurrentGlue()) : nullptr;
    // Both tests are needed: myCurrentId is shared by the glues of all databases, while the
    // context tells which glue this database's extractor stands on.
    if (myCurrentId == glue_id_ && shown && shown->glue_id_ == glue_id_)
        return 1;
    myCurrentId = glue_id_;
    core_Hotlink* hotlink = anchor_ ? anchor_->Get() : nullptr;
    if (!hotlink || !hotlink->KnownTarget())
        return 0;
    if (hotlink->FollowInExtractor() != core_Hotlink::DataTarget)
        return 0;
    // Set again because FollowInExtractor puts the id to 0 on its way.
    myCurrentId = glue_id_;
    if (Context())
        Context()->SetCurrentGlue(this);
    return 1;
}

// ---- graphics --------------------------------------------------------------------------------

core_GraphicRef::core_GraphicRef(core_Database* database, const prString& name,
                                 const prString& databaseId) {
    // Without a provider or its open operation the reference stays empty, and so it does when the
    // open fails.
    GraphicsProviderObject_t* provider = core_ComponentOf(database, &VirtualDatabase_t::graphics);
    if (!provider || !provider->Open)
        return;
    provider->Activate(provider);
    GraphicOpenResult_t out{};
    if (provider->Open(provider, databaseId.GetPtr(), name.GetPtr(), name.GetSize(), &out)) {
        // A type outside 1 to Last is not stored, but the handle is still taken over so that
        // Release can free it.
        if (out.type >= 1 && out.type <= Last)
            type_ = static_cast<GraphicType>(out.type);
        handle_ = out.file;
        // The handle stays locked as long as the reference lives, since file_ points into its
        // memory.
        file_ = handle_ ? static_cast<VXFILE_T*>(mmLock(handle_)) : nullptr;
    }
    provider->DeActivate(provider);
}

core_GraphicRef& core_GraphicRef::operator=(core_GraphicRef&& source) noexcept {
    if (this != &source) {
        // Frees what this reference held before taking over the source's file. The source is then
        // emptied, so that its destructor does not free the same handle again.
        Release();
        type_ = source.type_;
        file_ = source.file_;
        handle_ = source.handle_;
        source.type_ = None;
        source.file_ = nullptr;
        source.handle_ = nullptr;
    }
    return *this;
}

core_GraphicRef::~core_GraphicRef() {
    Release();
}

// The order is fixed: the file's Destroy works in the locked memory, so unlocking and freeing come
// after it. The cleared fields make a further call do nothing.
void core_GraphicRef::Release() {
    if (handle_) {
        if (file_)
            file_->Destroy(file_);
        mmUnlock(handle_);
        mmFree(handle_);
    }
    handle_ = nullptr;
    file_ = nullptr;
    type_ = None;
}
