#pragma once
// The fibre module's one REST agent of the resource and topology services.

namespace NsInvRestAgent {
class InvEmfRestAgent;
}

// Made on first use (thread-safe), kept for the life of the process.
NsInvRestAgent::InvEmfRestAgent& GetInvEmfRestAgent();
