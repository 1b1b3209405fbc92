// What a database list entry, or an open database, says about itself.
//
// Every entry of a database list and every open database carries a
// configuration of short tags: its code, name, set, dates covered, type,
// server. core_DBListInfo reads them and answers the questions the system
// asks of a database as a whole: is it hidden, is it an update, does it hold
// SGML, which dates does it cover, and does it match a database pattern, a
// set list or a URL id (the short identity of a database that hotlinks and
// saved links carry: its set and date range, or its set and code).
//
// Items read (absent items read as null texts, 0 or empty strings):
//   L00 core banner       L01 code            L02 list of codes
//   L03 name              L04 provider        L07 set id
//   L17 dates covered: the begin date, a NUL, the end date (possibly
//       empty); each YYYYMMDD, optionally followed by HHMMSS
//   L18 description       L23 database type (5: SGML)
//   L38 coverage message  :N01-:N04 server address, record syntax, access,
//                         connection number (first four bytes)
//   :52 present: an update   !HASSGML  kept answer of HasSGML
//
// Dates compare as ConvertVXDate values: seconds from 1 January 1970 of the
// date and time as written, read in no time zone, so a value is the same on
// every machine and under every time-zone setting.
#pragma once

#include "core/runtime/cfgitems.h"
#include "prim/prstring.h"
#include "wrap/config.h"

class core_DBList;

class core_DBListInfo : public core_Config {
  public:
    // The value of a date that has no end (an open range).
    static constexpr long long kOpenEnd = 0x7FFFFFFFFFFFFFFFll;

    enum DatabaseType : unsigned { SGMLDatabase = 5 };

    // A server as the remote connection describes it.
    struct ServerInfo {
        prString id, name;
        unsigned long type = 0;
        prString description, siteId, siteName, organisationId, prefix;
        unsigned long protocolLevel = 0, loginMode = 0;
    };

    // Over a new empty configuration, owned.
    core_DBListInfo() = default;
    // Over the handle's configuration (the handle's ownership decides).
    explicit core_DBListInfo(const ConfigObjectHandle& handle) : core_Config(handle) {}
    // Over the object, not owned.
    explicit core_DBListInfo(ConfigObject_t* object) : core_Config(object, 0) {}
    // The items as core_Config copies them, then the list and the code.
    core_DBListInfo(const core_DBListInfo& source);
    core_DBListInfo& operator=(const core_DBListInfo& source);

    // Puts another configuration under the view; the kept code is forgotten.
    void SetConfig(const ConfigObjectHandle& handle);
    void SetConfig(ConfigObject_t* object, int owns);

    // The list whose entry this is (not owned); forgets the kept code.
    void SetDatabaseList(core_DBList* list);
    core_DBList* GetDatabaseList() const { return list_; }

    // ---- items ----
    const char* GetCoreVersion() const { return (*this)[CFG_L00_CORE_NOTICE]; }
    // The code ("L01"), read on first need and kept.
    const char* GetId();
    // Forgets the kept code (after "L01" was rewritten).
    void ForgetId() { code_.DestroyBuffer(); }
    const char* GetIdList() const { return (*this)[CFG_L02_MEMBER_CODES]; }
    const char* GetName() const { return (*this)[CFG_L03_TITLE]; }
    const char* GetIpName() const { return (*this)[CFG_L04_SECOND_TEXT]; }
    const char* GetSetid() const { return (*this)[CFG_L07_FAMILY]; }
    const char* GetDescription() const { return (*this)[CFG_L18_DETAILS]; }
    unsigned GetType() const { return static_cast<unsigned>(GetItem(CFG_L23_KIND, 0ul)); }
    const char* GetCoverageMessage() const { return (*this)[CFG_L38_COVERAGE_MESSAGE]; }
    prString GetServerAddress() const { return prString((*this)[CFG_SERVER_ADDRESS]); }
    const char* GetServerRecordSyntax() const { return (*this)[CFG_SERVER_RECORD_SYNTAX]; }
    const char* GetServerAccess() const { return (*this)[CFG_SERVER_ACCESS]; }
    // The first four bytes of ":N04" as a number; 0 when absent or shorter.
    unsigned long GetServerConnection() const;

    // 1 when the code begins with "#" or "/".
    int IsHideFromDBList();
    // 1 with ":52", else 1 when the code's fourth character is a digit.
    int IsUpdate();
    // "!HASSGML" when present; else 1 for a database of type 5, 0 otherwise,
    // and that answer is stored as "!HASSGML".
    int HasSGML();

