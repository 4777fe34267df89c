// Criteria texts typed at the shell: checked against a table before the store selects with them,
// and translated into the select-query criterion that fetching a personality's data object takes.
//
// The store's own selection makes a leaf on an unknown column, or with a literal its column cannot
// compare, quietly false; the shell refuses both with a message instead, so that a typing error is
// never taken for "no rows". Holds no state; trees are walked without recursion, since a criteria
// text may nest deeply.
#pragma once

#include <string>

#include "common/mempool.h"
#include "store/db/selectquery.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/personalities.h"

// Checks a criteria text (Windows-1252) against the table's columns. False, with *error saying
// which column or value is wrong or that the text does not parse, when the store would not select
// by it as written.
bool CheckTableCriteria(const std::string& criteria, const TableDefn* table, std::string* error);

// The criterion of a criteria text (Windows-1252) over the personality's tables, made in pool:
// each leaf's column is looked for in the dominant table first and then in the constituent tables
// in order, and its literal (quotes removed) is converted to that column's stored form. False,
// with *error, for a text that does not parse, an unknown column or a value that does not convert.
bool BuildPersonalityCriterion(const std::string& criteria, const PersonalityDefn* personality,
                               MemPool* pool, QueryCriterion** criterion, std::string* error);
