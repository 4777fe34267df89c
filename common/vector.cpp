// Vector: the library's one list container, a singly linked list of element pointers.
//
// A vector owns its nodes (calloc blocks handed over by callers or made here) and never its
// elements. The operations that change or read a vector's links under contention lock the vector's
// own address in the lock list; since those locks are not recursive, no locking operation calls
// another while it holds its lock. The last-node field is kept right by every operation that
// links or unlinks a node, so appends stay constant-time.
#include "common/vector.h"

#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/stringutils.h"

namespace {

// Links node in front of the first node.
void LinkFirst(Vector* vector, VectorNode* node) {
  node->next = vector->first;
  vector->first = node;
  if (vector->last == nullptr) vector->last = node;
}

// Links node right after previous.
void LinkAfter(Vector* vector, VectorNode* previous, VectorNode* node) {
  node->next = previous->next;
  previous->next = node;
  if (vector->last == previous) vector->last = node;
}

// Places node by the vector's ordering with a halving search over positions; false when an equal
// node is already there.
bool LinkOrdered(Vector* vector, VectorNode* node) {
  int low = 0;
  int high = vector->count;
  VectorNode* lowNode = vector->first;
  VectorNode* highNode = nullptr;
  while (high - low > 1) {
    int mid = low + (high - low + 1) / 2;
    VectorNode* midNode = GetNthElement(vector, mid - low, lowNode);
    if (midNode == nullptr) return false;
    int8_t order = vector->ordering(node, midNode);
    if (order == 0) return false;
    if (order > 0) {
      low = mid;
      lowNode = midNode;
    } else {
      high = mid;
      highNode = midNode;
    }
  }
  int8_t order = vector->ordering(node, lowNode);
  if (order == 0) return false;
  if (order < 0) {
    LinkFirst(vector, node);
  } else if (highNode != nullptr) {
    node->next = highNode;
    lowNode->next = node;
  } else {
    LinkAfter(vector, lowNode, node);
  }
  return true;
}

// Unlinks the node after previous (the first node when previous is null) and releases it.
void UnlinkAndRelease(Vector* vector, VectorNode* previous, VectorNode* node) {
  if (previous == nullptr)
    vector->first = node->next;
  else
    previous->next = node->next;
  if (vector->last == node) vector->last = previous;
  --vector->count;
  free(node);
}

void ReleaseAllNodes(Vector* vector) {
  VectorNode* node = vector->first;
  while (node != nullptr) {
    VectorNode* next = node->next;
    free(node);
    node = next;
  }
  vector->first = nullptr;
  vector->last = nullptr;
  vector->count = 0;
}

// Releases a clone made so far, its string copies included.
void DiscardClone(Vector* clone) {
  for (VectorNode* node = clone->first; node != nullptr; node = node->next) free(node->element);
  FreeVector(clone);
  free(clone);
}

}  // namespace

void InitVector(Vector* vector, VectorOrdering* ordering) {
  LogTrace("\n\t@@@@@ Inside InitVector() @@@@@ \n");
  if (vector == nullptr) return;
  vector->first = nullptr;
  vector->count = 0;
  vector->last = nullptr;
  vector->ordering = ordering != nullptr ? *ordering : nullptr;
}

