// Term trees: the local tree object over .TND and .TNT, and the tree
// scroller.
#include "core/dbfiles/termtree.h"

#include <cstring>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kTopSize = 11;  // the top component: 10 characters and a NUL
constexpr u32 kTermRead = 119;
constexpr u32 kPathSize = 260;

enum CursorState : u32 { kBefore = 0, kPast = 1, kOn = 2 };

struct LocalTreeData_t {
    TreeEntry_t current;  // the last entry delivered with out
    StndBtreeObject_t btree;
    VXFILE_T text;
    u32 textMade;
    u32 textOpen;
    char top[kTopSize];
    u32 state;
    u32 topLength;  // 0: nothing looked up since activation
    ScrollerObject_t scroller;
    char textPath[kPathSize];  // for error messages
};

LocalTreeData_t* Data(TreeObject_t* tree) {
    return static_cast<LocalTreeData_t*>(mmLock(tree->privateHandle));
}

// ---- filling an entry ---------------------------------------------------------------

// The term text at the offset in .TNT: at most 119 bytes before the first
// NUL. An offset at or past the end of the file is damage.
void ReadTerm(LocalTreeData_t* p, u32 offset, char* term) {
    std::memset(term, 0, TREE_TERM_SIZE);
    const u32 size = p->text.Size(&p->text);
    if (offset >= size) {
        KV_CORRUPT_AT(THES_ERR_DAMAGED, "term past the end of the file", p->textPath,
                      CORRUPT_OFFSET, offset);
        return;
    }
    const u32 want = size - offset < kTermRead ? size - offset : kTermRead;
    p->text.Read(&p->text, term, static_cast<i32>(offset), want, 0);
    term[TREE_TERM_SIZE - 1] = 0;
}

// Makes the B-tree's entry the current record and copies it to out.
void Fill(LocalTreeData_t* p, const BtreeEntry_t& e, TreeEntry_t* out) {
    TreeEntry_t& r = p->current;
    std::memset(&r, 0, sizeof r);
    ThesCopy(r.treeNumber, sizeof r.treeNumber, e.key);
    const u8* v = e.value;
    ReadTerm(p, v ? (v[2] | (v[3] << 8) | (static_cast<u32>(v[4]) << 16)) : 0, r.term);
    for (const char* c = r.treeNumber; *c; ++c)
        r.level += *c == '.' ? 1 : 0;
    ThesCopy(r.collating, sizeof r.collating, e.compare);
    *out = r;
}

// The entry lies in the tree of the last Lookup.
bool Inside(const LocalTreeData_t* p, const BtreeEntry_t& e) {
    return e.key && std::strncmp(e.key, p->top, p->topLength) == 0;
}

// ---- positioning ---------------------------------------------------------------------

int Lookup(TreeObject_t* tree, const char*, const char* key, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    p->state = kPast;
    if (!key)
        return 0;
    BtreeEntry_t e{};
    if (!p->btree.Lookup(&p->btree, key, static_cast<u32>(std::strlen(key)), nullptr, &e) ||
        !e.key || ut_stricmp(e.key, key) != 0)
        return 0;
    p->state = kOn;
    const char* dot = std::strchr(key, '.');
    u32 n = dot ? static_cast<u32>(dot - key) : static_cast<u32>(std::strlen(key));
    if (n > kTopSize - 1)
        n = kTopSize - 1;
    ThesCopyN(p->top, sizeof p->top, e.key, n);
    p->topLength = static_cast<u32>(std::strlen(p->top));
    if (out)
        Fill(p, e, out);
    return 1;
}

// Looks the tree's top key up again.
int LookupTop(TreeObject_t* tree, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    if (p->topLength == 0)
        return 0;
    char top[kTopSize];
    std::memcpy(top, p->top, sizeof top);
    return Lookup(tree, nullptr, top, out);
}

// One step back inside the tree; leaving it puts the cursor before it.
int StepBack(TreeObject_t* tree, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    BtreeEntry_t e{};
    if (!p->btree.Prev(&p->btree, &e) || !Inside(p, e)) {
        p->state = kBefore;
        return 0;
    }
    if (out)
        Fill(p, e, out);
    return 1;
}

