#pragma once
// The NATS server's two identities, made at installation:
//   nats-server.id   the identity of the system's processes (mode 0600)
//   nats-client.id   the identity of user tools such as tolva-call (0600)
//   nats-auth.conf   the users part of nats-server's configuration (0600),
//                    with the public key of each identity and its
//                    permissions
// An identity is an Ed25519 NKey. Its file holds "nkey=<public key>" (the
// "U..." text nats-server's configuration lists) and "seed=<private key>"
// (the "SU..." seed text). The seed never leaves the file: a connection
// proves the identity by signing the nonce nats-server sends it, so what
// goes on the wire cannot be used again on another connection.
//
// Permissions: the server identity may publish and subscribe anywhere; the
// client identity may publish only to process and queue subjects
// ("tolva.p.*.*", "tolva.q.*") and subscribe only to client subjects
// ("tolva.u.*.*"): it can neither hear a process's messages nor publish as
// a process, an answer, an event or a broadcast.

#include <string>

namespace ZETOsm {

extern const char* const kNatsServerIdentityFile;  // "nats-server.id"
extern const char* const kNatsClientIdentityFile;  // "nats-client.id"
extern const char* const kNatsAuthConfFile;        // "nats-auth.conf"

// Writes the three files in `dir` (made 0700 when missing) with new keys.
// Files that exist are kept unless `replace`, or unless an identity is a
// user and password identity of an earlier install (then all three are made
// anew: the upgrade); `made` says whether new ones were written. 0 on
// success, else an errno value.
int MakeNatsIdentities(const std::string& dir, bool replace, bool& made);

// Reads an identity file and gives its public key ("U..."). 0 on success;
// ENOENT when it does not exist; EPERM when group or others may read it;
// EPROTO when it is a user and password identity of an earlier install;
// EINVAL when it is malformed (its seed does not decode, or does not give
// the public key the file names); another errno value when it cannot be
// read.
int ReadNatsIdentity(const std::string& path, std::string& publicKey);

// The Ed25519 signature (64 bytes) of `nonce` under the seed of the identity
// file `path`: the proof nats-server asks for. 0 or an error of
// ReadNatsIdentity.
int SignNatsNonce(const std::string& path, const std::string& nonce, std::string& signature);

}  // namespace ZETOsm
