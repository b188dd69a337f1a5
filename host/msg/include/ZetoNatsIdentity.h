#pragma once
// The identities a process shows the NATS server. nats-server runs with
// authorisation (its users and their permissions are written by
// "tolva-token init-keys"): the server identity may publish and subscribe
// anywhere; the client identity of user tools may publish requests to process
// subjects and subscribe to client subjects only. A connection without an
// identity is refused by such a server.
//
// An identity is an NKey (ZetoNatsCredentials.h): the connection names the
// public key and signs the nonce the server sends with the seed of the
// identity file (mode 0600), which is read for each connection and never
// sent. Its place: TOLVA_NATS_IDENTITY (server) or
// TOLVA_NATS_CLIENT_IDENTITY (client), else the deployment file's
// "nats/identity" or "nats/clientIdentity" (relative to APP_ROOT unless
// absolute), else $APP_ROOT/etc/keys/nats-server.id or nats-client.id.

#include <nats/nats.h>

#include <string>

enum class ZetoNatsRole { Server, Client };

std::string ZetoNatsIdentityPath(ZetoNatsRole role);

// Puts the role's public key and the nonce signer on `opts`. 0 when set, and when no
// identity file exists (the connection then goes without credentials, logged
// once; a server with authorisation refuses it); a ZETO_ERR_* code when the
// file exists but cannot be used (unreadable, readable by group or others,
// malformed, a user and password identity of an earlier install), logged with the file's path, never its content.
int ZetoNatsApplyIdentity(natsOptions* opts, ZetoNatsRole role);

// natsConnection_Connect with options that carry an identity: a connection
// whose nonce gave a signature the library cannot send (one in 256) is made
// again with a new nonce, up to 8 times. Reconnections of the library skip
// such an attempt by themselves (it fails before anything is sent).
natsStatus ZetoNatsConnect(natsConnection** nc, natsOptions* opts);

// The servers of a connection: `urls` is one URL or the nodes of a cluster
// separated by commas (SysConfReader::getNatsUrl). The library tries them in
// turn on connecting and reconnecting, and adds the nodes the cluster
// announces. NATS_INVALID_ARG when the list names none.
natsStatus ZetoNatsSetServers(natsOptions* opts, const std::string& urls);

// A URL as it may be logged: a user and password in it replaced by "***"
// (ZetoUrlForLog.h; each URL of a list).
std::string ZetoNatsUrlForLog(const std::string& url);

// What ZetoNatsWatch writes for one kind of connection (static storage):
// the log component, a name put before the lines when not empty ("event
// delivery") and a note after the loss line.
struct ZetoNatsWatchText {
  const char* component;
  const char* what;
  const char* lossNote;
};

// Logs the losses and returns of connections made with `opts`, once each:
// "connection to the NATS server lost, reconnecting" (a warning, with the
// node it was on), "connection to the NATS server <url> back" (information),
// with ", on another node than <url>" when it came back on another node of
// the cluster. A close by the process itself stays quiet.
natsStatus ZetoNatsWatch(natsOptions* opts, const ZetoNatsWatchText* text);