// Walks forward past the tree's last entry (cursor state 1 afterwards, or
// wherever a failed Lookup of the top key leaves it). Answers true when the
// walk met the end of the file: the B-tree then still stands on the tree's
// last entry instead of on the key after it.
bool WalkPastEnd(TreeObject_t* tree) {
    LocalTreeData_t* p = Data(tree);
    if (p->state == kBefore && !LookupTop(tree, nullptr))
        return false;
    BtreeEntry_t e{};
    bool more = false;
    while ((more = p->btree.Next(&p->btree, &e) != 0) && Inside(p, e)) {
    }
    p->state = kPast;
    return !more;
}

// The tree's last entry after WalkPastEnd: one step back from the key after
// the tree, or the entry the B-tree stands on at the end of the file.
int LastEntry(TreeObject_t* tree, bool atFileEnd, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    p->state = kOn;
    if (!atFileEnd)
        return StepBack(tree, out);
    BtreeEntry_t e{};
    if (!p->btree.Curr(&p->btree, &e) || !Inside(p, e)) {
        p->state = kBefore;
        return 0;
    }
    if (out)
        Fill(p, e, out);
    return 1;
}

int Next(TreeObject_t* tree, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    if (p->state == kBefore)
        return LookupTop(tree, out);
    BtreeEntry_t e{};
    if (!p->btree.Next(&p->btree, &e) || !Inside(p, e)) {
        p->state = kPast;
        return 0;
    }
    if (out)
        Fill(p, e, out);
    return 1;
}

int Prev(TreeObject_t* tree, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    if (p->state == kPast) {
        // From past the end: find the end of the tree again, then its last
        // entry.
        p->state = kOn;
        StepBack(tree, nullptr);
        return LastEntry(tree, WalkPastEnd(tree), out);
    }
    return StepBack(tree, out);
}

int Last(TreeObject_t* tree, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    if (p->state == kPast)
        p->state = kOn;
    StepBack(tree, nullptr);
    LastEntry(tree, WalkPastEnd(tree), out);
    return 1;
}

int First(TreeObject_t* tree, TreeEntry_t* out) {
    return LookupTop(tree, out);
}

u32 Curr(TreeObject_t* tree, TreeEntry_t* out) {
    LocalTreeData_t* p = Data(tree);
    if (p->topLength == 0) {
        if (out)
            std::memset(out, 0, sizeof *out);
        return 0;
    }
    if (out)
        *out = p->current;
    return p->topLength;
}

// ---- life ----------------------------------------------------------------------------

void Activate(TreeObject_t* tree) {
    if (!CoreFirstActivation(&tree->activations))
        return;
    LocalTreeData_t* p = Data(tree);
    tree->privateData = p;
    p->btree.Activate(&p->btree);
    TreeScrollerPtrCreate(&p->scroller, tree);
    tree->scroller = &p->scroller;
    p->scroller.Activate(&p->scroller);
}

void DeActivate(TreeObject_t* tree) {
    if (tree->activations == 0 || !CoreLastDeactivation(&tree->activations))
        return;
    LocalTreeData_t* p = Data(tree);
    p->btree.DeActivate(&p->btree);
    p->topLength = 0;
    p->scroller.DeActivate(&p->scroller);
    p->scroller.Destroy(&p->scroller);
    tree->scroller = nullptr;
    tree->privateData = nullptr;
}

void Destroy(TreeObject_t* tree) {
    if (!tree->privateHandle)
        return;
    while (tree->activations > 0)
        DeActivate(tree);
    LocalTreeData_t* p = Data(tree);
    p->btree.Destroy(&p->btree);
    if (p->textOpen)
        p->text.Close(&p->text);
    if (p->textMade)
        p->text.Destroy(&p->text);
    mmFree(tree->privateHandle);
    tree->privateHandle = nullptr;
    tree->privateData = nullptr;
}

