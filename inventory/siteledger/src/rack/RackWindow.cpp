// The rack window: its index, window table and page statements, and the
// conversion of page rows into encoded rack messages.
#include "AsnCodec.h"
#include "RackManager.h"
#include "SiteCommands.h"
#include "StoreUtil.h"
#include "ZetoCommonDBUtility.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "quillet.h"

using namespace siteledger;

namespace {

std::string RackSelect(const char* siteAlias, int32_t user) {
  return std::string("select t5.strSiteName as ") + siteAlias +
         ",t1.iRackId,t1.strRackName, strType, iHeight, iWidth, iDepth, strPowerType, iVoltage, "
         "iAccumulatorCount,iInnerAccumulator, iInnerPower, iInnerMDF, iInnerTransport, iShelfNumber, strParentSubMap, "
         "strMemo, strUserMarker from tbl_inventory_rack  t1 left outer join tbl_relation_siterack  t5 on  t5.iRackId "
         "= "
         "t1.iRackId and t5.iResType = 1 left outer join  tbl_inventory_rackUserMarker  t2 on t1.iRackId = t2.iRackId "
         "and t2.iUserId =" +
         std::to_string(user);
}

}  // namespace

bool CInventoryRackIro::IsEqual(const INV::AbstractIndexRowObject* o) const {
  auto* r = dynamic_cast<const CInventoryRackIro*>(o);
  return r != nullptr && r->iRackId == iRackId && r->strRackName == strRackName;
}

CInventoryRackSldWnd::CInventoryRackSldWnd() {
  Initialize();
  m_iUserId = ZetoCommonDBUtility::Instance() != nullptr ? static_cast<int>(ZetoCommonDBUtility::GetAdminID()) : 0;
}

CInventoryRackSldWnd::~CInventoryRackSldWnd() { Release(); }

INV::DataSource* CreateRackSldWnd(void*) { return new CInventoryRackSldWnd(); }

int CInventoryRackSldWnd::TakeQueryUser(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req) {
  if (req == nullptr) {
    SiteLog(1, "The Input para is NULL!");
    return static_cast<int>(INV_ERR_BAD_INPUT);
  }
  // The markers shown are those of the user behind the token.
  m_iUserId = CallerUserId(static_cast<int32_t>(req->iUserID.Value()));
  return 0;
}

int CInventoryRackSldWnd::GenerateIndexSQL(const asninv_slidewindow::AsnDmfQueryCommon* query, std::string& sql) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackSldWnd::GenerateIndexSQL");
  sql = "select iRackId,  strRackName from (" + RackSelect("strSiteNm", m_iUserId) + ")  t3 ";
  std::string conditions;
  const asninv_slidewindow::AsnDmfCommonFilterConditionList* filters =
      query != nullptr ? query->optLstFilterCondition.get() : nullptr;
  if (filters != nullptr) {
    for (unsigned long i = 0; i < filters->Count(); ++i) {
      std::string c;
      if (!InvGetConditionString(filters->At(i), c)) return static_cast<int>(INV_ERR_BAD_INPUT);
      conditions += " and " + c;
    }
  }
  std::string sortField;
  bool descending = false;
  const asninv_slidewindow::AsnDmfSortCondition* sort = query != nullptr ? query->optSortCondition.get() : nullptr;
  if (sort != nullptr && !sort->attributeName.str().empty()) {
    sortField = sort->attributeName.str();
    // A column a client names must be a plain name; anything else fails the
    // query instead of being dropped with the filter.
    if (!InvIsValidColName(sortField)) {
      SiteLog(3, "It is invalid col name!");
      return static_cast<int>(INV_ERR_BAD_INPUT);
    }
    descending = sort->sortType.Value() == 1;
  }
  std::string where = " where 1=1 " + conditions;
  if (!sortField.empty()) where += " order by " + sortField + " " + (descending ? "desc" : "asc");
  sql += where;
  guard.TraceSql(sql);
  if (!IsEnableXDAOCode()) return 0;
  int branch = 0;
  if (filters == nullptr)
    branch = sortField.empty() ? 0 : (descending ? 4 : 1);
  else
    branch = sortField.empty() ? 2 : (descending ? 5 : 3);
  dao::CParamSet p;
  p.Set("m_iUserId", V(m_iUserId));
  if (filters != nullptr) p.Set("strSQLCondition_129_AppendByLoop", V(conditions));
  if (!sortField.empty()) p.Set("strSortField", V(sortField));
  dao::CSqlSession s;
  std::string joined;
  uint32_t rc = Code(
      s.JoinAnySql("CInventoryRackSldWndDAO::GenerateIndexSQL__JoinSql__branch_" + std::to_string(branch), p, joined),
      "CInventoryRackSldWnd::GenerateIndexSQL");
  if (rc != 0) return static_cast<int>(rc);
  sql = joined;
  return 0;
}

int CInventoryRackSldWnd::LoadIndexRows(dao::CExecResult& cursor) {
  int32_t n = 0;
  while (cursor.FetchNextRow()) {
    auto* row = new CInventoryRackIro();
    cursor >> row->iRackId;
    if (!cursor.IsNull(1)) cursor >> row->strRackName;
    row->SetRowNumber(++n);
    AddRowObject(row, false);
  }
  return 0;
}

