#include "outside/lsth/lhuswindow.h"

namespace lhUSWindow {

namespace {

// Loads rows at one end while the window has room; answers the rows added.
int LoadWhileRoom(lhUSRowHost& host, bool atStart, int page) {
    int added = 0;
    while (host.RowCount() < page) {
        lhUSItem item;
        if (!(atStart ? host.ItemBeforeFirst(item) : host.ItemAfterLast(item)))
            break;
        host.AddRow(atStart, item);
        ++added;
    }
    return added;
}

int Scroll(lhUSRowHost& host, bool forward, int n, int page) {
    int moved = 0;
    for (; moved < n; ++moved) {
        lhUSItem item;
        if (!(forward ? host.ItemAfterLast(item) : host.ItemBeforeFirst(item)))
            break;
        host.AddRow(!forward, item);
        // The new row replaces the one at the other end once the window is
        // full; a window shorter than the page just grows.
        if (host.RowCount() > page)
            host.DropRow(forward);
    }
    return moved;
}

}  // namespace

int Fill(lhUSRowHost& host, int page, bool backToo) {
    LoadWhileRoom(host, false, page);
    if (backToo)
        LoadWhileRoom(host, true, page);
    return host.RowCount();
}

int ScrollForward(lhUSRowHost& host, int n, int page) {
    return Scroll(host, true, n, page);
}

int ScrollBack(lhUSRowHost& host, int n, int page) {
    return Scroll(host, false, n, page);
}

void Fit(lhUSRowHost& host, int page) {
    if (page < 1)
        page = 1;
    while (host.RowCount() > page)
        host.DropRow(false);
    Fill(host, page, true);
}

}  // namespace lhUSWindow