// ---- the null tree -------------------------------------------------------------------

void NullLife(TreeObject_t*) {}
int NullLookup(TreeObject_t*, const char*, const char*, TreeEntry_t*) {
    return 0;
}
int NullMove(TreeObject_t*, TreeEntry_t*) {
    return 0;
}
u32 NullCurr(TreeObject_t*, TreeEntry_t* out) {
    if (out)
        std::memset(out, 0, sizeof *out);
    return 0;
}

constexpr TreeObject_t kNullTree = {NullLife, NullLife, NullLife, NullLookup, NullMove,
                                    NullMove, NullMove, NullMove, NullCurr,   nullptr,
                                    nullptr,  nullptr,  0};
constexpr TreeObject_t kLocalTree = {Activate, DeActivate, Destroy, Lookup,  First,   Last, Next,
                                     Prev,     Curr,       nullptr, nullptr, nullptr, 0};

// Opens the tree's files into the private block; false with the error set.
bool OpenFiles(LocalTreeData_t* p, ConfigObject_t* config) {
    StndBtreePtrCreate(&p->btree, ThesSetting(config, CFG_38_TREE_NUMBERS), BTREE_KIND_TERM);
    if (LastErrorCode() > ERR_WARNING)
        return false;
    const char* textPath = ThesSetting(config, CFG_39_TREE_TEXTS);
    if (!textPath) {
        SetError(ERR_SETTING_MISSING, CFG_39_TREE_TEXTS);
        return false;
    }
    ThesCopy(p->textPath, sizeof p->textPath, textPath);
    VXFilePtrCreate(&p->text, textPath);
    p->textMade = 1;
    if (!p->text.Open(&p->text)) {
        if (LastErrorCode() <= ERR_WARNING)
            SetError(ERR_OPEN_FILE, textPath);
        return false;
    }
    p->textOpen = 1;
    return true;
}

}  // namespace

void LocalTreeActivate(TreeObject_t* tree) {
    Activate(tree);
}
void LocalTreeDeActivate(TreeObject_t* tree) {
    DeActivate(tree);
}
void LocalTreeDestroy(TreeObject_t* tree) {
    Destroy(tree);
}
int LocalTreeLookup(TreeObject_t* tree, const char* reserved, const char* key, TreeEntry_t* out) {
    return Lookup(tree, reserved, key, out);
}
int LocalTreeFirst(TreeObject_t* tree, TreeEntry_t* out) {
    return First(tree, out);
}
int LocalTreeLast(TreeObject_t* tree, TreeEntry_t* out) {
    return Last(tree, out);
}
int LocalTreeNext(TreeObject_t* tree, TreeEntry_t* out) {
    return Next(tree, out);
}
int LocalTreePrev(TreeObject_t* tree, TreeEntry_t* out) {
    return Prev(tree, out);
}
u32 LocalTreeCurr(TreeObject_t* tree, TreeEntry_t* out) {
    return Curr(tree, out);
}

mmHandle LocalTreeCreate(ConfigObject_t* config) {
    ConfigActivate(config);
    TreeObject_t* tree = nullptr;
    if (!ThesSetting(config, CFG_38_TREE_NUMBERS)) {
        mmHandle handle = CoreHandleCreate(&tree, kNullTree, kCategory);
        ConfigDeActivate(config);
        return handle;
    }
    mmHandle handle = CoreHandleCreate(&tree, kLocalTree, kCategory);
    tree->privateHandle = mmAlloc(sizeof(LocalTreeData_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LocalTreeData_t* p = Data(tree);
    std::memset(p, 0, sizeof *p);
    StndBtreeEmptyPtrCreate(&p->btree);
    const bool ok = OpenFiles(p, config) && LastErrorCode() <= ERR_WARNING;
    if (ok)
        ConfigStoreNumericValue(config, CFG_BANG03_TREES, 1);
    ConfigDeActivate(config);
    if (!ok) {
        Destroy(tree);
        mmFree(handle);
        return nullptr;
    }
    return handle;
}
