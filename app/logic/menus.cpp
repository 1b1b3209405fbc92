/*
 * Turns a menu item's number into work and into its look. A chosen item goes through one switch to
 * a bus command or to an action of the window; for an opening menu a second switch works out
 * enabled, checked and text from facts it asks for on the spot. Nothing is kept between calls, so
 * a state is computed afresh from the facts' answers. The two switches share only the item
 * numbers, so an item added to one gains nothing in the other. The field-help items stand apart:
 * their numbers and texts are computed from a list of names.
 */
#include "app/logic/menus.h"

#include "app/logic/cmdbus.h"
#include "resources/frame_res.h"
#include "resources/menus_res.h"

namespace {

// The layout requests of the three list screens: search 138, index 158,
// table of contents 142.
int LayoutRequest(uiCommandBus& bus, int screen, int request) {
    // The same request goes to a different bus call for each screen. On a screen outside 0-2
    // nothing is sent and the answer is 0, which Layout ignores.
    switch (screen) {
        case 0:
            return bus.SetSearchListFullHeight(request);
        case 1:
            return bus.SetIndexListFullHeight(request);
        case 2:
            return bus.SetTocListFullHeight(request);
        default:
            return 0;
    }
}

// The argument pairs mirror the kinds that MenuItemRule checks: (1, 1) is the split, (1, 2) the
// full-size list and (2, 1) the hidden list. Both parts are set on every call, so a former layout
// leaves nothing behind.
void Layout(uiCommandBus& bus, int listPane, int fullSize) {
    bus.SetListPaneHidden(listPane);
    // The request follows the current screen, not the item's own screen, which is why the items of
    // all three screens can share one case in RunMenuItem.
    LayoutRequest(bus, bus.GetCurrentScreen(), fullSize);
}

// Continues after 9 with letters: 9 gives "9", 10 gives "A" and 34 gives "Y". Above 35 the result
// is no longer a letter, so callers must bound n.
char Digit(unsigned n) {
    return n < 10 ? static_cast<char>('0' + n) : static_cast<char>('A' + (n - 10));
}

// True when at least one bit of the mask is set; the callers here pass masks of a single bit.
bool Has(int bits, int bit) {
    return (bits & bit) != 0;
}

}  // namespace

