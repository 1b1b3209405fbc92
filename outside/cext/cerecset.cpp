#include "outside/cext/cerecset.h"

#include <algorithm>
#include <string>

#include "wrap/record.h"

ceRecordSet::ceRecordSet(core_RecordArray* array, ceMarkedRecordSet* marked, int owns)
    : array_(array), owns_(array && owns), marked_(marked), supplier_(new ceKRTSupplier(nullptr)) {
    if (!array_)
        return;
    if (core_Database* database = array_->GetDatabase())
        databases_.push_back(database);
    field_list_ = array_->GetFieldList();
    if (field_list_.IsEmpty())
        SetFieldList(nullptr);
    if (array_->GetMarkupLevel() != 0xFFFFFFFFu)
        markup_ = array_->GetMarkupLevel();
    else
        array_->SetMarkupLevel(markup_);
}

ceRecordSet::ceRecordSet(const ceRecordSet& source)
    : marked_(source.marked_),
      field_list_(source.field_list_),
      markup_(source.markup_),
      supplier_(new ceKRTSupplier(nullptr)),
      databases_(source.databases_) {
    if (!source.array_)
        return;
    array_ = source.array_->NewCopy();
    owns_ = array_ != nullptr;
    if (array_) {
        array_->SetFieldList(field_list_);
        array_->SetMarkupLevel(markup_);
    }
}

ceRecordSet::~ceRecordSet() {
    if (owns_)
        delete array_;
}

unsigned long ceRecordSet::GetCount() {
    if (!array_)
        return 0;
    const unsigned long count = array_->GetCount();
    return count == core_RecordArray::kNone ? 0 : count;
}

unsigned long ceRecordSet::CountRecords() {
    if (!array_)
        return 0;
    const unsigned long count = array_->CountRecords();
    return count == core_RecordArray::kNone ? 0 : count;
}

unsigned long ceRecordSet::TranslateRelative(unsigned long record) {
    return array_ ? array_->TranslateRelative(record) : record;
}

int ceRecordSet::PositionAtRecord(unsigned long record) {
    LeaveField();
    current_ = nullptr;
    record_ = cNONE;
    if (record == cNONE || record >= GetCount())
        return 0;
    current_ = &(*array_)[record];
    record_ = record;
    GetDatabaseIndex();
    return 1;
}

core_Field* ceRecordSet::PositionAtField(unsigned index) {
    LeaveField();
    if (!current_ || index == cNO_FIELD || index >= CountFields())
        return nullptr;
    core_RecordField& field = current_->Skipto(index);
    if (!field.AtValidField())
        return nullptr;
    field_ = index;
    TakeText();
    return field.GetField();
}

int ceRecordSet::PositionAtField(const char* shortName) {
    LeaveField();
    if (!current_ || !shortName || !*shortName)
        return 0;
    core_RecordField& field = current_->Skipto(shortName);
    if (!field.AtValidField())
        return 0;
    field_ = field.GetRelativePosition();
    TakeText();
    return 1;
}

unsigned long ceRecordSet::GetRecNum() {
    return current_ ? current_->GetRecordNumber() : 0;
}

unsigned ceRecordSet::GetDatabaseIndex() {
    core_Database* database = current_ ? current_->GetDatabase() : nullptr;
    if (!database)
        return 0;
    auto found = std::find(databases_.begin(), databases_.end(), database);
    if (found != databases_.end())
        return static_cast<unsigned>(found - databases_.begin());
    databases_.push_back(database);
    return static_cast<unsigned>(databases_.size() - 1);
}

core_Database* ceRecordSet::GetDatabase(unsigned index) {
    if (index == cFIRST_DATABASE)
        return databases_.empty() ? (array_ ? array_->GetDatabase() : nullptr) : databases_[0];
    return index < databases_.size() ? databases_[index] : nullptr;
}

const FieldInfo_t* ceRecordSet::GetFieldInfo() {
    if (!current_ || field_ == cNO_FIELD)
        return nullptr;
    core_Field* field = current_->GetCurrent().GetField();
    return field ? field->GetCoreObject() : nullptr;
}

unsigned ceRecordSet::CountFields() {
    return current_ ? current_->CountFields() : 0;
}

unsigned ceRecordSet::CountReferenceFields() {
    if (!current_)
        return 0;
    // Counting walks the record's fields: the current field is left.
    LeaveField();
    return current_->CountReferenceFields();
}

ceTextSupplier* ceRecordSet::GetTextSupplier() {
    return supplier_.get();
}

prString ceRecordSet::EveryField() {
    core_Database* database = GetDatabase();
    if (!database)
        return prString("");
    core_FieldTable table(database);
    const unsigned count = table.Lookup(prString(""), 1);
    std::string names;
    for (unsigned i = 0; i < count; ++i) {
        core_Field& field = table.Skipto(i);
        if (field.IsFieldSet() || field.GetShortName().IsEmpty())
            continue;
        if (!names.empty())
            names += ',';
        names += field.GetShortName().GetPtr();
    }
    return prString(names.c_str());
}

void ceRecordSet::SetFieldList(const char* list) {
    LeaveField();
    field_list_ = list && *list ? prString(list) : EveryField();
    if (array_)
        array_->SetFieldList(field_list_);
    if (current_)
        current_->SetFieldList(field_list_);
}

void ceRecordSet::SetMarkupLevel(unsigned level) {
    LeaveField();
    markup_ = level;
    if (array_)
        array_->SetMarkupLevel(level);
    if (current_)
        current_->SetMarkupLevel(level);
}

ceRecordSet::MarkStatus ceRecordSet::IsMarked(unsigned, unsigned long, const char*, unsigned) {
    return Unmarked;
}

void ceRecordSet::LeaveField() {
    field_ = cNO_FIELD;
    supplier_->Read(nullptr, markup_);
}

void ceRecordSet::TakeText() {
    supplier_->Read(&current_->GetCurrent(), markup_);
}
