// Vector: the library's one list container.
//
// A singly linked list of untyped element pointers with a count and a pointer to its last node.
// The vector owns its nodes, never its elements: callers allocate a zero-filled node (calloc),
// hand it over with AddElement or InsertElementAt, and release their elements themselves before
// the nodes that hold them are deleted or freed. Positions count from 0. The node layout is part
// of the contract: code walks vectors along first/next directly.
//
// The operations that change or search the links under contention (AddElement, InsertElementAt,
// DeleteElement, DeleteElementAt, ElementAt, FreeVector) hold the vector's own address in the lock
// list (common/locklist.h) while they run; those locks are not recursive, so an ordering function
// must not call them on the same vector. The others read the links unlocked. Most operations
// write a [TRACE] entry line to the log.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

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

// Empties the record in place (no node is released: call it on a new record only) and sets its
// ordering from *ordering, or none when ordering is null. Nothing happens for a null vector.
void InitVector(Vector* vector, VectorOrdering* ordering);
// A new empty vector without ordering (release its nodes with FreeVector, then the record with
// free), or null with [ERROR] "MEMORY_ALLOCATION_FAILURE\n" when memory runs out.
Vector* CreateVector();
// Links node, which the vector owns from then on: at the end, or with an ordering at its place in
// the order. 1 when linked; 0 for a null vector or node, and 0 when the ordering finds an equal
// node already there (node then stays the caller's to release).
int AddElement(Vector* vector, VectorNode* node);
// AddElement of a new node that holds element. 1, or 0 (no node is left behind) when memory runs
// out or AddElement refuses it; the element stays the caller's either way.
int AddElementData(Vector* vector, void* element);
// Links node so that it is found at position (0 to count; count appends), taking it over; the
// ordering is not consulted. False, with node still the caller's, for a null argument or a
// position outside that range.
bool InsertElementAt(Vector* vector, VectorNode* node, int position);
// Unlinks node and frees it (not its element). True whenever the vector has nodes, also when node
// is not one of them (then nothing changes); false for a null or empty vector.
bool DeleteElement(Vector* vector, VectorNode* node);
// Unlinks the node at position and frees it (not its element). 1, or 0 for a null vector or a
// position outside 0 to count - 1.
int DeleteElementAt(Vector* vector, int position);
// The node at position, still owned by the vector, or null for a null vector or a position
// outside 0 to count - 1.
VectorNode* ElementAt(Vector* vector, int position);
// The node n links after start (start itself for 0), or null when vector is null or empty, n is
// negative or not below the vector's count, or the list ends first. Takes no lock: the caller
// keeps the vector from changing.
VectorNode* GetNthElement(Vector* vector, int n, VectorNode* start);
// Unlinks and frees the first node that holds element (compared by address; the element itself is
// not released). True when such a node was removed, false otherwise.
bool DeleteLCDVector(Vector* vector, void* element);
// Adds every element of source to target (in target's order when it has one), then frees
// source's nodes; the elements now belong to target's nodes and source is empty (its record stays
// the caller's). 1 on success; 0 for a null argument, target equal to source, or an element that
// an ordered target refuses as a duplicate; 99 when memory runs out. After 0 or 99 source keeps
// all of its nodes, and target keeps the elements added so far, which then sit in both.
int MergeVector(Vector* target, Vector* source);
// A new unordered vector whose elements are new copies of vector's elements taken as
// zero-terminated texts (a null element stays null). The caller owns the clone, its nodes and the
// copies: free each element, then FreeVector, then free the record. Null, with [ERROR]
// "Cannot clone vector.  Vector is NULL.\n" for a null vector or "MEMORY_ALLOCATION_FAILURE\n"
// when memory runs out (nothing is left behind).
Vector* CloneVector(Vector* vector);
// Frees every node (not the elements, not the record) and leaves the vector empty; its ordering
// stays. Nothing happens for a null vector.
void FreeVector(Vector* vector);

// Owner of a vector record made by CreateVector whose elements are borrowed: releases the nodes
// and the record, never the elements.
struct BorrowingVectorDeleter {
  void operator()(Vector* vector) const {
    FreeVector(vector);
    std::free(vector);
  }
};
using BorrowingVector = std::unique_ptr<Vector, BorrowingVectorDeleter>;
