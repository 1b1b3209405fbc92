// The served volumes' database help and graphics: the help topics of the
// guide families the client names, the help keywords, and a graphic's file,
// answered by the database's own help object and graphics provider. Their
// texts and bytes travel as files of the database, named by the tags the
// replies hand out:
//   "H<letters>.<n>"  the text of topic n of the families the letters name
//                     (G general, P PC, M Mac), as the help's pipe gives it;
//   "H<letters>.T"    the title screen's text;
//   "G.<reference>"   the bytes of the graphic of that reference.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/graphics.h"
#include "core/runtime/error.h"
#include "core/runtime/vxfile.h"
#include "core/search/virtualdb.h"
#include "tools/fakeneb/volserve_internal.h"
#include "tools/testsupport/pipetext.h"

namespace fakeneb {

namespace {

// The title screens the program asks a local help for: a server offers
// the one the program would show.
constexpr u32 kTitleScreens = HELP_TITLE_TTI | HELP_TITLE_MAC;
constexpr u32 kTextChunk = 2048;

// The families' mask the letters name.
u32 ModeOf(const std::string& letters) {
    u32 mode = 0;
    for (char c : letters)
        mode |= c == 'G'   ? HELP_MODE_GENERAL
                : c == 'P' ? HELP_MODE_PC
                : c == 'M' ? HELP_MODE_MAC
                           : 0;
    return mode;
}

// The letter of a guide kind, and of a title screen's kind (which the
// client reads as the guide kind it names).
const char* GuideLetter(u32 kind) {
    switch (kind) {
        case HELP_GUIDE_GENERAL:
            return "G";
        case HELP_GUIDE_PC:
            return "P";
        case HELP_GUIDE_MAC:
            return "M";
        default:
            return "N";
    }
}

// A topic type on the wire. The list of limit fields has no wire type: it
// travels as a topic of no type.
const char* TopicTypeOf(i32 type) {
    switch (type) {
        case 1:
            return "O";
        case HELP_TOPIC_INTRODUCTION:
            return "VX$I";
        case HELP_TOPIC_TERMINOLOGY:
            return "VX$T";
        case HELP_TOPIC_STOPWORDS:
            return "VX$S";
        case HELP_TOPIC_EXAMPLES:
            return "VX$E";
        case HELP_TOPIC_FIELDS:
            return "L";
        case HELP_TOPIC_THESAURUS:
            return "VX$H";
        case HELP_TOPIC_FIELD:
            return "F";
        default:
            return "";
    }
}

struct ServedTopic {
    std::string name;
    std::string type;
    i32 indent = 0;
    std::string tag;
    std::string fileType;
};

// The help active with the families asked for (the database's own when
// mode is negative).
class HelpInMode {
  public:
    HelpInMode(VirtualDatabase_t* db, long mode) : help_(db->help), active_(help_) {
        if (help_ != nullptr && mode >= 0)
            help_->SetMode(help_, static_cast<u32>(mode));
    }
    DatabaseHelpObject_t* get() const { return help_; }

