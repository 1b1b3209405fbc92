// Printing a graphic of the session's graphic cache: a title line, the
// graphic's own title when it has one, and the image scaled to the
// printer's resolution and fitted to the page, drawn band by band as the
// core decodes it, with a progress window whose Cancel stops the bands.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/busy.h"
#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/graphiccache.h"
#include "app/logic/messages.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "outside/text/tdgraphicfit.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwingraphic.h"
#include "resources/app_res.h"
#include "resources/graphics_res.h"
#include "wrap/callback.h"
#include "wrap/hotlink.h"

namespace {

constexpr int kMsgDocument = IDS_APP_CAPTION_PROGRAM;
constexpr int kMsgProgress = IDS_GRAPHICS_PROGRESS;
constexpr int kMsgNoBitBlt = IDS_GRAPHICS_NO_BIT_BLT;
constexpr int kMsgSpoolerDisk = IDS_GRAPHICS_SPOOLER_DISK;
constexpr int kMsgSpoolerMemory = IDS_GRAPHICS_SPOOLER_MEMORY;
constexpr int kMsgSpoolerFailed = IDS_GRAPHICS_SPOOLER_FAILED;
constexpr int kMsgTitleNumbers = IDS_GRAPHICS_TITLE_NUMBERS;
constexpr int kMsgTitle = IDS_GRAPHICS_TITLE;
constexpr int kMsgGraphicTitle = IDS_GRAPHICS_GRAPHIC_TITLE;
constexpr unsigned kBusyGraphicPrinting = 7;
constexpr std::size_t kTitleChars = 81;
// DrawPage looks for a cancel before each band, so a larger limit means longer stretches in which
// a cancel goes unseen.
constexpr u32 kPrintBandRows = 128;
constexpr u32 kCancelled = 1;

// A null text gives an empty string, and a longer one keeps its first bytes: with kTitleChars a
// title of 100 bytes ends after 81.
std::string Cut(const char* text, std::size_t most) {
    std::string s = text ? text : "";
    if (s.size() > most)
        s.resize(most);
    return s;
}

// The cancel state is the runtime's last error code, not a flag of this print. Run therefore
// clears the error before printing, since a leftover code 1 would stop the print at its first
// band, and again afterwards.
bool Cancelled() {
    return LastErrorCode() == kCancelled;
}

// GDI calls this while it spools, and DrawPage's band callback calls it directly. The state is
// tested again after NativeIdle so that a cancel arriving during the idle is answered in the same
// call; FALSE tells GDI to stop the job.
BOOL CALLBACK AbortProc(HDC, int) {
    if (!Cancelled())
        NativeIdle();
    return Cancelled() ? FALSE : TRUE;
}

// Only three spooler codes have a message. Others, such as SP_USERABORT, leave the number at 0 and
// pass silently.
void ShowPrintError(vxApp* app, int code, const char* device) {
    int number = 0;
    if (code == SP_OUTOFDISK)
        number = kMsgSpoolerDisk;
    else if (code == SP_OUTOFMEMORY)
        number = kMsgSpoolerMemory;
    else if (code == SP_ERROR)
        number = kMsgSpoolerFailed;
    if (number)
        uiMessageBox(app, app->GetMainWindow(), kMsgError, 0, number, device ? device : "");
}

// A print's progress as the bands are drawn (own printer contexts only).
struct PrintProgress {
    bool ownDc = false;
    uiBusyCallback* busy = nullptr;
    long drawn = 0, imageHeight = 0, passes = 1;
    bool wholeWidth = false;

