#pragma once
// The ports that may take part in virtual fibres (type 311), from every XML
// file of the module's configuration directory (the package root +
// "/common/inventory/conf"): port-type pairs ("portpair"/"params"/"param"
// named "srcport" and "snkport"), port types that may always carry one
// ("virtualport"), board types whose ports may ("virtualboardtype"),
// candidate end port types ("allvirtualport") and the port types kept by the
// port filter ("portfilter"). Lists keep file and element order; all files
// add to the same lists.
//
// One object per process, made and loaded by the first Instance call (the
// module's Init); afterwards only read, without a lock.

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "UtilMibPortIndex.h"

namespace xercesc_3_2 {
class DOMNodeList;
}

class VirtualFiberConf {
 public:
  static VirtualFiberConf* Instance();

  VirtualFiberConf() = default;
  // Reads every XML file of the process's configuration directory.
  void LoadConf();
  // Reads every entry of dir that is not a directory and whose full path
  // contains ".xml".
  void LoadConfDir(const std::string& dir);
  // Reads one file; a file that cannot be parsed adds nothing from the point
  // of failure on.
  void LoadXmlConf(const std::string& path);

  void ParsePortPair(const xercesc_3_2::DOMNodeList* list);
  void ParseVirtualPort(const xercesc_3_2::DOMNodeList* list);
  void ParseVirtualBoardType(const xercesc_3_2::DOMNodeList* list);
  void ParseAllVirtualPort(const xercesc_3_2::DOMNodeList* list);
  void ParsePortTypeFilter(const xercesc_3_2::DOMNodeList* list);

  std::vector<std::pair<int, int>> m_vecPortPair;
  std::vector<int> m_vecVirtualPort;
  std::vector<int> m_vecVirtualBoardType;
  std::list<int> m_lstAllVirtualPort;
  std::vector<int> m_vecPortFilter;
};

// Whether a virtual fibre may use the port: always when its board type is
// configured; otherwise when the port's other ends in both maps (port to the
// other end's port, filled by the caller from the use states) are WDM ports
// or on WDM boards. 0, -1 without the configuration object, or the adapter's
// code of a failed board lookup (the flag is then untouched or clear).
long long IsCanCreateVF(const ns_utilmib::TNCPPortIndex& port,
                        const std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>& first,
                        const std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>& second, bool& canCreate);
// The same with the given configuration object in place of the process's
// (asked for after the board read, as the process's is).
long long IsCanCreateVF(const ns_utilmib::TNCPPortIndex& port,
                        const std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>& first,
                        const std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>& second, bool& canCreate,
                        const VirtualFiberConf* conf);
