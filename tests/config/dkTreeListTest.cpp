// SPDX-License-Identifier: MIT
#include "config/dkTreeList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Records the keys that a walk visits, in order.
void recordKey(void *context, TNodeData &data)
{
    // The context must point to a std::vector<std::string>, as in every call here; the cast is
    // unchecked. Keys are appended, so a vector used for a second walk has to be cleared first.
    static_cast<std::vector<std::string> *>(context)->push_back(data.Key.str());
}

// The root's own key is not in the result, since the walk leaves the root out; a tree without
// children gives an empty vector.
std::vector<std::string> walkAll(TDKTreeNodes &tree)
{
    std::vector<std::string> keys;
    tree.WalkAll(recordKey, &keys);
    return keys;
}

// Turns expected nodes into the same form that recordKey collects, so the two lists compare
// directly. It reads each key through its pointer, so after a deletion only surviving nodes may be
// passed.
std::vector<std::string> keysOf(const std::vector<TNodeData *> &nodes)
{
    std::vector<std::string> keys;
    for (const TNodeData *data : nodes)
        keys.push_back(data->Key.str());
    return keys;
}

// Goes from a node's data back to its links by looking up the key. A failed lookup marks the test
// as failed but does not stop it, so the caller may then get null.
TTreeNode *nodeOf(const TDKTreeNodes &tree, const TNodeData *data)
{
    TTreeNode *node = nullptr;
    EXPECT_TRUE(tree.FindNode(data->Key, node));
    return node;
}

TEST(TNodeKey, IsCutTo16CharactersAndComparedExactly)
{
    // Of the 26 letters only the first 16, a to p, are kept, so any two longer texts that agree in
    // those 16 make equal keys.
    EXPECT_EQ(TNodeKey("abcdefghijklmnopqrstuvwxyz").str(), "abcdefghijklmnop");
    EXPECT_EQ(TNodeKey("abcdefghijklmnopqrstuvwxyz"), TNodeKey("abcdefghijklmnop"));
    EXPECT_EQ(TNodeKey("Key"), TNodeKey(std::string("Key")));
    EXPECT_FALSE(TNodeKey("Key") == TNodeKey("KEY"));
    EXPECT_FALSE(TNodeKey("Key") == TNodeKey("Ke"));
    // The length argument keeps the null byte, giving three characters against two. Equality must
    // therefore not stop at a terminator.
    EXPECT_FALSE(TNodeKey(std::string("Ke\0", 3)) == TNodeKey("Ke"));
    EXPECT_TRUE(TNodeKey().empty());
    EXPECT_EQ(TNodeKey(), TNodeKey(""));
}

// GoogleTest builds a new fixture for each test, so every test starts with a fresh tree, here one
// without payload blocks.
class TreeTest : public ::testing::Test {
protected:
    TDKTreeNodes tree;
    // Returns a copy, so the key stays usable whatever is done to the tree afterwards.
    TNodeKey rootKey() const { return tree.RootData()->Key; }
};

TEST_F(TreeTest, ANewTreeHoldsOnlyTheRoot)
{
    const TNodeData *root = tree.RootData();
    EXPECT_EQ(root->Key.str(), "0000000000000000");
    EXPECT_TRUE(root->ParentKey.empty());
    EXPECT_EQ(root->Level, 0);
    EXPECT_EQ(root->Payload, nullptr);
    EXPECT_EQ(tree.Root()->Parent, nullptr);
    EXPECT_EQ(tree.Root()->FirstChild, nullptr);
    EXPECT_EQ(tree.Root()->ChildCount, 0);
    EXPECT_EQ(tree.ScopeStart(), nullptr);
    EXPECT_FALSE(tree.ScopeEnabled());
    EXPECT_EQ(tree.PayloadSize(), 0);
    EXPECT_TRUE(walkAll(tree).empty());
}

TEST_F(TreeTest, AddChildSetsLevelsAndParentKeys)
{
    TNodeData *level1 = tree.AddChild(rootKey());
    TNodeData *level2 = tree.AddChild(level1->Key);
    TNodeData *level3 = tree.AddChild(level2->Key);
    // An unknown parent key is not an error: the new node goes directly under the root, with level
    // 1 and the root's key as its parent key.
    TNodeData *underNobody = tree.AddChild("no such key");
    EXPECT_EQ(level1->Level, 1);
    EXPECT_EQ(level2->Level, 2);
    EXPECT_EQ(level3->Level, 3);
    EXPECT_EQ(underNobody->Level, 1);
    EXPECT_EQ(level1->ParentKey, rootKey());
    EXPECT_EQ(level2->ParentKey, level1->Key);
    EXPECT_EQ(underNobody->ParentKey, rootKey());
    EXPECT_EQ(level1->Payload, nullptr);
    EXPECT_EQ(nodeOf(tree, underNobody)->Parent, tree.Root());
    // Only level1 and underNobody count; ChildCount covers direct children, not level2 and level3
    // further down.
    EXPECT_EQ(tree.Root()->ChildCount, 2);
}

