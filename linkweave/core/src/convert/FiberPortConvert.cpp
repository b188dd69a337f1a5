// Fibre-capable ports into the client's port messages.

#include "AsnFiberRecord.h"
#include "FiberDebug.h"
#include "FiberPort.h"
#include "Fiber_TypeMapping.h"
#include "HostInvRecords.h"
#include "SDHDataManager.h"
#include "TNFiberAdapter.h"

// Turns port records into the client's port messages and offers small helpers around them: a trace
// text, a use-state test, a copy from the inventory's port and a lookup of the fibres on a port.
// The list conversion appends one message per port and takes link and medium types from the tables
// of the Fiber_TypeMapping singleton, without which it returns -1 and appends nothing. A failed
// name lookup does not stop it: the port goes out with an empty NE name, and the last failing code
// is returned.
int FiberPortList2AsnPhyFiberPort(uint64_t oneID, const std::list<TEFiberPort>& ports,
                                  asnfiber::AsnFiberPortList& out) {
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  if (conf == nullptr) return -1;
  int result = 0;
  // Needed because lastNe starts at 0, which could equal the first port's neID and skip its
  // lookup.
  bool haveNe = false;
  uint64_t lastNe = 0;
  std::string neName;
  for (const TEFiberPort& p : ports) {
    // A name is asked once per run of equal NE ids: 9, 9, 12, 9 makes three lookups. A failed
    // lookup counts too and is not repeated within the run.
    if (!haveNe || p.neID != lastNe) {
      neName.clear();
      const unsigned int rc = TNFiberAdapter::GetNeName(static_cast<unsigned long>(p.neID), neName);
      if (rc != 0) {
        FiberTrace(1, "TNFiberAdapter::GetNeName error = %d \n", static_cast<int>(rc));
        result = static_cast<int>(rc);
        neName.clear();
      }
      haveNe = true;
      lastNe = p.neID;
    }
    asnfiber::AsnPhyFiberPort* m = out.Append();
    m->oneID = static_cast<long long>(oneID);
    m->neID = static_cast<long long>(p.neID);
    m->neName = neName;
    m->bid = static_cast<long long>(p.slotID);
    m->boardName = p.boardName;
    m->pid = static_cast<long long>(p.portID);
    m->portName = p.portName;
    m->boardType = p.bdtype;
    m->stmLevel = p.level;
    m->signaltype = p.singnal;
    m->usable = p.usable;
    m->shelf.GetOrCreate()->Set(p.shelfID);
    m->subslot.GetOrCreate()->Set(p.ssID);
    *m->cliName.GetOrCreate() = p.cliname;
    *m->speed.GetOrCreate() = p.speed;
    m->dir.GetOrCreate()->Set(p.direction);
    m->isTDD.GetOrCreate()->Set(p.tdd);
    *m->portFDN.GetOrCreate() = p.portFDN;
    if (!p.nvList.empty()) {
      for (const auto& [name, value] : p.nvList) {
        asnfiber::AsnNameAndValueString* item = m->nvList.GetOrCreate()->Append();
        item->name = name;
        item->value = value;
      }
    }
    auto types = conf->m_mapPort2Fiber.find(p.type);
    if (types != conf->m_mapPort2Fiber.end())
      for (int t : types->second) m->supportLinkTypeList.Append()->Set(t);
    const std::vector<int>* media = nullptr;
    for (int code : p.codes) {
      auto it = conf->m_mapFiber2Medium.find(code);
      media = it != conf->m_mapFiber2Medium.end() ? &it->second : nullptr;
    }
    if (media != nullptr)
      for (int medium : *media) m->supportMediumType.Append()->Set(medium);
  }
  return result;
}

std::string FiberPortText(const TEFiberPort& p) {
  std::ostringstream work;
  work << "TEFiberPort:neID=" << p.neID << ",shelfID=" << p.shelfID << ",slotID=" << p.slotID << ",ssID=" << p.ssID
       << ",portID=" << p.portID << ",cliname=" << p.cliname << ",singnal=" << p.singnal << ",useState=" << p.useState
       << ",state=" << p.state << ",usable=" << p.usable << ",portName=" << p.portName << ",type=" << p.type
       << ",speed=" << p.speed << ",level=" << p.level << ",bdtype=" << p.bdtype;
  return work.str();
}

// The stream is scratch space: its old content is dropped on entry and it is handed back empty.
void TraceFiberPort(std::ostringstream& work, const TEFiberPort& p, int level) {
  work.str("");
  work << FiberPortText(p);
  // Passed through %s so that a percent sign in a port name is not read as a format.
  FiberTrace(level, "%s", work.str().c_str());
  work.str("");
}

// Looks at the use state, not at the port type.
bool IsPortTypeNotOne(TNCPPort& port) { return port.m_usUseState != 1; }

void FiberPort2TEFiberPort(const TNCPPort& port, TEFiberPort& out) {
  out.neID = port.m_index.m_ulNeID;
  out.shelfID = port.m_index.m_iShelfID;
  out.slotID = port.m_index.m_ulSlotID;
  out.portID = port.m_index.m_ulPortID;
  out.type = port.m_iPortType;
  out.usable = false;
}

// Both ids are -1 from the start, so they hold that value when there is no data manager and 0 is
// returned.
uint32_t GetFiberIDByPortIndex(const ns_utilmib::TNCPPortIndex& port, int& outId, int& inId) {
  outId = -1;
  inId = -1;
  if (pSDHDataManager == nullptr) return 0;
  return pSDHDataManager->GetFiberIDByPortIndex(port, outId, inId);
}
