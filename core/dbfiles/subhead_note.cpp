// The subheading note pipe: the help note of the subheading last handed
// out, read from its note record in the thesaurus record text file, or else
// from the topic of the help files (help over a text index, dbhelp.h) titled
// by its code.
#include <cstdio>
#include <cstring>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/subhead.h"
#include "core/dbfiles/subhead_internal.h"
#include "core/dbfiles/termdetail.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/util.h"

namespace {

SubheadingData_t* DataOf(PipeObject_t* pipe) {
    return static_cast<SubheadingData_t*>(pipe->state);
}

TermDetailObject_t* NoteTermDetail(SubheadingData_t* p) {
    return static_cast<TermDetailObject_t*>(p->noteTermDetail);
}

// The note record's first descriptive field, or null.
PipeObject_t* RecordSource(SubheadingData_t* p) {
    if (p->noteOffset == 0)
        return nullptr;
    if (!p->noteTermDetail) {
        p->noteTermDetail = SubheadTermDetailCreate(p->noteConfig);
        if (!p->noteTermDetail)
            return nullptr;
        NoteTermDetail(p)->Activate(NoteTermDetail(p));
    }
    TermDetailObject_t* td = NoteTermDetail(p);
    char key[16];
    std::snprintf(key, sizeof key, "#%lu", static_cast<unsigned long>(p->noteOffset));
    if (!td->Lookup(td, nullptr, key, nullptr) || td->CountDescriptiveField(td) == 0)
        return nullptr;
    td->SetDescriptiveField(td, 0, nullptr);
    return td->textPipe;
}

DatabaseHelpObject_t* NoteHelp(SubheadingData_t* p) {
    return static_cast<DatabaseHelpObject_t*>(p->noteHelp);
}

// The topic of the help files titled by the code (any case, blanks after
// the title ignored), or null.
PipeObject_t* HelpSource(SubheadingData_t* p) {
    if (!p->noteHelp) {
        p->noteHelp = p->nursing
                          ? PCDBHelpCreate(SUBHEAD_NURSING_HELP_FILE, SUBHEAD_NURSING_HELP_DOCUMENT)
                          : PCDBHelpCreate(SUBHEAD_HELP_FILE, SUBHEAD_HELP_DOCUMENT);
        if (!p->noteHelp)
            return nullptr;
        NoteHelp(p)->Activate(NoteHelp(p));
    }
    DatabaseHelpObject_t* help = NoteHelp(p);
    const u32 topics = help->CountTopics(help);
    for (u32 t = 0; t < topics; ++t) {
        HelpTopicInfo_t info{};
        if (help->GetTopic(help, t, &info) == 0)
            continue;
        char title[sizeof info.title + 1];
        ThesCopyN(title, sizeof title, info.title, sizeof info.title);
        for (size_t n = std::strlen(title); n > 0 && title[n - 1] == ' ';)
            title[--n] = 0;
        if (ut_stricmp(title, p->noteCode) == 0)
            return help->pipe;  // the topic just selected
    }
    return nullptr;
}

PipeObject_t* Source(SubheadingData_t* p) {
    if (!p->noteSource && p->noteCode[0]) {
        p->noteSource = RecordSource(p);
        if (!p->noteSource)
            p->noteSource = HelpSource(p);
    }
    return p->noteSource;
}

void ReleaseReaders(SubheadingData_t* p) {
    p->noteSource = nullptr;
    p->noteCode[0] = 0;
    if (p->noteTermDetail) {
        TermDetailObject_t* td = NoteTermDetail(p);
        td->DeActivate(td);
        td->Destroy(td);
        mmFree(p->noteTermDetail);
        p->noteTermDetail = nullptr;
    }
    if (p->noteHelp) {
        DatabaseHelpObject_t* help = NoteHelp(p);
        help->DeActivate(help);
        help->Destroy(help);
        mmFree(p->noteHelp);
        p->noteHelp = nullptr;
    }
}

int Activate(PipeObject_t* pipe) {
    return static_cast<int>(++pipe->activations);
}

int DeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0)
        return 0;
    if (--pipe->activations == 0)
        ReleaseReaders(DataOf(pipe));
    return static_cast<int>(pipe->activations);
}

void Destroy(PipeObject_t*) {}

u32 Read(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    PipeObject_t* source = Source(DataOf(pipe));
    return source ? source->Read(source, position, buffer, count) : 0;
}

const void* Map(PipeObject_t* pipe, i32 position, u32* length) {
    PipeObject_t* source = Source(DataOf(pipe));
    if (!source) {
        if (length)
            *length = 0;
        return nullptr;
    }
    return source->Map(source, position, length);
}

// The note's pipe reads the subheading data it is given as its state.
constexpr PipeObject_t kNotePipe = {Activate, DeActivate, Destroy, Read, Map, nullptr, nullptr, 0};

}  // namespace

void SubheadNotePipeInit(PipeObject_t* pipe, SubheadingData_t* data) {
    *pipe = kNotePipe;
    pipe->state = data;
}

void SubheadNoteRelease(SubheadingData_t* data) {
    ReleaseReaders(data);
}
