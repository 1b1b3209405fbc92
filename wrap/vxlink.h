// VX URLs as hotlinks: a link given as VX URL text (vxurl.h) rather than
// found in record text.
//
// core_VXURL turns the URL's parts into the hotlink text the record
// extractor follows (SetVXUrl) and follows it: a record by its number, the
// n-th hit of a search, a graphic or linked object, or a file of the target
// database (a W part: the database item "filelink.<name>" names the file;
// URLs cannot set such items, so a URL reaches only the files its database
// publishes). A file link's data is read through Get; its MIME type comes
// from the database's "mimetype.<name>" item.
//
// URL bodies go into hotlink text, whose codes are escape sequences: a URL
// whose bodies hold control bytes is refused (nothing to follow), and a
// record number must be digits.
#pragma once

#include "wrap/hotlink.h"

class core_VXURL : public core_Hotlink {
  public:
    core_VXURL();
    // The hotlink's copy, the search name and the file link; never the
    // open file or its pipe.
    core_VXURL(const core_VXURL& source);
    core_VXURL& operator=(const core_VXURL& source);
    ~core_VXURL() override;

    core_Record* NewCopy() const override;
    core_Hotlink& SetVXUrl(const prString& url);
    // The target's URL id followed by the record locator (the record
    // locator alone without an id).
    prString BuildURL();
    int Follow() override;
    // A file link's bytes once followed; else the record's text.
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;

    const prString& GetSearchName() const { return search_name_; }
    const prString& GetFileLink() const { return file_link_; }
    // 1 when the URL was refused (control bytes in a body, a record number
    // that is not a number).
    int IsRefused() const { return refused_; }

  private:
    void CloseFile();
    int FollowFileLink();
    int FollowSearchName();

    prString search_name_;
    prString file_link_;
    PipeObject_t* data_pipe_ = nullptr;
    mmHandle file_ = nullptr;
    core_Pipe data_reader_;
    int refused_ = 0;
};