  private:
    DatabaseHelpObject_t* help_;
    ComponentActive<DatabaseHelpObject_t> active_;
};

std::string TagPrefix(const std::string& letters) {
    return "H" + letters + ".";
}

}  // namespace

std::vector<Output> ServeHelpTopics(const Header& header, const Body& body, VirtualDatabase_t* db,
                                    long* mode) {
    const std::string letters = ValueOf(body, "VX$FILETYPE", "VX$FT");
    *mode = static_cast<long>(ModeOf(letters));
    HelpInMode active(db, *mode);
    DatabaseHelpObject_t* help = active.get();
    std::vector<ServedTopic> topics;
    if (help != nullptr) {
        const i32 title = help->OpenTitleScreen(help, kTitleScreens);
        if (title != 0)
            topics.push_back(
                {"", "T", 0, TagPrefix(letters) + "T", GuideLetter(static_cast<u32>(title))});
        const u32 count = help->CountTopics(help);
        const char* guide = GuideLetter(help->GuideKind(help));
        for (u32 n = 0; n < count; ++n) {
            HelpTopicInfo_t info{};
            const i32 type = help->GetTopic(help, n, &info);
            topics.push_back({std::string(info.title, strnlen(info.title, sizeof info.title)),
                              TopicTypeOf(type), info.level, TagPrefix(letters) + std::to_string(n),
                              guide});
        }
    }
    std::vector<Record> records;
    for (const ServedTopic& t : topics) {
        Record r;
        for (const std::string& want : body.info) {
            if (Asked(want, "TOPICNAME", "TN"))
                r.Text(t.name);
            else if (Asked(want, "TOPICTYPE", "TT"))
                r.Text(t.type);
            else if (Asked(want, "INDENT", "IN"))
                r.Num(t.indent);
            else if (Asked(want, "HELPTAG", "HT"))
                r.Text(t.tag);
            else if (Asked(want, "VX$FILETYPE", "VX$FT"))
                r.Text(t.fileType);
            else
                r.Text("");
        }
        records.push_back(std::move(r));
    }
    return Reply(header, records);
}

std::vector<Output> ServeHelpKeywords(const Header& header, const Body& body, VirtualDatabase_t* db,
                                      long mode) {
    HelpInMode active(db, mode);
    DatabaseHelpObject_t* help = active.get();
    std::vector<Record> records;
    const u32 count = help != nullptr ? help->CountKeywords(help) : 0;
    for (u32 k = 0; k < count; ++k) {
        HelpKeywordInfo_t info{};
        if (help->GetKeyword(help, k, &info) != 0)
            continue;
        const std::string text(info.text, strnlen(info.text, sizeof info.text));
        for (u32 i = 0; i < info.topicCount; ++i) {
            const i32 topic = help->KeywordTopic(help, static_cast<i32>(k), static_cast<i32>(i));
            Record r;
            for (const std::string& want : body.info) {
                if (Asked(want, "KEYWORD", "KW"))
                    r.Text(text);
                else if (Asked(want, "INDEX", "IX"))
                    r.Num(topic);
                else
                    r.Num(0);
            }
            records.push_back(std::move(r));
        }
    }
    return Reply(header, records);
}

namespace {

// The graphic's type and bytes; false when the provider does not open it.
bool GraphicOf(VirtualDatabase_t* db, const std::string& reference, i32* type, std::string* bytes) {
    GraphicsProviderObject_t* provider = db->graphics;
    if (provider == nullptr || reference.empty())
        return false;
    ComponentActive<GraphicsProviderObject_t> active(provider);
    GraphicOpenResult_t out{};
    if (provider->Open(provider, nullptr, reference.c_str(), static_cast<u32>(reference.size()),
                       &out) != 1 ||
        out.file == nullptr) {
        ClearError();
        return false;
    }
    *type = out.type;
    auto* file = static_cast<VXFILE_T*>(out.file);
    bytes->clear();
    if (file->Open(file)) {
        bytes->resize(file->Size(file));
        bytes->resize(file->Read(file, bytes->data(), 0, static_cast<u32>(bytes->size()), 0));
        file->Close(file);
    }
    file->Destroy(file);
    mmFree(out.file);
    return true;
}

}  // namespace

// Both type items share the short form FT: the first asked is the type
// letter ("T" a TIFF image, the provider's type 1), the second the type
// number, which only servers of level 10 on are asked for.
std::vector<Output> ServeGraphic(const Header& header, const Body& body, VirtualDatabase_t* db) {
    const std::string reference = ValueOf(body, "GRAPHICREF", "GR");
    i32 type = 0;
    std::string bytes;
    if (!GraphicOf(db, reference, &type, &bytes))
        return Notice(header, 12, "GRAPHICREF: no graphic " + reference);
    Record r;
    bool letterSent = false;
    for (const std::string& want : body.info) {
        if (Asked(want, "GRAFTAG", "GT")) {
            r.Text("G." + reference);
        } else if (want == "FILEEXTTYPE" || (want == "FT" && letterSent)) {
            r.Num(type);
        } else if (Asked(want, "FILETYPE", "FT")) {
            r.Text(type == 1 ? "T" : "");
            letterSent = true;
        } else {
            r.Text("");
        }
    }
    return Reply(header, {r});
}

bool ServedFileBytes(VirtualDatabase_t* db, const std::string& tag, std::string* bytes) {
    if (tag.rfind("G.", 0) == 0) {
        i32 type = 0;
        return GraphicOf(db, tag.substr(2), &type, bytes);
    }
    const size_t dot = tag.find('.');
    if (tag.empty() || tag[0] != 'H' || dot == std::string::npos || dot + 1 == tag.size())
        return false;
    const std::string letters = tag.substr(1, dot - 1);
    const std::string topic = tag.substr(dot + 1);
    HelpInMode active(db, static_cast<long>(ModeOf(letters)));
    DatabaseHelpObject_t* help = active.get();
    if (help == nullptr)
        return false;
    if (topic == "T") {
        if (help->OpenTitleScreen(help, kTitleScreens) == 0)
            return false;
    } else {
        char* end = nullptr;
        const unsigned long n = std::strtoul(topic.c_str(), &end, 10);
        HelpTopicInfo_t info{};
        if (end == nullptr || *end != '\0' || n >= help->CountTopics(help))
            return false;
        help->GetTopic(help, static_cast<u32>(n), &info);
    }
    *bytes = kvtest::PipeText(help->pipe, kTextChunk);
    return true;
}

}  // namespace fakeneb
