// Sorting a result by one column.
//
// The sort is stable and O(n log n): it reads each entry's key once, at the width and in the
// kind its column's type code gives, sorts the keys and hands the rows back to the result's
// entries in the new order (the entries keep their places in the list, so the result's tail
// stays right); the rows themselves are not touched. Keys compare by type: signed integers (codes
// 1, 3, 5, 7) as signed numbers, unsigned integers and BOOLEAN (2, 4, 6, 8, 19) as unsigned ones,
// floating kinds (9, 10, 11) numerically with NaN after every number, DECIMAL and NUMERIC texts
// (12, 13) by their decimal value (texts that are no decimal number after every number, by their
// bytes), dates and times (16, 17, 18) by calendar order with a missing part counting as zero, and
// every other kind (the texts, BLOB, CLOB) by unsigned byte order, a shorter text before a longer
// one it begins. Absent values, and values too short for their type, come first ascending and last
// descending. Owns nothing.
#pragma once

#include <cstdint>

#include "store/tables/resultdata.h"

// Sort orders: SORT_ASCENDING, or any other value for descending.
enum : int { SORT_ASCENDING = 1 };

// Reorders the result's entries by the named column (letter case ignored): ascending for order 1,
// descending for any other order; entries with equal keys keep their relative order. The cursor
// is put before the first row. True when sorted (also for an empty result); false for no result
// or name, a result without columns, an unknown column, and a result whose one entry disagrees
// with its rowCount.
bool SortResultSet(ResultData* resultData, const char* columnName, int order);
