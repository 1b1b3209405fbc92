// Saved-search alerts: a standing search against a set of databases.
//
// Databases of a set arrive over time (new volumes). Each run of an alert
// finds the databases of the set it has not searched before, runs the
// saved search on them and presents as its records only the hits it has
// not reported before (by their textual identification keys). What the
// alert remembers between runs is one text, the alert string, which the
// caller stores and hands back next time: a VX URL (vxurl.h) of the parts
//
//   S(set id)   the set            Q(name)   the saved search's engine form
//   C(n)        hits at the last run
//   I(codes)    databases searched ("," between codes)
//   K(key)      a record reported (one part per key)
//
// Parts of any other code are kept, in order, when the string is
// rewritten.
#pragma once

#include <string>
#include <vector>

#include "prim/prstring.h"
#include "wrap/dblist.h"
#include "wrap/recordarray.h"
#include "wrap/search.h"

class core_SDI : public core_RecordArray {
  public:
    enum ErrorCode { Valid = 0, NoSet = 1, NoSearch = 2 };

    core_SDI();
    core_SDI(const core_SDI& source);
    core_SDI& operator=(const core_SDI& source);
    ~core_SDI() override;
    core_RecordArray* NewCopy() const override;

    core_SDI& SetAlertString(const prString& alert);
    const prString& GetAlertString() const { return alert_; }
    core_SDI& SetDatabaseList(core_DBList* list);
    core_DBList* GetDatabaseList() const { return list_; }
    core_SDI& SetInitialSearch(const prString& statement);
    const prString& GetInitialSearch() const { return initial_search_; }
    core_SDI& SetInitialSetid(const prString& setId);
    const prString& GetInitialSetid() const { return initial_set_; }
    core_SDI& SetInitialDatabase(core_Database* database);
    core_Database* GetInitialDatabase() const { return initial_database_; }
    core_SDI& SetUseChecksum(int use);
    core_Search* GetSearch() const { return search_; }
    int GetDatabasesChanged() const { return databases_changed_; }

    ErrorCode IsValidAlert();
    // Runs the alert once: the number of new records (0 without a list,
    // set or search); later calls answer the same.
    unsigned long CountRecords() override;
    // New record i.
    core_Record& operator[](unsigned long i) override;

  private:
    void CopySDI(const core_SDI& source);
    void ReleaseRun();
    void ReadAlertString();
    void WriteAlertString(const std::string& databases);
    bool Seen(const prString& key, std::size_t& place) const;

    prString alert_;
    int counted_ = 0;
    unsigned long new_count_ = 0;
    core_DBList* list_ = nullptr;
    prString set_;
    std::string searched_;
    prString search_name_;
    std::vector<prString> seen_keys_;  // ascending by bytes
    int use_checksum_ = 1;
    unsigned long total_ = 0;
    std::vector<unsigned long> new_records_;
    core_Search* search_ = nullptr;
    core_Database* opened_ = nullptr;
    prString initial_set_;
    prString initial_search_;
    core_Database* initial_database_ = nullptr;
    int databases_changed_ = 0;
};
