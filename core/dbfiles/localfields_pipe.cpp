// The field help pipe of local field tables, and the field-list callback of
// the data-field provider interface.
#include <cstring>
#include <string>

#include "core/dbfiles/localfields.h"
#include "core/dbfiles/localfields_internal.h"
#include "core/runtime/handle.h"
#include "core/runtime/testreset.h"

using namespace localfields;

namespace {

// Serves the help text of the field that is current in a field table, and adds a caller's record
// to such a table. A read finds the current field's topic in the help object, remembers the
// field's name and passes the read on to the help's own text pipe. The help is reached through the
// calls copied into gHelp; without them a read answers 0. The pipe must be activated before it is
// read, since the first activation opens the help.
constexpr u32 kPipeCategory = 13;
constexpr u32 kStateCategory = 13;

FieldHelpAccess gHelp;
bool gHaveHelp = false;

struct FieldPipeState {
    FieldTableObject_t* table;
    DatabaseHelpObject_t* help;
    PipeObject_t* helpPipe;               // the help's text pipe once activated
    char current[FIELD_SHORT_NAME_SIZE];  // the field whose topic is selected
};

FieldPipeState* State(PipeObject_t* pipe) {
    return static_cast<FieldPipeState*>(pipe->state);
}

// Only the step from 0 to 1 opens the help; nested activations just count. The remembered name is
// cleared then, so the first read has to select a topic.
int PipeActivate(PipeObject_t* pipe) {
    if (pipe->activations++ == 0) {
        FieldPipeState* s = State(pipe);
        s->current[0] = 0;
        if (gHaveHelp && s->help) {
            gHelp.activate(s->help);
            s->helpPipe = gHelp.textPipe(s->help);
        }
    }
    return static_cast<int>(pipe->activations);
}

int PipeDeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0)
        return 0;
    if (--pipe->activations == 0) {
        FieldPipeState* s = State(pipe);
        s->current[0] = 0;
        // With no access installed at activation, helpPipe stayed null and the help was not
        // activated, so there is nothing to give back.
        if (gHaveHelp && s->help && s->helpPipe)
            gHelp.deactivate(s->help);
        s->helpPipe = nullptr;
    }
    return static_cast<int>(pipe->activations);
}

void PipeDestroy(PipeObject_t* pipe) {
    if (pipe->stateHandle)
        mmFree(pipe->stateHandle);
    pipe->stateHandle = nullptr;
    pipe->state = nullptr;
}

u32 ReadHelp(FieldPipeState* s, i32 position, void* buffer, u32 count) {
    PipeObject_t* p = s->helpPipe;
    return p ? p->Read(p, position, buffer, count) : 0;
}

u32 PipeRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    FieldPipeState* s = State(pipe);
    if (!s || pipe->activations == 0 || !gHaveHelp || !s->helpPipe)
        return 0;
    const FieldInfo_t* field = s->table ? s->table->current : nullptr;
    if (!field)
        return 0;
    // The topic is already selected, so further reads of the same field skip the keyword lookup.
    if (s->current[0] && std::strncmp(s->current, field->shortName, sizeof s->current) == 0)
        return ReadHelp(s, position, buffer, count);
    std::string keyword = "zzfield-" + std::string(field->shortName);
    i32 k = gHelp.lookupKeyword(s->help, keyword.c_str());
    if (k < 0)
        return 0;
    // Recorded only once the keyword is found: a failed lookup leaves both the name and the
    // selected topic as they were, so the two still agree.
    CopyFixed(s->current, sizeof s->current, field->shortName);
    gHelp.getTopic(s->help, gHelp.keywordTopic(s->help, k, 0));
    return ReadHelp(s, position, buffer, count);
}

const void* PipeMap(PipeObject_t*, i32, u32* length) {
    if (length)
        *length = 0;
    return nullptr;
}

}  // namespace

void FieldHelpAccessSet(const FieldHelpAccess* access) {
    // The pipe tests this flag before it calls through gHelp.
    gHaveHelp = access != nullptr;
    gHelp = access ? *access : FieldHelpAccess{};
}

void LocalFieldsResetForTests() {
    FieldHelpAccessSet(nullptr);
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, LocalFieldsResetForTests);

mmHandle LocalFieldTablePipeCreate(FieldTableObject_t* table, DatabaseHelpObject_t* help) {
    static constexpr PipeObject_t kPipe = {
        PipeActivate, PipeDeActivate, PipeDestroy, PipeRead, PipeMap, nullptr, nullptr, 0,
    };
    PipeObject_t* pipe = nullptr;
    mmHandle h = CoreHandleCreate(&pipe, kPipe, kPipeCategory);
    pipe->stateHandle = mmAlloc(sizeof(FieldPipeState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    pipe->state = pipe->stateHandle;
    State(pipe)->table = table;
    State(pipe)->help = help;
    table->Activate(table);
    GenericGiveFieldTableAPipe(table, h);
    table->DeActivate(table);
    return h;
}

int LocalDatabaseFieldListCallback(FieldTableObject_t* table, const char* fieldName,
                                   FieldInfo_t* record) {
    if (!table || !fieldName || !record)
        return 0;
    table->Activate(table);
    u32 n = table->Lookup(table, "", 0);
    int found = 0;
    for (u32 i = 0; i < n && !found; ++i) {
        FieldInfo_t* f = table->Skipto(table, i);
        if (!f || std::strcmp(f->shortName, fieldName) != 0)
            continue;
        record->position = f->position + 1;
        if (!record->displayName[0])
            CopyFixed(record->displayName, sizeof record->displayName, record->shortName);
        if (!record->longName[0])
            CopyFixed(record->longName, sizeof record->longName, record->shortName);
        // If Lookup answered 12 and the named field has position 4, the record gets position 5 and
        // 13 as both numbers.
        record->firstNumber = record->lastNumber = n + 1;
        table->AddField(table, record);
        // Ends the loop, so the table is not walked on after AddField has changed it.
        found = 1;
    }
    table->DeActivate(table);
    return found;
}
