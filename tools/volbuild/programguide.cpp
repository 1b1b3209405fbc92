// The program's own guide: the generic guide file that stands beside
// Lorvanex.exe (kvvolbuild --guide writes it). Its first topic is the
// contents, one link per topic; the keywords point into the topics.
#include <utility>

#include "tools/volbuild/guides.h"

namespace volbuild {

namespace {

struct ProgramTopic {
    const char* title;
    const char* text;
};

// Topic 0 is the contents, made from the titles below (topic i + 1).
const ProgramTopic kProgramTopics[] = {
    {"Opening databases",
     "Lorvanex scans its drives when it starts. With one database it opens it at once; with "
     "several the selection dialog lists them, and those chosen together open as a group.\n"
     "After every open the title dialog shows each database family's title page; Previous "
     "and Next step through the families.\n"},
    {"Searching",
     "Type a statement in the find pane and press Enter. Words, phrases in quotes, AND, OR, "
     "NOT, WITH, NEAR and field limits such as IN TI combine as the search language says.\n"
     "Each search joins the numbered search history; #3 AND heart searches an earlier "
     "entry again.\n"},
    {"The index screen",
     "The index lists the database's terms around the word typed, with their record counts. "
     "Select terms and search them, or restrict the list to some fields.\n"},
    {"The term screen",
     "The thesaurus shows a term's tree positions, its broader and narrower terms and related "
     "terms. Selected terms are searched one by one and combined.\n"},
    {"Records",
     "Records show with their hits lit. Move from hit to hit, mark records and follow "
     "hotlinks to other records and to pictures.\n"},
    {"Printing and downloading",
     "Print or download the records of a search, all or marked ones, in the field set the "
     "output options choose, with the search history ahead of them.\n"},
};

struct ProgramKeyword {
    const char* text;
    std::vector<uint16_t> topics;  // topic indexes (0 is the contents)
};

// In collating order: the keyword dialog finds them by their first letters.
const ProgramKeyword kProgramKeywords[] = {
    {"Boolean operators", {2}},
    {"Databases", {1}},
    {"Download", {6}},
    {"Field limits", {2, 3}},
    {"History", {2, 6}},
    {"Hotlinks", {5}},
    {"Index", {3}},
    {"Marked records", {5, 6}},
    {"Print", {6}},
    {"Search", {2, 3, 4}},
    {"Thesaurus", {4}},
    {"Title page", {1}},
};

GuideTopic MakeTopic(std::string title, Bytes text) {
    GuideTopic t;
    t.title = std::move(title);
    t.typeCode = 5;
    t.text = std::move(text);
    return t;
}

}  // namespace

GeneralGuideSpec ProgramGuide() {
    GeneralGuideSpec g;
    Bytes contents = ToBytes("Lorvanex guide\n");
    uint32_t topic = 1;
    for (const ProgramTopic& t : kProgramTopics) {
        // A link's value is the topic's index + 2.
        PutBytes(contents, GuideTopicLink(topic + 2, t.title));
        PutBytes(contents, ToBytes("\n"));
        ++topic;
    }
    g.topics.push_back(MakeTopic("Contents", std::move(contents)));
    for (const ProgramTopic& t : kProgramTopics)
        g.topics.push_back(MakeTopic(t.title, ToBytes(t.text)));
    for (const ProgramKeyword& k : kProgramKeywords)
        g.keywords.push_back({k.text, k.topics});
    return g;
}

}  // namespace volbuild