TEST_F(TreeTest, MadeKeysAreDistinct16CharacterKeys)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 50; ++i)
        keys.push_back(tree.AddChild(rootKey())->Key.str());
    for (const auto &key : keys)
        EXPECT_EQ(key.size(), 16u);
    // std::unique drops only neighbouring duplicates, so the keys are sorted first. It returns the
    // end iterator only if it found none.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
}

TEST_F(TreeTest, ChildrenAreLinkedInTheOrderOfTheirCreation)
{
    TNodeData *a = tree.AddChild(rootKey());
    TNodeData *b = tree.AddChild(rootKey());
    TNodeData *c = tree.AddChild(rootKey());
    TTreeNode *na = nodeOf(tree, a), *nb = nodeOf(tree, b), *nc = nodeOf(tree, c);
    EXPECT_EQ(tree.FirstChildOf(tree.Root()), na);
    EXPECT_EQ(tree.LastChildOf(tree.Root()), nc);
    EXPECT_EQ(na->PrevSibling, nullptr);
    EXPECT_EQ(na->NextSibling, nb);
    EXPECT_EQ(nb->PrevSibling, na);
    EXPECT_EQ(nb->NextSibling, nc);
    EXPECT_EQ(nc->PrevSibling, nb);
    EXPECT_EQ(nc->NextSibling, nullptr);
    EXPECT_EQ(tree.Root()->ChildCount, 3);
    // A node without children and a null node both give null, so callers need no check before
    // asking.
    EXPECT_EQ(tree.LastChildOf(na), nullptr);
    EXPECT_EQ(tree.FirstChildOf(nullptr), nullptr);
    EXPECT_EQ(tree.LastChildOf(nullptr), nullptr);
}

// root ─ a ─ a1 ─ a1x
//      │   └ a2
//      ├ b
//      └ c ─ c1
class WalkTest : public TreeTest {
protected:
    // The order of creation differs on purpose from the order of a walk: b is made before a1x and
    // a2, yet both are visited before b. A walk in creation order would thus fail the tests.
    void SetUp() override
    {
        a = tree.AddChild(rootKey());
        a1 = tree.AddChild(a->Key);
        b = tree.AddChild(rootKey());
        a1x = tree.AddChild(a1->Key);
        a2 = tree.AddChild(a->Key);
        c = tree.AddChild(rootKey());
        c1 = tree.AddChild(c->Key);
    }
    // These point into the tree. Once a node is deleted, also as part of a subtree, its pointer
    // must not be read, so tests that need such a key later copy it beforehand.
    TNodeData *a, *a1, *a1x, *a2, *b, *c, *c1;
};

TEST_F(WalkTest, WalkAllVisitsParentsBeforeChildrenAndSubtreesBeforeNextSiblings)
{
    EXPECT_EQ(walkAll(tree), keysOf({a, a1, a1x, a2, b, c, c1}));
}

