// BetterLinkedList<T>: a doubly linked list whose node handles come from ObjPool, so adding and removing
// in per-frame code reuses handles (and their node storage) instead of allocating.
// A handle (BetterLinkedListNode<T>) is bound to one list while its value is in it; removing a value
// (Remove, RemoveFirst, RemoveLast, Clear, the list's destruction) gives its handle back to the pool,
// after which the handle must not be used. AddX(value) answers the new handle; AddX(handle) adds a handle
// that is in no list (from BetterLinkedListNode<T>::Create) and fails with std::invalid_argument for a
// handle that is. Operations on an empty list that need a node fail with std::logic_error.
// Not thread-safe: one thread at a time per list (the handle pool itself is thread-safe).
#pragma once

#include <iterator>
#include <list>
#include <span>
#include <stdexcept>

#include "framework/Common/CustomDataStruct/IRelease.h"
#include "framework/Common/CustomDataStruct/ObjPool.h"

namespace CustomDataStruct {

template <class T>
class BetterLinkedList;
template <class T>
class BetterLinkedListNode;

template <class T>
struct BetterLinkedListNodeData {
  T Value{};
  BetterLinkedListNode<T>* Holder = nullptr;
};

template <class T>
class BetterLinkedListNode : public IRelease {
 public:
  using Storage = std::list<BetterLinkedListNodeData<T>>;

  // A handle in no list carrying `value`, for the AddX(handle) forms.
  static BetterLinkedListNode* Create(T value) {
    BetterLinkedListNode* h = ObjPool<BetterLinkedListNode>::Get();
    h->Detach();
    h->mNode->Value = std::move(value);
    return h;
  }

  T& Value() { return mNode->Value; }
  const T& Value() const { return mNode->Value; }
  BetterLinkedList<T>* List() const { return mList; }
  // The neighbouring handles in the list (null at the ends or when in no list).
  BetterLinkedListNode* Next() const;
  BetterLinkedListNode* Previous() const;

  // Gives the handle back to the pool (it must be in no list).
  void Release() override {
    if (mList) throw std::logic_error("The node is still in a list.");
    mNode->Value = T();
    ObjPool<BetterLinkedListNode>::Instance().Release(this);
  }

 private:
  friend class BetterLinkedList<T>;
  // Puts the node into the handle's own one-element storage (creating it on the first use).
  void Detach() {
    if (mDetached.empty()) {
      mDetached.emplace_back();
      mNode = mDetached.begin();
      mNode->Holder = this;
    }
  }
  Storage mDetached;  // holds the node while the handle is in no list
  typename Storage::iterator mNode{};
  BetterLinkedList<T>* mList = nullptr;
};

template <class T>
class BetterLinkedList {
 public:
  using Node = BetterLinkedListNode<T>;

  BetterLinkedList() = default;
  BetterLinkedList(const BetterLinkedList&) = delete;
  BetterLinkedList& operator=(const BetterLinkedList&) = delete;
  ~BetterLinkedList() { Clear(); }

  int Count() const { return static_cast<int>(mList.size()); }
  Node* First() const { return mList.empty() ? nullptr : mList.front().Holder; }
  Node* Last() const { return mList.empty() ? nullptr : mList.back().Holder; }

  Node* AddFirst(T value) { return Insert(mList.begin(), Node::Create(std::move(value))); }
  void AddFirst(Node* node) { Insert(mList.begin(), Checked(node)); }
  Node* AddLast(T value) { return Insert(mList.end(), Node::Create(std::move(value))); }
  void AddLast(Node* node) { Insert(mList.end(), Checked(node)); }
  Node* AddBefore(Node* node, T value) { return Insert(Mine(node)->mNode, Node::Create(std::move(value))); }
  void AddBefore(Node* node, Node* newNode) { Insert(Mine(node)->mNode, Checked(newNode)); }
  Node* AddAfter(Node* node, T value) { return Insert(std::next(Mine(node)->mNode), Node::Create(std::move(value))); }
  void AddAfter(Node* node, Node* newNode) { Insert(std::next(Mine(node)->mNode), Checked(newNode)); }

  void Remove(Node* node) { Unlink(Mine(node)); }
  bool Remove(const T& value) {
    Node* n = Find(value);
    if (!n) return false;
    Unlink(n);
    return true;
  }
  void RemoveFirst() {
    if (mList.empty()) throw std::logic_error("The list is empty.");
    Unlink(mList.front().Holder);
  }
  void RemoveLast() {
    if (mList.empty()) throw std::logic_error("The list is empty.");
    Unlink(mList.back().Holder);
  }

  Node* Find(const T& value) const {
    for (const auto& d : mList) {
      if (d.Value == value) return d.Holder;
    }
    return nullptr;
  }
  Node* FindLast(const T& value) const {
    for (auto it = mList.rbegin(); it != mList.rend(); ++it) {
      if (it->Value == value) return it->Holder;
    }
    return nullptr;
  }
  bool Contains(const T& value) const { return Find(value) != nullptr; }
  // Copies the values into array from index on (std::out_of_range when they do not fit).
  void CopyTo(std::span<T> array, int index) const {
    if (index < 0 || static_cast<std::size_t>(index) + mList.size() > array.size()) {
      throw std::out_of_range("The values do not fit into the array.");
    }
    for (const auto& d : mList) array[static_cast<std::size_t>(index++)] = d.Value;
  }
  void Clear() {
    while (!mList.empty()) Unlink(mList.front().Holder);
  }

  // Enumeration over the values, first to last.
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(typename Node::Storage::iterator it) : it_(it) {}
    T& operator*() const { return it_->Value; }
    T* operator->() const { return &it_->Value; }
    iterator& operator++() { return (++it_, *this); }
    iterator operator++(int) { return iterator(it_++); }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    typename Node::Storage::iterator it_{};
  };
  iterator begin() { return iterator(mList.begin()); }
  iterator end() { return iterator(mList.end()); }

 private:
  friend class BetterLinkedListNode<T>;
  Node* Checked(Node* node) {
    if (!node) throw std::invalid_argument("The node is null.");
    if (node->mList) throw std::invalid_argument("The node already belongs to a list.");
    node->Detach();
    return node;
  }
  Node* Mine(Node* node) const {
    if (!node || node->mList != this) throw std::invalid_argument("The node does not belong to this list.");
    return node;
  }
  Node* Insert(typename Node::Storage::iterator where, Node* node) {
    mList.splice(where, node->mDetached, node->mNode);
    node->mList = this;
    return node;
  }
  void Unlink(Node* node) {
    node->mDetached.splice(node->mDetached.end(), mList, node->mNode);
    node->mList = nullptr;
    node->Release();
  }

  typename Node::Storage mList;
};

template <class T>
BetterLinkedListNode<T>* BetterLinkedListNode<T>::Next() const {
  if (!mList) return nullptr;
  auto it = std::next(mNode);
  return it == mList->mList.end() ? nullptr : it->Holder;
}

template <class T>
BetterLinkedListNode<T>* BetterLinkedListNode<T>::Previous() const {
  if (!mList || mNode == mList->mList.begin()) return nullptr;
  return std::prev(mNode)->Holder;
}

}  // namespace CustomDataStruct
