// Table descriptions, request parameters and the descriptor forms of the
// database control's DoQuery.
#include "kld_frame_questor_tabledesc.h"

namespace Questor {

// Checks a column description, builds an empty table or an ID list from it, and turns a described
// request into the condition and parameter structures that the basic DoQuery forms take. Both
// descriptor forms of DoQuery go through MakeRequest, which joins SQL, client handle, common
// settings and ID columns in one CQueryRequest, and then through ConditionFromRequest and
// BasicParasFromRequest. The columns are keyed by position, counted from 0 without gaps.
int CKLDTableDescriper::Check() {
  // The flag skips the check altogether, so it may be set only while the columns are known to be
  // in order.
  if (m_bUnchanged) return 0;
  int n = static_cast<int>(m_mapColumns.size());
  for (int c = 0; c < n; ++c) {
    // Finding each number below the size proves there are no gaps. With keys 0, 1 and 3 the size
    // is 3, key 2 is missing and the result is -1.
    auto it = m_mapColumns.find(c);
    if (it == m_mapColumns.end() || it->second.strName.empty()) return -1;
  }
  return 0;
}

// Checks before touching the target, so a bad description leaves it as it was. A failing AddCol,
// in contrast, leaves it emptied of rows and with part of the columns added.
int CKLDTableDescriper::MakeTableObject(Plinth::CKLDTableObject& target) {
  if (Check() != 0) return -1;
  target.RemoveAll();
  int n = static_cast<int>(m_mapColumns.size());
  for (int c = 0; c < n; ++c)
    if (target.AddCol(m_mapColumns[c].strName.c_str()) < 0) return -1;
  return 0;
}

CKLDTableDescriper::CKLDTableIndex CKLDTableDescriper::GetTableIndex() {
  CKLDTableIndex idx;
  int n = static_cast<int>(m_mapColumns.size());
  for (int c = 0; c < n; ++c) {
    auto it = m_mapColumns.find(c);
    if (it == m_mapColumns.end() || !it->second.bIsID) continue;
    int t = it->second.eDataType;
    // Set anew for each ID column, so the last one decides. With ID columns at positions 0 and 2
    // of data types 1 and 2, the index type ends as 1.
    idx.m_iIndexType = t == 1 ? 0 : t == 2 ? 1 : 3;
    KLDIDParaDesp d;
    // IDs count from 1 while column positions count from 0, so position 2 becomes ID 3. Columns
    // that are not IDs still use up a number.
    d.iID = c + 1;
    d.strName = it->second.strName;
    d.iType = 3;
    idx.m_lstIndex.push_back(d);
  }
  return idx;
}

_KLDQueryCondition ConditionFromRequest(const CQueryRequest& r) {
  _KLDQueryCondition c;
  c.strResType = r.m_oPara.m_strResType;
  c.strQuerySQL = r.m_oPara.m_strQuerySQL;
  c.strNoFilterSQL = r.m_oPara.m_strNoFilterSQL;
  // The message's integer type is converted to long long first and then narrowed to int, here and
  // for the row list below.
  c.iIsQuery = static_cast<int>(static_cast<long long>(r.m_oContext.m_oCommon.iIsQuery));
  for (const AsnInt& v : r.m_oContext.m_oCommon.lstRowList) c.vecRowList.push_back(static_cast<int>(static_cast<long long>(v)));
  c.lstIDParas = r.m_lstIDParas;
  return c;
}

_KLDQueryBasicParas BasicParasFromRequest(const CQueryRequest& r) {
  const auto& cm = r.m_oContext.m_oCommon;
  const auto& h = r.m_oContext.m_oHandle;
  _KLDQueryBasicParas p;
  // The command code and the query number are fixed at 0 here and do not come from the request.
  p.iCmdCode = 0;
  p.iOption = r.m_iOption;
  p.iIsSaveLocalMem = static_cast<int>(static_cast<long long>(cm.iIsSaveLocalMem));
  p.iStartRow = static_cast<int>(static_cast<long long>(cm.iStartRow));
  p.iRowCount = static_cast<int>(static_cast<long long>(cm.iRowCount));
  p.iCurrentRow = static_cast<int>(static_cast<long long>(cm.iCurrentRow));
  p.iQuerySNID = 0;
  // Narrowing to 16 bits keeps the low part alone: 65537 would become 1. The control handle
  // further down keeps 32 bits.
  p.oQueryClientHandle.iProcID = static_cast<uint16_t>(static_cast<long long>(h.iProcID));
  p.oQueryClientHandle.iProcHandle = static_cast<uint16_t>(static_cast<long long>(h.iProcHandle));
  p.oQueryClientHandle.iDeskID = static_cast<uint16_t>(static_cast<long long>(h.iDeskID));
  p.oQueryClientHandle.iControlHandle = static_cast<uint32_t>(static_cast<long long>(h.iControlHandle));
  return p;
}

namespace {

// Has two results: the request is returned, and indexType is set from the ID columns of the
// description.
CQueryRequest MakeRequest(CKLDTableDescriper& desc, const CUQSQLSet& sqls, const std::string& resType,
                          const AsnKLDQueryClientHandle& handle, const AsnKLDQueryCommon& common, int option,
                          tagKLDIndexType& indexType) {
  CKLDQueryPara para(sqls.GetQuerySQL(), sqls.GetIndexSQL(), resType, std::string());
  CKLDQueryClientContext ctx(handle, common);
  CKLDTableDescriper::CKLDTableIndex idx = desc.GetTableIndex();
  indexType = static_cast<tagKLDIndexType>(idx.IndexType());
  CQueryRequest req(ctx, para, idx.Index());
  req.SetOption(option);
  return req;
}

}  // namespace

int CKLDUnifyQueryDBCtrl::DoQuery(CKLDTableDescriper& desc, const CUQSQLSet& sqls, const std::string& resType,
                                  const AsnKLDQueryClientHandle& handle, const AsnKLDQueryCommon& common,
                                  Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, int option, int unused,
                                  int& flag) {
  // Just a starting value; MakeRequest overwrites it before it is used.
  tagKLDIndexType type = KLD_INDEX_INT;
  CQueryRequest req = MakeRequest(desc, sqls, resType, handle, common, option, type);
  // The qualified call goes to the basic form, which ignores both -1 and unused. The values that
  // matter to it are the two structures, the index type and flag.
  return CKLDUnifyQueryDBCtrl::DoQuery(ConditionFromRequest(req), BasicParasFromRequest(req), -1, out, ret, unused,
                                       type, flag);
}

int CKLDUnifyQueryDBCtrl::DoQuery(CKLDTableDescriper& desc, const CUQSQLSet& sqls, const std::string& resType,
                                  const AsnKLDQueryClientHandle& handle, const AsnKLDQueryCommon& common,
                                  KLDQueryRetFun fun, CmdMSG* msg, int option, int unused,
                                  std::vector<void*>* context) {
  tagKLDIndexType type = KLD_INDEX_INT;
  CQueryRequest req = MakeRequest(desc, sqls, resType, handle, common, option, type);
  // Condition and parameters are temporaries that end with this statement, so nothing called from
  // here may keep a reference to them for later.
  return CKLDUnifyQueryDBCtrl::DoQuery(ConditionFromRequest(req), BasicParasFromRequest(req), fun, msg, -1, unused,
                                       type, context);
}

}  // namespace Questor
