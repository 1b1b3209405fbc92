// VX URLs: the portable description of a link, and of a database's
// identity (its URL id).
//
// A VX URL is a row of parts, each a code followed by a body in
// parentheses, written one after the other: "I(ABC)S(X)". A ";" between or
// inside parts is skipped; a "," part (no body) separates groups, and blanks
// after it are skipped. Codes are read upper-cased; the code "#" has the id
// 'J'.
//
//   code  body
//   V     hotlink version, decimal
//   I     database id (a database pattern, see core_DBListInfo::FindDbid)
//   S     set id (a set list, see core_DBListInfo::FindSet)
//   D, R  date range of the set ("R": begin and end separated by "-" or ":")
//   Q     a search that finds the target
//   F     the target: "*BOS=" and the name of a graphic or linked object, or
//         a search statement
//   #     record number within the search result
//   G     field to go to; L field list to show; M MIME type
//   W     name of a file of the database (file link)
//   N     name=value pairs, separated by ","
//
// Bodies nest parentheses ("Q(A(B)C)" has the body "A(B)C"). So that any
// text survives a round trip, AddPart writes the four characters "\", "(",
// ")" and ";" of a body as "\\", "\(", "\)" and "\;", and NextPart reads
// these pairs back as the character; a backslash before any other character
// is an ordinary character ("CANC\:c*" stays as it is).
#pragma once

#include "prim/pralloc.h"
#include "prim/prstring.h"

class core_DecodeVXUrl {
  public:
    PR_ALLOCATED

    // Part codes as character codes; any other code has its first
    // character as its id.
    enum CodeId : unsigned {
        Separator = ',',
        Date = 'D',
        Form = 'F',
        Goto = 'G',
        Id = 'I',
        RecordNumber = 'J',
        FieldList = 'L',
        Mime = 'M',
        Names = 'N',
        Search = 'Q',
        Range = 'R',
        Set = 'S',
        Version = 'V',
        File = 'W',
    };

    core_DecodeVXUrl() = default;
    // Over the URL (null: empty), the cursor at its start.
    explicit core_DecodeVXUrl(const char* url);

    // Replaces the URL (null: empty) and puts the cursor at its start.
    void SetVXUrl(const char* url);
    const prString& GetVXUrl() const { return url_; }
    const prString& GetCode() const { return code_; }
    const prString& GetBody() const { return body_; }
    // The id of the part last decoded (meaningful after NextPart answered 1).
    unsigned GetCodeId() const { return code_id_; }

    // Decodes the part at the cursor and moves past it: 1 when a part was
    // found, 0 at the end (an empty code).
    int NextPart();
    // Appends the part: the id's character, "(", the body without its
    // trailing white space (escaped as above), ")".
    void AddPart(unsigned id, const prString& body);
    // Non-zero when the URL holds the code: for the separator a ")," in the
    // text, otherwise the code's character followed by "(".
    int HasCode(unsigned id) const;

  private:
    unsigned code_id_ = 0;
    prString code_;
    prString body_;
    prString url_;
    unsigned cursor_ = 0;  // offset into url_ of the next part
};
