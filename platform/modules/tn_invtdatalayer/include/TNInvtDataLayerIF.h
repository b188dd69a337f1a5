#pragma once
// The data layer interface of the host module "tn_invtdatalayer": trails
// carried by fibres, the optical NEs (shelves of ONEs) and the boards of a
// ONE. Fetched through ModuleMgr::GetModuleInterface("tn_invtdatalayer",
// "TNInvtDataLayerIF", 0x02010108). Every operation answers 0 or a non-zero
// code; outputs are appended to.

#include <list>
#include <map>
#include <string>
#include <utility>

#include "ModuleMgr.h"
#include "UtilMibLinkweave.h"
#include "UtilMibTrail.h"

constexpr uint64_t TNINVTDATALAYER_IF_VERSION = 0x02010108;
// The ONE asked for is not in the inventory.
constexpr unsigned long TNIDL_ERR_ONE_NOT_FOUND = 0x4F000040;

class TNInvtDataLayerIF : public ModuleInterface {
 public:
  TNInvtDataLayerIF() : ModuleInterface("TNInvtDataLayerIF", TNINVTDATALAYER_IF_VERSION) {}

  // The trails (with their protection roles) that use each fibre; fibres no
  // trail uses get no entry. The two texts, the number and the flag are the
  // caller's description of the query (service kind, layer), accepted as
  // passed; cache holds what an earlier call of the same caller learnt
  // ("fiber:<id>" -> trail ids) and is filled here.
  virtual unsigned long GetTrailPrgpByFiberList(
      const std::string& serviceKind, const std::string& layer, int rate, int flag,
      const std::list<ns_utilmib::TELinkweave>& fibers, std::map<std::string, std::string>& cache,
      std::map<ns_utilmib::TELinkweave, std::list<ns_utilmib::TETrailPrgp>>& trails) = 0;
  // (ONE id, NE id) of every shelf of every ONE.
  virtual unsigned long GetOpticalNEList(std::list<std::pair<unsigned long, unsigned long>>& oneAndNe) = 0;
  // The boards of a ONE, or only of its shelf neID when that is not 0.
  virtual unsigned long GetOneShelfSlotList(unsigned long oneID, unsigned long neID,
                                            std::list<ns_utilmib::TNOneCPKey>& boards) = 0;
};
