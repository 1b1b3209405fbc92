// Menus: what items send on the bus, the states the rules give them from
// the permissions, the records pane's state bits and the answers, and the
// field-help submenu's texts.
#include "app/logic/menus.h"

#include <gtest/gtest.h>

#include <map>

#include "app/logic/cmdbus.h"

namespace menus_test {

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
    intptr_t Any(uiCommand& e) {
        std::string s = std::to_string(e.Id());
        for (int i = 1; i < e.Count(); ++i)
            s += (i == 1 ? ":" : ",") + (e.IsText(i) && e.TextAt(i) ? std::string(e.TextAt(i))
                                                                    : std::to_string(e.Word(i)));
        log.push_back(s);
        auto it = answers.find(e.Id());
        return it == answers.end() ? 0 : it->second;
    }
    std::vector<std::string> log;
    std::map<unsigned, intptr_t> answers;
};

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
        for (unsigned id = 0; id < uiCommandBus::kCommands; ++id)
            bus.Register<&Screen::Any>(id, &screen);
    }
    std::vector<std::string> Run(unsigned item) {
        screen.log.clear();
        RunMenuItem(item, bus, actions);
        return screen.log;
    }
    Host host;
    uiCommandBus bus{host, nullptr};
    Screen screen;
    Actions actions;
};

