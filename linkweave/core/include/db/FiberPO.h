#pragma once
// The row of the fibre table as the module reads and writes it, apart from
// its data access (FiberDBAccess.h).

#include <string>

// One row of "tFiber" (55 columns, in this order).
struct TEFiberPO {
  int cID = 0;
  int cEmsFiberID = 0;
  int cANE = 0;
  int cAONE = 0;
  int cAShelf = 0;
  int cASlot = 0;
  int cASubSlot = 0;
  int cAPort = 0;
  std::string cACliName;
  int cZNE = 0;
  int cZONE = 0;
  int cZShelf = 0;
  int cZSlot = 0;
  int cZSubSlot = 0;
  int cZPort = 0;
  std::string cZCliName;
  int cLevel = 0;
  int cEms = 0;
  int cDirection = 0;
  double cLength = 0;
  float cWane = 0;
  int cType = 0;
  int cMediumType = 0;
  std::string cName;
  std::string cBuildUser;
  std::string cMaintainUser;
  int cBuildtime = 0;
  int cState = 0;
  std::string cMemo;
  std::string cUserLabel;
  std::string cUserMarker;
  std::string cOwner;
  std::string cUniqueID;
  int cPortState = 0;
  int cReserveStatus = 0;
  std::string cAFDN;
  std::string cZFDN;
  std::string cSpeed;
  int cWeight = 0;
  std::string cRatio;
  int cMaintainState = 0;
  long long cDelayTime = 0;
  std::string cDN;
  float cFailureRate = 0;
  int cMttr = 0;
  std::string srcOneName;
  std::string srcNeName;
  std::string srcSlotName;
  std::string srcSubSlotName;
  std::string srcPortName;
  std::string dstOneName;
  std::string dstNeName;
  std::string dstSlotName;
  std::string dstSubSlotName;
  std::string dstPortName;
};
