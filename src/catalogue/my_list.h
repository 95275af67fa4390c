#pragma once
// The program's one list type: a doubly linked list of item pointers with a count, appended at
// the tail and walked from the head. An owning list releases each item through its callback and
// frees it with free(), so its items must come from malloc().
#include <cstddef>
#include <iterator>

namespace vundro {

enum : int {
  kListOwnsItems = 16,  // the list frees its items
  kListKeepsItems = 17,
};

struct CMyListNode {
  void* pData;
  CMyListNode* pNext;
  CMyListNode* pPrev;
};

class CMyList {
 public:
  using ReleaseFunc = void (*)(void* data);

  explicit CMyList(int ownership = kListKeepsItems, ReleaseFunc release = nullptr)
      : m_nOwnership(ownership), m_pfnRelease(release) {}
  virtual ~CMyList() { RemoveAll(); }
  CMyList(const CMyList&) = delete;
  CMyList& operator=(const CMyList&) = delete;

  // 1, or 0 when no node could be allocated (the list is then unchanged).
  int AddTail(void* data);
  void RemoveAll();

  int GetCount() const { return m_nCount; }
  CMyListNode* GetHead() const { return m_pHead; }
  CMyListNode* GetTail() const { return m_pTail; }
  int GetOwnership() const { return m_nOwnership; }
  void SetOwnership(int ownership, ReleaseFunc release) {
    m_nOwnership = ownership;
    m_pfnRelease = release;
  }

  // Typed walk from the head: for (T* item : list.Items<T>()) ...
  template <typename T>
  class ItemRange {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = T*;
      using difference_type = std::ptrdiff_t;
      using pointer = T**;
      using reference = T*;
      explicit iterator(CMyListNode* n) : n_(n) {}
      T* operator*() const { return static_cast<T*>(n_->pData); }
      iterator& operator++() {
        n_ = n_->pNext;
        return *this;
      }
      bool operator==(const iterator& o) const { return n_ == o.n_; }

     private:
      CMyListNode* n_;
    };
    explicit ItemRange(CMyListNode* head) : head_(head) {}
    iterator begin() const { return iterator(head_); }
    iterator end() const { return iterator(nullptr); }

   private:
    CMyListNode* head_;
  };
  template <typename T>
  ItemRange<T> Items() const {
    return ItemRange<T>(m_pHead);
  }

 private:
  int m_nOwnership;
  int m_nCount = 0;
  ReleaseFunc m_pfnRelease;
  CMyListNode* m_pHead = nullptr;
  CMyListNode* m_pTail = nullptr;
};

}  // namespace vundro