    // ---- dates covered ----
    // which 0: the begin date, else the end date. Year, month and day of the
    // text (each 0 when the text is too short; all 0 without "L17").
    void GetDatesCovered(unsigned which, unsigned& day, unsigned& month, unsigned& year) const;
    // The date as "YYYY/MM/DD", each present (non-zero) part in that order.
    void GetDatesCovered(unsigned which, prString& text) const;
    // The begin date as text, then "-" and the end date when that differs.
    void GetDatesCovered(prString& text) const;
    // The raw texts of "L17" (empty without it).
    prString GetBeginDateText() const;
    prString GetEndDateText() const;
    // ConvertVXDate of the begin or end text; 0 without "L17" or for an
    // empty end.
    long long GetBeginDate() const;
    long long GetEndDate() const;

    // Seconds from 1 January 1970 of the date and time the text writes:
    // year (four digits), then month, day, hour, minute, second (two digits
    // each, each read only when the one before was present). A missing
    // month or day counts as 1, a missing time as 0. 0 for a text that does
    // not begin with four digits.
    static long long ConvertVXDate(const char* date);

    // ---- the remote connection's view ----
    // The transport's name, or null without a remote connection.
    const char* GetTransportName() const;
    // Fills info from the remote connection when ":N04" names one of its
    // servers; otherwise info is not changed.
    void GetServerInfo(ServerInfo& info) const;

    // ---- matching ----
    // 1 when this database covers the other: the same set id, and (both with
    // dates) a range that holds the other's; without dates, the same code.
    int Contains(core_DBListInfo& other);
    // 1 when the code matches one of the ","-separated patterns:
    //   #  a digit        @  a letter      \:c a letter   \:d a digit
    //   \x the character x (any case)      $ or . any one character
    //   *  the rest as a wildcard pattern  ?  as the wildcard "?"
    //   ^  nothing        x  the character x (any case)
    // A pattern without "*" must consume the whole code.
    int FindDbid(const prString& patterns);
    // 1 when this database's set id stands in the set list (at its start or
    // after "," or a blank, followed by ",", a blank or the end); with dates
    // (first and second not both 0), only when the database's range
    // overlaps: its begin not after first and its end not before second.
    // A set list holding a double quote is a search's engine form instead:
    // with a database sanctuary and the list set, 1 when the search finds
    // records in this database (opened through the list).
    int FindSet(const prString& sets, long long first, long long second);
    // 1 when one of the ","-separated groups of the URL id names this
    // database (its "I" patterns match, or its "S" sets with the group's
    // "D"/"R" dates match).
    int Contains(const char* urlId);
    // Reads every part of a URL id without groups: "I" bodies into ids
    // (joined by ","), the last "S" into sets, "D" into first, "R" into
    // second (its begin) and first (its end; kOpenEnd when open).
    static void ParseURLId(const char* urlId, prString& sets, long long& first, long long& second,
                           prString& ids);
    // The URL id: S(set id) when there is one, then I(database id) when
    // there is one, else the date range as R(...) when it holds "-" or ":",
    // else as D(...).
    static prString BuildURLId(const prString& setId, const prString& dateRange,
                               const prString& databaseId);
    // A dated database: set and begin date; an undated one: set and code.
    prString GetURLId();

  private:
    // FindSet of a set text that is a search (see FindSet).
    int FindSetBySearch(const prString& sets);
    // The item's text as a string (empty when absent).
    prString Text(const char* tag) const;

    core_DBList* list_ = nullptr;
    prString code_;
};

// What the database information and the list classes ask of the remote
// server connection. The remote connection registers itself while it lives
// (one per process); while none is registered, databases have no transport
// or server information and the list classes do not refresh it.
class core_RemoteConnectionAccess {
  public:
    virtual ~core_RemoteConnectionAccess() = default;
    virtual const char* TransportName() = 0;
    virtual unsigned ServerCount() = 0;
    // Fills info for server n (from 1); 1 on success.
    virtual int ServerInfo(unsigned n, core_DBListInfo::ServerInfo& info) = 0;
    // Marks the connection for refresh and refreshes it (a code was not
    // found); non-zero when the list changed.
    virtual int RefreshForMissingCode() = 0;

    static core_RemoteConnectionAccess* Current();
    // Registers (null: unregisters) the connection.
    static void SetCurrent(core_RemoteConnectionAccess* connection);
};
