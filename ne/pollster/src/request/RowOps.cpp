// Set (write the columns of one row) and the row-status operations Create,
// CreateAndGo and Destroy.
#include <cstdio>

#include "ConfigFileParser.h"
#include "PollsterLog.h"
#include "SnmpOperations.h"
#include "WalkSupport.h"

namespace UFSNMP {

namespace {

const Oid& UsmStats() {
  static const Oid o("1.3.6.1.6.3.15.1.1");
  return o;
}

std::string AuthFailedText(const Oid& got, const Oid& set) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "AUTH_FAILED, return oid=%s, set oid=%s", got.get_printable().c_str(),
                set.get_printable().c_str());
  return buf;
}

}  // namespace

void CAbstractSnmpOper::AddRowColumns(const Oid& suffix, std::vector<Oid>& written, Oid& firstColumn,
                                      std::vector<ResultColumn>& indexColumns) {
  bool first = true;
  for (const InPutPara& e : m_inputList) {
    Oid column(e.strOid.c_str());
    if (first) {
      firstColumn = column;
      first = false;
    }
    if (!e.HasValue()) continue;
    written.push_back(column);
    Vb vb(walk::Join(column, suffix));
    ValueToVb(e.iValueClass, e.value, vb);
    *m_pPdu += vb;
  }
  for (const InPutPara& e : m_outputList) {
    if (e.iNodeType == NODE_INDEX) {
      indexColumns.push_back(MakeColumn(e, false));
    } else {
      m_VectorForResult.push_back(MakeColumn(e, true));
    }
  }
}

int CAbstractSnmpOper::ReadRowAnswer(const std::vector<Oid>& written, const Oid& firstColumn,
                                      std::vector<ResultColumn>& indexColumns, const char* where,
                                      const std::string& badSyntax, int failed) {
  for (int i = 0; i < m_pPdu->get_vb_count() && static_cast<size_t>(i) < written.size(); ++i) {
    const Vb& vb = (*m_pPdu)[i];
    if (walk::IsException(vb.get_syntax())) {
      RequestLogError(0, badSyntax + std::to_string(vb.get_syntax()), where, "SendSnmpRequest", __LINE__);
      return failed;
    }
    if (walk::StartsWith(vb.get_oid(), UsmStats())) {
      RequestLogError(103, AuthFailedText(vb.get_oid(), firstColumn), where, "SendSnmpRequest", __LINE__);
      return 103;
    }
    if (i == 0 && !indexColumns.empty()) SetIndexValueFromOid(vb.get_oid(), firstColumn, indexColumns);
    for (ResultColumn& c : m_VectorForResult) {
      if (Oid(c.strOid.c_str()) == written[static_cast<size_t>(i)]) AddCell(c, vb);
    }
  }
  std::vector<ResultColumn> kept;
  for (ResultColumn& c : m_VectorForResult) {
    if (!c.values.empty()) kept.push_back(c);
  }
  m_VectorForResult.swap(kept);
  for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
  return 0;
}

int CSet::SendSnmpRequest(int mode) {
  ClearResult();
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  std::vector<Oid> written;
  Oid firstSet;
  std::vector<ResultColumn> indexColumns;
  AddRowColumns(suffix, written, firstSet, indexColumns);
  try {
    m_iStatus = m_pSnmp->set(*m_pPdu, *m_pTarget);
    m_iErrorCode = m_pPdu->get_error_status();
    m_ulRequestID = m_pPdu->get_request_id();
    if (m_iStatus != 0) {
      RequestLogError(0, "Snmp set operation m_iStatus=" + std::to_string(m_iStatus), "Set", "SendSnmpRequest",
                      __LINE__);
      return m_servicFlow != 0 ? m_iStatus : 900;
    }
    return ReadRowAnswer(written, firstSet, indexColumns, "Set",
                         "[Set]SendSnmpRequest get_vb operation failed ,get_syntax is ", 900);
  } catch (...) {
    return 901;
  }
}

// Create and CreateAndGo: one SET of the set columns and, last, the row
// status with the operation's value; the agent's answer is read back.
int CAbstractSnmpOper::CreateRowRequest(int mode, int noRowStatus, int failed, int exception, const char* where,
                                        const char* badSyntax) {
  if (m_pRowStatus == nullptr) return noRowStatus;
  ClearResult();
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  std::vector<Oid> sent;
  Oid reference;
  std::vector<ResultColumn> indexColumns;
  AddRowColumns(suffix, sent, reference, indexColumns);
  const Oid rsOid(m_pRowStatus->GetOid().c_str());
  sent.push_back(rsOid);
  Vb rs(walk::Join(rsOid, suffix));
  rs.set_value(SnmpInt32(m_pRowStatus->GetOperValue()));
  *m_pPdu += rs;
  try {
    m_iStatus = m_pSnmp->set(*m_pPdu, *m_pTarget);
    m_iErrorCode = m_pPdu->get_error_status();
    if (m_iStatus != 0) {
      RequestLogError(0, "snmp m_iStatus=" + std::to_string(m_iStatus), where, "SendSnmpRequest", __LINE__);
      return m_servicFlow != 0 ? m_iStatus : failed;
    }
    // m_iStatus is 0 here: the answer decides.
    return ReadRowAnswer(sent, reference, indexColumns, where, badSyntax, failed);
  } catch (...) {
    return exception;
  }
}

int CCreate::SendSnmpRequest(int mode) {
  return CreateRowRequest(mode, 100, 101, 102, "Create",
                          "[Create]SendSnmpRequest get_oid operation failed ,get_syntax is ");
}

int CCreateAndGo::SendSnmpRequest(int mode) {
  return CreateRowRequest(mode, 200, 201, 202, "CreateAndGo",
                          "[CreateAndGo]SendSnmpRequest get_vb operation failed ,get_syntax is ");
}

int CDestroy::SendSnmpRequest(int mode) {
  ClearResult();
  if (m_pRowStatus == nullptr) return 300;
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  for (const InPutPara& e : m_inputList) {
    if (!e.HasValue()) continue;
    Vb vb(walk::Join(Oid(e.strOid.c_str()), suffix));
    vb.set_value(SnmpInt32(m_pRowStatus->GetOperValue()));
    *m_pPdu += vb;
  }
  Vb rs(walk::Join(Oid(m_pRowStatus->GetOid().c_str()), suffix));
  rs.set_value(SnmpInt32(m_pRowStatus->GetOperValue()));
  *m_pPdu += rs;
  m_iStatus = m_pSnmp->set(*m_pPdu, *m_pTarget);
  m_iErrorCode = m_pPdu->get_error_status();
  if (m_iStatus != 0) {
    RequestLogError(0, "snmp m_iStatus=" + std::to_string(m_iStatus), "Destroy", "SendSnmpRequest", __LINE__);
    return m_servicFlow != 0 ? m_iStatus : 301;
  }
  if (m_pPdu->get_vb_count() > 0) {
    const Vb& vb = (*m_pPdu)[0];
    if (walk::IsException(vb.get_syntax())) {
      RequestLogError(
          0, "[Destroy]SendSnmpRequest get_vb operation failed ,get_syntax is " + std::to_string(vb.get_syntax()),
          "Destroy", "SendSnmpRequest", __LINE__);
      return 301;
    }
    if (walk::StartsWith(vb.get_oid(), UsmStats())) return 103;
  }
  return 0;
}

}  // namespace UFSNMP
