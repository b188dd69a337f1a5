#include "FiberInvRestAgent.h"

#include "InvRestAgent.h"

NsInvRestAgent::InvEmfRestAgent& GetInvEmfRestAgent() {
  static NsInvRestAgent::InvEmfRestAgent agent;
  return agent;
}
