/*
 * Checks a doubly linked list whose nodes are handed out as handles and recycled through a pool
 * shared by all lists of the same element type. Removing a node returns it to that pool, so its
 * handle must not be used afterwards. Each node knows its list, which lets a list refuse a handle
 * belonging to another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/Common/CustomDataStruct/BetterLinkedList.h"

using namespace CustomDataStruct;

namespace {
std::vector<int> Values(BetterLinkedList<int>& l) { return std::vector<int>(l.begin(), l.end()); }
}  // namespace

TEST(BetterLinkedList, AddsRemovesAndFindsInOrder) {
  BetterLinkedList<int> list;
  auto* two = list.AddLast(2);
  list.AddFirst(1);
  auto* four = list.AddLast(4);
  list.AddBefore(four, 3);
  list.AddAfter(four, 2);
  // The value 2 appears twice on purpose, so that Find and FindLast must return different nodes.
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 2}));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Find(2), two);
  EXPECT_EQ(list.FindLast(2), list.Last());
  EXPECT_EQ(two->Next()->Value(), 3);
  EXPECT_EQ(list.First()->Previous(), nullptr);
  EXPECT_EQ(list.Last()->Next(), nullptr);
  // Removing by value takes only the first match and leaves 1, 3, 4, 2; dropping both ends then
  // leaves 3, 4.
  EXPECT_TRUE(list.Remove(2));
  EXPECT_FALSE(list.Remove(9));
  list.RemoveFirst();
  list.RemoveLast();
  EXPECT_EQ(Values(list), (std::vector<int>{3, 4}));
  int out[4] = {};
  list.CopyTo(out, 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 4);
  // Two values starting at index 3 would need five slots, but the array has four.
  EXPECT_THROW(list.CopyTo(out, 3), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_THROW(list.RemoveFirst(), std::logic_error);
}

TEST(BetterLinkedList, HandlesGoBackToThePoolAndAreReused) {
  BetterLinkedList<int> list;
  auto& pool = ObjPool<BetterLinkedListNode<int>>::Instance();
  auto* a = list.AddLast(1);
  // Other lists may have left nodes in the pool, so the counts are compared with this reading, not
  // with zero.
  const int free = pool.FreeCount();
  list.Remove(a);
  EXPECT_EQ(pool.FreeCount(), free + 1);
  auto* b = list.AddLast(2);  // taken from the pool, not allocated
  EXPECT_EQ(pool.FreeCount(), free);
  EXPECT_EQ(b->Value(), 2);
  EXPECT_EQ(b->List(), &list);

  BetterLinkedList<int> other;
  // b still belongs to list; linking it here as well would put one node in two chains.
  EXPECT_THROW(other.AddFirst(b), std::invalid_argument);
  EXPECT_THROW(other.Remove(b), std::invalid_argument);
  auto* loose = BetterLinkedListNode<int>::Create(7);
  EXPECT_EQ(loose->List(), nullptr);
  other.AddFirst(loose);
  other.AddAfter(loose, BetterLinkedListNode<int>::Create(8));
  EXPECT_EQ(Values(other), (std::vector<int>{7, 8}));
}
