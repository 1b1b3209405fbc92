// The session's graphic cache: the decoded graphic of one hotlink text at a
// time, which the graphic viewer and the database title dialog show, save
// and print. The database session makes it with itself and deletes it with
// itself.
//
// The cache's entry is a graphic data object over the text pipe of the
// hotlink that was followed to it; the hotlink stays with the cache (its
// record is re-synchronised before each drawing, so the graphic reads its
// own bytes even after the database's extractor moved on). Users release
// the entry with Drop before they load another text or go away.
//
//     uiGraphicCache cache(database);
//     GraphicDataObject_t* g = cache.GetGraphic(text);   // null: none
//     ... g->Activate(g); ... g->DeActivate(g);
//     cache.Save(text, "C:\\OUT\\PAGE.TIF");            // 0, or the core's code
//     cache.Drop(text);
//
// Key "0" means empty. Keys compare by length and bytes (case-sensitive).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/graphicdata.h"

class core_Database;
class core_Hotlink;
class vxApp;

class uiGraphicCache {
  public:
    // The error-mode switch around saves (the program's critical-error
    // boxes): answers the previous mode; none natively.
    using ErrorModeFn = unsigned (*)(unsigned mode);

    // The hotlinks it follows come from the database (not owned).
    explicit uiGraphicCache(core_Database* database, ErrorModeFn errorMode = nullptr);
    // Deletes the hotlink; an entry its users did not drop is released too.
    ~uiGraphicCache();
    uiGraphicCache(const uiGraphicCache&) = delete;
    uiGraphicCache& operator=(const uiGraphicCache&) = delete;

    // The locked graphic of the hotlink text, or null (a text that is not a
    // graphic link, cannot be followed or does not decode). A hit answers
    // the cached object without following anything; a miss that fails
    // keeps the old entry. The old entry is not released by a miss.
    GraphicDataObject_t* GetGraphic(const std::string& text);
    // Releases the entry when its key is the text (or an earlier entry of
    // that text that a miss put aside, with its hotlink, while its users
    // still held it); else nothing.
    void Drop(const std::string& text);
    // Copies the cached graphic's bytes to the file: 0, 1 when the text is
    // not the cached one, else the core's error code (312: the file cannot
    // be made). The bytes go to a temporary file beside the target first,
    // which takes the target's place only when whole: a failed save leaves
    // a file that was there before as it was.
    int Save(const std::string& text, const char* fileName);
    // Prints the graphic of the text on a page (Win32 side: graphicprint.cpp)
    // for the application (its printer, messages and library; null: nothing
    // printed). fitMode 0 fits the page, -1 asks (no question here: nothing
    // printed), else the natural scale; dc is used when dcGiven is not 0,
    // else the application's printer; pageRect (left, top, right, bottom,
    // device units) bounds the print, null for the whole printable area.
    // Titles use message 6583 with titleA and titleB when both are given,
    // else 6584.
    void Print(vxApp* app, const std::string& text, int fitMode, void* dc, int dcGiven,
               const long* pageRect, unsigned titleA, unsigned titleB);

    const std::string& GetKey() const { return key_; }
    bool IsEmpty() const { return handle_ == nullptr; }
    // The hotlink of the cached graphic (null before the first load).
    core_Hotlink* GetHotlink() const { return hotlink_.get(); }
    core_Database* GetDatabase() const { return database_; }

    // A new hotlink over the text from the cache's database.
    std::unique_ptr<core_Hotlink> MakeHotlink(const std::string& text) const;
    // A graphic data object over a followed hotlink's record text (null
    // when it does not decode); the caller destroys and frees it.
    static mmHandle GraphicOfFollowed(core_Hotlink& hotlink);

  private:
    core_Database* database_;
    ErrorModeFn error_mode_;
    std::string key_ = "0";
    mmHandle handle_ = nullptr;
    GraphicDataObject_t* graphic_ = nullptr;
    std::unique_ptr<core_Hotlink> hotlink_;
    // Entries replaced by a miss before their users dropped them.
    struct Retired {
        std::string key;
        mmHandle handle;
        GraphicDataObject_t* graphic;
        std::unique_ptr<core_Hotlink> hotlink;
    };
    std::vector<Retired> retired_;
};
