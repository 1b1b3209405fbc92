// What the thesaurus classes share: the database's thesaurus, a context
// keeping one of its parts (tree, permuted index) active, and texts taken
// from the fixed fields the thesaurus fills.
#pragma once

#include <cstring>

#include "core/dbfiles/thesobj.h"
#include "wrap/database.h"

// The text of a fixed field, which a full field leaves without its NUL.
inline prString core_BoundedText(const char* text, unsigned size) {
    return prString(text, static_cast<int>(strnlen(text, size)));
}

// The database's thesaurus; null when the database has none.
inline ThesaurusObject_t* core_ThesaurusOf(core_Database* database) {
    if (!database || !database->GetDatabaseInfo().HasThesaurus())
        return nullptr;
    return core_ComponentOf(database, &VirtualDatabase_t::thesaurus);
}

// A context over the thesaurus and one of its parts, named by its member.
// The first activation activates both, the last deactivation deactivates
// both; each activation fetches the part again. Without a thesaurus (or
// without the part) the part is null.
template <class Part, Part* ThesaurusObject_t::*Member>
class core_ThesaurusPartContext : public core_Context {
  public:
    explicit core_ThesaurusPartContext(core_Database* database) : core_Context(database) {
        core_ThesaurusPartContext::pActivate();
    }
    ~core_ThesaurusPartContext() override { core_ThesaurusPartContext::pDeActivate(); }

  protected:
    int pActivate() override {
        const int was = core_Context::pActivate();
        if (was == 0) {
            thesaurus_ = core_ThesaurusOf(database_);
            if (thesaurus_)
                thesaurus_->Activate(thesaurus_);
        }
        part_ = thesaurus_ ? thesaurus_->*Member : nullptr;
        if (was == 0 && part_)
            part_->Activate(part_);
        return was;
    }
    int pDeActivate() override {
        const int left = core_Context::pDeActivate();
        if (left == 0 && thesaurus_) {
            if (part_)
                part_->DeActivate(part_);
            thesaurus_->DeActivate(thesaurus_);
            part_ = nullptr;
            thesaurus_ = nullptr;
        }
        return left;
    }

    Part* part_ = nullptr;

  private:
    ThesaurusObject_t* thesaurus_ = nullptr;
};
