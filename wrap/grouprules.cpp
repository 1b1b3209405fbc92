/*
 * Builds a group's configuration items out of its members' by reading texts, joining them without
 * repeats and storing the result back in the group. Some rules take one member at a time and
 * extend what the group already holds, so they can run as members arrive; the others take the
 * whole member array and compute their result afresh. The first kind tests for repeats with
 * core_ListHoldsElement, the second by comparing a member's whole text with those of earlier
 * members.
 */
#include "wrap/grouprules.h"

#include <cstring>
#include <initializer_list>

#include "core/runtime/cfgitems.h"

namespace {

// The item's text ("" when absent).
prString Text(const core_Config& config, const char* tag) {
    return prString(config[tag]);
}

// Appends the element after a "," (none before the first).
void Append(prString& list, const prString& element) {
    if (!list.IsEmpty())
        list += ",";
    list += element;
}

bool IsOne(const core_Config& config, const char* tag) {
    const char* value = config[tag];
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

int core_ListHoldsElement(const char* list, const char* element) {
    if (!list || !element)
        return 0;
    const std::size_t n = std::strlen(element);
    for (const char* at = list;;) {
        // Each piece between commas must match in length before its bytes are compared, so a mere
        // prefix fails. After a closing comma one empty piece remains: "01,02," holds "01", "02"
        // and "".
        const char* comma = std::strchr(at, ',');
        const std::size_t length = comma ? static_cast<std::size_t>(comma - at) : std::strlen(at);
        if (length == n && std::strncmp(at, element, n) == 0)
            return 1;
        if (!comma)
            return 0;
        at = comma + 1;
    }
}

void core_GroupTagMergeFields(core_Config& group, core_DBListInfo& member, const char* tag) {
    const char* value = member[tag];
    if (!value)
        return;
    prString suffix(":");
    suffix += Text(member, CFG_L07_FAMILY);
    prString merged = Text(group, tag);
    // The member's elements with their blanks dropped.
    prString element;
    // For set "01", the value "TI, AB,TI" gives "TI:01,AB:01": the blank is dropped, and the
    // second "TI:01" is found in the list being built. The same field from set "02" is kept apart
    // as "TI:02".
    for (const char* c = value;; ++c) {
        if (*c == ' ')
            continue;
        if (*c != ',' && *c != '\0') {
            element.Append(c, 1);
            continue;
        }
        // The terminator closes an element just as a comma does, so the last one is not lost; an
        // empty one after a closing comma adds nothing.
        const bool last = *c == '\0';
        if (!(last && element.IsEmpty())) {
            const prString tagged = element + suffix;
            if (!core_ListHoldsElement(merged.GetPtr(), tagged.GetPtr()))
                Append(merged, tagged);
        }
        element.DestroyBuffer();
        if (last)
            break;
    }
    group.StoreItem(tag, merged.GetPtr());
}

void core_GroupMergeSetId(core_Config& group, core_DBListInfo& member) {
    const prString set = Text(member, CFG_L07_FAMILY);
    if (set.IsEmpty())
        return;
    prString sets = Text(group, CFG_L07_FAMILY);
    if (core_ListHoldsElement(sets.GetPtr(), set.GetPtr()))
        return;
    // Unlike Append, this closes every id with a comma: "01," and "02" become "01,02,".
    sets += set;
    sets += ",";
    group.StoreItem(CFG_L07_FAMILY, sets.GetPtr());
}

void core_GroupMergeThesaurusId(core_Config& group, core_DBListInfo& member) {
    if (member.GetItem(CFG_BANG01_THESAURUS, 0ul) == 0)
        return;
    const char* own = member[CFG_D18_THESAURUS_ID];
    // An absent item and an empty one differ here: a member without an id stores "" only when the
    // group has no item yet, so ids gathered earlier survive.
    const bool groupHas = group.GetItemLength(CFG_D18_THESAURUS_ID) != CONFIG_NO_ITEM;
    if (!own || !*own) {
        if (!groupHas)
            group.StoreItem(CFG_D18_THESAURUS_ID, "");
        return;
    }
    prString ids = Text(group, CFG_D18_THESAURUS_ID);
    if (groupHas && core_ListHoldsElement(ids.GetPtr(), own))
        return;
    Append(ids, prString(own));
    group.StoreItem(CFG_D18_THESAURUS_ID, ids.GetPtr());
}

void core_GroupVocabularyMaps(core_Config& group, core_DBListInfo* const* members, unsigned count) {
    for (const char* tag : {CFG_L26_MAP_TO_FIELDS, CFG_L27_MAP_FROM_FIELDS}) {
        prString joined;
        for (unsigned i = 0; i < count; ++i) {
            const prString text = Text(*members[i], tag);
            if (text.IsEmpty())
                continue;
            bool seen = false;
            for (unsigned j = 0; j < i && !seen; ++j)
                seen = Text(*members[j], tag) == text;
            if (seen)
                continue;
            if (!joined.IsEmpty())
                joined += ", ";
            joined += text;
        }
        // Stored even when no member has a text, so an earlier value does not remain.
        group.StoreItem(tag, joined.GetPtr());
    }
}

namespace {

// Whether an earlier member (one that counts) gave the same text.
template <class TextOf, class Counts>
bool SeenBefore(core_DBListInfo* const* members, unsigned i, TextOf textOf, Counts counts) {
    // Only earlier members that pass counts can make a text a repeat; otherwise a member left out
    // by the caller could hide the first one that matters.
    const prString text = textOf(*members[i]);
    for (unsigned j = 0; j < i; ++j) {
        if (counts(*members[j]) && textOf(*members[j]) == text)
            return true;
    }
    return false;
}

}  // namespace

void core_GroupThesaurusSummary(core_Config& group, core_DBListInfo* const* members,
                                unsigned count) {
    if (!IsOne(group, CFG_BANG01_THESAURUS))
        return;
    auto hasThesaurus = [](core_DBListInfo& m) { return IsOne(m, CFG_BANG01_THESAURUS); };
    // Ids "T1", "T1" and none, the last with code "C3", give the names T1, T1 and C3, so two
    // thesauri are counted.
    auto name = [](core_DBListInfo& m) {
        const prString id = Text(m, CFG_D18_THESAURUS_ID);
        return id.IsEmpty() ? prString(m.GetId()) : id;
    };
    auto d20 = [](core_DBListInfo& m) { return Text(m, CFG_D20_THESAURUS_FIELDS); };
    unsigned without = 0;
    unsigned thesauri = 0;
    prString d20List;
    for (unsigned i = 0; i < count; ++i) {
        if (!hasThesaurus(*members[i])) {
            ++without;
            continue;
        }
        if (!SeenBefore(members, i, name, hasThesaurus))
            ++thesauri;
        const prString value = d20(*members[i]);
        if (!value.IsEmpty() && !SeenBefore(members, i, d20, hasThesaurus))
            Append(d20List, value);
    }
    if (!d20List.IsEmpty())
        group.StoreItem(CFG_D20_THESAURUS_FIELDS, d20List.GetPtr());
    group.StoreItem(CFG_GROUP_THESAURUS_COUNT, static_cast<unsigned long>(thesauri));
    // One member without a thesaurus is enough to withhold the mark, even if the others agree.
    if (thesauri == 1 && without == 0)
        group.StoreItem(CFG_GROUP_SAME_THESAURUS, "1");
}

void core_GroupSetCount(core_Config& group, core_DBListInfo* const* members, unsigned count) {
    auto set = [](core_DBListInfo& m) { return Text(m, CFG_L07_FAMILY); };
    auto every = [](core_DBListInfo&) { return true; };
    unsigned distinct = 0;
    for (unsigned i = 0; i < count; ++i) {
        // A missing set id counts as a value of its own: "01", "" and "01" give 2.
        if (!SeenBefore(members, i, set, every))
            ++distinct;
    }
    group.StoreItem(CFG_GROUP_SET_COUNT, static_cast<unsigned long>(distinct));
}
