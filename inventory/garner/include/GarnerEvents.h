#pragma once
// The module's event handler (deletion reports of NMs, NEs, boards and ports
// clean up markers, serial numbers and rack relations) and the registry of
// the domain inventory interfaces other modules offer.

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "TEEventHandler.h"

class TEEventParam;

namespace VUDO_invda {

constexpr unsigned long INVDA_EVT_NM_DELETED = 0x1000b;
constexpr unsigned long INVDA_EVT_NE_DELETED = 2191370;
constexpr unsigned long INVDA_EVT_CP_DELETED = 2191373;
constexpr unsigned long INVDA_EVT_PORT_DELETED = 2191375;

class CDAEventHandler : public TEEventHandler {
 public:
  typedef int (CDAEventHandler::*MemberHandler)(uint64_t, TEEventParam*);
  CDAEventHandler() = default;
  ~CDAEventHandler() override = default;
  // -1 for an event id without handler, else the handler's result.
  int ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;
  void Map(uint64_t eventId, MemberHandler handler) { m_handlers[eventId] = handler; }
  const std::map<uint64_t, MemberHandler>& Handlers() const { return m_handlers; }

  int OnNMDeleted(uint64_t, TEEventParam* param);
  int OnNEDeleted(uint64_t, TEEventParam* param);
  int OnShelfDeleted(uint64_t, TEEventParam* param);
  int OnPortDeleted(uint64_t, TEEventParam* param);
  int OnCPDeleted(uint64_t, TEEventParam* param);

 private:
  std::map<uint64_t, MemberHandler> m_handlers;
};

class CDomainInvIf {
 public:
  virtual ~CDomainInvIf() = default;
  virtual int GetNeExpandInfo(const std::list<int32_t>& neIds, std::map<uint64_t, std::string>& out) = 0;
  virtual int GetNeListInDomain(uint64_t key, std::list<int32_t>& out) = 0;
};

class CDomainInvIfMgr {
 public:
  static CDomainInvIfMgr* Instance();
  static void Destroy();
  virtual ~CDomainInvIfMgr() = default;
  // A second registration of the same interface keeps one entry.
  virtual void RegisterInterface(CDomainInvIf* itf) = 0;
  virtual void UnregisterInterface(CDomainInvIf* itf) = 0;
  // Asks every interface in registration order for the NEs of its domain
  // under `key`, then for their texts; an NE already in `out` keeps its text
  // (the first interface wins). The first non-zero result stops the walk and
  // is returned, with what earlier interfaces gave left in `out`.
  virtual int GetDomainNeExpandInfo(uint64_t key, std::map<uint64_t, std::string>& out) = 0;

 protected:
  static CDomainInvIfMgr* m_pInstance;
};

// Removes the InvTmp_ tables an earlier run left in InventoryDB.
uint64_t DropExistAllTempTable();

}  // namespace VUDO_invda
