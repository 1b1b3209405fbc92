// A database's title page as a text display: the title screen its help
// carries (the object layer's title pipe), line by line, in the character
// set the options give. Its first picture reference names the sponsor's
// picture, which the program shows beside the text.
//
//     ggTitleOptions options;
//     options.SetString(ggTitleOptions::cNO_TITLE, "No title page.");
//     ggTitleDisplay title(device, font);
//     title.SetDatabase(member, &options);
//     std::string sponsor = title.GetSponsorshipGraphic();   // "" for none
#pragma once

#include <string>

#include "outside/guid/ggfeed.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdoptions.h"

class core_Database;

// Options of the title display: margins, the texts it shows of its own and
// the character set the title pages are written in (the default set).
class ggTitleOptions : public tdOptions {
  public:
    // Shown in place of the page of a database that has none.
    static constexpr unsigned cNO_TITLE = 0;
    // Shown above the page's text when the page has none (an empty page).
    static constexpr unsigned cEMPTY_TITLE = 1;

    ggTitleOptions() : tdOptions(3, 3) {}
};

class ggTitleDisplay : public tdTextDisplay {
  public:
    ggTitleDisplay(tdDevice& device, const tdFont& font);
    ~ggTitleDisplay() override;

    // Shows the database's title page (null: nothing) with the options
    // (the caller's; kept for later loads, null: none). The display starts
    // again at the top.
    void SetDatabase(core_Database* database, ggTitleOptions* options);
    core_Database* GetDatabase() const { return database_; }
    // 1 when the database has a title page.
    int HasTitle() const { return has_title_; }
    // The reference text of the title page's first picture, "" when it
    // names none.
    const std::string& GetSponsorshipGraphic() const { return sponsor_; }

  protected:
    int MoreTextAtEnd() override;
    int MoreTextAtStart() override;
    void GetTextAtEnd() override;
    void GetTextAtStart() override;

  private:
    core_Database* database_ = nullptr;
    ggParagraphFeed feed_;
    std::string sponsor_;
    int has_title_ = 0;
};
