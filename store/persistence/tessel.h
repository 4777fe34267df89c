// The Tessel data store as a host program sees it: one header to include.
//
// Tessel keeps tables described by an XML data dictionary in memory as rows, selects them by a
// criteria language, and keeps them in a relational database reached through ODBC (SQLite,
// PostgreSQL, MariaDB/MySQL, Firebird), with composite data objects, personalities and stored
// query definitions on top. This header gathers the modules a host calls; it declares nothing of
// its own.
//
// Ownership and lifetime
//   - One store per process. SetTesselRoot names the directory whose "data" folder holds the
//     configuration (datadictionary.txt and its XML files, connparams.txt, dsn_table_map.txt,
//     loadtablelist.txt, savetableslist.txt, defaultdata.txt); each file is looked for first as
//     "../data/<name>" relative to the current directory, then as "<root>/data/<name>". The log
//     is "<root>/logs/tessel.log" unless the host configured another (agent/logging/logwriter.h).
//   - InitTessel starts the store; after it answers false, call DeInitTessel to release what the
//     start-up did before it stopped (a second InitTessel is refused until then). DeInitTessel
//     releases everything the start-up set up: tables, personalities, generators, connections,
//     connection parameters and map, dictionary, dialects, memory pool and log. After it the same
//     process may call InitTessel again.
//   - Records handed to the host (ResultData, DataObject, texts, arrays) are the host's: release
//     each with its free operation. Free every DataObject and SelectQuery before DeInitTessel,
//     since their pools hang under the store's root pool, which the shut-down destroys. Rows
//     handed to AddNewRow belong to their table from then on; rows read through a ResultData are
//     borrowed from the table.
//   - Notification listeners and their table names are the host's; the shut-down leaves them.
//
// Threads
//   - InitTessel, DeInitTessel and ExecuteAllStoredQueries run while no other thread uses the
//     store. In between, threads may use the store: table saves and criteria selections serialise
//     on gv_tableStoreLock, and each thread takes its own pooled connection. A table's rows are
//     changed by one thread at a time (the host orders changes and reads of one table), and a
//     data object is used by one thread at a time.
//
// Default data and its recovery
//   - A database that received every dictionary table at start-up is new: InitTessel then saves
//     the XML files that "defaultdata.txt" names. When that save fails, InitTessel answers false
//     (the tables stay created). The next start-up finds the tables existing and saves no default
//     data, so after mending the cause the host calls SaveDefaultData itself, once, while the
//     store is started.
#pragma once

// Start-up and shut-down: InitTessel, DeInitTessel, IsTesselStarted; ExecuteAllStoredQueries
// (every stored query run once into the log, with the store stopped before and after) and
// GenerateStoredQuery (one stored query's SELECT text into the log, with the store started).
#include "store/base/tesselroot.h"
#include "store/persistence/tesselstartup.h"

// Tables and rows: CreateTable, GetTableDataByName, CreateNewRowObject, AddNewRow,
// UpdateRowObject, DeleteRowObject, DeleteRowObjectByCriteria, DeleteAllTableRowObjects. Rows carry
// the state bits ROW_IN_DATABASE, ROW_NEW, ROW_UPDATED, ROW_DELETED that saving reads. Table and
// column definitions (GetTableDefnByName) come from the dictionary.
#include "store/dictionary/dictionarymodel.h"
#include "store/tables/tabledata.h"
#include "store/tables/tableregistry.h"

// Criteria and result data: SelectRows by a criteria text gives a ResultData the host frees;
// values are read by column name at its cursor; results sort and print.
#include "store/tables/criteria.h"
#include "store/tables/resultdata.h"
#include "store/tables/resultdatasort.h"
#include "store/tables/resultdatatext.h"

// Load and save: LoadTable, LoadTableByQuery, LoadViewByQuery, UnLoadTable, ReloadTableData;
// SaveTable, SaveAllTables, SaveTablesFromList, SaveDefaultData, SaveDataInXML. Table data from
// XML documents goes into the in-memory tables without saving (xmltabledata.h).
#include "store/persistence/tableload.h"
#include "store/persistence/tablesave.h"
#include "store/tables/xmltabledata.h"

// Select queries, for data objects: CreateSelectQuery and its column, table, join, criterion,
// group-by and sort records, all in the query's pool (FreeSelectQuery).
#include "store/db/selectquery.h"

// Data objects: snapshots of related rows of several tables. Fetch (GetDataObject, by row unit,
// by criterion), change (insert, update, delete units), save (SaveDataObject), clone and merge;
// FreeDataObject releases each.
#include "store/persistence/dataobject.h"
#include "store/persistence/dataobjectchange.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectmerge.h"
#include "store/persistence/dataobjectsave.h"

// Personalities: InitPersonality, CreatePersonalityFromXMLFile (which also creates the index
// tables "<dominant table>_IDX"), lookups of names and dominant tables, and data objects fetched
// by personality. DeInitTessel frees the personalities.
#include "store/persistence/indextable.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalitydataobjects.h"
#include "store/persistence/personalityfile.h"

// Notification listeners: told on the row operation's thread when rows of their tables change.
#include "store/tables/notifications.h"