TEST_F(MenuTest, ItemsSendTheirCommands) {
    screen.answers[116] = 0;
    struct Row {
        unsigned item;
        std::vector<std::string> sent;
    } rows[] = {
        {6026, {"58:0,0,0,0"}},
        {6036, {"57:0"}},
        {6566, {"107:0,0,0,0"}},
        {6076, {"105:0,0,0,0"}},
        {6126, {"32"}},
        {6166, {"62:,1"}},
        {6206, {"95"}},
        {6220, {"101"}},
        {6221, {"100"}},
        {6386, {"116", "67:0"}},
        {6410, {"65:0,0,0"}},
        {6411, {"108:0"}},
        {6496, {"104:0"}},
        {6516, {"90:0"}},
        {6606, {"77", "14:3"}},
        {7178, {"156:1"}},
        {6116, {"138:1", "112:1", "56"}},
        {6408, {"140", "133:0,4294967295"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.sent, Run(row.item)) << row.item;
    // The layout items go by the current screen (159).
    screen.answers[159] = 1;
    EXPECT_EQ((std::vector<std::string>{"112:1", "159", "158:2"}), Run(6278));
    screen.answers[159] = 2;
    EXPECT_EQ((std::vector<std::string>{"112:2", "159", "142:1"}), Run(6279));
    // The history's delete dialog only with a history (none here).
    EXPECT_TRUE(Run(6156).empty());
    // Open databases: 131 only when the flow opened one.
    EXPECT_TRUE(Run(6106).empty());
    host.opened = 1;
    EXPECT_EQ((std::vector<std::string>{"131:0"}), Run(6106));
}

TEST_F(MenuTest, ItemsOfTheWindow) {
    EXPECT_EQ(0, RunMenuItem(6552, bus, actions));
    EXPECT_EQ(1, RunMenuItem(6246, bus, actions));
    RunMenuItem(6326, bus, actions);
    RunMenuItem(6296, bus, actions);
    EXPECT_EQ(1, RunMenuItem(7080, bus, actions));
    EXPECT_EQ((std::vector<std::string>{"toggle", "edit 1", "help on help", "help 6296",
                                        "field help 7080"}),
              actions.log);
    EXPECT_EQ(0, RunMenuItem(12345, bus, actions));
    // Reset the term screen only on yes; the browse history and the
    // selected terms are cleared either way.
    EXPECT_EQ((std::vector<std::string>{"33", "86:0"}), Run(6576));
    actions.yes = true;
    EXPECT_EQ((std::vector<std::string>{"115", "33", "86:0"}), Run(6576));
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
    bool ClipboardTarget(int which) override { return which == 1 ? copy : paste; }
    bool ClipboardHasText() override { return text; }
    int CurrentScreen() override { return screen; }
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
    int p = 0x7F, s = 0, r = 0, full = 0, hidden = 0, screen = 0, painted = 0, members = 1,
        term = 0;
    unsigned m = 0, h = 0;
    bool dedicated = false, copy = false, paste = false, text = false;
};

TEST(MenuRules, StatesFromPermissionsRecordsAndAnswers) {
    Facts f;
    auto enabled = [&](unsigned item) { return MenuItemRule(item, f).enabled; };
    // Nothing shown or marked: no printing or downloading.
    EXPECT_EQ(0, enabled(6566));
    EXPECT_EQ(0, enabled(6076));
    f.s = 1;
    EXPECT_EQ(1, enabled(6566));
    f.p = 0x7F & ~8;
    EXPECT_EQ(0, enabled(6566));
    f.s = 0;
    f.m = 2;
    EXPECT_EQ(1, enabled(6076));  // marked records are enough
    // History items.
    EXPECT_EQ(0, enabled(6026));
    f.h = 3;
    EXPECT_EQ(1, enabled(6026));
    EXPECT_EQ(1, enabled(6156));
    f.p = 0;
    EXPECT_EQ(0, enabled(6026));
    EXPECT_EQ(0, enabled(6106));
    // The close item.
    EXPECT_EQ(1, enabled(6126));
    f.dedicated = true;
    EXPECT_EQ(0, enabled(6126));
    // Paste needs text on the clipboard and a target.
    f.paste = true;
    EXPECT_EQ(0, enabled(6146));  // only a bitmap on the clipboard
    f.text = true;
    EXPECT_EQ(1, enabled(6146));
    // Marking texts follow S.
    f.s = 2 | 0x20;
    uiMenuItemState mark = MenuItemRule(6186, f);
    EXPECT_EQ(1, mark.enabled);
    EXPECT_EQ(5579, mark.text);
    f.s = 2 | 0x8000 | 0x40;
    EXPECT_EQ(5581, MenuItemRule(6187, f).text);
    f.s |= 4;
    EXPECT_EQ(5590, MenuItemRule(6187, f).text);
    EXPECT_EQ(0, MenuItemRule(6188, f).enabled);  // S has 4
    f.r = 1;
    EXPECT_EQ(0, MenuItemRule(6187, f).enabled);
    EXPECT_EQ(5589, MenuItemRule(6187, f).text);
    // Marked records shown: not in the excepted state.
    f.s = 0x800;
    EXPECT_EQ(0, enabled(6196));
    f.s = 0x800 | 0x400;
    EXPECT_EQ(1, enabled(6196));
    // Switches keep their enabled state and are checked.
    uiMenuItemState inter = MenuItemRule(6286, f);
    EXPECT_EQ(-1, inter.enabled);
    EXPECT_EQ(1, inter.checked);
    EXPECT_EQ(0, MenuItemRule(6456, f).checked);
    // Graphics by 145.
    EXPECT_EQ(0, enabled(6516));
    f.painted = 1;
    EXPECT_EQ(1, enabled(6516));
    EXPECT_EQ(0, enabled(6526));  // cannot reduce
    // Per-database searches need two members.
    EXPECT_EQ(0, enabled(6553));
    f.members = 2;
    EXPECT_EQ(1, enabled(6553));
    // Items with no rule keep their state.
    EXPECT_FALSE(MenuItemRule(6096, f).ruled);
}

TEST(MenuRules, LayoutChecksByScreen) {
    Facts f;
    f.screen = 1;                                 // the index screen
    EXPECT_EQ(0, MenuItemRule(6277, f).checked);  // the search screen's items
    EXPECT_EQ(1, MenuItemRule(6280, f).checked);  // split
    EXPECT_EQ(0, MenuItemRule(6281, f).checked);
    f.full = 1;
    EXPECT_EQ(1, MenuItemRule(6281, f).checked);
    f.full = 0;
    f.hidden = 1;
    EXPECT_EQ(1, MenuItemRule(6282, f).checked);
    f.screen = 3;  // the term screen: none
    for (unsigned item = 6277; item <= 6285; ++item)
        EXPECT_EQ(0, MenuItemRule(item, f).checked) << item;
    EXPECT_EQ(1, MenuItemRule(6283, f).enabled);
}

TEST(MenuRules, FieldHelpItemsNumberedOneToNineThenAToY) {
    std::vector<std::string> names;
    for (int i = 0; i < 18; ++i)
        names.push_back("DB" + std::to_string(i));
    names[3] = "Fish & Chips";
    auto items = FieldHelpItems(names, "fields");
    ASSERT_EQ(34u, items.size());
    EXPECT_EQ(7077u, items[0].first);
    EXPECT_EQ("&1 DB0", items[0].second);
    EXPECT_EQ("&2 DB0 fields", items[1].second);
    EXPECT_EQ("&7 Fish && Chips", items[6].second);
    EXPECT_EQ("&9 DB4", items[8].second);
    EXPECT_EQ("&A DB4 fields", items[9].second);
    EXPECT_EQ(7110u, items[33].first);
    EXPECT_EQ("&Y DB16 fields", items[33].second);
}

}  // namespace menus_test
