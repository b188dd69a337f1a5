#pragma once
#include "TRsaAlgorithm.h"

namespace ns_cipherlet {
// The process-wide system key, created empty on first use; fetched from the
// management centre until a fetch succeeds.
RsaKey* GetSystemKey();
// Fetches the key pair unless it is loaded. True when it is loaded. One
// fetch runs at a time, with no lock held across it; calls arriving during
// a fetch wait for its outcome.
bool LoadSystemKey(RsaKey* key);
}  // namespace ns_cipherlet
