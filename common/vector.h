// Vector: the library's one list container.
//
// A singly linked list of untyped element pointers with a count and a pointer to its last node.
// The vector owns its nodes, never its elements: callers allocate a zero-filled node (calloc),
// hand it over with AddElement or InsertElementAt, and release their elements themselves before
// the nodes that hold them are deleted or freed. Positions count from 0. The node layout is part
// of the contract: code walks vectors along first/next directly.
#pragma once

#include <cstdint>

struct VectorNode {
  void* element;
  VectorNode* next;
};

// Negative when newNode goes before other, positive after, 0 when they are equal.
typedef int8_t (*VectorOrdering)(VectorNode* newNode, VectorNode* other);

struct Vector {
  VectorNode* first;
  int32_t count;
  VectorNode* last;
  VectorOrdering ordering;
};

void InitVector(Vector* vector, VectorOrdering* ordering);
Vector* CreateVector();
int AddElement(Vector* vector, VectorNode* node);
int AddElementData(Vector* vector, void* element);
bool InsertElementAt(Vector* vector, VectorNode* node, int position);
bool DeleteElement(Vector* vector, VectorNode* node);
int DeleteElementAt(Vector* vector, int position);
VectorNode* ElementAt(Vector* vector, int position);
VectorNode* GetNthElement(Vector* vector, int n, VectorNode* start);
bool DeleteLCDVector(Vector* vector, void* element);
int MergeVector(Vector* target, Vector* source);
Vector* CloneVector(Vector* vector);
void FreeVector(Vector* vector);
