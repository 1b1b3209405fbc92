// The rows of the field lists of the output options, sort, field search,
// field selection and index restriction dialogs: the session's fields and
// field sets, grouped by member database when several are open (a
// "Universal:" group of the fields common to all first), indented by field
// depth, each field set followed by its member names. A selection of rows
// becomes a text of names (for statements, restrictions, labels) and a text
// becomes a selection again. Win32-free: the list box of the dialogs shows
// these rows; the session is reached through uiFieldListSource.
#pragma once

#include <string>
#include <vector>

#include "app/logic/fieldsets.h"
#include "core/dbfiles/fieldtable.h"
#include "resources/dblist_res.h"

constexpr int kMsgUniversalGroup = IDS_DBLIST_UNIVERSAL_GROUP;
constexpr int kMsgNoFieldHelp = IDS_DBLIST_NO_DESCRIPTION;

// What the lists read of the session.
class uiFieldListSource {
  public:
    virtual ~uiFieldListSource() = default;
    // The session's field table (the session-wide and universal groups).
    virtual FieldTableObject_t* SessionTable() = 0;
    // The distinct member databases, their tables, names and titles.
    virtual unsigned MemberCount() = 0;
    virtual FieldTableObject_t* MemberTable(unsigned member) = 0;
    virtual std::string MemberName(unsigned member) = 0;
    virtual std::string MemberTitle(unsigned member) = 0;
    // The session database's information number ("!27": holdings).
    virtual long SessionInfoNumber(const char* tag) = 0;
    // A text of the language library (5450 "*H", 5481 universal, 5484 "*M").
    virtual std::string Text(int number) = 0;
};

// Which fields a list admits.
enum class uiFieldListKind { kShow, kPrint, kDownload, kPick, kFieldSearch, kRestriction, kSort };

constexpr unsigned kGroupUniversal = 254;
constexpr unsigned kGroupSession = 255;

struct uiFieldRow {
    int kind = 0;       // 0 a field, 2 a group header
    int indent = 0;     // 0-5
    unsigned data = 0;  // bit 0 field, 1 qualified/set, 2 help; group << 8; field index << 16
    std::string text;   // what the list shows
    std::string shortName, longName, description;
    bool hasLongName = false;
    bool hiddenFlag = false;               // the field's own 0x1000: never selected by name
    unsigned headerGroup = kGroupSession;  // a header's group

    bool IsField() const { return (data & 1) != 0; }
    unsigned Group() const { return (data >> 8) & 0xFF; }
    unsigned FieldIndex() const { return data >> 16; }
};

class uiFieldListModel {
  public:
    uiFieldListModel(uiFieldListSource& source, uiFieldListKind kind);

    // Builds the rows from the session as it is now.
    void Build();
    const std::vector<uiFieldRow>& Rows() const { return rows_; }
    bool IsMultiDatabase() const { return multi_; }
    // The restriction list looks first in the session's own rows.
    void SetSearchAllGroups(bool on) { search_all_groups_ = on; }

    // The names of the selected rows (indexes in any order), joined by
    // commas: mode 0 long names, 1 short names, 2 labels (long or short
    // name, else the description), 3 short names with field sets expanded
    // to their members. With several databases a member's field is written
    // "name:member".
    std::string GetSelectionText(const std::vector<unsigned>& selected, int mode);
    // The label of the selection: one row's name, member and description,
    // else the mode 2 text.
    std::string GetLabel(const std::vector<unsigned>& selected);
    // The rows the comma list of names stands for (names not found are
    // left out), in row order.
    std::vector<unsigned> SelectFromText(const char* text);
    // The selection with the header of each run of one group's rows added.
    std::vector<unsigned> AddGroupHeaders(const std::vector<unsigned>& selected) const;
    // "Universal:" / "Title (NAME):" / "" for the session group.
    std::string GetGroupHeader(unsigned group);
    // The member name of a row's group ("" for the universal and session
    // groups, or with one database).
    std::string GetRowMember(unsigned data);
    // The table of a group (the member's, or the session's).
    FieldTableObject_t* GroupTable(unsigned group);
    // Whether the row is a field searched by ranges of numbers (flag 0x80):
    // the field search dialog then offers the relations and the range.
    bool SearchesRanges(unsigned row);

  private:
    struct Level {
        int level = 0;
        u32 previousDepth = 0;
        bool afterHeading = false;
    };
    bool Admit(const FieldInfo_t& field, int pass);
    bool PassRule(const FieldInfo_t& field, int pass);
    bool AllMembersAgree(const FieldInfo_t& field, bool focusTest);
    void AddPass(FieldTableObject_t* table, int pass, unsigned group, Level& level);
    std::string MemberListText(const FieldInfo_t& field, unsigned group);
    void DropEmptyHeaders();
    std::vector<unsigned> FindInRange(const std::string& name, unsigned first, unsigned last);
    bool RangeOfMember(const std::string& member, unsigned& first, unsigned& last);
    std::string Qualified(const std::string& name, unsigned data);

    uiFieldListSource& source_;
    uiFieldListKind kind_;
    bool multi_ = false;
    bool search_all_groups_ = false;
    bool hidden_ = false;  // a hidden depth-0 field hides what follows
    std::vector<uiFieldRow> rows_;
    std::vector<unsigned> headers_;  // rows of the remaining headers, last first
};
