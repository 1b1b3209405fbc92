#include "app/logic/menus.h"

#include "app/logic/cmdbus.h"

namespace {

// The layout requests of the three list screens: search 138, index 158,
// table of contents 142.
int LayoutRequest(uiCommandBus& bus, int screen, int request) {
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

void Layout(uiCommandBus& bus, int listPane, int fullSize) {
    bus.SetListPaneHidden(listPane);
    LayoutRequest(bus, bus.GetCurrentScreen(), fullSize);
}

char Digit(unsigned n) {
    return n < 10 ? static_cast<char>('0' + n) : static_cast<char>('A' + (n - 10));
}

bool Has(int bits, int bit) {
    return (bits & bit) != 0;
}

}  // namespace

int RunMenuItem(unsigned item, uiCommandBus& bus, uiMenuActions& a) {
    if (item >= kFieldHelpFirst && item <= kFieldHelpLast)
        return a.FieldHelp(item);
    switch (item) {
        case 6026:
            bus.SaveHistory(0, nullptr);
            break;
        case 6036:
            bus.LoadHistory(nullptr);
            break;
        case 6056:
        case 6566:
            bus.DownloadRecords(0, 0, 0, 0);
            break;
        case 6076:
        case 6558:
            bus.PrintRecords(0, 0);
            break;
        case 6096:
            bus.ShowPrintSetup();
            break;
        case 6106:
            if (bus.OpenDatabases())
                bus.ShowSearchScreenText(nullptr);
            break;
        case 6116:
            bus.NewSession();
            break;
        case 6126:
            bus.Quit();
            break;
        case 6136:
            bus.Copy();
            return 0;
        case 6146:
            bus.Paste();
            return 0;
        case 6156:
            if (bus.GetHistoryCount() > 0)
                bus.ShowDeleteHistoryDialog();
            break;
        case 6166:
            bus.SetEntryText("", 1);
            break;
        case 6176:
            bus.ShowFieldPickDialog();
            break;
        case 6186:
            bus.MarkMode0();
            break;
        case 6187:
            bus.MarkMode1();
            break;
        case 6188:
            bus.MarkMode2();
            break;
        case 6196:
            bus.ShowMarkedRecords(0);
            break;
        case 6206:
            bus.UnmarkAll();
            return 0;
        case 6216:
            bus.NextRecord();
            break;
        case 6217:
            bus.PrevRecord();
            break;
        case 6218:
            bus.StartOfRecord();
            break;
        case 6219:
            bus.EndOfRecord();
            break;
        case 6220:
            bus.PrevHit();
            break;
        case 6221:
            bus.NextHit();
            break;
        case 6222:
            bus.RestorePosition();
            break;
        case 6246:
            a.EditOptions(1);
            break;
        case 6256:
            a.EditOptions(0);
            break;
        case 6266:
            a.EditOptions(2);
            break;
        case 6277:
        case 6280:
        case 6283:
            Layout(bus, 1, 1);
            break;
        case 6278:
        case 6281:
        case 6284:
            Layout(bus, 1, 2);
            break;
        case 6279:
        case 6282:
        case 6285:
            Layout(bus, 2, 1);
            break;
        case 6286:
            bus.SetIntermediate(3);
            break;
        case 6296:
        case 6306:
        case 6316:
        case 6336:
        case 6346:
        case 6356:
        case 6366:
        case 6381:
        case 6476:
        case 6546:
        case 6551:
            a.MenuHelp(item);
            break;
        case 6326:
            a.HelpOnHelp();
            break;
        case 6376:
            bus.ShowAbout();
            break;
        case 6386:
            bus.ShowIndexScreen(bus.GetEntryText());
            break;
        case 6396:
            bus.ShowFieldRestrictionDialog();
            break;
        case 6406:
            bus.ShowTermScreen(bus.GetEntryText());
            break;
        case 6407:
            bus.ShowSearchScreenText(bus.GetEntryText());
            break;
        case 6408:
            bus.ShowTocScreen(reinterpret_cast<void*>(bus.GetRecordTocEntry()));
            break;
        case 6410:
            bus.OpenHotlinkWindow(nullptr, 0, nullptr);
            break;
        case 6411:
            bus.OpenGraphicWindow(nullptr);
            break;
        case 6412:
            bus.RequestCommand162();
            break;
        case 6426:
            bus.ShowMappingDialog();
            break;
        case 6427:
            bus.ShowInfoDialog();
            break;
        case 6436:
            bus.ShowHeldTitles();
            break;
        case 6446:
            bus.SortRecords();
            break;
        case 6456:
            bus.SetFastPhraseSearch(3);
            break;
        case 6466:
            bus.HotlinkBack();
            break;
        case 6486:
            bus.SaveGraphic(0, 0);
            break;
        case 6496:
            bus.PrintGraphic(0);
            break;
        case 6506:
            bus.CopyGraphic(0);
            break;
        case 6516:
            bus.EnlargeGraphic(0);
            break;
        case 6526:
            bus.ReduceGraphic(0);
            break;
        case 6536:
            bus.FitGraphic(0);
            break;
        case 6552:
            a.ToggleShowRecords();
            return 0;
        case 6553:
            bus.SetMemberSearches(3);
            break;
        case 6570:
            bus.RequestCommand179();
            break;
        case 6576:
            if (a.AskResetTermScreen())
                bus.ResetTermScreen();
            bus.ClearBrowseHistory();
            bus.ClearSelectedTerms(0);
            break;
        case 6586:
            bus.ClearBrowseHistory();
            break;
        case 6596:
            bus.ClearSelectedTerms(0);
            break;
        case 6606:
            bus.SaveTermView();
            bus.ShowTermHierarchyPane(3);
            break;
        case 6616:
            bus.ShowBrowseHistoryDialog();
            break;
        case 7176:
            bus.ChooseLanguage();
            break;
        case 7177:
            bus.GuideMenuCommand();
            break;
        case 7178:
            bus.CloseGuideWindow(1);
            break;
        case 7179:
            bus.ShowGenericGuide();
            break;
        default:
            return 0;
    }
    return 1;
}

uiMenuItemState MenuItemRule(unsigned item, uiMenuFacts& f) {
    uiMenuItemState s;
    s.ruled = true;
    auto enable = [&](bool on) { s.enabled = on ? 1 : 0; };
    // Items of the layout of the three list screens: by the current screen.
    if (item >= 6277 && item <= 6285) {
        int group = static_cast<int>(item - 6277) / 3;
        int kind = static_cast<int>(item - 6277) % 3;  // 0 split, 1 full, 2 list hidden
        enable(true);
        s.checked = 0;
        if (f.CurrentScreen() == group) {
            bool full = f.FullSize(group) != 0;
            bool hidden = f.ListPaneHidden() != 0;
            s.checked = (kind == 0 && !full && !hidden) || (kind == 1 && full && !hidden) ||
                                (kind == 2 && !full && hidden)
                            ? 1
                            : 0;
        }
        return s;
    }
    switch (item) {
        case 6026:
            enable(Has(f.Permissions(), 16) && f.HistoryCount() > 0);
            break;
        case 6036:
            enable(Has(f.Permissions(), 64));
            break;
        case 6046:
            enable(Has(f.Permissions(), 16));
            break;
        case 6056:
        case 6566:
            enable(Has(f.Permissions(), 8) && (Has(f.RecordState(), 1) || f.MarkedCount() > 0));
            break;
        case 6076:
        case 6558:
            enable(Has(f.Permissions(), 2) && (Has(f.RecordState(), 1) || f.MarkedCount() > 0));
            break;
        case 6106:
            enable(Has(f.Permissions(), 1));
            break;
        case 6126:
            enable(!f.DedicatedWorkstation());
            break;
        case 6136:
            enable(f.ClipboardTarget(1));
            break;
        case 6146:
            enable(f.ClipboardHasText() && f.ClipboardTarget(2));
            break;
        case 6156:
            enable(f.HistoryCount() > 0);
            break;
        case 6186: {
            int st = f.RecordState();
            enable(Has(st, 2));
            s.text = Has(st, 2) && Has(st, 0x20) ? 5579 : 5578;
            break;
        }
        case 6187: {
            int st = f.RecordState();
            bool on = Has(st, 2) && Has(st, 0x8000) && f.Request180() == 0;
            enable(on);
            if (Has(st, 4) && Has(st, 0x8000))
                s.text = on && Has(st, 0x40) ? 5590 : 5589;
            else
                s.text = on && Has(st, 0x40) ? 5581 : 5580;
            break;
        }
        case 6188: {
            int st = f.RecordState();
            bool on = Has(st, 2) && !Has(st, 4) && f.Request180() == 0;
            enable(on);
            s.text = on && Has(st, 0x80) ? 5583 : 5582;
            break;
        }
        case 6196: {
            int st = f.RecordState();
            bool excepted = Has(st, 0x800) && !Has(st, 0x400) && !Has(st, 0x1000);
            enable(f.MarkedCount() > 0 && !excepted);
            break;
        }
        case 6206:
            enable(f.MarkedCount() > 0);
            break;
        case 6216:
            enable(Has(f.RecordState(), 0x200));
            break;
        case 6217:
            enable(Has(f.RecordState(), 0x100));
            break;
        case 6218:
        case 6219:
        case 6220:
        case 6221:
            enable(Has(f.RecordState(), 2));
            break;
        case 6222:
            enable(Has(f.RecordState(), 0x4000));
            break;
        case 6246:
            enable(Has(f.Permissions(), 2));
            break;
        case 6266:
            enable(Has(f.Permissions(), 8));
            break;
        case 6286:
            s.checked = f.Intermediate() ? 1 : 0;
            break;
        case 6410:
            enable(f.HotlinkViewerOpen());
            break;
        case 6411:
            enable(f.GraphicViewerOpen());
            break;
        case 6412:
            enable(f.Flag164());
            break;
        case 6426:
            enable(f.MappingAvailable());
            break;
        case 6436: {
            int st = f.RecordState();
            enable(f.HeldTitlesOffered() && Has(st, 1) && !Has(st, 0x400));
            break;
        }
        case 6446:
            enable(Has(f.RecordState(), 1));
            break;
        case 6456:
            s.checked = f.FastPhraseSearch() ? 1 : 0;
            break;
        case 6466:
            enable(Has(f.RecordState(), 0x2000));
            s.checked = 0;
            break;
        case 6486:
            enable(Has(f.Permissions(), 32) && f.GraphicPainted() != 0);
            break;
        case 6496:
            enable(Has(f.Permissions(), 4) && f.GraphicPainted() != 0);
            break;
        case 6506:
        case 6536:
            enable(f.GraphicPainted() != 0);
            break;
        case 6516:
            enable(f.CanEnlargeGraphic() && f.GraphicPainted() != 0);
            break;
        case 6526:
            enable(f.CanReduceGraphic() && f.GraphicPainted() != 0);
            break;
        case 6552:
            s.checked = f.ShowRecordsAutomatically() ? 1 : 0;
            break;
        case 6553:
            enable(f.MemberDatabases() > 1);
            s.checked = f.MemberSearches() ? 1 : 0;
            break;
        case 6554:
            enable(f.MemberWithL23Of5());
            break;
        case 6557: {
            int answer = f.Request166();
            enable(answer != 0);
            s.text = answer == 1 ? 5598 : 5597;
            break;
        }
        case 6570: {
            int st = f.RecordState();
            bool on = Has(st, 2) && f.Request180() != 0;
            enable(on);
            s.text = on && Has(st, 0x40) ? 5595 : 5594;
            break;
        }
        case 6606: {
            int answer = f.TermScreenState();
            enable(answer != 0);
            s.checked = answer == 1 ? 1 : 0;
            break;
        }
        default:
            s.ruled = false;
            break;
    }
    return s;
}

std::vector<std::pair<unsigned, std::string>> FieldHelpItems(const std::vector<std::string>& names,
                                                             const std::string& suffix) {
    constexpr std::size_t kMembers = 17;
    std::vector<std::pair<unsigned, std::string>> items;
    for (std::size_t k = 0; k < names.size() && k < kMembers; ++k) {
        std::string name = names[k];
        std::size_t amp = name.find('&');
        if (amp != std::string::npos)
            name.insert(amp, "&");
        unsigned n = static_cast<unsigned>(2 * k);
        items.push_back({kFieldHelpFirst + n, std::string("&") + Digit(n + 1) + " " + name});
        items.push_back(
            {kFieldHelpFirst + n + 1, std::string("&") + Digit(n + 2) + " " + name + " " + suffix});
    }
    return items;
}
