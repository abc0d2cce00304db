// SPDX-License-Identifier: MIT
#include "config/dkTreeList.h"

#include "config/DKMemTools.h"
#include "config/DKStrTools.h"
#include "config/DKUniKey.h"

#include <algorithm>
#include <cstring>

// Two texts that share their first 16 bytes give equal keys. The limit also keeps the length
// within its single byte.
TNodeKey::TNodeKey(const std::string &text)
{
    length_ = static_cast<std::uint8_t>(std::min(text.size(), MaxLength));
    std::memcpy(chars_, text.data(), length_);
}

bool operator==(const TNodeKey &a, const TNodeKey &b)
{
    return a.length_ == b.length_ && std::memcmp(a.chars_, b.chars_, a.length_) == 0;
}

TDKTreeNodes::TDKTreeNodes(std::int32_t PayloadSize) : PayloadSize_(PayloadSize)
{
    // NewNode indexes the root under a random key, which is then replaced by sixteen "0"
    // characters. The index entry has to go before the key changes, or the old key would still
    // lead to the root.
    Root_ = NewNode();
    Index_.erase(Root_->NodeData->Key);
    Root_->NodeData->Key = TNodeKey(Replicate("0", 16));
    Index_[Root_->NodeData->Key] = Root_;
}

TDKTreeNodes::~TDKTreeNodes()
{
    Clear();
    // Clear spares the root, so it is released separately.
    FreeNode(Root_);
}

TTreeNode *TDKTreeNodes::NewNode()
{
    // Take the key first: it is the only step besides the blocks that can fail.
    // A made key is random, so one already in use is possible, if unlikely.
    TNodeKey key(NewUniqueKey());
    while (Index_.count(key))
        key = TNodeKey(NewUniqueKey());
    auto *node = static_cast<TTreeNode *>(AllocBlock(sizeof(TTreeNode)));
    // The blocks are zero-filled, so NodeData is null if its own allocation failed. The node is
    // not yet in the index, and only its blocks have to be given back.
    try {
        node->NodeData = static_cast<TNodeData *>(AllocBlock(sizeof(TNodeData)));
        if (PayloadSize_ > 0)
            node->NodeData->Payload = AllocBlock(static_cast<std::size_t>(PayloadSize_));
    } catch (...) {
        FreeBlock(node->NodeData);
        FreeBlock(node);
        throw;
    }
    node->NodeData->Key = key;
    try {
        Index_.emplace(key, node);
    } catch (...) {
        FreeNode(node);
        throw;
    }
    return node;
}

// Releases one node and its index entry but does not unlink it: deleteFoundNode first takes it out
// of its parent and siblings. The node must have no children left, as they would keep pointing to
// it.
void TDKTreeNodes::FreeNode(TTreeNode *Node)
{
    if (!Node)
        return;
    if (Node->NodeData) {
        const auto indexed = Index_.find(Node->NodeData->Key);
        // The entry must point to this very node, so that a node which never got into the index
        // cannot remove the entry of another.
        if (indexed != Index_.end() && indexed->second == Node)
            Index_.erase(indexed);
    }
    // With payload size 0 the pointer belongs to the tree's owner, who must have released it
    // before the node goes.
    if (PayloadSize_ > 0 && Node->NodeData)
        FreeBlock(Node->NodeData->Payload);
    FreeBlock(Node->NodeData);
    FreeBlock(Node);
}

TNodeData *TDKTreeNodes::AddChild(const TNodeKey &ParentKey)
{
    // The node is made before any link is changed, so a failure here leaves the tree as it was.
    TTreeNode *node = NewNode();
    TTreeNode *parent = nullptr;
    if (!FindNode(ParentKey, parent))
        parent = Root_;
    // The old last child has to be read before LastChild is moved to the new node below.
    node->PrevSibling = LastChildOf(parent);
    node->Parent = parent;
    node->NodeData->ParentKey = parent->NodeData->Key;
    node->NodeData->Level = parent->NodeData->Level + 1;
    ++parent->ChildCount;
    if (!parent->FirstChild)
        parent->FirstChild = node;
    if (node->PrevSibling)
        node->PrevSibling->NextSibling = node;
    parent->LastChild = node;
    return node->NodeData;
}

void TDKTreeNodes::DeleteNode(const TNodeKey &Key)
{
    TTreeNode *node = nullptr;
    if (FindNode(Key, node))
        deleteFoundNode(node);
}

