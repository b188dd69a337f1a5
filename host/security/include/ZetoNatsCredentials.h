#pragma once
// The credentials of the NATS server's two identities, made at installation:
//   nats-server.id   the identity of the system's processes (mode 0600)
//   nats-client.id   the identity of user tools such as tolva-call (0600)
//   nats-auth.conf   the users part of nats-server's configuration (0600),
//                    with bcrypt hashes of both passwords and the
//                    permissions of each identity
// An identity file holds "user=<name>" and "password=<secret>" lines.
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

// Writes the three files in `dir` (made 0700 when missing) with new random
// passwords. Files that exist are kept unless `replace`; then `made` is
// false. 0 on success, else an errno value.
int MakeNatsIdentities(const std::string& dir, bool replace, bool& made);

// Reads an identity file. 0 and the user and password on success; ENOENT
// when it does not exist; EPERM when group or others may read it; EINVAL
// when it is malformed; another errno value when it cannot be read.
int ReadNatsIdentity(const std::string& path, std::string& user, std::string& password);

}  // namespace ZETOsm
