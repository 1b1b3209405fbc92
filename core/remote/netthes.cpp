// The thesaurus of a database opened on a server: it holds the remote
// permuted index, term detail, term tree and subheading table and publishes
// them while it is active. Without "!01" it has no term detail and without
// "!03" no tree (their pointers stay null, as for any thesaurus that lacks
// one).
#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handle.h"

namespace {

constexpr u32 kCategory = 1;

struct NetThesaurus {
    mmHandle permuted;
    mmHandle subheadings;
    mmHandle termDetail;  // null without "!01"
    mmHandle tree;        // null without "!03"
};

NetThesaurus* S(ThesaurusObject_t* th) {
    return static_cast<NetThesaurus*>(mmLock(th->privateHandle));
}

void Activate(ThesaurusObject_t* th) {
    if (!CoreFirstActivation(&th->activations))
        return;
    NetThesaurus* s = S(th);
    th->privateData = s;
    th->permuted = static_cast<PermutedObject_t*>(s->permuted);
    th->subheadings = static_cast<SubheadingObject_t*>(s->subheadings);
    th->termDetail = static_cast<TermDetailObject_t*>(s->termDetail);
    th->tree = static_cast<TreeObject_t*>(s->tree);
    th->subheadings->Activate(th->subheadings);
    if (th->tree != nullptr)
        th->tree->Activate(th->tree);
    if (th->termDetail != nullptr)
        th->termDetail->Activate(th->termDetail);
    th->permuted->Activate(th->permuted);
}

void DeActivate(ThesaurusObject_t* th) {
    if (th->activations == 0 || !CoreLastDeactivation(&th->activations))
        return;
    th->permuted->DeActivate(th->permuted);
    if (th->termDetail != nullptr)
        th->termDetail->DeActivate(th->termDetail);
    if (th->tree != nullptr)
        th->tree->DeActivate(th->tree);
    th->subheadings->DeActivate(th->subheadings);
    th->termDetail = nullptr;
    th->tree = nullptr;
    th->permuted = nullptr;
    th->subheadings = nullptr;
    th->privateData = nullptr;
}

void Destroy(ThesaurusObject_t* th) {
    if (th->privateHandle == nullptr)
        return;
    while (th->activations > 0)
        DeActivate(th);
    NetThesaurus* s = S(th);
    CoreHandleDestroy<PermutedObject_t>(s->permuted);
    CoreHandleDestroy<SubheadingObject_t>(s->subheadings);
    CoreHandleDestroy<TermDetailObject_t>(s->termDetail);
    CoreHandleDestroy<TreeObject_t>(s->tree);
    mmFree(th->privateHandle);
    th->privateHandle = nullptr;
}

int IsTerm(ThesaurusObject_t* th, const char* text) {
    mmHandle termDetail = S(th)->termDetail;
    return termDetail != nullptr ? NetTermDetailIsTerm(termDetail, text) : 0;
}

// The components are the remote database's own, reached through the state.
constexpr ThesaurusObject_t kTemplate = {
    Activate, DeActivate, Destroy, IsTerm,  nullptr, nullptr, nullptr,
    nullptr,  0,          nullptr, nullptr, 0,       {},      {},
};

}  // namespace

mmHandle NetThesaurusCreate(NetDBPrivate* database) {
    ThesaurusObject_t* th = nullptr;
    mmHandle handle = CoreHandleCreate(&th, kTemplate, kCategory);
    th->privateHandle = mmAlloc(sizeof(NetThesaurus), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetThesaurus* s = S(th);
    s->permuted = NetPermutedCreate(database);
    s->subheadings = NetSubheadingCreate(database);
    if (ConfigGetNumericValue(database->configLocked, CFG_BANG01_THESAURUS, 0) != 0)
        s->termDetail = NetTermDetailCreate(database);
    if (ConfigGetNumericValue(database->configLocked, CFG_BANG03_TREES, 0) != 0)
        s->tree = NetTreeCreate(database);
    return handle;
}
