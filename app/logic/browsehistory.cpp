/*
 * Builds records of three kinds of view and keeps them in a bounded queue, oldest at the front.
 * The dialog helpers turn that order round, newest first. A row the user picks therefore has to go
 * through BrowseHistoryChosenIndex before At or TakeAt, with no change to the history in between.
 */
#include "app/logic/browsehistory.h"

BrowseNode BrowseNode::ListView(const std::string& text, const std::string& word, int position) {
    BrowseNode node;
    node.kind = TermList;
    node.text = text;
    node.word = word;
    node.position = position;
    return node;
}

BrowseNode BrowseNode::DetailView(const std::string& term, int levelChoice, int firstRow,
                                  int selectedRow) {
    BrowseNode node;
    node.kind = TermDetail;
    node.text = term;
    node.value1 = levelChoice;
    node.value2 = firstRow;
    node.value3 = selectedRow;
    return node;
}

BrowseNode BrowseNode::HierarchyView(const std::string& term, const std::string& selected,
                                     int treePosition, int selectedRow) {
    BrowseNode node;
    node.kind = Hierarchy;
    node.text = term;
    node.secondText = selected;
    node.value1 = treePosition;
    node.value2 = selectedRow;
    node.value3 = 0;
    return node;
}

void BrowseHistory::Append(const BrowseNode& node) {
    // Room is made before the push, so the count never passes kMaxNodes; a pointer from At to a
    // dropped node dies here.
    while (Count() >= kMaxNodes)
        nodes_.pop_front();
    nodes_.push_back(std::make_unique<BrowseNode>(node));
}

const BrowseNode* BrowseHistory::At(int i) const {
    if (i < 0 || i >= Count())
        return nullptr;
    return nodes_[static_cast<size_t>(i)].get();
}

std::unique_ptr<BrowseNode> BrowseHistory::TakeAt(int i) {
    if (i < 0 || i >= Count())
        return nullptr;
    // Moved out first, because the erase destroys node i and the newer ones: of five nodes,
    // TakeAt(3) returns 3 and leaves 0 to 2.
    std::unique_ptr<BrowseNode> taken = std::move(nodes_[static_cast<size_t>(i)]);
    nodes_.erase(nodes_.begin() + i, nodes_.end());
    return taken;
}

std::vector<std::string> BrowseHistoryRows(const BrowseHistory& history,
                                           const std::string suffixes[3]) {
    std::vector<std::string> rows;
    for (int i = history.Count() - 1; i >= 0; --i) {
        const BrowseNode* node = history.At(i);
        // The kind is the index, so the Kind values must stay 0 to 2.
        rows.push_back(node->DisplayText() + suffixes[node->kind]);
    }
    return rows;
}

int BrowseHistoryChosenIndex(const BrowseHistory& history, int row) {
    if (row < 0 || row >= history.Count())
        return -1;
    return history.Count() - row - 1;
}
