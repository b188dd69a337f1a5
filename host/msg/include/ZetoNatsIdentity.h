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
