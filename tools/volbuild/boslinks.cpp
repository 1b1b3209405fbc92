// Writer of the link files of "BOS(" hotlinks (layout in boslinks.h).
#include "tools/volbuild/boslinks.h"

#include <algorithm>

#include "tools/volbuild/btree.h"
#include "tools/volbuild/postings.h"

namespace volbuild {

namespace {

constexpr uint32_t kHeaderLength = 8;
constexpr uint32_t kRecordSize = 16;

}  // namespace

BosLinkFiles BosLinkImages(std::vector<BosLink> links) {
    // BuildBtree needs ascending keys, and sorting also brings equal keys together, so comparing
    // neighbours finds every duplicate.
    std::sort(links.begin(), links.end(),
              [](const BosLink& a, const BosLink& b) { return a.key < b.key; });
    BosLinkFiles out;
    PutBE32(out.data, kHeaderLength);
    PutBE32(out.data, 0);
    std::vector<BtreeItem> items;
    for (size_t i = 0; i < links.size(); ++i) {
        const BosLink& link = links[i];
        if (link.key.empty() || link.key.size() > kBtreeMaxKeyLength)
            throw BuildError("link key of unfit length: '" + link.key + "'");
        if (i > 0 && links[i - 1].key == link.key)
            throw BuildError("two links share the key " + link.key);
        // Taken before the record is appended, so it is the record's own offset. The first record
        // is at 8; with a text of 2 bytes its end is 18, and the next record starts at 8 + 18 =
        // 26.
        const auto at = static_cast<uint32_t>(out.data.size());
        PutBE32(out.data, kRecordSize + static_cast<uint32_t>(link.text.size()));
        PutBE32(out.data, kRecordSize);
        PutBE32(out.data, 0);
        PutBE32(out.data, 0);
        PutText(out.data, link.text);
        // The index entry is made in the same pass, so items inherit the sorted order.
        items.push_back({ToBytes(link.key), ListValue(at, 1, 1)});
    }
    out.index = BuildBtree(items);
    return out;
}

}  // namespace volbuild
