// Get (one row by index) and GetAll (the whole table, GETNEXT or GETBULK).
#include <map>

#include "ConfigFileParser.h"
#include "PlinthTrace.h"
#include "PollsterLog.h"
#include "SnmpOperations.h"
#include "WalkSupport.h"
#include "ZetoProcess.h"

namespace UFSNMP {

using walk::StartsWith;

int CGet::SendSnmpRequest(int mode) {
  ClearResult();
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  std::vector<ResultColumn> indexColumns;
  Oid reference;
  bool haveReference = false;
  for (const InPutPara* e : TakeOutputColumns(indexColumns)) {
    Oid column(e->strOid.c_str());
    if (!haveReference) {
      reference = column;
      haveReference = true;
    }
    *m_pPdu += Vb(walk::Join(column, suffix));
  }
  try {
    m_iStatus = m_pSnmp->get(*m_pPdu, *m_pTarget);
    m_iErrorCode = m_pPdu->get_error_status();
    m_ulRequestID = m_pPdu->get_request_id();
    if (m_iStatus != 0) {
      RequestLogError(0, "snmp m_iStatus=" + std::to_string(m_iStatus), "Get", "SendSnmpRequest", __LINE__);
      return m_servicFlow != 0 ? m_iStatus : 400;
    }
    const int count = m_pPdu->get_vb_count();
    for (int i = 0; i < count; ++i) {
      const Vb& vb = (*m_pPdu)[i];
      if (walk::IsException(vb.get_syntax())) {
        RequestLogError(
            0, "[Get]SendSnmpRequest get_vb operation failed ,get_syntax is " + std::to_string(vb.get_syntax()), "Get",
            "SendSnmpRequest", __LINE__);
        m_iErrorCode = vb.get_syntax();
        return m_servicFlow != 0 ? 2 : kResultNoSuchName;
      }
      if (i == 0) {
        if (CheckAuthStatus(vb.get_oid(), reference) == 103) return 103;
        if (!indexColumns.empty()) SetIndexValueFromOid(vb.get_oid(), reference, indexColumns);
      }
      if (static_cast<size_t>(i) < m_VectorForResult.size()) {
        AddCell(m_VectorForResult[static_cast<size_t>(i)], vb);
      } else {
        RequestLogError(0,
                        "[Get]The vb count from snmp++interface is more than m_VectorForResult size, vb=" +
                            std::to_string(count) + ", m_Vec=" + std::to_string(m_VectorForResult.size()),
                        "Get", "SendSnmpRequest", __LINE__);
      }
    }
    for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
    return 0;
  } catch (...) {
    RequestLogError(0, "exception", "Get", "SendSnmpRequest", __LINE__);
    return 400;
  }
}

namespace {

// Values of one column by index, in OID order.
using ColumnValues = std::map<std::vector<uint32_t>, TEValue>;

}  // namespace

int CGetAll::SendSnmpRequest(int) {
  ClearResult();
  std::vector<ResultColumn> indexColumns;
  std::vector<Oid> columns;
  for (const InPutPara* e : TakeOutputColumns(indexColumns)) {
    columns.emplace_back(e->strOid.c_str());
    *m_pPdu += Vb(columns.back());
  }
  if (columns.empty()) {
    for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
    return 0;
  }
  const Oid reference = columns.front();
  const size_t n = columns.size();
  auto dropAll = [&]() {
    for (ResultColumn& c : m_VectorForResult) {
      c.values.clear();
      c.cellStatus.clear();
    }
  };

  if (!m_para.bBulkWalk) {
    std::vector<ColumnValues> values(n);
    std::vector<bool> finished(n, false);
    unsigned long requests = 0;
    try {
      for (;;) {
        if (ZetoIsExit()) {
          RequestLogError(0, "[CGetAll::SendSnmpRequest] Process is exit, break.", "GetAll", "SendSnmpRequest",
                          __LINE__);
          break;
        }
        Pdu sent = *m_pPdu;
        ++requests;
        if (m_uLoopMax != 0 && requests % m_uLoopMax == 0) {
          Plinth::TraceWarn(
              "[CGetAll::SendSnmpRequest] GETALL_GETNEXT_EXCEPTION.send snmp request exceed 10000 times, please "
              "check if device is in a loop. count is %d, oid is %s",
              static_cast<int>(requests), reference.get_printable().c_str());
          dropAll();
          return kResultGenErr;
        }
        m_iStatus = m_pSnmp->get_next(*m_pPdu, *m_pTarget);
        m_iErrorCode = m_pPdu->get_error_status();
        if (m_iStatus == 2) break;
        if (m_iStatus != 0) {
          dropAll();
          return m_iStatus;
        }
        int p = 0;
        bool ended = false;
        for (size_t c = 0; c < n; ++c) {
          if (finished[c]) continue;
          if (p >= m_pPdu->get_vb_count() || p >= sent.get_vb_count()) {
            // An answer with fewer bindings than were asked for ends the
            // columns it left out.
            finished[c] = true;
            continue;
          }
          const Vb& vb = (*m_pPdu)[p];
          const Oid& asked = sent[p].get_oid();
          if (walk::IsException(vb.get_syntax())) {
            RequestLogError(
                0, "[GetAll]SendSnmpRequest get_vb1 operation failed ,get_syntax is " + std::to_string(vb.get_syntax()),
                "GetAll", "SendSnmpRequest", __LINE__);
            dropAll();
            return 800;
          }
          if (walk::IsReport(*m_pPdu)) {
            Plinth::Trace("CGetAll::SendSnmpRequest_get_next,the Rsp pdu type is=%hu",
                          static_cast<unsigned short>(sNMP_PDU_REPORT));
            if (CheckAuthStatus(vb.get_oid(), columns[c]) == 103) {
              dropAll();
              return 103;
            }
          }
          if (!StartsWith(vb.get_oid(), columns[c]) || vb.get_oid() == asked) {
            m_pPdu->delete_vb(p);
            sent.delete_vb(p);
            finished[c] = true;
            if (m_pPdu->get_vb_count() == 0) {
              ended = true;
              break;
            }
            continue;
          }
          TEValue v;
          VbToValue(m_VectorForResult[c].iValueClass, v, vb);
          values[c][walk::Suffix(vb.get_oid(), columns[c].len())] = v;
          ++p;
        }
        // Bindings beyond the columns still open are not asked for again.
        while (m_pPdu->get_vb_count() > p) m_pPdu->trim(1);
        if (ended || m_pPdu->get_vb_count() == 0) break;
      }
    } catch (...) {
      RequestLogError(0, "[CGetAll::SendSnmpRequest] GETALL_GETNEXT_THROW_EXCEPTION.", "GetAll", "SendSnmpRequest",
                      __LINE__);
      dropAll();
      return 804;
    }
    // Rows in index order; a column without the index gets an empty cell of
    // status 1.
    for (;;) {
      const std::vector<uint32_t>* smallest = nullptr;
      for (const ColumnValues& m : values) {
        if (!m.empty() && (smallest == nullptr || m.begin()->first < *smallest)) smallest = &m.begin()->first;
      }
      if (smallest == nullptr) break;
      const std::vector<uint32_t> index = *smallest;
      int first = -1;
      for (size_t c = 0; c < n; ++c) {
        auto it = values[c].find(index);
        if (it != values[c].end()) {
          m_VectorForResult[c].values.push_back(it->second);
          m_VectorForResult[c].cellStatus.push_back(0);
          values[c].erase(it);
          if (first < 0) first = static_cast<int>(c);
        } else {
          m_VectorForResult[c].values.push_back(TEValue());
          m_VectorForResult[c].cellStatus.push_back(1);
        }
      }
      if (!indexColumns.empty() && first >= 0) {
        const Oid& col = columns[static_cast<size_t>(first)];
        SetIndexValueFromOid(walk::Join(col, index), col, indexColumns);
      }
    }
    for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
    return 0;
  }

  // GETBULK walk, bounded like the GETNEXT walk, and ended when an answer
  // holds no complete row or does not move past what was asked.
  unsigned long requests = 0;
  try {
    for (;;) {
      ++requests;
      if (m_uLoopMax != 0 && requests % m_uLoopMax == 0) {
        Plinth::TraceWarn(
            "[CGetAll::SendSnmpRequest] GETALL_GETBULK_EXCEPTION.send snmp request exceed %d times, please check if "
            "device is in a loop. oid is %s",
            static_cast<int>(requests), reference.get_printable().c_str());
        return kWalkStalled;
      }
      const Oid firstAsked = m_pPdu->get_vb_count() > 0 ? (*m_pPdu)[0].get_oid() : reference;
      m_iStatus = m_pSnmp->get_bulk(*m_pPdu, *m_pTarget, 0, m_para.devPara.usMaxRepetitions);
      if (m_iStatus != 0) {
        RequestLogError(0, "snmp m_iStatus=" + std::to_string(m_iStatus), "GetAll", "SendSnmpRequest", __LINE__);
        return m_servicFlow != 0 ? m_iStatus : 802;
      }
      const int count = m_pPdu->get_vb_count();
      const int rows = count / static_cast<int>(n);
      if (rows == 0) {
        RequestLogError(0, "[GetAll]SendSnmpRequest getbulk answer holds no complete row, vb=" + std::to_string(count),
                        "GetAll", "SendSnmpRequest", __LINE__);
        return kWalkStalled;
      }
      const int lastRow = (rows - 1) * static_cast<int>(n);
      const bool beyond = walk::Cut((*m_pPdu)[lastRow].get_oid(), reference.len()) != reference;
      if (!beyond && !(firstAsked < (*m_pPdu)[lastRow].get_oid())) {
        RequestLogError(0,
                        "[GetAll]SendSnmpRequest getbulk answer does not advance, oid=" +
                            (*m_pPdu)[lastRow].get_oid().get_printable(),
                        "GetAll", "SendSnmpRequest", __LINE__);
        return kWalkStalled;
      }
      Pdu next;
      bool ended = false;
      for (int r = 0; r < rows && !ended; ++r) {
        const int base = r * static_cast<int>(n);
        for (int j = base; j < base + static_cast<int>(n); ++j) {
          const Vb& vb = (*m_pPdu)[j];
          if (walk::IsException(vb.get_syntax())) {
            RequestLogError(
                0, "[GetAll]SendSnmpRequest get_vb operation failed ,get_syntax is " + std::to_string(vb.get_syntax()),
                "GetAll", "SendSnmpRequest", __LINE__);
            return 802;
          }
          if (j == base && beyond && walk::Cut(vb.get_oid(), reference.len()) != reference) {
            ended = true;
            break;
          }
          AddCell(m_VectorForResult[static_cast<size_t>(j - base)], vb);
          if (base == lastRow) next += Vb(vb.get_oid());
        }
        if (ended) break;
        if (!indexColumns.empty()) {
          const Oid& rowOid =
              base == lastRow ? (*m_pPdu)[base + static_cast<int>(n) - 1].get_oid() : (*m_pPdu)[base].get_oid();
          SetIndexValueFromOid(rowOid, reference, indexColumns);
        }
      }
      if (ended) break;
      walk::TakeBindings(*m_pPdu, next);
    }
  } catch (...) {
    return 805;
  }
  for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
  return 0;
}

}  // namespace UFSNMP
