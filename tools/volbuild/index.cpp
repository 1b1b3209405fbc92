/*
 * Gathers postings by term and by field and term, then turns them into two B-trees and the
 * inverted file both point into. Add only collects, in hash maps; sorting, removal of duplicates
 * and the choice of storage wait for Build. Build makes the final keys, sorts by them and passes
 * each list to Store, which returns the entry's value and appends longer lists to the shared
 * InvertedFileWriter. In old-limit mode, fields with postings need their names set before Build.
 */
#include "tools/volbuild/index.h"

#include <algorithm>

#include "tools/volbuild/keypack.h"

namespace volbuild {

std::string OldLimitKeyText(const std::string& fieldName, const std::string& value) {
    std::string name = fieldName.substr(0, 4);
    name.resize(4, ' ');
    // Digits lose their first three characters before the cut to 14: field "PY" with "1987654"
    // gives "@PY  7654", and a number of up to three digits leaves no value at all. Other values
    // keep at most 14 - 5 = 9 characters.
    bool digitsOnly = !value.empty() && std::all_of(value.begin(), value.end(),
                                                    [](char c) { return IsAsciiDigit(c); });
    std::string v = digitsOnly ? (value.size() > 3 ? value.substr(3) : std::string()) : value;
    std::string text = "@" + name + v;
    if (text.size() > 14)
        text.resize(14);
    return text;
}

IndexBuilder::IndexBuilder(const IndexOptions& opt, uint32_t firstRecord, uint32_t lastRecord)
    : opt_(opt), first_(firstRecord), last_(lastRecord) {}

// An empty term posts nothing, not even to the field index. The field number is put in front as
// two raw bytes whatever the key style, and Build splits it off again, so names may be set after
// the postings are added.
void IndexBuilder::Add(const std::string& term, const Posting& p, const std::string& fieldKeyText) {
    if (term.empty())
        return;
    terms_[term].push_back(p);
    if (fieldKeyText.empty())
        return;
    std::string key;
    key.reserve(2 + fieldKeyText.size());
    key += static_cast<char>(p.field >> 8);
    key += static_cast<char>(p.field & 0xFF);
    key += fieldKeyText;
    fieldTerms_[key].push_back(p);
}

std::vector<Posting> IndexBuilder::TermPostings(const std::string& term) const {
    auto it = terms_.find(term);
    if (it == terms_.end())
        return {};
    auto list = it->second;
    std::sort(list.begin(), list.end());
    // Removing duplicates this way works only on a sorted list, where equal postings are
    // neighbours.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

Bytes IndexBuilder::TermKey(const std::string& term) const {
    return opt_.coded ? PackKey(term) : Bytes(term.begin(), term.end());
}

// The field bytes stay unpacked in front, so keys sort by field number first. Old-limit keys carry
// the name instead of the number, so fields whose names share their first four characters also
// share a key range.
Bytes IndexBuilder::FieldKey(uint16_t field, const std::string& text) const {
    if (opt_.oldLimitFieldIndex) {
        auto it = fieldNames_.find(field);
        if (it == fieldNames_.end())
            throw BuildError("old-limit field index: field " + std::to_string(field) +
                             " has no name");
        return TermKey(OldLimitKeyText(it->second, text));
    }
    Bytes k;
    PutBE16(k, field);
    PutBytes(k, TermKey(text));
    return k;
}

bool IndexBuilder::ForcedBitmap(const std::string& term) const {
    return std::find(opt_.bitmapTerms.begin(), opt_.bitmapTerms.end(), term) !=
           opt_.bitmapTerms.end();
}

// Tries the cheapest form first: inline, then bitmap, then a position list. The list is taken by
// value because it is sorted in place while the builder stays unchanged.
BtreeValue IndexBuilder::Store(std::vector<Posting> list, bool termIndex, InvertedFileWriter& inv,
                               IndexStats& stats, bool bitmap) const {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const uint32_t records = CountRecords(list);
    if (opt_.inlinePostings && list.size() == 1 && !bitmap) {
        ++stats.inlineOne;
        return InlineOneValue(list[0]);
    }
    if (opt_.inlinePostings && list.size() == 2 && FitsInlineTwo(list[0], list[1]) && !bitmap) {
        ++stats.inlineTwo;
        return InlineTwoValue(list[0], list[1]);
    }
    const bool vxci = opt_.inverted.layout == InvertedLayout::kVxci;
    // Computed as a double so that a full 32-bit range cannot wrap to 0.
    const double total = static_cast<double>(last_) - first_ + 1;
    // Both limits must hold unless the bitmap is forced: with records 1 to 200 and a share of 0.1
    // the share asks for 20, but the default minimum still asks for 32.
    if (vxci && (bitmap || (opt_.bitmapShare > 0 && records >= opt_.bitmapMinRecords &&
                            records >= opt_.bitmapShare * total))) {
        std::vector<uint32_t> recs;
        for (const auto& p : list)
            if (recs.empty() || recs.back() != p.record)
                recs.push_back(p.record);
        ++stats.bitmaps;
        // A bitmap keeps no positions, so the record count also serves as the posting count.
        return ListValue(inv.AddBitmap(recs, !termIndex, first_, last_), records, records);
    }
    ++stats.lists;
    // A term key names no field, so its list must carry them; a field key already fixes the field.
    bool withFields = termIndex || opt_.fieldListsCarryFields;
    return ListValue(inv.AddPositions(list, withFields), records,
                     static_cast<uint32_t>(list.size()));
}

IndexFiles IndexBuilder::Build() const {
    IndexFiles out;
    InvertedFileWriter inv(opt_.inverted);

    // Lists are written in key order, so that a list ends where the next
    // key's list begins.
    struct Pending {
        Bytes first;
        // Points into the builder's maps, which Build leaves untouched, so no list is copied
        // before Store.
        const std::vector<Posting>* second;
        bool bitmap;
    };
    auto byKey = [](const Pending& a, const Pending& b) { return a.first < b.first; };
    std::vector<Pending> terms, fields;
    terms.reserve(terms_.size());
    for (const auto& [term, list] : terms_)
        terms.push_back({TermKey(term), &list, ForcedBitmap(term)});
    fields.reserve(fieldTerms_.size());
    for (const auto& [key, list] : fieldTerms_) {
        // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended where char is
        // signed. Bytes 01 2C give 256 + 44 = 300.
        uint16_t field = static_cast<uint16_t>((static_cast<uint8_t>(key[0]) << 8) |
                                               static_cast<uint8_t>(key[1]));
        fields.push_back({FieldKey(field, key.substr(2)), &list, ForcedBitmap(key.substr(2))});
    }
    // The maps have no useful order, and the lists must be stored in the order of the final keys.
    std::sort(terms.begin(), terms.end(), byKey);
    std::sort(fields.begin(), fields.end(), byKey);
    std::vector<BtreeItem> termItems, fieldItems;
    for (const auto& [key, list, bitmap] : terms)
        termItems.push_back({key, Store(*list, true, inv, out.stats, bitmap)});
    for (const auto& [key, list, bitmap] : fields)
        fieldItems.push_back({key, Store(*list, false, inv, out.stats, bitmap)});
    // Sorting has made equal keys neighbours. Under old-limit keys "1987" and "1997" in one field
    // both shrink to "7" and end here.
    for (size_t i = 1; i < fieldItems.size(); ++i)
        if (fieldItems[i - 1].key == fieldItems[i].key)
            throw BuildError(
                "field index: two values share one key (old-limit keys cut too short?)");
    out.stats.terms = termItems.size();
    out.stats.fieldTerms = fieldItems.size();
    // Only the field tree takes the old-limit setting; the term tree keeps the options as given.
    BtreeOptions fieldOpt = opt_.btree;
    fieldOpt.oldLimit = opt_.oldLimitFieldIndex;
    out.termIndex = BuildBtree(termItems, opt_.btree);
    out.fieldIndex = BuildBtree(fieldItems, fieldOpt);
    out.inverted = inv.Data();
    return out;
}

}  // namespace volbuild
