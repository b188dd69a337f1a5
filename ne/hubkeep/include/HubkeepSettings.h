#pragma once
// Time-outs and delays of the centre an installation may tune in the
// "hubkeep" object of its deployment file. A missing member, or one that is
// not a whole number in its range, gives the default.
//
//   relayTimeoutSeconds        60   1668 to the security monitor, 4193243 to
//                                   the service monitor (1 to 65535)
//   probeTimeoutSeconds        60   each NE manager's answer to the state
//                                   probe 0x100001 (1 to 65535)

namespace Hubkeep {

long RelayTimeoutSeconds();
long ProbeTimeoutSeconds();

}  // namespace Hubkeep
