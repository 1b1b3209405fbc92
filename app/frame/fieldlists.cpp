/*
 * Shows the fields of an open database session in a dialog's list box. The source answers the
 * model's questions about the session and its members, the model makes rows from the answers, and
 * the handler copies them into the control in the same order. A list index is therefore also an
 * index into the model's rows; selection, labels and help rely on that, so Fill has to run before
 * them. Without a session the source answers questions about it with null, 0 or empty text.
 */
#include "app/frame/fieldlists.h"

#include <windows.h>

#include "app/frame/dbhelp.h"
#include "app/frame/msgbox.h"
#include "app/frame/session.h"
#include "core/dbfiles/fieldtable.h"
#include "core/search/virtualdb.h"

namespace {

// Where the rows of indent levels 1-5 start, in characters of the list's
// font (level 0 at the left edge).
constexpr int kIndentChars[] = {0, 3, 6, 9, 12, 15};
constexpr int kCharWidth = 4;  // pixels of one character step

FieldTableObject_t* TableOf(VirtualDatabase_t* record) {
    return record ? record->fieldTable : nullptr;
}

}  // namespace

// ---- the session as the lists read it ----------------------------------------------------------

uiSessionFieldSource::uiSessionFieldSource(vxApp* app, uiDatabaseSession* session)
    : app_(app), session_(session) {}

FieldTableObject_t* uiSessionFieldSource::SessionTable() {
    return session_ ? TableOf(session_->GetRecord()) : nullptr;
}

unsigned uiSessionFieldSource::MemberCount() {
    return session_ ? session_->GetDistinctMembers()->Count() : 0;
}

FieldTableObject_t* uiSessionFieldSource::MemberTable(unsigned member) {
    uiMemberInfo* info = session_ ? session_->GetDistinctMembers()->Get(member) : nullptr;
    return info ? TableOf(info->GetRecord()) : nullptr;
}

std::string uiSessionFieldSource::MemberName(unsigned member) {
    const char* name = session_ ? session_->GetDistinctMembers()->GetName(member) : nullptr;
    return name ? name : "";
}

std::string uiSessionFieldSource::MemberTitle(unsigned member) {
    const char* title = session_ ? session_->GetDistinctMembers()->GetTitle(member) : nullptr;
    return title ? title : "";
}

long uiSessionFieldSource::SessionInfoNumber(const char* tag) {
    return session_ ? session_->GetInfoNumber(tag) : 0;
}

std::string uiSessionFieldSource::Text(int number) {
    return app_ ? FormatResourceMessage(app_, number) : "";
}

// ---- the list -----------------------------------------------------------------------------------

uiFieldListHandler::uiFieldListHandler(vxApp* app, vxDialogWindow* dialog, int id,
                                       uiDatabaseSession* session, uiFieldListKind kind)
    : lhListHandler(app, dialog, id),
      session_(session),
      source_(std::make_unique<uiSessionFieldSource>(app, session)),
      model_(std::make_unique<uiFieldListModel>(*source_, kind)) {
    if (kind == uiFieldListKind::kRestriction)
        model_->SetSearchAllGroups(true);
}

uiFieldListHandler::~uiFieldListHandler() = default;

// The list is emptied before the session is checked, so a session without a field table leaves an
// empty control instead of old rows.
void uiFieldListHandler::Fill() {
    Reset();
    if (!session_ || !source_->SessionTable())
        return;
    std::vector<int> indents;
    // Levels become pixel positions: level 1 is 3 * 4 = 12, level 5 is 15 * 4 = 60.
    for (int chars : kIndentChars)
        indents.push_back(chars * kCharWidth);
    SetIndentPositions(indents);
    model_->Build();
    RedrawOff();
    for (const uiFieldRow& row : model_->Rows())
        AddString(row.kind, row.indent, row.text.c_str(), row.data);
    RedrawOn();
}

std::vector<unsigned> uiFieldListHandler::Selected() {
    std::vector<unsigned> rows;
    for (int index : GetSelections())
        rows.push_back(static_cast<unsigned>(index));
    return rows;
}

std::string uiFieldListHandler::GetSelectionText(int mode) {
    return model_->GetSelectionText(Selected(), mode);
}

std::string uiFieldListHandler::GetLabel() {
    return model_->GetLabel(Selected());
}

// The model turns the text into row numbers, which are selected here one by one; the first of them
// is scrolled to the top. When none matches, the old selection is still gone and the list is not
// scrolled.
int uiFieldListHandler::SelectFromText(const char* text) {
    ClearSelections();
    const std::vector<unsigned> rows = model_->SelectFromText(text);
    for (unsigned row : rows)
        Select(static_cast<int>(row), true);
    if (!rows.empty())
        SetFirstVisible(static_cast<int>(rows.front()));
    return static_cast<int>(rows.size());
}

void uiFieldListHandler::ShowFieldHelp(int row) {
    const std::vector<uiFieldRow>& rows = model_->Rows();
    int shown = 0;
    if (session_ && row >= 0 && static_cast<std::size_t>(row) < rows.size() &&
        rows[static_cast<std::size_t>(row)].IsField()) {
        const uiFieldRow& field = rows[static_cast<std::size_t>(row)];
        uiMemberList* members = session_->GetDistinctMembers();
        const unsigned group = field.Group();
        // A member's field asks that member; a session-wide field the first
        // member that has help for it.
        const unsigned first = group < kGroupUniversal ? group : 0;
        // Group 2 gives the range 2 to 3, just that member; a session-wide group with four members
        // gives 0 to 4. A ShowHelp that answers 0 lets the loop go on to the next member.
        const unsigned last = group < kGroupUniversal ? group + 1 : members->Count();
        for (unsigned m = first; m < last && !shown; ++m) {
            uiMemberInfo* member = members->Get(m);
            std::string key;
            if (!member || !member->GetFieldSet() ||
                !member->GetFieldSet()->GetHelpKey(field.shortName.c_str(), key))
                continue;
            uiDatabaseHelp* help = member->GetHelp();
            // Help of kind 0 is accepted for a member's own field but passed over for a
            // session-wide one, where a later member may have another kind.
            if (!help || (group >= kGroupUniversal && help->GetKind() == 0))
                continue;
            // The key lives in this pass of the loop, so its pointer is good for the length of the
            // call.
            shown = help->ShowHelp(GetParent(), HELP_KEY, reinterpret_cast<uptr>(key.c_str()));
        }
    }
    if (!shown)
        uiMessageBox(app_, GetParent(), kMsgWarning, 0, kMsgNoFieldHelp);
}
