#pragma once
// Reliable events of other processes for the subscribers of the in-process
// event manager (TEEventMgr.h).
//
// A process names the databases whose reliable events its TEEventMgr
// subscribers receive: "processes.<PROCESS_NAME>.events.deliverFrom" of the
// deployment file, either an array of database names (e.g. ["MCDB"]: every
// id the process subscribes) or an object of event ids per database (e.g.
// {"MCDB": [65547]}: those ids only), and the databases added with
// TEAddReliableEventSource (every id). For every (event id, module) that has
// a subscriber, the process then consumes the id from each such database's
// stream (ReliableEventProxy.h, durable under the process's identity) and
// hands each event, as a VUDO_util::ReliableEventParam, to the subscribers of
// that id and module, one after the other, on a worker of task manager
// `module` (the event library's pool when the process has none). The event
// counts as delivered when every subscriber returned 0; otherwise it comes
// again later (to all of them). When the last subscriber of an id and module
// leaves, the process stops consuming it; its place in the stream is kept.
// With no database named, nothing of this happens.

#include <string>
#include <vector>

// Adds a database (letters, digits, '_' and '-'): 0, or
// RELIABLE_EVENT_ERR_PARAM of ReliableEventProxy.h for a bad name. Existing
// subscriptions receive its events from now on.
int TEAddReliableEventSource(const std::string& dbName);

// The databases in effect: the deployment file's, then the added ones.
std::vector<std::string> TEReliableEventSources();
