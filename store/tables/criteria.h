// The criteria language of the in-memory tables: what callers include to select rows by a text.
//
// Every caller follows the same four steps: CreateCriteriaTree, BindCriteriaColumns with the
// table's column definitions, EvaluateCriteria on each row, FreeCriteriaTree. Callers hold
// gv_tableStoreLock from before the parse until after the release, so that a criteria selection
// never overlaps a table save; the parser itself needs no lock.
#pragma once

#include "store/tables/criteriaeval.h"
#include "store/tables/criterianode.h"
#include "store/tables/criteriaparser.h"

// The lock-list key of the table store (its address is the key): held around criteria
// selections and table saving, with AcquireLock/ReleaseLock or LockListGuard.
extern int gv_tableStoreLock;
