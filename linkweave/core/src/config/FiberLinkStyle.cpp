// Default link styles: the table InventoryDB..tbl_FiberLinkStyle, its mirror
// in the type mapping, and the commands that read and set them.

#include <ace/Guard_T.h>

#include <exception>
#include <string>

#include "AsnFiberNeSide.h"
#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "DaoTrace.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "Fiber_TypeMapping.h"
#include "PlinthDb.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "db/FiberDbCommon.h"
#include "qcommon.h"

namespace {

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_configCatalogue(
    dao::CataloguePathBesideModule(&g_configCatalogue, "sql/linkweave_config.xml"));

fiberdb::Params StyleParams(int fiberType, int linkStyle, int linkWidth, int linkDirection) {
  fiberdb::Params p;
  p.Set("in__int_fiberTypeID", fiberType)
      .Set("in_linkStyle_m_iLinkStyle", linkStyle)
      .Set("in_linkStyle_m_iLinkWidth", linkWidth)
      .Set("in_linkStyle_m_iLinkDirection", linkDirection);
  return p;
}

// With the statement switch off these statements run nothing and answer a
// status without error: the read finds no rows, a change reaches the mirror
// only.
dao::CExecStatus RunStyleStatement(dao::CSqlSession& session, impl_dao::StatementOp op, const std::string& name,
                                   const dao::CParamSet& params, dao::CExecResult& result) {
  if (!fiberdb::NamedOn()) return dao::CExecStatus();
  return impl_dao::CSqlSession_Impl::RunNamed(session, op, name, params, &result);
}

uint32_t DbCode(const dao::CExecStatus& st, const char* context) {
  const int64_t code = Plinth::GetDBErrCode(st, context);
  if (code != 0) return static_cast<uint32_t>(code);
  return st.IsOK() ? 0 : FIBER_ERR_DB;
}

}  // namespace

dao::CExecStatus Fiber_TypeMappingDAO::GetDefaultLinkStyleFromDB(dao::CExecResult& cursor, dao::CSqlSession& session) {
  return RunStyleStatement(session, impl_dao::OP_SELECT, "Fiber_TypeMappingDAO::GetDefaultLinkStyleFromDB__WrapSql",
                           dao::CParamSet(), cursor);
}

dao::CExecStatus Fiber_TypeMappingDAO::UpdateDefaultLinkStyle(dao::CSqlSession& session, int fiberType, int linkStyle,
                                                              int linkWidth, int linkDirection, long long& changed) {
  dao::CExecResult r;
  dao::CExecStatus st =
      RunStyleStatement(session, impl_dao::OP_UPDATE, "Fiber_TypeMappingDAO::UpdateDefaultLinkStyle__WrapSql",
                        StyleParams(fiberType, linkStyle, linkWidth, linkDirection), r);
  changed = st.GetAffectedRows();
  return st;
}

dao::CExecStatus Fiber_TypeMappingDAO::InsertDefaultLinkStyle(dao::CSqlSession& session, int fiberType, int linkStyle,
                                                              int linkWidth, int linkDirection) {
  dao::CExecResult r;
  return RunStyleStatement(session, impl_dao::OP_INSERT, "Fiber_TypeMappingDAO::InsertDefaultLinkStyle__WrapSql",
                           StyleParams(fiberType, linkStyle, linkWidth, linkDirection), r);
}

unsigned int Fiber_TypeMapping::GetDefaultLinkStyleFromDB() {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetDefaultLinkStyleFromDB", "", "");
  try {
    dao::CSqlSession session(fiberdb::kInventoryDB);
    dao::CExecResult cursor;
    dao::CExecStatus st = Fiber_TypeMappingDAO::GetDefaultLinkStyleFromDB(cursor, session);
    const uint32_t code = DbCode(st, "Fiber_TypeMapping::GetDefaultLinkStyleFromDB");
    if (code != 0) {
      FiberTraceStep("Fiber_TypeMapping::GetDefaultLinkStyleFromDB failed.", code);
      return code;
    }
    ACE_Guard<ACE_Thread_Mutex> g(m_mutex);
    while (cursor.FetchNextRow()) {
      int type = 0;
      FiberLinkStyle s;
      cursor >> type >> s.m_iLinkStyle >> s.m_iLinkWidth >> s.m_iLinkDirection;
      m_mapDefaultLinkStyle[type] = s;
    }
    return 0;
  } catch (...) {
    FiberTrace(1, "Fiber_TypeMapping::GetDefaultLinkStyleFromDB catch exception!");
    return FIBER_ERR_DB;
  }
}

