// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// A tree with one fixed root in which every node is found by its key, through
// an index, so a lookup costs the same in a tree of any size; keys are unique
// within a tree.
// Children keep the order in which they were added; each node's data carries a
// level and an untyped payload pointer for the tree's owner. Node and data
// records live in zero-filled blocks (DKMemTools).

// A short string of at most 16 bytes; a longer text is cut to its first 16.
// All zero bytes are the empty key, so a zero-filled record holds empty keys.
class TNodeKey {
public:
    static constexpr std::size_t MaxLength = 16;

    TNodeKey() = default;
    TNodeKey(const std::string &text);
    TNodeKey(const char *text) : TNodeKey(std::string(text)) {}

    std::string str() const { return std::string(chars_, length_); }
    std::string_view view() const { return std::string_view(chars_, length_); }
    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

    // Equal when lengths and all characters are equal; case counts.
    friend bool operator==(const TNodeKey &a, const TNodeKey &b);

private:
    std::uint8_t length_ = 0;
    char chars_[MaxLength] = {};
};

struct TNodeData {
    TNodeKey ParentKey; // empty for the root
    TNodeKey Key;
    void *Payload;      // set and released by the tree's owner
    std::int32_t Level; // 0 for the root, the parent's level + 1 otherwise
};

struct TTreeNode {
    TTreeNode *PrevSibling; // null for a first child and for the root
    TNodeData *NodeData;
    TTreeNode *Parent; // null for the root only
    TTreeNode *FirstChild;
    std::int32_t ChildCount;
    TTreeNode *NextSibling; // null for a last child and for the root
    TTreeNode *LastChild;   // so that adding a child takes no walk over its siblings
};

// The walks' callback: the caller's context and one node's data. It may change
// the payload but must not add or delete nodes of the tree being walked.
using TNodeVisitProc = void (*)(void *Context, TNodeData &Data);

class TDKTreeNodes {
public:
    // With a positive PayloadSize every new node gets a zero-filled payload
    // block of that size, released with its node. The system uses 0.
    explicit TDKTreeNodes(std::int32_t PayloadSize = 0);
    virtual ~TDKTreeNodes();
    TDKTreeNodes(const TDKTreeNodes &) = delete;
    TDKTreeNodes &operator=(const TDKTreeNodes &) = delete;

    // A new last child of the node with ParentKey, or of the root when no node has that key.
    TNodeData *AddChild(const TNodeKey &ParentKey);
    // Deletes the node and its subtree; the root only loses its children.
    // Payloads are not touched.
    void DeleteNode(const TNodeKey &Key);
    // Deletes every node but the root.
    void Clear();

    bool FindNode(const TNodeKey &Key, TTreeNode *&Node) const;
    // Only within Start's subtree, Start included.
    bool FindNodeFrom(const TNodeKey &Key, TTreeNode *Start, TTreeNode *&Node) const;

    void BeginScope();
    // False with null data until BeginScope.
    bool FindInScope(const TNodeKey &Key, TNodeData *&Data) const;

    TTreeNode *FirstChildOf(TTreeNode *Node) const;
    TTreeNode *LastChildOf(TTreeNode *Node) const;
    // False, and Data left as it was, when the node is missing or childless.
    bool FirstChildData(const TNodeKey &Key, TNodeData *&Data) const;
    // A missing node: false, Data left as it was. Otherwise Data is the next
    // sibling's data or null, and the result says whether there is one.
    bool NextSiblingData(const TNodeKey &Key, TNodeData *&Data) const;
    TNodeData *RootData() const;

    // Visits the node's children (not the node itself) in order; recursive
    // walks visit a child's subtree before its next sibling.
    void WalkFrom(TTreeNode *Node, bool Recursive, TNodeVisitProc Callback, void *Context);
    // Every node but the root, parents before children, siblings in order.
    void WalkAll(TNodeVisitProc Callback, void *Context);

    TTreeNode *Root() const { return Root_; }
    TTreeNode *ScopeStart() const { return ScopeStart_; }
    bool ScopeEnabled() const { return ScopeEnabled_; }
    std::int32_t PayloadSize() const { return PayloadSize_; }

private:
    struct KeyHash {
        std::size_t operator()(const TNodeKey &Key) const
        {
            return std::hash<std::string_view>()(Key.view());
        }
    };

    TTreeNode *NewNode();
    void FreeNode(TTreeNode *Node);
    void deleteFoundNode(TTreeNode *Node);

    TTreeNode *Root_ = nullptr;
    TTreeNode *ScopeStart_ = nullptr;
    bool ScopeEnabled_ = false;
    std::int32_t PayloadSize_ = 0;
    std::unordered_map<TNodeKey, TTreeNode *, KeyHash> Index_;
};
