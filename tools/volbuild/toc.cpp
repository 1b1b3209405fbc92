/*
 * Builds the two linked levels of a table of contents: one image of upper nodes, and a separate
 * small image for each lower tree, keyed by the record that carries it. The constructor walks the
 * upper entries recursively, writes each lower tree as it meets it, and appends the upper titles
 * once all nodes have their place. Links from upper entries to lower trees stay zero until Finish,
 * because they need header offsets known only after the records are written. The spec must stay
 * alive and unchanged until then, since pending links point into its entries.
 */
#include "tools/volbuild/toc.h"

namespace volbuild {

namespace {

constexpr uint32_t kTopBit = 0x80000000u;
constexpr size_t kUpperEntry = 12;
constexpr size_t kLowerEntry = 8;

// Lays out one lower tree: nodes first (breadth by recursion order), then
// titles; the top node's bytes 2-3 (X) are set to the tree's size.
class LowerTreeWriter {
  public:
    Bytes Write(const std::vector<LowerTocEntry>& entries, unsigned markers, uint32_t upperNode,
                uint16_t upperIndex) {
        std::vector<LowerTocEntry> top(markers);
        top.insert(top.end(), entries.begin(), entries.end());
        Node(top, kTopBit | upperNode, upperIndex, true);
        // Titles wait until every node is written, so their offsets are final. With one marker and
        // one childless entry titled "A", the node takes 10 + 2 * 8 = 26 bytes, the title index is
        // 27 and the finished tree is 28 bytes long.
        for (const auto& [word, title] : titles_) {
            // The stored index is the offset plus one, as 0 means no title; it must also stay
            // below 0xFFFF, which marks the root title.
            if (image_.size() + 1 > 0xFFFE)
                throw BuildError("lower table-of-contents tree beyond 64 KB");
            SetLE16(image_, word, static_cast<unsigned>(image_.size() + 1));
            PutText(image_, title);
            PutU8(image_, 0);
        }
        // An even size keeps the full-text table that follows on an even offset.
        if (image_.size() % 2)
            PutU8(image_, 0);
        if (image_.size() > 0xFFFF)
            throw BuildError("lower table-of-contents tree beyond 64 KB");
        SetLE16(image_, 2, static_cast<unsigned>(image_.size()));
        return image_;
    }

  private:
    // Writes a node and its subtrees; answers its M.
    uint16_t Node(const std::vector<LowerTocEntry>& entries, uint32_t parent, uint16_t index,
                  bool top) {
        const size_t m = image_.size();
        if (m > 0xFFFF)
            throw BuildError("lower table-of-contents tree beyond 64 KB");
        PutLE16(image_, static_cast<unsigned>(entries.size()));
        PutLE16(image_, 0);
        PutLE32(image_, parent);
        PutLE16(image_, index);
        const size_t first = image_.size();
        // All entries are reserved before any recursion, so they stay contiguous and each child's
        // subtree lands behind them. Fields not set later remain zero, meaning no title or no
        // child.
        image_.resize(first + kLowerEntry * entries.size(), 0);
        // The reader shows one more entry after the level markers of a top node.
        size_t markers = 0;
        while (top && markers < entries.size() && entries[markers].number == 0)
            ++markers;
        for (size_t i = 0; i < entries.size(); ++i) {
            const LowerTocEntry& e = entries[i];
            const size_t at = first + kLowerEntry * i;
            if (e.rootTitle)
                SetLE16(image_, at, 0xFFFF);
            else if (!e.title.empty())
                titles_.push_back({at, e.title});
            SetLE16(image_, at + 2, e.number);
            if (!e.children.empty()) {
                // With two markers, the first real entry has i = 2 but is recorded as 3; below the
                // top node the plain index is used.
                const size_t shown = top && i >= markers ? i + 1 : i;
                const uint16_t child =
                    Node(e.children, static_cast<uint32_t>(m), static_cast<uint16_t>(shown), false);
                SetLE16(image_, at + 6, child);
            }
        }
        return static_cast<uint16_t>(m);
    }

    Bytes image_;
    std::vector<std::pair<size_t, std::string>> titles_;
};

}  // namespace

std::string TocHiddenBlock(const std::string& payload) {
    // A 300-byte payload gives 305 (0x0131), stored as 0x31, 0x01.
    const size_t length = 5 + payload.size();
    std::string block = "\x06";
    block += '\0';
    block += '\0';
    block += static_cast<char>(length & 0xFF);
    block += static_cast<char>((length >> 8) & 0xFF);
    return block + payload;
}

TocBuilder::TocBuilder(const TocSpec& spec) {
    // The root counts as level 1, so a lower tree hanging directly from it gets one marker by
    // default.
    LayOut(spec.root, 0, 0, 1);
    for (const auto& [word, title] : titles_) {
        SetLE32(image_, word, static_cast<uint32_t>(image_.size()));
        PutText(image_, title);
        PutU8(image_, 0);
    }
}

void TocBuilder::LayOut(const std::vector<TocEntry>& entries, uint32_t parent, uint16_t index,
                        unsigned level) {
    const uint32_t node = static_cast<uint32_t>(image_.size());
    PutLE16(image_, static_cast<unsigned>(entries.size()));
    PutLE32(image_, parent);
    PutLE16(image_, index);
    const size_t first = image_.size();
    image_.resize(first + kUpperEntry * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TocEntry& e = entries[i];
        const size_t at = first + kUpperEntry * i;
        if (!e.title.empty())
            titles_.push_back({at, e.title});
        SetLE32(image_, at + 8, e.firstRecord);
        if (e.lowerRecord) {
            if (!e.children.empty())
                throw BuildError("a table-of-contents entry has one child: upper or lower");
            if (lower_.count(e.lowerRecord))
                throw BuildError("a record carries one lower table-of-contents tree");
            const unsigned markers =
                e.levelMarkers < 0 ? level : static_cast<unsigned>(e.levelMarkers);
            lower_[e.lowerRecord] =
                LowerTreeWriter().Write(e.lower, markers, node, static_cast<uint16_t>(i));
            lowerLinks_.push_back({&e, at + 4});
        } else if (!e.children.empty()) {
            // LayOut starts its node at the current end of the image, so this size is the child's
            // offset; it must be taken before the call.
            SetLE32(image_, at + 4, static_cast<uint32_t>(image_.size()));
            LayOut(e.children, node, static_cast<uint16_t>(i), level + 1);
        }
    }
}

Bytes TocBuilder::Finish(const std::map<uint32_t, uint32_t>& headerOffsets) const {
    // Patching a copy leaves the builder unchanged, so Finish can be called again with other
    // offsets.
    Bytes image = image_;
    for (const Placed& p : lowerLinks_) {
        auto it = headerOffsets.find(p.entry->lowerRecord);
        if (it == headerOffsets.end())
            throw BuildError("a lower table-of-contents tree names a record the database lacks");
        // The top bit tells a record link from a node offset, so the header offset itself must fit
        // in 31 bits.
        if (it->second & kTopBit)
            throw BuildError("record header beyond 2 GB");
        SetLE32(image, p.childField, kTopBit | it->second);
    }
    return image;
}

}  // namespace volbuild