unsigned int Fiber_TypeMapping::GetFiberLinkStyleFromDB(std::map<int, FiberLinkStyle>& out) {
  if (unsigned int code = GetDefaultLinkStyleFromDB()) {
    FiberTraceStep("Call GetFiberLinkStyleFromDB!", code);
    return code;
  }
  ACE_Guard<ACE_Thread_Mutex> g(m_mutex);
  out = m_mapDefaultLinkStyle;
  return 0;
}

FiberLinkStyle Fiber_TypeMapping::GetDefaultLinkStyle(int fiberType) {
  ACE_Guard<ACE_Thread_Mutex> g(m_mutex);
  return m_mapDefaultLinkStyle[fiberType];
}

void Fiber_TypeMapping::GetDefaultLinkStyle(std::map<int, FiberLinkStyle>& out) {
  ACE_Guard<ACE_Thread_Mutex> g(m_mutex);
  out = m_mapDefaultLinkStyle;
}

unsigned int Fiber_TypeMapping::UpdateDefaultLinkStyle(int fiberType, const FiberLinkStyle& style) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "UpdateDefaultLinkStyle", "", "");
  try {
    dao::CSqlSession session(fiberdb::kInventoryDB);
    // The mirror first; it keeps the new style when the table update fails.
    {
      ACE_Guard<ACE_Thread_Mutex> g(m_mutex);
      m_mapDefaultLinkStyle[fiberType] = style;
    }
    long long changed = 0;
    dao::CExecStatus st = Fiber_TypeMappingDAO::UpdateDefaultLinkStyle(
        session, fiberType, style.m_iLinkStyle, style.m_iLinkWidth, style.m_iLinkDirection, changed);
    // A fibre type without a row gets one, so that the new default is kept.
    if (st.IsOK() && changed == 0)
      st = Fiber_TypeMappingDAO::InsertDefaultLinkStyle(session, fiberType, style.m_iLinkStyle, style.m_iLinkWidth,
                                                        style.m_iLinkDirection);
    const uint32_t code = DbCode(st, "Fiber_TypeMapping::UpdateDefaultLinkStyle");
    if (code != 0) FiberTraceStep("Fiber_TypeMapping::UpdateDefaultLinkStyle failed.", code);
    return code;
  } catch (...) {
    FiberTrace(1, "Fiber_TypeMapping::UpdateDefaultLinkStyle catch exception!");
    return FIBER_ERR_DB;
  }
}

// 11537610: the default link style of each requested fibre type, in request
// order (an all-zero style for a type without one).
void OnGetFiberLinkStyleData(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* types = dynamic_cast<qcommon::QAsnIntList*>(req);
  auto* out = dynamic_cast<qcommon::QAsnFBDataList*>(rsp);
  if (types == nullptr || out == nullptr || task == nullptr) {
    FiberTrace(2, "QCMD_GETDEFAULT_LINKSTYLE Parameter Invalid.");
    return;
  }
  Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
  if (mapping == nullptr) return;
  for (const AsnInt& t : *types) {
    const FiberLinkStyle s = mapping->GetDefaultLinkStyle(static_cast<int>(static_cast<long long>(t)));
    qcommon::QAsnFBData* d = out->Append();
    d->type = s.m_iLinkStyle;
    qcommon::QAsnNVSList& nv = *d->nvlist.GetOrCreate();
    qcommon::QAsnNameAndValueString* w = nv.Append();
    w->name = "width";
    w->value = std::to_string(s.m_iLinkWidth);
    qcommon::QAsnNameAndValueString* dir = nv.Append();
    dir->name = "direction";
    dir->value = std::to_string(s.m_iLinkDirection);
  }
}

