// The help writer: help files read back through their internal file system
// and B+ trees, topic sources, and what it refuses.
#include <gtest/gtest.h>

#include <set>

#include "tools/helpwrite/hlpbtree.h"
#include "tools/helpwrite/hlpbytes.h"
#include "tools/helpwrite/hlpfile.h"
#include "tools/helpwrite/hlpread.h"
#include "tools/helpwrite/tests/hlpcheck.h"
#include "tools/helpwrite/topicsource.h"

namespace helpwrite_test {
using namespace helpwrite;

// Wraps the text in one run with an empty target. The empty target makes it plain text:
// WhatLandsWrong counts a run as a link only when its target is set.
Paragraph Plain(const std::string& text) {
    return {{{text, ""}}};
}

// Three topics: contents (context 10) links to searching, searching
// (contexts 400 and 20) links back; keywords in two spellings.
HelpSpec SmallSpec() {
    HelpSpec spec;
    spec.title = "Small Help";
    Topic contents;
    contents.title = "Contents";
    contents.names = {"contents"};
    contents.numbers = {10};
    contents.keywords = {"contents", "Overview"};
    // The link is run 1, between two plain runs; RefusesWhatItCannotWrite redirects exactly that
    // run, so its place matters.
    contents.paragraphs = {{{{"Start with ", ""}, {"searching", "searching"}, {".", ""}}},
                           Plain("A second paragraph.")};
    Topic searching;
    searching.title = "Searching";
    searching.names = {"searching", "find_pane"};
    // Two numbers out of ascending order, both for one topic, so the number table has to take
    // several entries per topic.
    searching.numbers = {400, 20};
    searching.keywords = {"searching", "overview"};
    searching.paragraphs = {{{{"Back to the ", ""}, {"contents", "contents"}}}};
    Topic fields;
    fields.title = "Fields";
    fields.names = {"fields"};
    fields.keywords = {"fields", "zzfield-TI"};
    // Tests address these topics by index: 0 contents, 1 searching, 2 fields. The contents index
    // is left at its default, which the first test expects to mean topic 0.
    spec.topics = {contents, searching, fields};
    return spec;
}

TEST(HelpWriter, ReadsBackWhatItWrote) {
    const Bytes image = WriteHelpFile(SmallSpec());
    const HelpReader help(image);
    // A vector comparison, so the order counts as well: the names are expected in byte order, with
    // nothing extra.
    EXPECT_EQ(help.FileNames(),
              (std::vector<std::string>{"|CONTEXT", "|CTXOMAP", "|FONT", "|KWBTREE", "|KWDATA",
                                        "|KWMAP", "|SYSTEM", "|TOPIC", "|TTLBTREE"}));
    EXPECT_EQ(help.Title(), "Small Help");

    const std::vector<ReadTopic> topics = help.Topics();
    // Fatal on a mismatch, because the lines below index topics 0 to 2.
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics[0].title, "Contents");
    // The title comes back as the first paragraph although the spec does not list it there, and
    // the three runs of the link paragraph come back joined.
    EXPECT_EQ(topics[0].paragraphs, (std::vector<std::string>{"Contents", "Start with searching.",
                                                              "A second paragraph."}));
    // A jump holds the hash of the target's context name, not an offset, so following it takes a
    // further look-up in |CONTEXT.
    EXPECT_EQ(topics[0].jumps, (std::vector<uint32_t>{ContextHash("searching")}));
    EXPECT_EQ(topics[1].jumps, (std::vector<uint32_t>{ContextHash("contents")}));
    EXPECT_EQ(help.ContentsOffset(), topics[0].offset);

    // Every table points at the topics the walk found.
    std::map<uint32_t, std::string> titles;
    for (const ReadTopic& t : topics)
        titles[t.offset] = t.title;
    EXPECT_EQ(help.Titles(), titles);
    EXPECT_EQ(help.ContextNumbers(),
              (std::map<uint32_t, uint32_t>{
                  {10, topics[0].offset}, {20, topics[1].offset}, {400, topics[1].offset}}));
    // Four hashes for three topics, since the searching topic has two names.
    EXPECT_EQ(help.ContextHashes(),
              (std::map<uint32_t, uint32_t>{{ContextHash("contents"), topics[0].offset},
                                            {ContextHash("searching"), topics[1].offset},
                                            {ContextHash("find_pane"), topics[1].offset},
                                            {ContextHash("fields"), topics[2].offset}}));
    // One keyword for both spellings, in its first spelling.
    EXPECT_EQ(help.Keywords(), (std::map<std::string, std::vector<uint32_t>>{
                                   {"contents", {topics[0].offset}},
                                   {"fields", {topics[2].offset}},
                                   {"Overview", {topics[0].offset, topics[1].offset}},
                                   {"searching", {topics[1].offset}},
                                   {"zzfield-TI", {topics[2].offset}}}));

