#pragma once
// Storage of access-parameter templates ("MCDB..tbl_TelnetTemplate"), of the
// parameters of each NE ("MCDB..tbl_TelnetPara") and of each user's default
// template (the "4telnet" rows of "MCDB..nw_linkIPInfo"). Every operation is
// static, opens its own session (the builders use the caller's) and returns
// a code of StencilryErrors.h. Statements live in sql/stencilry.xml.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "StencilryErrors.h"
#include "TelnetParaRecord.h"

class AsnInt;
template <class T>
class AsnSeqOf;
namespace dao {
class CSqlSession;
}
namespace dmf_res_asn {
class AsnResTelnetTmpl;
class AsnResTelnetTmplLst;
class AsnResIDLst;
class AsnResTelnetParaLst;
class AsnIPDevIndexLst;
}  // namespace dmf_res_asn
namespace dmf_res_private_asn {
class AsnUMResConfTelnetReq;
class AsnUMSetTelnetResp;
}  // namespace dmf_res_private_asn
namespace qconcordmgrtelnet {
class QAsnResTelnetTmplLst;
}
namespace asndevproperties {
class AsnDevPropertiesLst;
}

namespace stencilry {

// A reference to a caller's variable for the row builders.
struct ColumnRef {
  enum Kind { INT32, TEXT, BINARY };
  Kind kind = INT32;
  const void* ref = nullptr;
  static ColumnRef Int(const int32_t& v) { return {INT32, &v}; }
  static ColumnRef Text(const std::string& v) { return {TEXT, &v}; }
  static ColumnRef Binary(const std::string& v) { return {BINARY, &v}; }
};
using ColumnValueMap = std::map<std::string, ColumnRef>;

// Options of GetTelnetTmpl.
struct TmplReadOptions {
  bool decrypt = false;    // credentials in clear
  bool exportSel = false;  // the export selections
  bool mask = false;       // listing placeholders instead of credentials
  bool internal = false;   // the module reads for itself: no user, every template
  int templateId = 0;      // > 0: that template only
};

class DmfResChunnelParaDBOper {
 public:
  // Creates the three tables when they are missing, and the built-in
  // template 1 when it is (the statements tolva-dbinit runs; tests).
  static int CreateTables();

  // Row builders: one bound placeholder per column, values never in the text.
  static int InsertOneTelnetRecord(dao::CSqlSession& session, const std::string& table,
                                   const std::vector<std::string>& columns, const ColumnValueMap& values);
  static int UpdateOneTelnetRecord(dao::CSqlSession& session, const std::string& table,
                                   const std::vector<std::string>& columns, const std::string& keyColumn,
                                   const ColumnValueMap& values);

  // Templates.
  static int AddTelnetTmpl(const dmf_res_asn::AsnResTelnetTmpl& tmpl, uint32_t encryptMarker, bool fromScript);
  static int ModifyTelnetTmpl(const dmf_res_asn::AsnResTelnetTmpl& tmpl);
  static int DelTelnetTmpl(const std::list<int32_t>& ids);
  static int GetTelnetTmpl(dmf_res_asn::AsnResTelnetTmplLst& out, const TmplReadOptions& options);
  static int GetTelnetTmplEx(qconcordmgrtelnet::QAsnResTelnetTmplLst& out, bool decrypt);
  static int GetTelnetTmplNameByID2(const std::string& ids, std::list<TemplateNameEntry>& out);
  static int GetTelnetTmplNameByIDList(const AsnSeqOf<AsnInt>& ids, std::list<TemplateNameEntry>& out);
  static int IsExistTemplateID(int32_t id);
  static int IsExistTemplateName(int32_t id, const std::string& name, int mode);
  static int GetMaxTemplateID(int32_t& out);
  static int GetDefaultTmpID(const std::string& name, int32_t& out);
  static int SetDefaultTmpltByUser(int32_t userId, int32_t templateId);
  static int GetDefaultTmpltByUser(int32_t userId, int32_t& templateId, std::string& name);
  static int GetIPDevIndex(dmf_res_asn::AsnIPDevIndexLst& out);

  // Parameters of NEs.
  static void GenLoopConditionForGetTelPara(const std::list<uint32_t>& nes, std::list<uint32_t>& notFound,
                                            std::string& condition, bool& useCondition);
  static int GetTelnetPara(const std::list<uint32_t>& nes, std::list<uint32_t>& notFound, TelnetParaRecordList& out,
                           bool decrypt);
  static int GetTelnetPara(const dmf_res_asn::AsnResIDLst& ids, dmf_res_asn::AsnResTelnetParaLst& out,
                           std::list<uint32_t>& notFound, bool decrypt, bool mask);
  static int GetTelnetParaOfNE(uint32_t ne, TelnetParaRecord& out);
  static int GetDevPropertiesList(const std::list<uint32_t>& nes, asndevproperties::AsnDevPropertiesLst& out);
  static void SetTelnetPara(const dmf_res_private_asn::AsnUMResConfTelnetReq& req,
                            dmf_res_private_asn::AsnUMSetTelnetResp& rsp);
  // 1 known to the topology service, 0 unknown, -1 the check failed.
  static int GetFDNByDevidFromTopo(uint32_t ne);
  static int IsExistPara(uint32_t ne);
  static int DelDevTelnetlPara(const std::string& condition);
  static int DelDevChunnelPara(uint32_t ne);

  // The caller's user id from the token of the message being handled; 0 or
  // ERR_NO_USER.
  static int GetCurrentUserID(uint32_t& userId);
};

// Adds one per-NE result to a set-parameters response (0: success).
void AppendSetTelnetResult(dmf_res_private_asn::AsnUMSetTelnetResp& rsp, int32_t neId, int32_t code);

// "MCDB..<table>" (or with one dot for the servers that need it).
std::string McdbTable(const char* table);

}  // namespace stencilry