// A case that ends in break answers 1, whatever its command answered and even when an inner
// condition kept the command from running. The cases that return 0 directly have still done their
// work.
int RunMenuItem(unsigned item, uiCommandBus& bus, uiMenuActions& a) {
    // The field-help items are a range of numbers rather than single constants, so they are taken
    // out before the switch. FieldHelp receives the full item number and its answer is passed on
    // unchanged.
    if (item >= kFieldHelpFirst && item <= kFieldHelpLast)
        return a.FieldHelp(item);
    switch (item) {
        case IDM_SAVE_SEARCHES:
            bus.SaveHistory(0, nullptr);
            break;
        case IDM_LOAD_SEARCHES:
            bus.LoadHistory(nullptr);
            break;
        case IDM_DOWNLOAD_RECORDS:
        case IDM_DOWNLOAD_RECORDS_TOO:
            bus.DownloadRecords(0, 0, 0, 0);
            break;
        case IDM_PRINT_RECORDS:
        case IDM_PRINT_RECORDS_TOO:
            bus.PrintRecords(0, 0);
            break;
        case IDM_PRINT_SETUP:
            bus.ShowPrintSetup();
            break;
        case IDM_OPEN_DATABASES:
            // The search screen is shown only after databases were opened; when OpenDatabases
            // answers 0 the current screen stays, and the item still counts as handled.
            if (bus.OpenDatabases())
                bus.ShowSearchScreenText(nullptr);
            break;
        case IDM_NEW_SESSION:
            bus.NewSession();
            break;
        case IDM_EXIT:
            bus.Quit();
            break;
        case IDM_COPY:
            bus.Copy();
            return 0;
        case IDM_PASTE:
            bus.Paste();
            return 0;
        case IDM_DELETE_SEARCHES:
            // Repeats the condition under which MenuItemRule enables the item, so an empty history
            // opens no dialog even if the command arrives by another way than the menu.
            if (bus.GetHistoryCount() > 0)
                bus.ShowDeleteHistoryDialog();
            break;
        case IDM_CLEAR_ENTRY:
            bus.SetEntryText("", 1);
            break;
        case IDM_FIELDS:
            bus.ShowFieldPickDialog();
            break;
        case IDM_MARK_RECORD:
            bus.MarkMode0();
            break;
        case IDM_MARK_FIELD:
            bus.MarkMode1();
            break;
        case IDM_MARK_HITS:
            bus.MarkMode2();
            break;
        case IDM_SHOW_MARKED:
            bus.ShowMarkedRecords(0);
            break;
        case IDM_UNMARK_ALL:
            bus.UnmarkAll();
            return 0;
        case IDM_NEXT_RECORD:
            bus.NextRecord();
            break;
        case IDM_PREVIOUS_RECORD:
            bus.PrevRecord();
            break;
        case IDM_START_OF_RECORD:
            bus.StartOfRecord();
            break;
        case IDM_END_OF_RECORD:
            bus.EndOfRecord();
            break;
        case IDM_PREVIOUS_HIT:
            bus.PrevHit();
            break;
        case IDM_NEXT_HIT:
            bus.NextHit();
            break;
        case IDM_RESTORE_POSITION:
            bus.RestorePosition();
            break;
        case IDM_PRINT_OPTIONS:
            a.EditOptions(1);
            break;
        case IDM_DISPLAY_OPTIONS:
            a.EditOptions(0);
            break;
        case IDM_DOWNLOAD_OPTIONS:
            a.EditOptions(2);
            break;
        case IDM_SEARCH_SPLIT:
        case IDM_INDEX_SPLIT:
        case IDM_TOC_SPLIT:
            // First of three layouts: list pane shown and not full size, which MenuItemRule
            // recognises as kind 0.
            Layout(bus, 1, 1);
            break;
        case IDM_SEARCH_LIST_ONLY:
        case IDM_INDEX_LIST_ONLY:
        case IDM_TOC_LIST_ONLY:
            Layout(bus, 1, 2);
            break;
        case IDM_SEARCH_RECORDS_ONLY:
        case IDM_INDEX_RECORDS_ONLY:
        case IDM_TOC_RECORDS_ONLY:
            Layout(bus, 2, 1);
            break;
        case IDM_INTERMEDIATE:
            bus.SetIntermediate(3);
            break;
        case IDM_HELP_CONTENTS:
        case IDM_HELP_SEARCH_SCREEN:
        case IDM_HELP_INDEX:
        case IDM_HELP_LANGUAGE:
        case IDM_HELP_TOPIC_1:
        case IDM_HELP_TOPIC_2:
        case IDM_HELP_TOPIC_3:
        case IDM_HELP_TOPIC_4:
        case IDM_HELP_TOPIC_5:
        case IDM_HELP_TOPIC_6:
        case IDM_HELP_TOPIC_7:
            a.MenuHelp(item);
            break;
        case IDM_HELP_ON_HELP:
            a.HelpOnHelp();
            break;
        case IDM_ABOUT:
            bus.ShowAbout();
            break;
        case IDM_INDEX_SCREEN:
            // The screen opens with the text now in the entry field; the term and search screens
            // below are given it in the same way.
            bus.ShowIndexScreen(bus.GetEntryText());
            break;
        case IDM_FIELD_RESTRICTION:
            bus.ShowFieldRestrictionDialog();
            break;
        case IDM_TERM_SCREEN:
            bus.ShowTermScreen(bus.GetEntryText());
            break;
        case IDM_SEARCH_SCREEN:
            bus.ShowSearchScreenText(bus.GetEntryText());
            break;
        case IDM_TOC_SCREEN:
            // The cast changes only the type of what GetRecordTocEntry answered; the entry is
            // neither looked up nor tested between the two calls.
            bus.ShowTocScreen(reinterpret_cast<void*>(bus.GetRecordTocEntry()));
            break;
        case IDM_HOTLINK_VIEWER:
            bus.OpenHotlinkWindow(nullptr, 0, nullptr);
            break;
        case IDM_GRAPHIC_VIEWER:
            bus.OpenGraphicWindow(nullptr);
            break;
        case IDM_SERVER_REQUEST:
            bus.RequestCommand162();
            break;
        case IDM_TERM_MAPPING:
            bus.ShowMappingDialog();
            break;
        case IDM_DATABASE_INFO:
            bus.ShowInfoDialog();
            break;
        case IDM_HELD_TITLES:
            bus.ShowHeldTitles();
            break;
        case IDM_SORT:
            bus.SortRecords();
            break;
        case IDM_FAST_PHRASE:
            bus.SetFastPhraseSearch(3);
            break;
        case IDM_BACK:
            bus.HotlinkBack();
            break;
        case IDM_SAVE_GRAPHIC:
            bus.SaveGraphic(0, 0);
            break;
        case IDM_PRINT_GRAPHIC:
            bus.PrintGraphic(0);
            break;
        case IDM_COPY_GRAPHIC:
            bus.CopyGraphic(0);
            break;
        case IDM_ENLARGE_GRAPHIC:
            bus.EnlargeGraphic(0);
            break;
        case IDM_REDUCE_GRAPHIC:
            bus.ReduceGraphic(0);
            break;
        case IDM_FIT_GRAPHIC:
            bus.FitGraphic(0);
            break;
        case IDM_SHOW_RECORDS_AT_ONCE:
            a.ToggleShowRecords();
            return 0;
        case IDM_SEARCH_EACH_DATABASE:
            bus.SetMemberSearches(3);
            break;
        case IDM_MARK_LINKED:
            bus.RequestCommand179();
            break;
        case IDM_RESET_TERM_SCREEN:
            if (a.AskResetTermScreen())
                bus.ResetTermScreen();
            bus.ClearBrowseHistory();
            bus.ClearSelectedTerms(0);
            break;
        case IDM_CLEAR_BROWSE_HISTORY:
            bus.ClearBrowseHistory();
            break;
        case IDM_CLEAR_SELECTED_TERMS:
            bus.ClearSelectedTerms(0);
            break;
        case IDM_HIERARCHY:
            // The view is saved before the pane is switched, so what is saved is the state from
            // before this command.
            bus.SaveTermView();
            bus.ShowTermHierarchyPane(3);
            break;
        case IDM_BROWSE_HISTORY:
            bus.ShowBrowseHistoryDialog();
            break;
        case IDM_LANGUAGE:
            bus.ChooseLanguage();
            break;
        case IDM_GUIDE_COMMAND:
            bus.GuideMenuCommand();
            break;
        case IDM_CLOSE_GUIDE:
            bus.CloseGuideWindow(1);
            break;
        case IDM_GENERIC_GUIDE:
            bus.ShowGenericGuide();
            break;
        default:
            // Items without a case end here: nothing is done and 0 tells the caller that the item
            // was not handled.
            return 0;
    }
    return 1;
}

