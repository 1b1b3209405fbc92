// Database lists as objects.
//
// The program sees every list of databases (the local list, the remote
// list of a server connection) through core_DBList, which counts, describes,
// locates and opens databases and builds a group database out of several
// codes. core_CoreDBList implements it over a core database list
// (DBList_t); core_LocalDBList is the local form.
//
// Opening by code (CreateDB):
//   - an entry whose "L02" names member codes (separated by "," or blanks)
//     opens as a group of them;
//   - a text with a "," outside parentheses builds a group of its parts;
//   - a text with "(" is a selection (a URL id such as "S(05)D(1995)"):
//     every entry it contains opens, as a group when there are several, and
//     the "N(name=value,...)" pairs of the text become items of every member
//     (never a file, library or setting item, never a path);
//   - anything else is a code.
// With a database sanctuary in use, a database registered under the code
// (or a group under its code list) is given back instead of a new one.
//
// Failures give null (CreateDB, BuildGroupDatabase, ConstructVDB) or -1
// (LocateDB); the core error tells why. A database the list gives is the
// caller's (or, once checked in, the sanctuary's).
#pragma once

#include "core/localdb/dblist.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/config.h"
#include "wrap/dblistinfo.h"
#include "wrap/groupdatabase.h"
#include "wrap/handles.h"

class core_DBList {
  public:
    PR_ALLOCATED

    enum Type { LocalList = 0, RemoteList = 1, GroupList = 2 };
    using GroupSort = core_GroupDatabase::Compare;

    core_DBList() = default;
    core_DBList(const core_DBList& source) : sort_(source.sort_) {}
    core_DBList& operator=(const core_DBList& source) {
        sort_ = source.sort_;
        return *this;
    }
    virtual ~core_DBList() = default;

    virtual unsigned Count() = 0;
    // The database of the code (see above), initialised; null when none.
    virtual core_Database* CreateDB(const char* code) = 0;
    virtual core_Database* CreateDB(unsigned index) = 0;
    // One decimal index, or a group of the ","-separated indexes.
    virtual core_Database* CreateMultipleDBs(const char* indexes) = 0;
    // The entry's index, or -1.
    virtual int LocateDB(const char* code) = 0;
    // A new string (the caller's) of the ","-separated indexes of the
    // entries the text names (codes, or a selection with "(").
    virtual prString* LocateMultipleDBs(const char* text) = 0;
    // A view of the entry's information, shared by every call (valid until
    // the next); null for an index past the entries.
    virtual core_DBListInfo* GetDbInfo(unsigned index) = 0;
    // Non-zero when the list changed.
    virtual int Refresh() = 0;
    virtual void Disconnect() = 0;
    virtual void Reset() {}
    virtual void Activate() = 0;
    virtual void DeActivate() = 0;
    virtual Type GetType() = 0;

    // The order of the members of groups built by BuildGroupDatabase (null:
    // the order of the codes).
    void SetGroupDatabaseSort(GroupSort sort) { sort_ = sort; }
    // A group of the databases of the ","-separated codes (commas inside
    // parentheses do not split); codes that open nothing are stored as
    // "vx.remove.dbs". Null when no member opens (or is present).
    core_GroupDatabase* BuildGroupDatabase(const char* codes);

  protected:
    // The sanctuary's database of that code; else a group for a text with
    // a "," outside parentheses; else null.
    core_Database* ResolveDbId(const char* code);
    // Stores the group's summaries of its members ("vx.remove.dbs",
    // thesaurus summary, "SetCount").
    static void Summarise(core_GroupDatabase* group, const prString& missing);

  private:
    GroupSort sort_ = nullptr;
};

class core_CoreDBList : public core_DBList {
  public:
    // Over the core list (the handle must not own it: the object destroys
    // it), activated.
    explicit core_CoreDBList(const DBListHandle& handle);
    core_CoreDBList();
    core_CoreDBList(const core_CoreDBList&) = delete;
    core_CoreDBList& operator=(const core_CoreDBList&) = delete;
    ~core_CoreDBList() override;

    // Deactivates and destroys the present core list, takes the new one and
    // activates it.
    void SetDBList(const DBListHandle& handle);
    // Gives up the core list (deactivated); the caller destroys it.
    DBListHandle RemoveDbl();

    unsigned Count() override;
    core_Database* CreateDB(const char* code) override;
    core_Database* CreateDB(unsigned index) override;
    core_Database* CreateMultipleDBs(const char* indexes) override;
    int LocateDB(const char* code) override;
    prString* LocateMultipleDBs(const char* text) override;
    core_DBListInfo* GetDbInfo(unsigned index) override;
    int Refresh() override;
    // Drops the sanctuary's unused databases and cycles the core list's
    // activation.
    void Disconnect() override;
    void Reset() override;
    void Activate() override {}
    void DeActivate() override {}
    Type GetType() override { return static_cast<Type>(list_type_); }

    DBList_t* GetCoreObject() const { return list_; }

  protected:
    // A new, initialised database over the core database; null for none or
    // when its activation fails (the error stays pending).
    virtual core_Database* ConstructVDB(VirtualDatabase_t* core);
    virtual void pActivate();
    virtual void pDeActivate();
    // Deactivates the core list down to 0 and activates it back as often.
    void CycleActivation();

    int list_type_ = LocalList;

  private:
    // The codes of the entries the selection contains; the "N" pairs of
    // the selection into pairs.
    prString SelectCodes(const char* selection, prStringArray* pairs);
    // Stores the pairs as items of every member of the database.
    static void StorePairs(core_Database* database, const prStringArray& pairs);
    void Take(void* handle);
    void Drop();

    DBList_t* list_ = nullptr;
    DBListHandle handle_{nullptr, 0};
    int activations_ = 0;
    core_DBListInfo info_;
};

class core_LocalDBList : public core_CoreDBList {
  public:
    // The local list of the volumes and settings of the configuration (the
    // flag is kept for callers; it changes nothing).
    core_LocalDBList(core_Config& configuration, int flag);
};
