#include "FiberInvRestAgent.h"

#include "InvRestAgent.h"

// The module's one agent, built on first use with its resource and topology
// paths; destroyed at process exit.
NsInvRestAgent::InvEmfRestAgent& GetInvEmfRestAgent() {
  static NsInvRestAgent::InvEmfRestAgent agent({"/rest/resource/v3/productnameInfos",
                                                "/rest/resource/v1/networkelements/instances",
                                                "/rest/topology/v3/topoviews", "/rest/topology/v3/links",
                                                "/rest/topology/v3/nodes", "/rest/topology/v3/tsnodes",
                                                "/rest/topology/v3/tsnodes/query-recursive",
                                                "/rest/topology/v3/states"});
  return agent;
}
