#pragma once
// Interfaces of foreign NEs as the topology service reports them
// (POST "/gnldev/v1/devipifinfo/instances", paged), and their port records.
#include <list>
#include <string>

namespace qcommon {
class QAsnUniResID;
class QAsnUniResIDList;
}  // namespace qcommon
namespace qinvinterfacemodel {
class QAsnPortDetailInfo;
}
class AsnEmsNEIPIfTab;

struct IfInfo {
  int iDevID = 0;
  int iIfType = 0;
  int iIfIndex = 0;
  std::string strPortDescr;
  int iIfAdminStat = 0;
  int iIfOperStat = 0;
  std::string strIfIPAddr;
  std::string strIfIPMask;
};

// The answer of the topology service was a failure status or no JSON.
constexpr int OUTLANDER_ERR_REST_ANSWER = 0x0B00001A;

// Every interface of the NEs, appended page by page (1000 a page): 0, the
// sender's code when a request could not be sent, OUTLANDER_ERR_REST_ANSWER
// for a failure status or an answer that is no JSON. Paging ends when the
// service's "currentPage" reaches "totalPageNo" or does not advance.
int RestGetPorDetailFromTopo(const std::list<int>& neIds, std::list<IfInfo>& ifs);

void FillPortIndex(qcommon::QAsnUniResID& index, const IfInfo& info);
void FillPortDetailInfo(qinvinterfacemodel::QAsnPortDetailInfo& detail, const IfInfo& info);
// True when an element of the list has the same "strFDN" text.
bool FindPortIndex(const qcommon::QAsnUniResIDList& list, const qcommon::QAsnUniResID& index);
// An interface of an IP-interface table notification, its states converted.
void ConvertEmsIfTab(const AsnEmsNEIPIfTab& row, IfInfo& info);