TEST_F(WalkTest, WalkFromVisitsTheChildrenOnlyAndNotTheStart)
{
    std::vector<std::string> keys;
    // The flag chooses the depth: false stops at the direct children a1 and a2, while true also
    // descends and reports a1x between them.
    tree.WalkFrom(nodeOf(tree, a), false, recordKey, &keys);
    EXPECT_EQ(keys, keysOf({a1, a2}));
    keys.clear();
    tree.WalkFrom(nodeOf(tree, a), true, recordKey, &keys);
    EXPECT_EQ(keys, keysOf({a1, a1x, a2}));
    keys.clear();
    tree.WalkFrom(tree.Root(), false, recordKey, &keys);
    EXPECT_EQ(keys, keysOf({a, b, c}));
    keys.clear();
    // Since the start itself is not reported, a leaf gives an empty list even with the deep walk.
    tree.WalkFrom(nodeOf(tree, b), true, recordKey, &keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(WalkTest, AWalkCallbackMayChangePayloads)
{
    int marker = 0;
    // The lambda captures nothing and gets the marker through the context, as recordKey gets its
    // vector. This tree has a payload size of 0 and null payloads, so overwriting them loses no
    // block.
    tree.WalkAll([](void *context, TNodeData &data) { data.Payload = context; }, &marker);
    for (TNodeData *data : {a, a1, a1x, a2, b, c, c1})
        EXPECT_EQ(data->Payload, &marker);
    EXPECT_EQ(tree.RootData()->Payload, nullptr);
}

TEST_F(WalkTest, FindNodeSearchesTheWholeTreeAndFindNodeFromOnlyTheStartsSubtree)
{
    TTreeNode *found = nullptr;
    ASSERT_TRUE(tree.FindNode(c1->Key, found));
    EXPECT_EQ(found->NodeData, c1);
    ASSERT_TRUE(tree.FindNode(rootKey(), found));
    EXPECT_EQ(found, tree.Root());
    EXPECT_FALSE(tree.FindNode("missing", found));

    TTreeNode *nodeA = nodeOf(tree, a);
    ASSERT_TRUE(tree.FindNodeFrom(a1x->Key, nodeA, found));
    EXPECT_EQ(found->NodeData, a1x);
    // Unlike WalkFrom, the search includes its start node, so a is found from itself.
    ASSERT_TRUE(tree.FindNodeFrom(a->Key, nodeA, found));
    EXPECT_EQ(found, nodeA);
    // c1 is in the tree, but under c and so outside the subtree of a. A null start also finds
    // nothing.
    EXPECT_FALSE(tree.FindNodeFrom(c1->Key, nodeA, found));
    EXPECT_FALSE(tree.FindNodeFrom(a->Key, nullptr, found));
}

TEST_F(WalkTest, FindInScopeFindsNothingBeforeBeginScope)
{
    // The pointer starts out non-null so that the null afterwards proves that a failed search
    // clears it.
    TNodeData *data = a;
    EXPECT_FALSE(tree.FindInScope(c1->Key, data));
    EXPECT_EQ(data, nullptr);
    // Without arguments the scope starts at the root, which puts the whole tree within reach of
    // FindInScope.
    tree.BeginScope();
    EXPECT_EQ(tree.ScopeStart(), tree.Root());
    EXPECT_TRUE(tree.ScopeEnabled());
    ASSERT_TRUE(tree.FindInScope(c1->Key, data));
    EXPECT_EQ(data, c1);
    data = a;
    EXPECT_FALSE(tree.FindInScope("missing", data));
    EXPECT_EQ(data, nullptr);
}

TEST_F(WalkTest, FirstChildData)
{
    TNodeData *data = nullptr;
    ASSERT_TRUE(tree.FirstChildData(a->Key, data));
    EXPECT_EQ(data, a1);
    ASSERT_TRUE(tree.FirstChildData(rootKey(), data));
    EXPECT_EQ(data, a);
    // Set to c to show that a failure leaves the output alone, where FindInScope would set it to
    // null. Callers must test the returned bool, not the pointer.
    data = c;
    EXPECT_FALSE(tree.FirstChildData(b->Key, data)); // no children
    EXPECT_EQ(data, c);                              // left as it was
    EXPECT_FALSE(tree.FirstChildData("missing", data));
    EXPECT_EQ(data, c);
}

// The two kinds of failure differ: a node that exists but has no next sibling sets the output to
// null, while an unknown key leaves it unchanged.
TEST_F(WalkTest, NextSiblingData)
{
    TNodeData *data = nullptr;
    ASSERT_TRUE(tree.NextSiblingData(a->Key, data));
    EXPECT_EQ(data, b);
    ASSERT_TRUE(tree.NextSiblingData(a1->Key, data));
    EXPECT_EQ(data, a2);
    EXPECT_FALSE(tree.NextSiblingData(c->Key, data)); // last child
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(tree.NextSiblingData(rootKey(), data));
    EXPECT_EQ(data, nullptr);
    // The earlier failures left null here, so a non-null value is needed to see that the unknown
    // key changes nothing.
    data = a;
    EXPECT_FALSE(tree.NextSiblingData("missing", data));
    EXPECT_EQ(data, a); // left as it was
}

TEST_F(WalkTest, DeletingAMiddleChildLinksItsSiblings)
{
    // b lies between a and c, so both directions of the list have to be joined again, and the
    // root's count drops from 3 to 2.
    tree.DeleteNode(b->Key);
    TTreeNode *na = nodeOf(tree, a), *nc = nodeOf(tree, c);
    EXPECT_EQ(na->NextSibling, nc);
    EXPECT_EQ(nc->PrevSibling, na);
    EXPECT_EQ(tree.Root()->ChildCount, 2);
    EXPECT_EQ(walkAll(tree), keysOf({a, a1, a1x, a2, c, c1}));
}

TEST_F(WalkTest, DeletingAFirstChildMakesTheSecondTheFirst)
{
    // Copied before the deletion, because a1x goes together with a and its data can't be read
    // afterwards.
    const std::string deletedGrandchild = a1x->Key.str();
    tree.DeleteNode(a->Key); // with its whole subtree
    TTreeNode *nb = nodeOf(tree, b);
    EXPECT_EQ(tree.Root()->FirstChild, nb);
    EXPECT_EQ(nb->PrevSibling, nullptr);
    EXPECT_EQ(tree.Root()->ChildCount, 2);
    TTreeNode *found = nullptr;
    EXPECT_FALSE(tree.FindNode(deletedGrandchild, found));
    EXPECT_EQ(walkAll(tree), keysOf({b, c, c1}));
}

TEST_F(WalkTest, DeletingALastChildEndsTheListAtItsPreviousSibling)
{
    tree.DeleteNode(a2->Key);
    TTreeNode *na = nodeOf(tree, a), *na1 = nodeOf(tree, a1);
    EXPECT_EQ(tree.LastChildOf(na), na1);
    EXPECT_EQ(na1->NextSibling, nullptr);
    // Only a1 is left of a1 and a2; a1x is a grandchild and was never counted.
    EXPECT_EQ(na->ChildCount, 1);

    TNodeData *a3 = tree.AddChild(a->Key); // a new child follows the new last one
    EXPECT_EQ(na1->NextSibling, nodeOf(tree, a3));
    EXPECT_EQ(walkAll(tree), keysOf({a, a1, a1x, a3, b, c, c1}));
}

TEST_F(WalkTest, DeletedNodesAreNoLongerFoundAndTheirParentsStillTakeChildren)
{
    // A copy, not a reference: deleting a1 also removes a1x, which holds the original key.
    const TNodeKey gone = a1x->Key;
    tree.DeleteNode(a1->Key);
    TTreeNode *found = nullptr;
    EXPECT_FALSE(tree.FindNode(gone, found));
    EXPECT_EQ(tree.AddChild(gone)->Level, 1); // an unknown parent means the root
    tree.DeleteNode(a2->Key);
    // With a1 and a2 both gone the child list of a is empty, so the new node has to become its
    // first and its last child at once.
    TNodeData *again = tree.AddChild(a->Key);
    EXPECT_EQ(tree.LastChildOf(nodeOf(tree, a)), nodeOf(tree, again));
    EXPECT_EQ(nodeOf(tree, a)->FirstChild, nodeOf(tree, again));
}

TEST_F(WalkTest, DeletingTheRootsKeyRemovesEveryNodeButTheRoot)
{
    // The root can't be removed. Its key empties the tree below it, and the root keeps its key and
    // accepts new children.
    tree.DeleteNode(rootKey());
    EXPECT_EQ(tree.RootData()->Key.str(), "0000000000000000");
    EXPECT_EQ(tree.Root()->FirstChild, nullptr);
    EXPECT_EQ(tree.Root()->ChildCount, 0);
    EXPECT_TRUE(walkAll(tree).empty());
    EXPECT_EQ(tree.AddChild(rootKey())->Level, 1); // still usable
}

TEST_F(WalkTest, DeletingAMissingKeyDoesNothing)
{
    tree.DeleteNode("missing");
    EXPECT_EQ(walkAll(tree), keysOf({a, a1, a1x, a2, b, c, c1}));
}

TEST_F(WalkTest, ClearKeepsTheRootAndItsKey)
{
    tree.Clear();
    EXPECT_EQ(tree.RootData()->Key.str(), "0000000000000000");
    EXPECT_EQ(tree.Root()->ChildCount, 0);
    EXPECT_TRUE(walkAll(tree).empty());
}

TEST(TDKTreeNodes, APositivePayloadSizeGivesEveryNodeAZeroFilledBlock)
{
    TDKTreeNodes tree(24);
    EXPECT_EQ(tree.PayloadSize(), 24);
    // The root gets a block too, although walks leave it out.
    ASSERT_NE(tree.RootData()->Payload, nullptr);
    TNodeData *child = tree.AddChild(tree.RootData()->Key);
    TNodeData *grandchild = tree.AddChild(child->Key);
    for (TNodeData *data : {child, grandchild}) {
        ASSERT_NE(data->Payload, nullptr);
        // Payload is an untyped pointer, so the block is checked as 24 single bytes.
        const auto *bytes = static_cast<const unsigned char *>(data->Payload);
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(bytes[i], 0);
    }
    tree.DeleteNode(child->Key); // the blocks go with their nodes (the leak checker watches)
}

} // namespace
