// Menus: what items send on the bus, the states the rules give them from
// the permissions, the records pane's state bits and the answers, and the
// field-help submenu's texts.
#include "app/logic/menus.h"

#include <gtest/gtest.h>

#include <map>

#include "app/logic/cmdbus.h"
#include "resources/frame_res.h"
#include "resources/menus_res.h"

namespace menus_test {

// Only the answer of OpenDatabases matters to these tests, and a test sets it through opened. The
// other replies are fixed.
class Host : public uiBusHost {
  public:
    int TakeReserve(unsigned) override { return 1; }
    void WarnNoHandler(unsigned) override {}
    void SystemColoursChanged() override {}
    int OpenDatabases() override { return opened; }
    int EditOutputOptions(int, void*, uiBusSession*) override { return 0; }
    int opened = 0;
};

// Logs every command with its words; answers per id.
struct Screen {
    // Writes a command as its id, a colon and its words parted by commas: id 14 with the word 3
    // becomes "14:3", and a command without further words is just "95". The loop starts at 1
    // because word 0 is not logged. A text word whose pointer is null is written as a number,
    // since a std::string must not be built from null.
    intptr_t Any(uiCommand& e) {
        std::string s = std::to_string(e.Id());
        for (int i = 1; i < e.Count(); ++i)
            s += (i == 1 ? ":" : ",") + (e.IsText(i) && e.TextAt(i) ? std::string(e.TextAt(i))
                                                                    : std::to_string(e.Word(i)));
        log.push_back(s);
        // An id without a prepared answer replies 0, so a test lists only the answers that steer
        // an item.
        auto it = answers.find(e.Id());
        return it == answers.end() ? 0 : it->second;
    }
    std::vector<std::string> log;
    std::map<unsigned, intptr_t> answers;
};

// Records what menu items do without the bus. Its log is separate from the one in Screen, so the
// commands returned by Run never mix with these calls.
class Actions : public uiMenuActions {
  public:
    void EditOptions(int usage) override { log.push_back("edit " + std::to_string(usage)); }
    void ToggleShowRecords() override { log.push_back("toggle"); }
    void MenuHelp(unsigned item) override { log.push_back("help " + std::to_string(item)); }
    void HelpOnHelp() override { log.push_back("help on help"); }
    bool AskResetTermScreen() override {
        log.push_back("ask");
        return yes;
    }
    int FieldHelp(unsigned item) override {
        log.push_back("field help " + std::to_string(item));
        return 1;
    }
    bool yes = false;
    std::vector<std::string> log;
};

struct MenuTest : ::testing::Test {
    MenuTest() {
        // One handler takes every id, so a command that an item sends unexpectedly also lands in
        // the log and fails the comparison.
        for (unsigned id = 0; id < uiCommandBus::kCommands; ++id)
            bus.Register<&Screen::Any>(id, &screen);
    }
    // The log is emptied first, so the result holds the commands of this one item. The log in
    // actions is not emptied and keeps growing through a test.
    std::vector<std::string> Run(unsigned item) {
        screen.log.clear();
        RunMenuItem(item, bus, actions);
        return screen.log;
    }
    Host host;
    // Members are built in the order of their declaration, so host must stay above the bus that is
    // built from it.
    uiCommandBus bus{host, nullptr};
    Screen screen;
    Actions actions;
};

TEST_F(MenuTest, ItemsSendTheirCommands) {
    // The index item asks 116 first and, on the answer 0, goes on with 67.
    screen.answers[116] = 0;
    struct Row {
        unsigned item;
        std::vector<std::string> sent;
    } rows[] = {
        {IDM_SAVE_SEARCHES, {"58:0,0,0,0"}},
        {IDM_LOAD_SEARCHES, {"57:0"}},
        {IDM_DOWNLOAD_RECORDS_TOO, {"107:0,0,0,0"}},
        {IDM_PRINT_RECORDS, {"105:0,0,0,0"}},
        {IDM_EXIT, {"32"}},
        {IDM_CLEAR_ENTRY, {"62:,1"}},
        {IDM_UNMARK_ALL, {"95"}},
        {IDM_PREVIOUS_HIT, {"101"}},
        {IDM_NEXT_HIT, {"100"}},
        {IDM_INDEX_SCREEN, {"116", "67:0"}},
        {IDM_HOTLINK_VIEWER, {"65:0,0,0"}},
        {IDM_GRAPHIC_VIEWER, {"108:0"}},
        {IDM_PRINT_GRAPHIC, {"104:0"}},
        {IDM_ENLARGE_GRAPHIC, {"90:0"}},
        {IDM_HIERARCHY, {"77", "14:3"}},
        {IDM_CLOSE_GUIDE, {"156:1"}},
        {IDM_NEW_SESSION, {"138:1", "112:1", "56"}},
        {IDM_TOC_SCREEN, {"140", "133:0,4294967295"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.sent, Run(row.item)) << row.item;
    // The layout items go by the current screen (159).
    screen.answers[159] = 1;
    // 112 goes out before 159 is asked, and the answer to 159 then decides the last command. The
    // order is part of what is checked.
    EXPECT_EQ((std::vector<std::string>{"112:1", "159", "158:2"}), Run(IDM_SEARCH_LIST_ONLY));
    screen.answers[159] = 2;
    EXPECT_EQ((std::vector<std::string>{"112:2", "159", "142:1"}), Run(IDM_SEARCH_RECORDS_ONLY));
    // The history's delete dialog only with a history (none here).
    EXPECT_TRUE(Run(IDM_DELETE_SEARCHES).empty());
    // Open databases: 131 only when the flow opened one.
    EXPECT_TRUE(Run(IDM_OPEN_DATABASES).empty());
    host.opened = 1;
    EXPECT_EQ((std::vector<std::string>{"131:0"}), Run(IDM_OPEN_DATABASES));
}

TEST_F(MenuTest, ItemsOfTheWindow) {
    // A result of 0 does not mean an unknown item: the toggle is carried out and still answers 0,
    // just as the unknown 12345 below does.
    EXPECT_EQ(0, RunMenuItem(IDM_SHOW_RECORDS_AT_ONCE, bus, actions));
    EXPECT_EQ(1, RunMenuItem(IDM_PRINT_OPTIONS, bus, actions));
    RunMenuItem(IDM_HELP_ON_HELP, bus, actions);
    RunMenuItem(IDM_HELP_CONTENTS, bus, actions);
    EXPECT_EQ(1, RunMenuItem(IDM_FIELD_HELP_FIRST + 3, bus, actions));
    EXPECT_EQ((std::vector<std::string>{"toggle", "edit 1", "help on help", "help 6296",
                                        "field help 7080"}),
              actions.log);
    EXPECT_EQ(0, RunMenuItem(12345, bus, actions));
    // Reset the term screen only on yes; the browse history and the
    // selected terms are cleared either way.
    EXPECT_EQ((std::vector<std::string>{"33", "86:0"}), Run(IDM_RESET_TERM_SCREEN));
    actions.yes = true;
    // On yes, 115 goes out ahead of the two clearing commands.
    EXPECT_EQ((std::vector<std::string>{"115", "33", "86:0"}), Run(IDM_RESET_TERM_SCREEN));
}

// Facts set by the test; counts how often S is asked.
class Facts : public uiMenuFacts {
  public:
    int Permissions() override { return p; }
    int RecordState() override { return s; }
    int Request180() override { return r; }
    unsigned MarkedCount() override { return m; }
    unsigned HistoryCount() override { return h; }
    bool DedicatedWorkstation() override { return dedicated; }
    // 1 asks about copying, and every other value is answered with the paste field.
    bool ClipboardTarget(int which) override { return which == 1 ? copy : paste; }
    bool ClipboardHasText() override { return text; }
    int CurrentScreen() override { return screen; }
    // The argument is ignored, so one field answers for whichever pane is asked about.
    int FullSize(int) override { return full; }
    int ListPaneHidden() override { return hidden; }
    int Intermediate() override { return 1; }
    int FastPhraseSearch() override { return 0; }
    int MemberSearches() override { return 1; }
    int ShowRecordsAutomatically() override { return 1; }
    bool HotlinkViewerOpen() override { return false; }
    bool GraphicViewerOpen() override { return true; }
    bool Flag164() override { return false; }
    bool MappingAvailable() override { return false; }
    bool CanEnlargeGraphic() override { return true; }
    bool CanReduceGraphic() override { return false; }
    int GraphicPainted() override { return painted; }
    bool HeldTitlesOffered() override { return true; }
    int MemberDatabases() override { return members; }
    bool MemberWithL23Of5() override { return false; }
    int Request166() override { return 0; }
    int TermScreenState() override { return term; }
    // The tests start with the low seven permission bits set, no records and a single member
    // database, and then change one fact after another.
    int p = 0x7F, s = 0, r = 0, full = 0, hidden = 0, screen = 0, painted = 0, members = 1,
        term = 0;
    unsigned m = 0, h = 0;
    bool dedicated = false, copy = false, paste = false, text = false;
};

TEST(MenuRules, StatesFromPermissionsRecordsAndAnswers) {
    Facts f;
    // The lambda holds f by reference, so each call sees the fields as they stand. Changes add up
    // through the whole test, and moving a step can alter the ones after it.
    auto enabled = [&](unsigned item) { return MenuItemRule(item, f).enabled; };
    // Nothing shown or marked: no printing or downloading.
    EXPECT_EQ(0, enabled(IDM_DOWNLOAD_RECORDS_TOO));
    EXPECT_EQ(0, enabled(IDM_PRINT_RECORDS));
    f.s = 1;
    EXPECT_EQ(1, enabled(IDM_DOWNLOAD_RECORDS_TOO));
    // Clearing bit 8 leaves 0x77. That alone stops downloading, as a record is still shown, while
    // printing is still allowed below with the same value.
    f.p = 0x7F & ~8;
    EXPECT_EQ(0, enabled(IDM_DOWNLOAD_RECORDS_TOO));
    f.s = 0;
    f.m = 2;
    EXPECT_EQ(1, enabled(IDM_PRINT_RECORDS));  // marked records are enough
    // History items.
    EXPECT_EQ(0, enabled(IDM_SAVE_SEARCHES));
    f.h = 3;
    EXPECT_EQ(1, enabled(IDM_SAVE_SEARCHES));
    EXPECT_EQ(1, enabled(IDM_DELETE_SEARCHES));
    // The permissions stay 0 from here to the end, so each item found enabled below does not
    // depend on them.
    f.p = 0;
    EXPECT_EQ(0, enabled(IDM_SAVE_SEARCHES));
    EXPECT_EQ(0, enabled(IDM_OPEN_DATABASES));
    // The close item.
    EXPECT_EQ(1, enabled(IDM_EXIT));
    f.dedicated = true;
    EXPECT_EQ(0, enabled(IDM_EXIT));
    // Paste needs text on the clipboard and a target.
    f.paste = true;
    EXPECT_EQ(0, enabled(IDM_PASTE));  // only a bitmap on the clipboard
    f.text = true;
    EXPECT_EQ(1, enabled(IDM_PASTE));
    // Marking texts follow S.
    f.s = 2 | 0x20;
    uiMenuItemState mark = MenuItemRule(IDM_MARK_RECORD, f);
    EXPECT_EQ(1, mark.enabled);
    EXPECT_EQ(IDS_FRAME_UNMARK_RECORD, mark.text);
    // Bit 0x40 gives the unmark text here, and adding bit 4 below changes the wording from field
    // to section.
    f.s = 2 | 0x8000 | 0x40;
    EXPECT_EQ(IDS_FRAME_UNMARK_FIELD, MenuItemRule(IDM_MARK_FIELD, f).text);
    f.s |= 4;
    EXPECT_EQ(IDS_FRAME_UNMARK_SECTION, MenuItemRule(IDM_MARK_FIELD, f).text);
    EXPECT_EQ(0, MenuItemRule(IDM_MARK_HITS, f).enabled);  // S has 4
    // The request disables the item and also brings back the mark text, although 0x40 is still
    // set.
    f.r = 1;
    EXPECT_EQ(0, MenuItemRule(IDM_MARK_FIELD, f).enabled);
    EXPECT_EQ(IDS_FRAME_MARK_SECTION, MenuItemRule(IDM_MARK_FIELD, f).text);
    // Marked records shown: not in the excepted state.
    f.s = 0x800;
    EXPECT_EQ(0, enabled(IDM_SHOW_MARKED));
    // Two records are still marked in both steps, so it is bit 0x400 that makes the difference
    // while 0x800 is set.
    f.s = 0x800 | 0x400;
    EXPECT_EQ(1, enabled(IDM_SHOW_MARKED));
    // Switches keep their enabled state and are checked.
    uiMenuItemState inter = MenuItemRule(IDM_INTERMEDIATE, f);
    // -1 tells the caller to leave the enabled state as it is; only the check mark is decided
    // here.
    EXPECT_EQ(-1, inter.enabled);
    EXPECT_EQ(1, inter.checked);
    EXPECT_EQ(0, MenuItemRule(IDM_FAST_PHRASE, f).checked);
    // Graphics by 145.
    EXPECT_EQ(0, enabled(IDM_ENLARGE_GRAPHIC));
    // Enlarging needs both a painted graphic and the ability to enlarge. The ability was there all
    // along, so painted decides.
    f.painted = 1;
    EXPECT_EQ(1, enabled(IDM_ENLARGE_GRAPHIC));
    EXPECT_EQ(0, enabled(IDM_REDUCE_GRAPHIC));  // cannot reduce
    // Per-database searches need two members.
    EXPECT_EQ(0, enabled(IDM_SEARCH_EACH_DATABASE));
    f.members = 2;
    EXPECT_EQ(1, enabled(IDM_SEARCH_EACH_DATABASE));
    // Items with no rule keep their state.
    EXPECT_FALSE(MenuItemRule(IDM_PRINT_SETUP, f).ruled);
}

TEST(MenuRules, LayoutChecksByScreen) {
    Facts f;
    f.screen = 1;                                             // the index screen
    EXPECT_EQ(0, MenuItemRule(IDM_SEARCH_SPLIT, f).checked);  // the search screen's items
    EXPECT_EQ(1, MenuItemRule(IDM_INDEX_SPLIT, f).checked);   // split
    EXPECT_EQ(0, MenuItemRule(IDM_INDEX_LIST_ONLY, f).checked);
    f.full = 1;
    EXPECT_EQ(1, MenuItemRule(IDM_INDEX_LIST_ONLY, f).checked);
    // full goes back to 0 so that the hidden list pane alone decides: full size checks the
    // list-only item, a hidden list the records-only item, and neither the split.
    f.full = 0;
    f.hidden = 1;
    EXPECT_EQ(1, MenuItemRule(IDM_INDEX_RECORDS_ONLY, f).checked);
    f.screen = 3;  // the term screen: none
    // Walks the layout items by number, so their ids must stay consecutive from the first to the
    // last. hidden is still 1, yet no item is checked on this screen.
    for (unsigned item = IDM_SEARCH_SPLIT; item <= IDM_TOC_RECORDS_ONLY; ++item)
        EXPECT_EQ(0, MenuItemRule(item, f).checked) << item;
    // Losing the check mark does not disable an item.
    EXPECT_EQ(1, MenuItemRule(IDM_TOC_SPLIT, f).enabled);
}

TEST(MenuRules, FieldHelpItemsNumberedOneToNineThenAToY) {
    std::vector<std::string> names;
    // Each name takes two items and there are 34 places, so 17 names fit and the last one, DB17,
    // is left out.
    for (int i = 0; i < 18; ++i)
        names.push_back("DB" + std::to_string(i));
    names[3] = "Fish & Chips";
    auto items = FieldHelpItems(names, "fields");
    ASSERT_EQ(34u, items.size());
    EXPECT_EQ(unsigned{IDM_FIELD_HELP_FIRST}, items[0].first);
    EXPECT_EQ("&1 DB0", items[0].second);
    EXPECT_EQ("&2 DB0 fields", items[1].second);
    // Item 6 belongs to name 3, as 6 / 2 is 3. The ampersand in the name is doubled because a
    // single one would mark a shortcut key in the menu.
    EXPECT_EQ("&7 Fish && Chips", items[6].second);
    EXPECT_EQ("&9 DB4", items[8].second);
    EXPECT_EQ("&A DB4 fields", items[9].second);
    EXPECT_EQ(unsigned{IDM_FIELD_HELP_LAST}, items[33].first);
    // Nine digits and 25 letters make up the 34 keys: item 33 is letter 33 - 9 = 24 counted from A
    // as 0, which is Y.
    EXPECT_EQ("&Y DB16 fields", items[33].second);
}

}  // namespace menus_test
