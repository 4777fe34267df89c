// Database access in one include: providers, pooled connections, statements and SQL dialects.
//
// Each concern lives in a module of its own; this header gathers them for code that uses several
// (the upper layers, the sequence generators). Modules of the database layer include the header
// of the concern they need instead.
//   store/db/providertable.h     DBProvider and ConnectionHandle
//   store/db/providerregistry.h  known providers and the two provider slots
//   store/db/connectionpool.h    opening, pooling, taking and giving back connections
//   store/db/connectionhealth.h  what a failed statement says about its connection
//   store/db/dbstatements.h      execute operations and transactions
//   store/db/dialectregistry.h   SQL dialects, dialect choice, generated statements, creation of
//                                databases and tables
#pragma once

#include "store/db/connectionhealth.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/providerregistry.h"
#include "store/db/providertable.h"
#include "store/db/selectquery.h"
#include "store/records/tablerecords.h"