// Children go by pointer, not by a lookup of their keys: the walk needs no
// search and stays right whatever the keys are.
void TDKTreeNodes::deleteFoundNode(TTreeNode *Node)
{
    TTreeNode *child = Node->FirstChild;
    while (child) {
        // The next sibling is read first, because the child's memory is gone after the call.
        TTreeNode *next = child->NextSibling;
        deleteFoundNode(child);
        child = next;
    }
    if (Node == Root_)
        return;
    // The parent's ends are moved first, then the neighbours are joined. With children A, B, C,
    // deleting B links A to C and leaves both ends alone; deleting A makes B the first child.
    TTreeNode *parent = Node->Parent;
    if (parent->FirstChild == Node)
        parent->FirstChild = Node->NextSibling;
    if (parent->LastChild == Node)
        parent->LastChild = Node->PrevSibling;
    --parent->ChildCount;
    if (Node->PrevSibling)
        Node->PrevSibling->NextSibling = Node->NextSibling;
    if (Node->NextSibling)
        Node->NextSibling->PrevSibling = Node->PrevSibling;
    FreeNode(Node);
}

void TDKTreeNodes::Clear()
{
    TTreeNode *child = Root_->FirstChild;
    while (child) {
        TTreeNode *next = child->NextSibling;
        deleteFoundNode(child);
        child = next;
    }
}

bool TDKTreeNodes::FindNode(const TNodeKey &Key, TTreeNode *&Node) const
{
    return FindNodeFrom(Key, Root_, Node);
}

bool TDKTreeNodes::FindNodeFrom(const TNodeKey &Key, TTreeNode *Start, TTreeNode *&Node) const
{
    if (!Start)
        return false;
    const auto indexed = Index_.find(Key);
    if (indexed == Index_.end())
        return false;
    // The index finds the node at once; the climb through the parents then proves that it lies
    // below Start or is Start. It costs as many steps as the node is deep. Node is set only on
    // success.
    for (TTreeNode *ancestor = indexed->second; ancestor; ancestor = ancestor->Parent) {
        if (ancestor == Start) {
            Node = indexed->second;
            return true;
        }
    }
    return false;
}

// The scope is the whole tree. It stays valid after Clear, because the root is not deleted.
void TDKTreeNodes::BeginScope()
{
    ScopeStart_ = Root_;
    ScopeEnabled_ = true;
}

bool TDKTreeNodes::FindInScope(const TNodeKey &Key, TNodeData *&Data) const
{
    TTreeNode *node = nullptr;
    if (ScopeEnabled_ && FindNodeFrom(Key, ScopeStart_, node)) {
        Data = node->NodeData;
        return true;
    }
    Data = nullptr;
    return false;
}

TTreeNode *TDKTreeNodes::FirstChildOf(TTreeNode *Node) const
{
    return Node ? Node->FirstChild : nullptr;
}

TTreeNode *TDKTreeNodes::LastChildOf(TTreeNode *Node) const
{
    return Node ? Node->LastChild : nullptr;
}

bool TDKTreeNodes::FirstChildData(const TNodeKey &Key, TNodeData *&Data) const
{
    TTreeNode *node = nullptr;
    if (!FindNode(Key, node) || !node->FirstChild)
        return false;
    Data = node->FirstChild->NodeData;
    return true;
}

bool TDKTreeNodes::NextSiblingData(const TNodeKey &Key, TNodeData *&Data) const
{
    TTreeNode *node = nullptr;
    if (!FindNode(Key, node))
        return false;
    Data = node->NextSibling ? node->NextSibling->NodeData : nullptr;
    return Data != nullptr;
}

TNodeData *TDKTreeNodes::RootData() const
{
    return Root_->NodeData;
}

void TDKTreeNodes::WalkFrom(TTreeNode *Node, bool Recursive, TNodeVisitProc Callback, void *Context)
{
    if (!Node || !Node->FirstChild || Node->ChildCount == 0)
        return;
    // A root with children A and B, where A has a1 and a2, is visited as A, a1, a2, B. The sibling
    // link is read after the callback has run, so the callback's node must still exist then.
    for (TTreeNode *child = Node->FirstChild; child; child = child->NextSibling) {
        Callback(Context, *child->NodeData);
        if (Recursive && child->FirstChild && child->ChildCount > 0)
            WalkFrom(child, true, Callback, Context);
    }
}

void TDKTreeNodes::WalkAll(TNodeVisitProc Callback, void *Context)
{
    WalkFrom(Root_, true, Callback, Context);
}