// Fills only the parts a rule decides; the others keep -1 (or text 0), which tells the caller to
// leave them as they are. Facts are asked inside the cases, and && and || stop early, so a fact
// may go unasked when an earlier one has settled the result.
uiMenuItemState MenuItemRule(unsigned item, uiMenuFacts& f) {
    uiMenuItemState s;
    // Assumed for every item and taken back in the default case, so a new case needs no line of
    // its own for it.
    s.ruled = true;
    // Writes 0 or 1 and never -1, so "disabled" stays distinct from "not decided by this rule".
    auto enable = [&](bool on) { s.enabled = on ? 1 : 0; };
    // Items of the layout of the three list screens: by the current screen.
    if (item >= IDM_SEARCH_SPLIT && item <= IDM_TOC_RECORDS_ONLY) {
        // Relies on the nine item numbers being consecutive: screen by screen, and within a screen
        // split, full, list hidden. An offset of 5 gives group 5 / 3 = 1, the index screen, and
        // kind 5 % 3 = 2, list hidden. Renumbering the resources in another order would check the
        // wrong items.
        int group = static_cast<int>(item - IDM_SEARCH_SPLIT) / 3;
        int kind = static_cast<int>(item - IDM_SEARCH_SPLIT) % 3;  // 0 split, 1 full, 2 list hidden
        enable(true);
        // Cleared first, so the items of the two screens that are not current lose any check mark
        // they had.
        s.checked = 0;
        if (f.CurrentScreen() == group) {
            bool full = f.FullSize(group) != 0;
            bool hidden = f.ListPaneHidden() != 0;
            // The three conditions exclude one another, so at most one item is checked. A list
            // that is both full size and hidden matches none of them.
            s.checked = (kind == 0 && !full && !hidden) || (kind == 1 && full && !hidden) ||
                                (kind == 2 && !full && hidden)
                            ? 1
                            : 0;
        }
        return s;
    }
    switch (item) {
        case IDM_SAVE_SEARCHES:
            // Saving needs permission bit 16 and something to save; without the permission the
            // history is not even counted.
            enable(Has(f.Permissions(), 16) && f.HistoryCount() > 0);
            break;
        case IDM_LOAD_SEARCHES:
            enable(Has(f.Permissions(), 64));
            break;
        case IDM_SAVE_SEARCHES_AS:
            enable(Has(f.Permissions(), 16));
            break;
        case IDM_DOWNLOAD_RECORDS:
        case IDM_DOWNLOAD_RECORDS_TOO:
            // The permission alone is not enough: there must be output too, either through state
            // bit 1 or through at least one marked record. Printing follows the same pattern with
            // permission bit 2.
            enable(Has(f.Permissions(), 8) && (Has(f.RecordState(), 1) || f.MarkedCount() > 0));
            break;
        case IDM_PRINT_RECORDS:
        case IDM_PRINT_RECORDS_TOO:
            enable(Has(f.Permissions(), 2) && (Has(f.RecordState(), 1) || f.MarkedCount() > 0));
            break;
        case IDM_OPEN_DATABASES:
            enable(Has(f.Permissions(), 1));
            break;
        case IDM_EXIT:
            enable(!f.DedicatedWorkstation());
            break;
        case IDM_COPY:
            enable(f.ClipboardTarget(1));
            break;
        case IDM_PASTE:
            // The clipboard is asked first; only when it offers text is a control to paste into
            // looked for.
            enable(f.ClipboardHasText() && f.ClipboardTarget(2));
            break;
        case IDM_DELETE_SEARCHES:
            enable(f.HistoryCount() > 0);
            break;
        case IDM_MARK_RECORD: {
            int st = f.RecordState();
            enable(Has(st, 2));
            // The text is set even when the item is disabled, so a former "unmark" wording cannot
            // linger. State 0x22 enables the item with the unmark text; 0x20 alone disables it
            // with the mark text.
            s.text = Has(st, 2) && Has(st, 0x20) ? IDS_FRAME_UNMARK_RECORD : IDS_FRAME_MARK_RECORD;
            break;
        }
        case IDM_MARK_FIELD: {
            int st = f.RecordState();
            // Request180 must be 0 here and nonzero for IDM_MARK_LINKED, so for the same answers
            // those two items are never enabled together.
            bool on = Has(st, 2) && Has(st, 0x8000) && f.Request180() == 0;
            enable(on);
            // Bits 4 and 0x8000 together choose the section wording, otherwise the field wording
            // is used. With Request180 at 0, state 0x8046 gives "unmark section" and 0x8042
            // "unmark field"; a disabled item gets the mark form.
            if (Has(st, 4) && Has(st, 0x8000))
                s.text = on && Has(st, 0x40) ? IDS_FRAME_UNMARK_SECTION : IDS_FRAME_MARK_SECTION;
            else
                s.text = on && Has(st, 0x40) ? IDS_FRAME_UNMARK_FIELD : IDS_FRAME_MARK_FIELD;
            break;
        }
        case IDM_MARK_HITS: {
            int st = f.RecordState();
            // Bit 4, which turns the item above to its section wording, rules out marking hits
            // altogether.
            bool on = Has(st, 2) && !Has(st, 4) && f.Request180() == 0;
            enable(on);
            s.text = on && Has(st, 0x80) ? IDS_FRAME_UNMARK_HITS : IDS_FRAME_MARK_HITS;
            break;
        }
        case IDM_SHOW_MARKED: {
            int st = f.RecordState();
            // Bit 0x800 blocks the item only while 0x400 and 0x1000 are both clear: state 0x800
            // disables it, whereas 0xC00 leaves the decision to the marked count.
            bool excepted = Has(st, 0x800) && !Has(st, 0x400) && !Has(st, 0x1000);
            enable(f.MarkedCount() > 0 && !excepted);
            break;
        }
        case IDM_UNMARK_ALL:
            enable(f.MarkedCount() > 0);
            break;
        case IDM_NEXT_RECORD:
            enable(Has(f.RecordState(), 0x200));
            break;
        case IDM_PREVIOUS_RECORD:
            enable(Has(f.RecordState(), 0x100));
            break;
        case IDM_START_OF_RECORD:
        case IDM_END_OF_RECORD:
        case IDM_PREVIOUS_HIT:
        case IDM_NEXT_HIT:
            enable(Has(f.RecordState(), 2));
            break;
        case IDM_RESTORE_POSITION:
            enable(Has(f.RecordState(), 0x4000));
            break;
        case IDM_PRINT_OPTIONS:
            enable(Has(f.Permissions(), 2));
            break;
        case IDM_DOWNLOAD_OPTIONS:
            enable(Has(f.Permissions(), 8));
            break;
        case IDM_INTERMEDIATE:
            // Only the check mark is ruled; enabled stays at -1, so this item's availability is
            // left as it is.
            s.checked = f.Intermediate() ? 1 : 0;
            break;
        case IDM_HOTLINK_VIEWER:
            enable(f.HotlinkViewerOpen());
            break;
        case IDM_GRAPHIC_VIEWER:
            enable(f.GraphicViewerOpen());
            break;
        case IDM_SERVER_REQUEST:
            enable(f.Flag164());
            break;
        case IDM_TERM_MAPPING:
            enable(f.MappingAvailable());
            break;
        case IDM_HELD_TITLES: {
            int st = f.RecordState();
            enable(f.HeldTitlesOffered() && Has(st, 1) && !Has(st, 0x400));
            break;
        }
        case IDM_SORT:
            enable(Has(f.RecordState(), 1));
            break;
        case IDM_FAST_PHRASE:
            s.checked = f.FastPhraseSearch() ? 1 : 0;
            break;
        case IDM_BACK:
            enable(Has(f.RecordState(), 0x2000));
            // Set to 0 rather than left at -1, so that a check mark already on the item is
            // removed.
            s.checked = 0;
            break;
        case IDM_SAVE_GRAPHIC:
            enable(Has(f.Permissions(), 32) && f.GraphicPainted() != 0);
            break;
        case IDM_PRINT_GRAPHIC:
            enable(Has(f.Permissions(), 4) && f.GraphicPainted() != 0);
            break;
        case IDM_COPY_GRAPHIC:
        case IDM_FIT_GRAPHIC:
            enable(f.GraphicPainted() != 0);
            break;
        case IDM_ENLARGE_GRAPHIC:
            enable(f.CanEnlargeGraphic() && f.GraphicPainted() != 0);
            break;
        case IDM_REDUCE_GRAPHIC:
            enable(f.CanReduceGraphic() && f.GraphicPainted() != 0);
            break;
        case IDM_SHOW_RECORDS_AT_ONCE:
            // Read from the setting each time, not flipped here, so the mark agrees with what
            // ToggleShowRecords last stored.
            s.checked = f.ShowRecordsAutomatically() ? 1 : 0;
            break;
        case IDM_SEARCH_EACH_DATABASE:
            // With one member database or none there is nothing to search separately. The check
            // mark below still shows the switch while the item is disabled.
            enable(f.MemberDatabases() > 1);
            s.checked = f.MemberSearches() ? 1 : 0;
            break;
        case IDM_MEMBER_SERVICE:
            enable(f.MemberWithL23Of5());
            break;
        case IDM_EXTRA_SERVICE: {
            // Asked once and used twice, so enabled state and text rest on the same answer. An
            // answer of 2 enables the item with the plain text; only 1 selects the "on" text.
            int answer = f.Request166();
            enable(answer != 0);
            s.text = answer == 1 ? IDS_FRAME_EXTRA_SERVICE_ON : IDS_FRAME_EXTRA_SERVICE;
            break;
        }
        case IDM_MARK_LINKED: {
            int st = f.RecordState();
            bool on = Has(st, 2) && f.Request180() != 0;
            enable(on);
            s.text = on && Has(st, 0x40) ? IDS_FRAME_UNMARK_LINKED : IDS_FRAME_MARK_LINKED;
            break;
        }
        case IDM_HIERARCHY: {
            // Three outcomes: 0 disables and unchecks, 1 enables and checks, any other answer
            // enables without a check.
            int answer = f.TermScreenState();
            enable(answer != 0);
            s.checked = answer == 1 ? 1 : 0;
            break;
        }
        default:
            // No rule: the remaining parts are still at their "unchanged" values, so applying the
            // state by mistake would alter nothing.
            s.ruled = false;
            break;
    }
    return s;
}

