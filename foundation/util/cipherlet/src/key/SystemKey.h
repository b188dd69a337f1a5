#pragma once
#include "TRsaAlgorithm.h"

namespace ns_cipherlet {
// The process-wide system key, created empty on first use; fetched from the
// management centre until a fetch succeeds.
RsaKey* GetSystemKey();
// Fetches the key pair unless it is loaded. True when it is loaded.
bool LoadSystemKey(RsaKey* key);
}  // namespace ns_cipherlet