    // Looked up as the viewer does, every way lands on its topic; and the
    // look-up tells a way that lands elsewhere.
    const hlpindependent::HelpFile viewer(image);
    EXPECT_EQ(hlpindependent::WhatLandsWrong(SmallSpec(), viewer), std::vector<std::string>{});
    HelpSpec swapped = SmallSpec();
    std::swap(swapped.topics[0].numbers, swapped.topics[1].numbers);
    // The image still has the old numbers. The swapped spec expects 400 and 20 on Contents and 10
    // on Searching, so three ways land wrong; names, keywords and links are unchanged and add
    // nothing.
    EXPECT_EQ(hlpindependent::WhatLandsWrong(swapped, viewer).size(), 3u);
}

// Enough topics for several text blocks and B+ trees of several levels.
TEST(HelpWriter, ManyTopicsSpanBlocksAndTreeLevels) {
    HelpSpec spec;
    spec.title = "Large";
    // 400 topics of 300 characters are 120,000 characters, about 29 blocks of 4096 bytes before
    // titles, links and headers are added.
    const std::string filler(300, 'x');
    for (int i = 0; i < 400; ++i) {
        Topic t;
        t.title = "Topic number " + std::to_string(i) + " with a title long enough to fill pages";
        t.names = {"topic_" + std::to_string(i)};
        t.numbers = {static_cast<uint32_t>(1000 + i)};
        // The first keyword is unique to its topic and long, to fill tree pages; the second is
        // shared, so a single key must carry 400 offsets.
        t.keywords = {"keyword " + std::to_string(i) + " " + filler.substr(0, 40), "common"};
        // The links form a ring: topic 0 names topic_1, and topic 399 names topic_0 because (399 +
        // 1) % 400 is 0. All but the last point forward to a topic that comes later.
        t.paragraphs = {Plain(filler), {{{"next", "topic_" + std::to_string((i + 1) % 400)}}}};
        spec.topics.push_back(t);
    }
    // An index other than the first topic, so a contents record that ignored the spec would show.
    spec.contents = 7;
    const Bytes image = WriteHelpFile(spec);
    const HelpReader help(image);
    EXPECT_EQ(hlpindependent::WhatLandsWrong(spec, hlpindependent::HelpFile(image)),
              std::vector<std::string>{});

    const std::vector<ReadTopic> topics = help.Topics();
    ASSERT_EQ(topics.size(), 400u);
    // A topic offset is its block's number times the offset block size plus the characters before
    // it, so the division leaves the block number and the set counts distinct blocks.
    std::set<uint32_t> blocks;
    for (const ReadTopic& t : topics)
        blocks.insert(t.offset / kOffsetBlock);
    EXPECT_GT(blocks.size(), 30u);
    EXPECT_EQ(help.ContentsOffset(), topics[7].offset);
    const auto numbers = help.ContextNumbers();
    const auto titles = help.Titles();
    const auto hashes = help.ContextHashes();
    ASSERT_EQ(numbers.size(), 400u);
    for (int i = 0; i < 400; ++i) {
        const ReadTopic& t = topics[static_cast<std::size_t>(i)];
        // at() throws on a missing key, so an absent entry fails the test instead of reading as
        // offset 0.
        EXPECT_EQ(numbers.at(static_cast<uint32_t>(1000 + i)), t.offset);
        EXPECT_EQ(titles.at(t.offset), t.title);
        EXPECT_EQ(hashes.at(ContextHash("topic_" + std::to_string(i))), t.offset);
        EXPECT_EQ(t.jumps,
                  (std::vector<uint32_t>{ContextHash("topic_" + std::to_string((i + 1) % 400))}));
    }
    EXPECT_EQ(help.Keywords().at("common").size(), 400u);

    // Every key is found from the root through the index pages.
    for (const char* file : {"|TTLBTREE", "|KWBTREE", "|CONTEXT"}) {
        const Bytes tree = help.File(file);
        // Bytes 32 and 33 of the 38-byte tree header hold the number of levels. With one level the
        // root is itself a leaf and the look-ups below would cross no index page.
        EXPECT_GT(GetLE16(&tree[32]), 1) << file << " has one level only";
        const std::vector<TreeEntry> entries = ReadTree(tree, file);
        for (const TreeEntry& e : entries) {
            const auto found = FindInTree(tree, e.key, file);
            ASSERT_TRUE(found) << file;
            EXPECT_EQ(*found, e.value) << file;
        }
        // Keys past the ones written: '~' sorts after the letters that begin the keywords, and the
        // four bytes are 0x7FFFFFFF, the largest signed 32-bit number, in little-endian order.
        const Bytes absent =
            std::string(file) == "|KWBTREE" ? Bytes{'~', 0} : Bytes{0xFF, 0xFF, 0xFF, 0x7F};
        EXPECT_FALSE(FindInTree(tree, absent, file)) << file;
    }
    // |KWMAP names each leaf of |KWBTREE with the number of its first keyword.
    const Bytes map = help.File("|KWMAP");
    const Bytes keywordTree = help.File("|KWBTREE");
    const std::vector<TreeEntry> keywords = ReadTree(keywordTree, "|KWBTREE");
    // More than one 6-byte record (keyword number in 4 bytes, page in 2), so the loop also gets
    // past the leaf that starts with keyword 0.
    ASSERT_GT(map.size(), 6u);
    for (std::size_t at = 0; at + 6 <= map.size(); at += 6) {
        const uint32_t first = GetLE32(&map[at]);
        const uint16_t page = GetLE16(&map[at + 4]);
        // Pages follow the 38-byte tree header, so page 2 begins at 38 + 2 * kTreePage. A leaf's
        // own header takes 8 bytes, and its first key comes right after.
        const uint8_t* leaf = &keywordTree[38 + std::size_t{page} * kTreePage];
        ASSERT_LT(first, keywords.size());
        EXPECT_EQ(Bytes(leaf + 8, leaf + 8 + keywords[first].key.size()), keywords[first].key);
    }
}

