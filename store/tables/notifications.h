// Notification listeners: code told when rows of the tables it cares about change.
//
// Owns gv_notificationListenerVect, the listeners in the order they were added, with each
// listener's record and name (not its table names, which stay the caller's and must outlive the
// listener). The row operations call SendNotification, which hands every enabled listener whose
// tables and event type match a notification holding the table's name, a copy of the row and the
// time; the notification lives only while SendNotification runs.
//
// Threads: callbacks run on the thread of the row operation, inside it. Adding or removing
// listeners while another thread sends is the host's to order, and a callback must neither add
// nor remove listeners.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/records/tablerecords.h"
#include "store/values/datetimevalues.h"

struct IMDSNotification {
  char* tableName;     // copy of the table's name as the row operation gave it
  RowObject* row;      // copy of the row: values, lengths and the flags at sending; no next row
  VelDateTime time;    // local date and time of sending
  int32_t columnCount; // width of the row copy, so that it is released without the table
};

// Called for each matching notification with the listener's name; its result is not looked at.
typedef int (*NotificationCallback)(IMDSNotification* notification, const char* listenerName);

struct NotificationListener {
  char* name;                 // owned; unique without regard to letter case
  char** tableNames;          // borrowed, ended by a null entry, kept sorted without regard to case
  uint8_t isEnabled;          // 0: every notification is ignored
  uint8_t eventType;          // a ROW_* flag wanted, or 0 for every change
  NotificationCallback callback;
};

extern Vector gv_notificationListenerVect;

// Starts the listener list empty.
void InitNotification();
// Adds a listener. The name is taken over in every case: a name that is not kept (a listener of
// that name exists, memory ran out, no callback) is released here. The table names are sorted in
// place. True when added and also when a listener of that name exists (nothing is added then);
// false for no name or callback, or when memory runs out.
bool AddNotificationListener(char* name, uint8_t eventType, NotificationCallback callback,
                             uint8_t isEnabled, char** tableNames);
// Makes the named listener ignore every later notification; true when found.
bool DisableNotification(const char* name);
// Removes the named listener and releases its name and record; true when found.
bool RemoveNotification(const char* name);
// Hands a notification for the row to every matching listener; builds none without listeners.
void SendNotification(RowObject* row, const char* tableName);
// A new notification for a row of a table in the registry, or none (no such table, no row, no
// memory). An absent value stays absent in the copy; the rest are copied with their lengths.
IMDSNotification* CreateIMDSNotification(RowObject* row, const char* tableName);
// Releases a notification with its name copy, its row copy and everything in them.
void FreeIMDSNotification(IMDSNotification* notification);
// Removes and releases every listener.
void DeInitNotification();
// Whether the sorted array (ended by a null entry) holds the name, without regard to letter case.
bool IsListContains(char** tableNames, const char* name);