namespace {

// "<type> FROM line type <s> line width <w> MODIFY TO line type <s>,line
// width <w>,<apply-all text>" of one changed default.
std::string StyleChangeText(int fiberType, const FiberLinkStyle& from, const FiberLinkStyle& to, long long applyAll) {
  const std::string lineType = FiberLangRes::GetResStr("FIBER_LINE_TYPE"),
                    lineWidth = FiberLangRes::GetResStr("FIBER_LINE_WIDTH");
  const std::string type = std::to_string(fiberType), all = std::to_string(applyAll);
  return FiberLangRes::GetResStr("FBLINKTYPE_" + type) + " " + FiberLangRes::GetResStr("FROM") + " " + lineType +
         std::to_string(from.m_iLinkStyle) + lineWidth + std::to_string(from.m_iLinkWidth) + " " +
         FiberLangRes::GetResStr("MODIFY_TO") + " " + lineType + std::to_string(to.m_iLinkStyle) + "," + lineWidth +
         std::to_string(to.m_iLinkWidth) + "," + FiberLangRes::GetResStr("FIBER_APPLYALL_" + all);
}

}  // namespace

// 11535409: sets the default link style of each listed fibre type, one
// operation log per item under the token's user; the first failed item ends
// the list (the items before it stay set) and is the answer.
void OnSetDefaultLinkStyle(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* in = dynamic_cast<asnfiber::AsnSetDefaultLinkStyleReq*>(req);
  auto* out = dynamic_cast<asnfiber::AsnSetDefaultLinkStyleRsp*>(rsp);
  if (in == nullptr || out == nullptr) return;
  VUDO_util::AsnTrace(in, GetFiberDebugInterface());
  *out->result->retCode.GetOrCreate() = 0;
  // The right check first (0x42000042 for a task serving no request, so a
  // task without a request ends here), then the caller check, which refuses
  // with the right check's code what that check lets pass.
  lwcaller::Caller caller;
  const uint32_t refused = lwcaller::CheckRight(task, &caller);
  if (refused != 0) {
    VUDO_util::CfgFillRspRslt(refused, *out->result);
    return;
  }
  const uint32_t user = lwcaller::LogUserOf(caller, static_cast<long long>(in->userId));
  const std::string module = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  const std::string linkType = FiberLangRes::GetResStr("FIBER_LINK_TYPE");
  unsigned int code = 0;
  for (const asnfiber::AsnDefaultFiberLinkStyle& item : in->linkStyleList) {
    Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
    if (mapping == nullptr) return;
    const int type = static_cast<int>(static_cast<long long>(item.fiberType));
    FiberLinkStyle s;
    s.m_iLinkStyle = static_cast<int>(static_cast<long long>(item.linkStyle));
    s.m_iLinkWidth = static_cast<int>(static_cast<long long>(item.linkWidth));
    s.m_iLinkDirection = static_cast<int>(static_cast<long long>(item.linkDirection));
    std::map<int, FiberLinkStyle> styles;
    mapping->GetDefaultLinkStyle(styles);
    const FiberLinkStyle old = styles[type];
    TEFiberLog log(linkType + StyleChangeText(type, old, s, static_cast<long long>(item.applyAll)));
    log.m_strModuleName = module;
    code = mapping->UpdateDefaultLinkStyle(type, s);
    log.WriteOperationLog(task->GetCurReqMsg(), user, code, 0);
    if (code != 0) {
      FiberTrace(1, "UpdateDefaultLinkStyle failed. %d", static_cast<int>(code));
      break;
    }
  }
  VUDO_util::CfgFillRspRslt(code, *out->result);
  VUDO_util::AsnTrace(out, GetFiberDebugInterface());
}
