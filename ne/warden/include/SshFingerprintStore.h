#pragma once
// The SSH host-key fingerprints of NEs in table tbl_SshFingerprint of MCDB:
// per device the known, accepted fingerprint and a newly reported one not
// yet accepted ("--" stored for no value).
#include <cstdint>
#include <string>
#include <vector>

#include "SshFingerprint.h"

namespace Warden {

// The table's qualified name.
std::string SshFingerprintTable();

// Creates the table when missing: 0, or the database error code.
int CreateSshFingerprintTable();

// With ids: every stored row of those devices, read in statements of at most
// 100 ids (in list order). Without ids: the devices whose reported
// fingerprint is non-empty and differs from the known one. "--" reads as "".
// 0, or the code of the failing statement (rows of earlier statements stay).
// `statements` counts the statements run.
int GetFingerprints(const std::vector<int32_t>& ids, std::vector<SshFingerprintRecord>& out, int* statements = nullptr);

// Removes the rows of a device (nothing for 0); failures are logged only.
void OnDelDev(int32_t devId);

}  // namespace Warden