TEST(HelpWriter, ContextHashes) {
    EXPECT_EQ(ContextHash(""), 1u);
    // Letters hash without regard to case, which is why two names differing only in case cannot
    // both be used.
    EXPECT_EQ(ContextHash("Search_Screen.1"), ContextHash("search_screen.1"));
    EXPECT_NE(ContextHash("a_b"), ContextHash("a.b"));
    // Each step multiplies by 43, so order matters: with a as 17 and b as 18, "ab" gives 17 * 43 +
    // 18 = 749 and "ba" gives 18 * 43 + 17 = 791.
    EXPECT_NE(ContextHash("ab"), ContextHash("ba"));
    EXPECT_THROW(ContextHash("with blank"), HelpError);
    EXPECT_THROW(ContextHash("caf\xE9"), HelpError);
}

// Each case spoils one thing in an otherwise valid spec and looks for a piece of the message, so a
// refusal for another reason fails too.
TEST(HelpWriter, RefusesWhatItCannotWrite) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*spoil)(HelpSpec&);
        const char* message;
    };
    // Messages count topics from 1, so topics[2] is "topic 3", while spec.contents counts from 0,
    // making 3 the first index past the end.
    const Case cases[] = {
        {"no topics", [](HelpSpec& s) { s.topics.clear(); }, "needs a topic"},
        {"contents past the topics", [](HelpSpec& s) { s.contents = 3; }, "contents topic"},
        {"untitled", [](HelpSpec& s) { s.topics[2].title.clear(); }, "topic 3 has no title"},
        {"unknown link", [](HelpSpec& s) { s.topics[0].paragraphs[0].runs[1].target = "nowhere"; },
         "\"nowhere\", which no topic has"},
        {"number twice", [](HelpSpec& s) { s.topics[2].numbers = {400}; },
         "help context 400 belongs to two topics"},
        {"name twice", [](HelpSpec& s) { s.topics[2].names = {"Searching"}; },
         "\"searching\" and \"Searching\" hash alike"},
        {"bad name", [](HelpSpec& s) { s.topics[2].names = {"a-b"}; }, "may only hold letters"},
        {"paragraph past a block",
         [](HelpSpec& s) { s.topics[2].paragraphs = {Plain(std::string(5000, 'y'))}; },
         "\"Fields\" is too long for one text block"},
    };
    for (const Case& c : cases) {
        // A fresh spec for each case keeps one defect from hiding the next.
        HelpSpec spec = SmallSpec();
        c.spoil(spec);
        try {
            WriteHelpFile(spec);
            ADD_FAILURE() << c.what << ": written";
        } catch (const HelpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// A damaged help file gives HelpError, never a read past its bytes (the
// sanitizers watch): every truncation and a sweep of byte changes.
TEST(HelpWriter, DamagedFilesAreReported) {
    const Bytes good = WriteHelpFile(SmallSpec());
    // Takes its own copy of the bytes and calls each reading method in turn. Only HelpError
    // becomes false; any other exception escapes and fails the test.
    auto readAll = [](Bytes image) {
        try {
            const HelpReader help(std::move(image));
            help.Title();
            help.ContentsOffset();
            help.ContextNumbers();
            help.ContextHashes();
            help.Titles();
            help.Keywords();
            help.Topics();
            return true;
        } catch (const HelpError&) {
            return false;
        }
    };
    EXPECT_TRUE(readAll(good));
    // Cuts at 0, 61, 122 and so on below the full size. The file header records the whole size, so
    // a shortened image disagrees with it or lacks it.
    for (std::size_t size = 0; size < good.size(); size += 61)
        EXPECT_FALSE(readAll(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))))
            << size;
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1103515245 + 12345;
        Bytes bad = good;
        // The low bits of such a generator repeat quickly, so the position comes from the bits
        // above them. The mask is 1 to 255, never 0, so the byte really changes: a top byte of 255
        // gives 1, and 254 gives 255.
        bad[(seed >> 8) % bad.size()] ^= static_cast<uint8_t>(1 + (seed >> 24) % 255);
        // The result is dropped because a changed byte may sit in plain text and leave the file
        // readable; what matters is that nothing but HelpError comes out.
        readAll(std::move(bad));
    }
    Bytes wrongMagic = good;
    wrongMagic[0] ^= 1;
    // Braces are needed: with parentheses the statement would declare a variable named wrongMagic
    // instead of constructing a reader from it.
    EXPECT_THROW(HelpReader{wrongMagic}, HelpError);
}

