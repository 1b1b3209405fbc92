// The thesaurus of a database opened on a server: it holds the remote
// permuted index and subheading table and publishes them while it is
// active. The server's term detail and term tree are not read yet: a remote
// thesaurus has neither (their pointers stay null, as for a thesaurus that
// lacks them), and IsTerm answers 0.
#include "core/dbfiles/thesobj.h"
#include "core/remote/netdb.h"
#include "core/runtime/handle.h"

namespace {

constexpr u32 kCategory = 1;

struct NetThesaurus {
    mmHandle permuted;
    mmHandle subheadings;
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
    th->subheadings->Activate(th->subheadings);
    th->permuted->Activate(th->permuted);
}

void DeActivate(ThesaurusObject_t* th) {
    if (th->activations == 0 || !CoreLastDeactivation(&th->activations))
        return;
    th->permuted->DeActivate(th->permuted);
    th->subheadings->DeActivate(th->subheadings);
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
    mmFree(th->privateHandle);
    th->privateHandle = nullptr;
}

int IsTerm(ThesaurusObject_t*, const char*) {
    return 0;
}

}  // namespace

mmHandle NetThesaurusCreate(NetDBPrivate* database) {
    ThesaurusObject_t t{};
    t.Activate = Activate;
    t.DeActivate = DeActivate;
    t.Destroy = Destroy;
    t.IsTerm = IsTerm;
    ThesaurusObject_t* th = nullptr;
    mmHandle handle = CoreHandleCreate(&th, t, kCategory);
    th->privateHandle = mmAlloc(sizeof(NetThesaurus), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetThesaurus* s = S(th);
    s->permuted = NetPermutedCreate(database);
    s->subheadings = NetSubheadingCreate(database);
    return handle;
}
