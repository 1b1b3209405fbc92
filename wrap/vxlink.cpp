/*
 * Turns the parts of a VX URL into hotlink fields and escape-coded hotlink text, then follows the
 * link to a record or a file. SetVXUrl must come first: it resets the state of the previous URL,
 * checks the bodies, and leaves behind a search name, a file link, a record number or hotlink
 * text. Follow picks its route from these. A followed file link holds an open file with a pipe
 * over it, from which Get reads until CloseFile releases both; otherwise Get is the base class's.
 */
#include "wrap/vxlink.h"

#include <cstdlib>
#include <string>

#include "core/runtime/vxfile.h"
#include "wrap/glue.h"
#include "wrap/search.h"
#include "wrap/vxurl.h"

namespace {

const std::string kEsc = "\x1B";
const char kFileLinkPrefix[] = "filelink.";

bool HasControlByte(const prString& text) {
    // The cast matters: with a signed char, bytes from 0x80 up would be negative and count as
    // control bytes.
    for (unsigned i = 0; i < text.GetSize(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// An empty text is not a number, so the part "#()" makes SetVXUrl refuse the URL.
bool AllDigits(const prString& text) {
    if (text.IsEmpty())
        return false;
    for (unsigned i = 0; i < text.GetSize(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Text that does not start with a number gives 0, so a version body such as "abc" selects the old
// form of hotlink text.
unsigned long Decimal(const prString& text) {
    return std::strtoul(text.GetPtr(), nullptr, 10);
}

std::string Str(const prString& text) {
    return std::string(text.GetPtr(), text.GetSize());
}

// KEYWORD(length,text) as an item of a hotlink's action list.
std::string ActionItem(const char* keyword, const std::string& text) {
    // The length counts the text alone: SEARCH with RECORDS(ALL,"7") gives
    // SEARCH(16,RECORDS(ALL,"7")).
    return std::string(keyword) + "(" + std::to_string(text.size()) + "," + text + ")";
}

// The digits that start five characters after the first "ALL" of an old
// search text (RECORDS(ALL,"n")); none when there is no such run.
std::string OldFormRecordDigits(const std::string& search) {
    const std::size_t all = search.find("ALL");
    std::string digits;
    if (all == std::string::npos)
        return digits;
    // Five characters cover ALL, the comma and the quote. In RECORDS(ALL,"12") the word is found
    // at 8, so reading starts at 13 and gives "12".
    for (std::size_t i = all + 5; i < search.size() && search[i] >= '0' && search[i] <= '9'; ++i)
        digits += search[i];
    return digits;
}

}  // namespace

core_VXURL::core_VXURL() = default;

// The pipe and file members stay null, because each object releases its own in CloseFile and a
// shared one would be released twice. A copied file link must be followed again before its data
// can be read.
core_VXURL::core_VXURL(const core_VXURL& source)
    : core_Hotlink(source),
      search_name_(source.search_name_),
      file_link_(source.file_link_),
      refused_(source.refused_) {}

core_VXURL& core_VXURL::operator=(const core_VXURL& source) {
    // Without this test, assigning an object to itself would close its open file.
    if (this != &source) {
        core_Hotlink::operator=(source);
        CloseFile();
        search_name_ = source.search_name_;
        file_link_ = source.file_link_;
        refused_ = source.refused_;
    }
    return *this;
}

core_VXURL::~core_VXURL() {
    CloseFile();
}

core_Record* core_VXURL::NewCopy() const {
    return new core_VXURL(*this);
}

// Releases in reverse order of creation: the reader lets go of the pipe, then the pipe goes, then
// the file it was built over. The members are nulled, so a second call does nothing.
void core_VXURL::CloseFile() {
    data_reader_.SetPipe(nullptr);
    if (data_pipe_) {
        data_pipe_->DeActivate(data_pipe_);
        data_pipe_->Destroy(data_pipe_);
        delete data_pipe_;
        data_pipe_ = nullptr;
    }
    if (file_) {
        auto* file = static_cast<VXFILE_T*>(mmLock(file_));
        file->Close(file);
        file->Destroy(file);
        mmUnlock(file_);
        mmFree(file_);
        file_ = nullptr;
    }
}

// ---- the URL ---------------------------------------------------------------------------------

core_Hotlink& core_VXURL::SetVXUrl(const prString& url) {
    // A file left open from an earlier link would otherwise keep answering Get.
    CloseFile();
    SetRecordLocator(url);
    std::string text = kEsc + "\xF0" + kEsc + "L";
    SetMimeType(prString());
    SetHotlinkVersion(4);
    std::string form;
    search_name_.DestroyBuffer();
    file_link_.DestroyBuffer();
    SetHotlinkType(0);
    SetRecordNumber(0);
    refused_ = 0;
    bool formSeen = false;

    // Bodies go into escape-coded text: none may hold a code.
    core_DecodeVXUrl parts(url.GetPtr());
    // This first pass checks the whole URL before any body is used, so a bad part at the end also
    // stops the good ones before it from being applied.
    while (parts.NextPart()) {
        if (HasControlByte(parts.GetBody()) ||
            (parts.GetCodeId() == core_DecodeVXUrl::RecordNumber && !AllDigits(parts.GetBody()))) {
            refused_ = 1;
            return *this;
        }
    }

    // Puts the cursor back at the start for the second pass.
    parts.SetVXUrl(url.GetPtr());
    while (parts.NextPart()) {
        const prString& body = parts.GetBody();
        const std::string b = Str(body);
        // Worked out anew for each part, so a V part affects only the parts that follow it.
        const bool modern = GetHotlinkVersion() >= 4;
        switch (parts.GetCodeId()) {
            case core_DecodeVXUrl::Id:
                SetDatabaseId(body);
                text += kEsc + "D" + b;
                break;
            case core_DecodeVXUrl::Set:
                SetSetId(body);
                text += kEsc + "E" + b;
                break;
            case core_DecodeVXUrl::Date:
            case core_DecodeVXUrl::Range:
                SetDateRange(body);
                text += "(" + b + ")";
                break;
            case core_DecodeVXUrl::Version:
                SetHotlinkVersion(static_cast<unsigned>(Decimal(body)));
                break;
            case core_DecodeVXUrl::Form:
                formSeen = true;
                // The prefix is five characters long. "*BOS=IMG12" becomes BOS(5,IMG12) in the
                // modern form; the old form keeps the text from the first digit on, here "12",
                // after its escape code.
                if (b.compare(0, 5, "*BOS=") == 0) {
                    SetHotlinkType(Graphic);
                    if (modern) {
                        form += "BOS(" + std::to_string(b.size() - 5) + "," + b.substr(5) + ")";
                    } else {
                        const std::size_t digit = b.find_first_of("0123456789", 5);
                        form = kEsc + "G" + (digit == std::string::npos ? "" : b.substr(digit));
                        SetMimeType(prString("image/tiff"));
                    }
                } else if (core_Database* target = GetTargetDatabase()) {
                    // The statement is run at once, and the name of the resulting search is kept
                    // for FollowSearchName. Without a target the name stays empty.
                    core_Search search(target, body, prString());
                    search_name_ = search.GetName();
                    form += ActionItem("SEARCH", Str(search_name_));
                }
                break;
            case core_DecodeVXUrl::RecordNumber:
                if (!formSeen)
                    form += ActionItem("SEARCH", "RECORDS(ALL,\"" + b + "\")");
                SetRecordNumber(Decimal(body));
                break;
            case core_DecodeVXUrl::Goto:
                SetGOTOField(body);
                break;
            case core_DecodeVXUrl::FieldList:
                SetPreferedFieldList(body.GetPtr());
                // The two extra characters are the quotes: "TI,AU" gives SHOW(7,"TI,AU").
                if (modern)
                    form += "SHOW(" + std::to_string(b.size() + 2) + ",\"" + b + "\")";
                break;
            case core_DecodeVXUrl::Mime:
                SetMimeType(body);
                break;
            case core_DecodeVXUrl::Search:
                formSeen = true;
                // The old form keeps only the record digits of the search and replaces whatever
                // form held before.
                if (modern)
                    form += ActionItem("SEARCH", b);
                else
                    form = kEsc + "X" + OldFormRecordDigits(b);
                break;
            case core_DecodeVXUrl::File:
                SetHotlinkType(FileLink);
                file_link_ = prString(kFileLinkPrefix);
                file_link_ += body;
                break;
            default:
                break;
        }
    }
    if (!form.empty()) {
        if (GetHotlinkVersion() >= 4)
            text += kEsc + "X" + std::to_string(form.size()) + "," + form;
        else
            text += form;
    }
    text += kEsc + "P" + kEsc + "\xFF" + kEsc + "\xF0" + kEsc + "l" + kEsc + "\xFF";
    // In the old form a named search needs no hotlink text, as Follow goes by the name. The record
    // number is saved and put back so that the URL's value stands whatever SetHotlinkText does to
    // it.
    if (formSeen && (search_name_.IsEmpty() || GetHotlinkVersion() >= 4)) {
        const unsigned long number = GetRecordNumber();
        SetHotlinkText(prString(text.data(), static_cast<int>(text.size())));
        SetRecordNumber(number);
    }
    SetRawDataType(GetMimeType().IsEmpty() ? kRecordText : kKnownMime);
    return *this;
}

prString core_VXURL::BuildURL() {
    prString url = core_DBListInfo::BuildURLId(GetSetId(), GetDateRange(), GetDatabaseId());
    url += GetRecordLocator();
    return url;
}

// ---- following -------------------------------------------------------------------------------

int core_VXURL::FollowFileLink() {
    core_Database* target = GetTargetDatabase();
    if (!target)
        return 0;
    CloseFile();
    mmHandle handle = target->GetFile(file_link_);
    if (!handle)
        return 0;
    // The item may name a file that is not there: open it now.
    auto* file = static_cast<VXFILE_T*>(mmLock(handle));
    const int opened = file->Open(file) == 1;
    mmUnlock(handle);
    if (!opened) {
        // The file never opened, so it is destroyed without Close. file_ and data_pipe_ remain
        // null, and Get stays with the base class.
        file = static_cast<VXFILE_T*>(mmLock(handle));
        file->Destroy(file);
        mmUnlock(handle);
        mmFree(handle);
        return 0;
    }
    // From here on the object owns the handle, and CloseFile frees it.
    file_ = handle;
    data_pipe_ = new PipeObject_t();
    PipeFileHandlePtrCreate(data_pipe_, file_);
    data_pipe_->Activate(data_pipe_);
    data_reader_.SetPipe(data_pipe_);
    data_reader_.SetOffset(0);
    SetHotlinkUsageMethod(DataTarget);
    // A type given by the URL wins over the database's item. Cutting the nine characters of the
    // prefix turns "filelink.logo" into "mimetype.logo".
    if (GetMimeType().IsEmpty()) {
        std::string item = "mimetype." + Str(file_link_).substr(sizeof kFileLinkPrefix - 1);
        const char* mime = target->GetDatabaseInfo()[item.c_str()];
        SetMimeType(prString(mime ? mime : ""));
    }
    return 1;
}

int core_VXURL::FollowSearchName() {
    core_Database* target = GetTargetDatabase();
    if (!target)
        return 0;
    StandInTarget(target);
    auto* glue = new core_RecordGlueSearch(target);
    glue->SetSearch(search_name_);
    core_RecordGlue* positioned = glue;
    // The URL counts hits from 1; the glue's positions from 0.
    if (GetRecordNumber() > 0) {
        // SetPosition may answer a different glue, in which case the first one is no longer needed
        // and is deleted here. For "#(3)" the position is 2.
        positioned = glue->SetPosition(GetRecordNumber() - 1);
        if (positioned != glue)
            delete glue;
    }
    SetRecord(positioned);
    SetHotlinkUsageMethod(RecordTarget);
    SetRawDataType(kRecordText);
    return 1;
}

// The order decides: a file link wins over a search name, and both win over a plain record number.
// That number is used as an absolute one only when GetSEFriendly is empty; otherwise the base
// class follows the link.
int core_VXURL::Follow() {
    if (refused_)
        return 0;
    if (!file_link_.IsEmpty())
        return FollowFileLink();
    if (!search_name_.IsEmpty())
        return FollowSearchName();
    if (GetRecordNumber() == 0 || !GetSEFriendly().IsEmpty())
        return core_Hotlink::Follow();
    core_Database* target = GetTargetDatabase();
    if (!target)
        return 0;
    StandInTarget(target);
    SetRecord(new core_RecordGlueAbsolute(target, GetRecordNumber(), prString()));
    SetHotlinkUsageMethod(RecordTarget);
    SetRawDataType(kRecordText);
    return 1;
}

unsigned core_VXURL::Get(void* buffer, unsigned length, unsigned long offset) {
    if (data_pipe_)
        return data_reader_.Get(buffer, length, offset);
    return core_Hotlink::Get(buffer, length, offset);
}