    // Adds to a running sum before taking the percentage, so each call must pass only the rows
    // since the call before. Nothing is counted for a lent context, which has no progress window.
    void Report(long rows) {
        if (!ownDc || !busy)
            return;
        drawn += rows;
        if (core_CallbackReport* report = busy->GetReport())
            report->SetPercent(
                static_cast<unsigned>(GraphicPrintPercent(drawn, imageHeight, wholeWidth, passes)));
        busy->Report();
    }
};

// Looks the member up by the hotlink's database id. A missing session, hotlink, entry or
// description gives an empty string, so the title line can still be formatted.
std::string MemberDescription(vxApp* owner, core_Hotlink* hotlink) {
    uiApp* app = ProgramApp(owner);
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    if (!session || !hotlink)
        return "";
    uiMemberList* members = session->GetMembers();
    const int index = members->Find(hotlink->GetDatabaseId().GetPtr());
    const char* description =
        index >= 0 ? members->GetDescription(static_cast<unsigned>(index)) : nullptr;
    return description ? description : "";
}

// Copies the title out of the locked block before unlocking it. DrawPage calls this between its
// own Activate and DeActivate, so the two pairs nest.
std::string GraphicTitle(GraphicDataObject_t* g) {
    g->Activate(g);
    std::string title;
    if (mmHandle handle = g->Title(g)) {
        const u32 size = mmGetSize(handle);
        const auto* text = static_cast<const char*>(mmLock(handle));
        // Bounded by the block's size, so a title that fills its block without a closing zero is
        // not read past the end.
        if (text)
            title.assign(text, strnlen(text, size));
        mmUnlock(handle);
    }
    g->DeActivate(g);
    return title;
}

// One print of one graphic. Run fills the context, its ownership flag and the image info, and
// DrawPage relies on all three. The pointers are borrowed and must outlive the object; the
// ownership flag is never set back, so each print takes a new object.
class GraphicPrint {
  public:
    GraphicPrint(vxApp* app, GraphicDataObject_t* g, core_Hotlink* hotlink)
        : app_(app), g_(g), hotlink_(hotlink) {}

    // Fit mode 0 fits the image to the page, -1 prints nothing and others use the natural scale. A
    // given context is drawn on without starting or ending a document, which stays the caller's
    // business; without one, Run opens and ends its own.
    void Run(int fitMode, HDC givenDc, const long* pageRect, unsigned titleA, unsigned titleB);

  private:
    bool DrawPage(const RECT& page, int scale, int titleHeight, const std::string& title);

