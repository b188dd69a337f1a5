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

// The file of the certificate authority the NATS servers' certificates must
// chain to: TOLVA_NATS_CA when set and not empty, else the install's trust
// file (ZetoInstallTrustFile(): the CA that `tolva-token init-tls` made,
// which issues nats-server's certificate). Empty when neither is known.
std::string ZetoNatsTrustFile();

// The servers of a connection and how they are trusted: `urls` is one URL or
// the nodes of a cluster separated by commas (SysConfReader::getNatsUrl),
// each "tls://host:port" ("nats://" is taken the same way). The connection
// is TLS whatever the scheme: a server must present a certificate of the CA
// of ZetoNatsTrustFile() for the host it was dialled by (one host named by
// every URL is set as the expected name; several are each checked by the
// name they were dialled by), and one that does not is refused before
// anything is sent. The nodes a cluster announces are not taken: only the
// servers named here are dialled, on connecting and reconnecting.
// NATS_INVALID_ARG when the list names none; NATS_SSL_ERROR (logged, with
// the file) when the CA cannot be loaded.
natsStatus ZetoNatsSetServers(natsOptions* opts, const std::string& urls);

// The library's text for a failed call: the status and, when it left one on
// this thread, its detailed error ("SSL Error: SSL handshake error: ...").
std::string ZetoNatsErrorText(natsStatus s);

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