TEST(TopicSource, HeaderTextAndLinks) {
    // The first argument becomes the topic's context name; the last is the file name that error
    // messages begin with.
    const Topic t = ParseTopic("search_screen",
                               "Title: Search screen\n"
                               "Context: 400 10\n"
                               "Keywords: searching; find pane ;\n"
                               "See also: index contents\n"
                               "\n"
                               "First line\n"
                               "  goes on.\n"
                               "\n"
                               "\n"
                               "See [[index]] or [[contents|the contents]].\n",
                               "search_screen.txt");
    EXPECT_EQ(t.title, "Search screen");
    EXPECT_EQ(t.names, (std::vector<std::string>{"search_screen"}));
    EXPECT_EQ(t.numbers, (std::vector<uint32_t>{400, 10}));
    // Split at semicolons and trimmed; the empty piece after the last one is dropped, while the
    // blank inside "find pane" stays.
    EXPECT_EQ(t.keywords, (std::vector<std::string>{"searching", "find pane"}));
    // Two body paragraphs, as the doubled blank line makes only one break, plus one made from the
    // See also header and placed last.
    ASSERT_EQ(t.paragraphs.size(), 3u);
    ASSERT_EQ(t.paragraphs[0].runs.size(), 1u);
    EXPECT_EQ(t.paragraphs[0].runs[0].text, "First line goes on.");
    const auto& links = t.paragraphs[1].runs;
    // Text and links alternate: "See ", index, " or ", the contents link, and the full stop.
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[1].target, "index");
    EXPECT_EQ(links[1].text, "");  // the target's title, given by LinkTitles
    EXPECT_EQ(links[3].target, "contents");
    EXPECT_EQ(links[3].text, "the contents");
    EXPECT_EQ(links[4].text, ".");
    const auto& seeAlso = t.paragraphs[2].runs;
    ASSERT_EQ(seeAlso.size(), 4u);
    EXPECT_EQ(seeAlso[0].text, "See also: ");
    EXPECT_EQ(seeAlso[1].target, "index");
    EXPECT_EQ(seeAlso[3].target, "contents");
}

TEST(TopicSource, Errors) {
    // Errors tied to a header line carry its number, counted from 1; a missing title belongs to no
    // line, so only the file name is given.
    const std::pair<const char*, const char*> cases[] = {
        {"Context: 10\n\ntext\n", "t.txt: the topic has no title"},
        {"Title: x\nColour: red\n", "t.txt:2: unknown header field \"Colour\""},
        {"Title: x\nContext: 10 ten\n", "t.txt:2: \"ten\" is not a help context number"},
        {"Title: x\nno colon\n", "t.txt:2: a header line"},
        {"Title: x\n\nSee [[index.\n", "a link \"[[\" is not closed"},
        {"Title: x\n\nSee [[|text]].\n", "a link names no topic"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseTopic("t", text, "t.txt");
            ADD_FAILURE() << text << ": read";
        } catch (const HelpError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    HelpSpec spec;
    spec.topics.push_back(ParseTopic("a", "Title: A\n\nSee [[b]].\n", "a.txt"));
    // Topic b is not in the spec yet, so its title cannot be found.
    EXPECT_THROW(LinkTitles(spec), HelpError);
    // A topic with a title and no body is accepted, and adding it lets the same spec link on the
    // second call.
    spec.topics.push_back(ParseTopic("b", "Title: Bee\n", "b.txt"));
    LinkTitles(spec);
    // Run 0 is "See "; the link's empty text has been filled with the title of its target.
    EXPECT_EQ(spec.topics[0].paragraphs[0].runs[1].text, "Bee");
}

}  // namespace helpwrite_test