std::vector<std::pair<unsigned, std::string>> FieldHelpItems(const std::vector<std::string>& names,
                                                             const std::string& suffix) {
    // The bound comes from Digit: the last member, k = 16, uses 33 and 34, "X" and "Y". An
    // eighteenth would need 35 and 36, and 36 lies past "Z". Further names are dropped silently.
    constexpr std::size_t kMembers = 17;
    std::vector<std::pair<unsigned, std::string>> items;
    for (std::size_t k = 0; k < names.size() && k < kMembers; ++k) {
        std::string name = names[k];
        std::size_t amp = name.find('&');
        // Menus take a single "&" as the mark of the access key, so "Q&A" is stored as "Q&&A" to
        // show one. The name is a copy; the caller's list stays as it was.
        if (amp != std::string::npos)
            name.insert(amp, "&");
        // Each member takes two numbers in a row, so (item - kFieldHelpFirst) / 2 leads back to k.
        // For k = 4, n is 8 and the access keys are "9" and "A".
        unsigned n = static_cast<unsigned>(2 * k);
        items.push_back({kFieldHelpFirst + n, std::string("&") + Digit(n + 1) + " " + name});
        items.push_back(
            {kFieldHelpFirst + n + 1, std::string("&") + Digit(n + 2) + " " + name + " " + suffix});
    }
    return items;
}
