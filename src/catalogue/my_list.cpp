/*
 * Implements node allocation and teardown: AddTail mallocs a node and links it after the tail, and
 * RemoveAll unlinks from the head, keeping head and tail valid at each step.
 */
#include "catalogue/my_list.h"

#include <cstdlib>

namespace vundro {

int CMyList::AddTail(void* data) {
  auto* node = static_cast<CMyListNode*>(std::malloc(sizeof(CMyListNode)));
  if (!node) return 0;
  node->pData = data;
  node->pNext = nullptr;
  node->pPrev = m_pTail;
  if (m_pTail)
    m_pTail->pNext = node;
  else
    m_pHead = node;
  m_pTail = node;
  ++m_nCount;
  return 1;
}

void CMyList::RemoveAll() {
  while (CMyListNode* node = m_pHead) {
    m_pHead = node->pNext;
    if (m_pHead)
      m_pHead->pPrev = nullptr;
    else
      m_pTail = nullptr;
    // Owned items go to the callback first, then to free().
    if (m_nOwnership == kListOwnsItems && node->pData) {
      if (m_pfnRelease) m_pfnRelease(node->pData);
      std::free(node->pData);
    }
    std::free(node);
    --m_nCount;
  }
}

}  // namespace vundro