int CInventoryRackSldWnd::GenerateTempTableSQL(const std::string& tableName, std::string& sql) {
  sql = "create table " + tableName +
        (Plinth::GetDbType() == 2 ? "(iRackId number(10),strRackName varchar2(128), iRowNum number(10))"
                                  : "(iRackId int,strRackName varchar(128), iRowNum int)");
  SiteLog(1, "CInventoryRackSldWnd::GenerateTempTableSQL:%s /n", sql.c_str());
  if (!IsEnableXDAOCode()) return 0;
  dao::CParamSet p;
  p.Set("strTempTableName", V(tableName));
  dao::CSqlSession s;
  std::string joined;
  uint32_t rc = Code(s.JoinAnySql("CInventoryRackSldWndDAO::GenerateTempTableSQL__JoinSql", p, joined),
                     "CInventoryRackSldWnd::GenerateTempTableSQL");
  if (rc != 0) return static_cast<int>(rc);
  sql = joined;
  return 0;
}

int CInventoryRackSldWnd::InsertIndexRowObjectToTempTable(dao::CSqlSession& session, const std::string& tableName,
                                                          const std::vector<INV::AbstractIndexRowObject*>& rows) {
  if (rows.empty()) return 0;
  const char* const ctx = "CInventoryRackSldWnd::InsertIndexRowObjectToTempTable";
  dao::CParamSet p;
  p.Set("strTempTableName", V(tableName));
  dao::CExecStatus st;
  if (rows.size() == 1) {
    auto* r = dynamic_cast<CInventoryRackIro*>(rows.front());
    if (r == nullptr) return static_cast<int>(INV_ERR_BAD_INPUT);
    p.Set("iRackId", V(r->iRackId));
    p.Set("iRowNum", V(r->GetRowNumber()));
    p.Set("strRackName", V(r->strRackName));
    st = session.Insert("CInventoryRackSldWndDAO::InsertIndexRowObjectToTempTable__WrapSql", p);
  } else {
    std::vector<dao::CDbValue> names, ids, nums;
    for (INV::AbstractIndexRowObject* o : rows) {
      auto* r = dynamic_cast<CInventoryRackIro*>(o);
      if (r == nullptr || r->strRackName.size() > 127) return static_cast<int>(INV_ERR_BAD_INPUT);
      names.push_back(dao::ToDbValue(r->strRackName));
      ids.push_back(dao::ToDbValue(r->iRackId));
      nums.push_back(dao::ToDbValue(r->GetRowNumber()));
    }
    p.Set("strRackNameVec", dao::CParamValue::List(std::move(names)));
    p.Set("iRackIdVec", dao::CParamValue::List(std::move(ids)));
    p.Set("iRowNumValuesVec", dao::CParamValue::List(std::move(nums)));
    st = session.Insert("CInventoryRackSldWndDAO::InsertIndexRowObjectToTempTable__WrapSql_2", p);
  }
  uint32_t rc = Code(st, ctx);
  if (rc != 0) SiteLog(1, "Insert tmp table failed");
  return static_cast<int>(rc);
}

int CInventoryRackSldWnd::GenerateResultSetSQL(const std::string& tableName, std::string& sql) {
  sql =
      "select strStieNmOfRack,t3.iRackId, t3.strRackName, strType, iHeight, iWidth, iDepth, strPowerType, iVoltage, "
      "iAccumulatorCount, iInnerAccumulator, iInnerPower, iInnerMDF, iInnerTransport, iShelfNumber, strParentSubMap, "
      "strMemo, strUserMarker from (" +
      RackSelect("strStieNmOfRack", m_iUserId) + ")  t3," + tableName +
      "  t4  where t3.iRackId = t4.iRackId  order by t4.iRowNum";
  if (!IsEnableXDAOCode()) return 0;
  dao::CParamSet p;
  p.Set("m_iUserId", V(m_iUserId));
  p.Set("strTempTableName", V(tableName));
  dao::CSqlSession s;
  std::string joined;
  uint32_t rc = Code(s.JoinAnySql("CInventoryRackSldWndDAO::GenerateResultSetSQL__JoinSql", p, joined),
                     "CInventoryRackSldWnd::GenerateResultSetSQL");
  if (rc != 0) return static_cast<int>(rc);
  sql = joined;
  return 0;
}

int CInventoryRackSldWnd::ConvertResultRows(dao::CExecResult& cursor,
                                            asninv_slidewindow::AsnDmfSlideTableResultSet& result) {
  long long n = 0;
  while (cursor.FetchNextRow()) {
    asninventorymgr::AsnInventoryRack a;
    std::string site, name, type, power, parent, memo, marker;
    int32_t id = 0, h = 0, w = 0, d = 0, v = 0, acc = 0, ia = 0, ip = 0, im = 0, it = 0, sn = 0;
    cursor >> site >> id >> name >> type >> h >> w >> d >> power >> v >> acc >> ia >> ip >> im >> it >> sn >> parent >>
        memo >> marker;
    a.strSiteNm = site;
    a.iRackId = id;
    a.strRackName = name;
    a.strType = type;
    a.iHeight = h;
    a.iWidth = w;
    a.iDepth = d;
    a.strPowerType = power;
    a.iVoltage = v;
    a.iAccumulatorCount = acc;
    a.iInnerAccumulator = ia;
    a.iInnerPower = ip;
    a.iInnerMDF = im;
    a.iInnerTrans = it;
    a.iShelfNumber = sn;
    a.strMemo = memo;
    a.strUserMarker = marker;
    std::string bytes;
    if (!AsnEncode(a, bytes, 100000)) return static_cast<int>(INV_ERR_BAD_INPUT);
    asninv_slidewindow::AsnDmfCommonRowObject* o = result.lstRowObjectList.Append();
    if (o == nullptr) return static_cast<int>(INV_ERR_BAD_INPUT);
    o->iRowNumber = ++n;
    o->optStrContent.GetOrCreate()->Set(bytes);
  }
  return 0;
}