    vxApp* app_;
    GraphicDataObject_t* g_;
    core_Hotlink* hotlink_;
    HDC dc_ = nullptr;
    bool own_dc_ = false;
    GraphicImageInfo_t info_{};
};

void GraphicPrint::Run(int fitMode, HDC givenDc, const long* pageRect, unsigned titleA,
                       unsigned titleB) {
    vxPrinter printer = app_->GetPrinter();
    dc_ = givenDc;
    if (!dc_) {
        dc_ = printer.GetDC();
        own_dc_ = true;
    }
    if (!dc_)
        return;
    if (!(::GetDeviceCaps(dc_, RASTERCAPS) & RC_BITBLT)) {
        uiMessageBox(app_, nullptr, kMsgError, 0, kMsgNoBitBlt,
                     printer.Device() ? printer.Device() : "");
        if (own_dc_)
            printer.DestroyDC();
        return;
    }
    const int horzRes = ::GetDeviceCaps(dc_, HORZRES);
    const int vertRes = ::GetDeviceCaps(dc_, VERTRES);
    // One scale serves both directions, so the lower resolution is taken: a 600 by 300 dpi printer
    // counts as 300.
    const int dpi = std::min(::GetDeviceCaps(dc_, LOGPIXELSY), ::GetDeviceCaps(dc_, LOGPIXELSX));
    RECT page{0, 0, horzRes, vertRes};
    if (pageRect)
        page = RECT{static_cast<LONG>(pageRect[0]), static_cast<LONG>(pageRect[1]),
                    static_cast<LONG>(pageRect[2]), static_cast<LONG>(pageRect[3])};
    g_->Activate(g_);
    // The info is copied because the block is unlocked at once. Without a handle it stays zero,
    // and DrawPage then finds no width or height and draws no bands.
    if (mmHandle handle = g_->ImageInfo(g_)) {
        info_ = *static_cast<const GraphicImageInfo_t*>(mmLock(handle));
        mmUnlock(handle);
    }
    g_->DeActivate(g_);

    // The title line: the member's description, in a bold copy of the
    // print font.
    const std::string description = MemberDescription(app_, hotlink_);
    // The numbered form needs both numbers to be nonzero; if either is 0, the title holds the
    // description alone.
    const std::string title =
        Cut(titleA && titleB
                ? FormatResourceMessage(app_, kMsgTitleNumbers, titleA, titleB, description.c_str())
                : FormatResourceMessage(app_, kMsgTitle, description.c_str()),
            kTitleChars);
    uiSettings* settings = TheSettings();
    tdFontDesc desc = settings ? settings->PrintOptions().TextFont().GetDesc() : tdFontDesc();
    LOGFONTA logFont = tdWinFont::MakeLogFont(desc, ::GetDeviceCaps(dc_, LOGPIXELSY));
    logFont.lfWeight = FW_BOLD;
    HFONT font = ::CreateFontIndirectA(&logFont);
    // The font must be selected before the title is measured, because the measured height sets the
    // space left for the image and every vertical offset in DrawPage.
    HGDIOBJ oldFont = ::SelectObject(dc_, font);
    SIZE measured{};
    ::GetTextExtentPoint32A(dc_, title.c_str(), static_cast<int>(title.size()), &measured);
    const std::string document =
        Cut(FormatResourceMessage(app_, kMsgDocument), 256) + " - " + title;
    ::SetTextAlign(dc_, TA_LEFT);
    // Four title heights lie above the image and one is kept below. On a page 3000 high with a
    // title 50 high, the image starts at 200 and may be 2750 high, ending at 2950.
    const long available = (page.bottom - page.top) - 5L * measured.cy;
    HRGN clip = nullptr;
    if (pageRect) {
        clip = ::CreateRectRgn(page.left, page.top, page.right, page.bottom);
        ::SelectClipRgn(dc_, clip);
    }

    ClearError();
    int scale = 0;
    if (fitMode == 0)
        scale = GraphicFitPrintScale(info_.width, info_.height, info_.xResolution,
                                     static_cast<u32>(dpi), page.right - page.left, available);
    else if (fitMode != -1)
        scale = GraphicNaturalScale(info_.xResolution, static_cast<u32>(dpi));
    // Fit mode -1 asks the user; no question here: nothing is printed.
    int failure = 0;
    // Each call is made only if the one before returned at least 1. A negative result is kept as
    // the failure code, which skips the drawing and picks the message further down.
    if (scale != 0 && own_dc_) {
        DOCINFOA doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = document.c_str();
        int result = ::SetAbortProc(dc_, AbortProc);
        if (result >= 1)
            result = ::StartDocA(dc_, &doc);
        if (result >= 1)
            result = ::StartPage(dc_);
        if (result < 1)
            failure = result;
    }
    if (scale != 0 && failure == 0) {
        DrawPage(page, scale, measured.cy, title);
        if (own_dc_) {
            // DrawPage's result is not used here; the error code decides. A cancelled job is
            // dropped with AbortDoc, which takes the place of EndPage and EndDoc.
            const bool cancelled = Cancelled();
            if (cancelled) {
                ::AbortDoc(dc_);
            } else {
                const int ended = ::EndPage(dc_);
                const int done = ::EndDoc(dc_);
                if (ended < 1 || done < 1)
                    failure = ended < 1 ? ended : done;
            }
        }
    }
    if (failure != 0)
        ShowPrintError(app_, failure, printer.Device());
    ::SelectObject(dc_, oldFont);
    ::DeleteObject(font);
    // SelectClipRgn works on a copy of the region, so the handle made above still has to be
    // deleted here.
    if (clip) {
        ::SelectClipRgn(dc_, nullptr);
        ::DeleteObject(clip);
    }
    if (own_dc_)
        printer.DestroyDC();
    ClearError();
}

bool GraphicPrint::DrawPage(const RECT& page, int scale, int titleHeight,
                            const std::string& title) {
    g_->Activate(g_);
    long width, height;
    // A positive scale divides by tenths: 20 prints 1000 pixels as 500. The setters take 16 bits,
    // hence the cap at 65535.
    if (scale >= 1) {
        g_->SetVerticalScale(g_, static_cast<u16>(std::min(scale, 0xFFFF)));
        g_->SetHorizontalScale(g_, static_cast<u16>(std::min(scale, 0xFFFF)));
        width = static_cast<long>(info_.width) * 10 / scale;
        height = static_cast<long>(info_.height) * 10 / scale;
    } else {
        // A negative scale enlarges by tenths: -25 prints 1000 pixels as 2500. The decoder stays
        // at 10, its natural size, and the factor goes to the bands as the enlargement.
        g_->SetVerticalScale(g_, 10);
        g_->SetHorizontalScale(g_, 10);
        width = static_cast<long>(info_.width) * -scale / 10;
        height = static_cast<long>(info_.height) * -scale / 10;
    }
    const int t = 4 * titleHeight;
    const RECT image{page.left, page.top + t, page.left + width, page.top + t + height};

    std::unique_ptr<uiBusyCallback> busy;
    if (own_dc_) {
        busy = std::make_unique<uiBusyCallback>(kBusyGraphicPrinting,
                                                new core_CallbackReport(0, 0, -1, -1), 1);
        busy->SetText(FormatResourceMessage(app_, kMsgProgress));
    }
    // The titles in black on the page itself: a context lent by the records'
    // printing comes with whatever background its last run of text had.
    const int mode = ::SetBkMode(dc_, TRANSPARENT);
    const COLORREF ink = ::SetTextColor(dc_, RGB(0, 0, 0));
    ::TextOutA(dc_, page.left, page.top, title.c_str(), static_cast<int>(title.size()));
    const std::string own = GraphicTitle(g_);
    if (!own.empty()) {
        const std::string line =
            Cut(FormatResourceMessage(app_, kMsgGraphicTitle, own.c_str()), kTitleChars);
        ::TextOutA(dc_, page.left, page.top + t / 4, line.c_str(), static_cast<int>(line.size()));
    }
    ::SetTextColor(dc_, ink);
    ::SetBkMode(dc_, mode);

    PrintProgress progress;
    progress.ownDc = own_dc_;
    progress.busy = busy.get();
    progress.wholeWidth = image.right == ::GetDeviceCaps(dc_, HORZRES);
    // Whole multiples of the image's right edge that fit in its height, at least 1: height 3000
    // and right edge 1000 give 3, height 800 gives 1. The test for a positive edge prevents a
    // division by zero.
    progress.passes = std::max<long>(1, image.right > 0 ? height / image.right : 1);
    progress.imageHeight = height;
    bool drawn = true;
    if (width > 0 && height > 0) {
        // The region is in the image's own pixels, not in the scaled ones.
        const GraphicRect_t whole{0, 0, static_cast<i32>(info_.width),
                                  static_cast<i32>(info_.height)};
        g_->SetRegion(g_, &whole);
        tdGraphicBands::Placement at;
        at.x = image.left;
        at.y = image.top;
        at.zoom = scale >= 1 ? scale : 10;
        at.enlargement = scale < 0 ? -scale : 0;
        at.dibWidth = static_cast<long>(info_.width);
        tdGraphicBands bands(dc_, g_, at);
        // Each band first reports and lets the progress window's Cancel be
        // seen; a cancelled print draws no further band.
        bands.before_band = [&](long rows) {
            if (Cancelled())
                return false;
            progress.Report(rows);
            // Called by hand to run the idle work between bands, so a click on Cancel can be
            // handled before the test on the next line.
            AbortProc(dc_, 0);
            return !Cancelled();
        };
        // Between 1 and 128 rows at a time: a height of 40 is drawn in one go, 1000 in bands of up
        // to 128, and 0 still asks for 1.
        drawn = bands.Draw(std::clamp<u32>(g_->Height(g_), 1, kPrintBandRows));
    }
    // The progress record keeps a plain pointer to this window, so it may go only once the bands
    // are done.
    busy.reset();
    g_->DeActivate(g_);
    return drawn;
}

}  // namespace