Vector* CreateVector() {
  Vector* vector = static_cast<Vector*>(calloc(1, sizeof(Vector)));
  if (vector == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  InitVector(vector, nullptr);
  return vector;
}

int AddElement(Vector* vector, VectorNode* node) {
  LogTrace("\n\t@@@@@ Inside AddElement() @@@@@ \n");
  if (vector == nullptr || node == nullptr) return 0;
  LockListGuard lock(vector);
  node->next = nullptr;
  if (vector->first == nullptr) {
    vector->first = node;
    vector->last = node;
  } else if (vector->ordering == nullptr) {
    vector->last->next = node;
    vector->last = node;
  } else if (!LinkOrdered(vector, node)) {
    return 0;
  }
  ++vector->count;
  return 1;
}

int AddElementData(Vector* vector, void* element) {
  VectorNode* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
  if (node == nullptr) return 0;
  node->element = element;
  if (AddElement(vector, node) != 1) {
    free(node);
    return 0;
  }
  return 1;
}

bool InsertElementAt(Vector* vector, VectorNode* node, int position) {
  LogTrace("\n\t@@@@@ Inside InsertElementAt() @@@@@ \n");
  if (vector == nullptr || node == nullptr) return false;
  LockListGuard lock(vector);
  if (position < 0 || position > vector->count) return false;
  if (position == 0) {
    LinkFirst(vector, node);
  } else {
    VectorNode* previous = vector->first;
    for (int i = 1; i < position; ++i) previous = previous->next;
    LinkAfter(vector, previous, node);
  }
  ++vector->count;
  return true;
}

bool DeleteElement(Vector* vector, VectorNode* node) {
  LogTrace("\n\t@@@@@ Inside DeleteElement() @@@@@ \n");
  if (vector == nullptr) return false;
  LockListGuard lock(vector);
  if (vector->first == nullptr) return false;
  VectorNode* previous = nullptr;
  for (VectorNode* current = vector->first; current != nullptr; current = current->next) {
    if (current == node) {
      UnlinkAndRelease(vector, previous, current);
      break;
    }
    previous = current;
  }
  return true;
}

int DeleteElementAt(Vector* vector, int position) {
  LogTrace("\n\t@@@@@ Inside DeleteElementAt() @@@@@ \n");
  if (vector == nullptr) return 0;
  LockListGuard lock(vector);
  if (position < 0 || position >= vector->count) return 0;
  VectorNode* previous = nullptr;
  VectorNode* current = vector->first;
  for (int i = 0; i < position; ++i) {
    previous = current;
    current = current->next;
  }
  UnlinkAndRelease(vector, previous, current);
  return 1;
}

VectorNode* ElementAt(Vector* vector, int position) {
  LogTrace("\n\t@@@@@ Inside ElementAt() @@@@@ \n");
  if (vector == nullptr) return nullptr;
  LockListGuard lock(vector);
  if (position < 0 || position >= vector->count) return nullptr;
  VectorNode* node = vector->first;
  for (int i = 0; i < position && node != nullptr; ++i) node = node->next;
  return node;
}

VectorNode* GetNthElement(Vector* vector, int n, VectorNode* start) {
  LogTrace("\n\t@@@@@ Inside GetNthElement() @@@@@ \n");
  if (vector == nullptr || vector->first == nullptr || n < 0 || n >= vector->count) return nullptr;
  VectorNode* node = start;
  for (int i = 0; i < n && node != nullptr; ++i) node = node->next;
  return node;
}

bool DeleteLCDVector(Vector* vector, void* element) {
  LogTrace("\n\t@@@@@ Inside DeleteLCDVector() @@@@@ \n");
  if (vector == nullptr) return false;
  int position = 0;
  for (VectorNode* node = vector->first; node != nullptr; node = node->next, ++position) {
    if (node->element == element) return DeleteElementAt(vector, position) == 1;
  }
  return false;
}

int MergeVector(Vector* target, Vector* source) {
  LogTrace("\n\t@@@@@ Inside MergeVector() @@@@@ \n");
  if (target == nullptr || source == nullptr || target == source) return 0;
  int count = source->count;
  for (int position = 0; position < count; ++position) {
    VectorNode* from = ElementAt(source, position);
    if (from == nullptr) break;
    VectorNode* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
    if (node == nullptr) return 99;
    node->element = from->element;
    // An ordered target may refuse an element as a duplicate; source then keeps all of its
    // elements, so none is left without a list that reaches it.
    if (AddElement(target, node) != 1) {
      free(node);
      return 0;
    }
  }
  FreeVector(source);
  return 1;
}

Vector* CloneVector(Vector* vector) {
  LogTrace("@@@@ Inside CloneVector @@@@\n");
  if (vector == nullptr) {
    LogError("Cannot clone vector.  Vector is NULL.\n");
    return nullptr;
  }
  Vector* clone = CreateVector();
  if (clone == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  for (VectorNode* node = vector->first; node != nullptr; node = node->next) {
    const char* text = static_cast<const char*>(node->element);
    char* copy = nullptr;
    // A null element stays a null element in the clone.
    if (text != nullptr &&
        AllocateAndSetNString(&copy, text, static_cast<int>(strlen(text))) != 1) {
      DiscardClone(clone);
      return nullptr;
    }
    if (AddElementData(clone, copy) != 1) {
      free(copy);
      DiscardClone(clone);
      return nullptr;
    }
  }
  return clone;
}

void FreeVector(Vector* vector) {
  LogTrace("\n\t@@@@@ Inside FreeVector() @@@@@ \n");
  if (vector == nullptr) return;
  LockListGuard lock(vector);
  ReleaseAllNodes(vector);
}