void uiGraphicCache::Print(vxApp* owner, const std::string& text, int fitMode, void* dc,
                           int dcGiven, const long* pageRect, unsigned titleA, unsigned titleB) {
    uiApp* app = ProgramApp(owner);
    if (!app)
        return;
    // The context counts only when the caller says it gave one; otherwise Run gets the printer's.
    HDC given = dcGiven ? static_cast<HDC>(dc) : nullptr;
    // The cached graphic stays the cache's own, so it is not destroyed after the print, unlike the
    // one loaded below.
    if (text == key_ && graphic_) {
        GraphicPrint(app, graphic_, hotlink_.get()).Run(fitMode, given, pageRect, titleA, titleB);
        return;
    }
    // Not the cached graphic: printed from a hotlink of its own, so that
    // the cache's entry and the hotlink its viewer reads through stay.
    std::unique_ptr<core_Hotlink> hotlink = MakeHotlink(text);
    // A hotlink that cannot be followed ends the print without a message, and its error is cleared
    // so that it does not linger.
    if (!hotlink->Follow()) {
        ClearError();
        return;
    }
    mmHandle handle = GraphicOfFollowed(*hotlink);
    if (!handle)
        return;
    auto* graphic = static_cast<GraphicDataObject_t*>(mmLock(handle));
    GraphicPrint(app, graphic, hotlink.get()).Run(fitMode, given, pageRect, titleA, titleB);
    // The graphic lives inside the locked block, so it must be destroyed before the block is
    // unlocked and freed.
    graphic->Destroy(graphic);
    mmUnlock(handle);
    mmFree(handle);
}
