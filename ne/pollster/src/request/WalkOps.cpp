// GetNext (the row after an index), GetBulk (the complete rows of one
// GETBULK) and the range walks GetCount, GetFromToIndex and GetToIndex.
#include "ConfigFileParser.h"
#include "PlinthTrace.h"
#include "PollsterLog.h"
#include "SnmpOperations.h"
#include "WalkSupport.h"
#include "ZetoProcess.h"

namespace UFSNMP {

using walk::StartsWith;
using walk::Suffix;

namespace {

// The row-suffix rule of the aligned cycles: the first suffix, then one
// that is smaller at the first position where the two differ.
void TakeSmaller(std::vector<uint32_t>& s, bool& have, const std::vector<uint32_t>& r) {
  if (!have) {
    s = r;
    have = true;
    return;
  }
  size_t n = std::min(s.size(), r.size());
  for (size_t i = 0; i < n; ++i) {
    if (r[i] != s[i]) {
      if (r[i] < s[i]) s = r;
      return;
    }
  }
}

std::string Printable(const std::vector<uint32_t>& ids) {
  std::string out;
  for (uint32_t id : ids) out += (out.empty() ? "" : ".") + std::to_string(id);
  return out;
}

// E orders before O, or O begins with E and is longer.
bool Beyond(const Oid& o, const Oid& e) { return e < o; }

}  // namespace

int CGetNext::SendSnmpRequest(int mode) {
  ClearResult();
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  std::vector<ResultColumn> indexColumns;
  std::vector<Oid> columns;
  for (const InPutPara* e : TakeOutputColumns(indexColumns)) {
    columns.emplace_back(e->strOid.c_str());
    *m_pPdu += Vb(walk::Join(columns.back(), suffix));
  }
  try {
    m_iStatus = m_pSnmp->get_next(*m_pPdu, *m_pTarget);
    m_iErrorCode = m_pPdu->get_error_status();
    if (m_iStatus != 0) {
      RequestLogError(0, "snmp m_iStatus=" + std::to_string(m_iStatus), "GetNext", "SendSnmpRequest", __LINE__);
      return m_servicFlow != 0 ? m_iStatus : 700;
    }
    m_iStatus = -1;
    std::vector<uint32_t> s;
    bool inside = false;
    int examined = 0;
    const int count = std::min(m_pPdu->get_vb_count(), static_cast<int>(columns.size()));
    for (int i = 0; i < count; ++i) {
      const Vb& vb = (*m_pPdu)[i];
      ++examined;
      if (vb.get_syntax() == sNMP_SYNTAX_NOSUCHOBJECT || vb.get_syntax() == sNMP_SYNTAX_NOSUCHINSTANCE) {
        RequestLogError(
            0, "[GetNext]SendSnmpRequest get_vb operation failed ,get_syntax is " + std::to_string(vb.get_syntax()),
            "GetNext", "SendSnmpRequest", __LINE__);
        return 700;
      }
      if (vb.get_syntax() == sNMP_SYNTAX_ENDOFMIBVIEW) return 0;
      if (walk::IsReport(*m_pPdu)) {
        Plinth::Trace("CGetNext::SendSnmpRequest,the Rsp pdu type is=%hu",
                      static_cast<unsigned short>(sNMP_PDU_REPORT));
        if (CheckAuthStatus(vb.get_oid(), columns[static_cast<size_t>(i)]) == 103) return 103;
      }
      if (StartsWith(vb.get_oid(), columns[static_cast<size_t>(i)])) {
        m_iStatus = 0;
        inside = true;
        std::vector<uint32_t> r = Suffix(vb.get_oid(), columns[static_cast<size_t>(i)].len());
        if (s.empty() || (!r.empty() && r < s)) s = r;
      }
    }
    if (!inside) {
      if (examined > 0) m_iStatus = 0;
      return 0;
    }
    bool indexFilled = false;
    for (int i = 0; i < count; ++i) {
      const Vb& vb = (*m_pPdu)[i];
      const Oid& column = columns[static_cast<size_t>(i)];
      if (walk::IsException(vb.get_syntax())) {
        RequestLogError(
            0, "[GetNext]SendSnmpRequest get_vb1 operation failed ,get_syntax is " + std::to_string(vb.get_syntax()),
            "GetNext", "SendSnmpRequest", __LINE__);
        return 700;
      }
      int state = 1;
      if (StartsWith(vb.get_oid(), column)) {
        if (Suffix(vb.get_oid(), column.len()) == s) {
          state = 0;
          if (!indexFilled) {
            indexFilled = true;
            SetIndexValueFromOid(vb.get_oid(), column, indexColumns);
          }
        } else {
          state = 2;
        }
      }
      ResultColumn& c = m_VectorForResult[static_cast<size_t>(i)];
      TEValue v;
      VbToValue(c.iValueClass, v, vb);
      if (state == 1) v = TEValue();  // the column has no instance after the start
      c.values.push_back(v);
      c.cellStatus.push_back(state);
    }
    for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
    return 0;
  } catch (...) {
    return 702;
  }
}

int CGetBulk::SendSnmpRequest(int mode) {
  ClearResult();
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  std::vector<ResultColumn> indexColumns;
  Oid last;
  for (const InPutPara* e : TakeOutputColumns(indexColumns)) {
    Oid column(e->strOid.c_str());
    *m_pPdu += Vb(walk::Join(column, suffix));
    if (e->iNodeType == NODE_LEAF) last = column;
  }
  const int w = static_cast<int>(m_VectorForResult.size());
  const Oid lastAsked = m_pPdu->get_vb_count() > 0 ? (*m_pPdu)[m_pPdu->get_vb_count() - 1].get_oid() : Oid();
  try {
    m_para.devPara.usNonRepeaters = 0;
    m_iStatus = m_pSnmp->get_bulk(*m_pPdu, *m_pTarget, 0, m_para.devPara.usMaxRepetitions);
    m_iErrorCode = m_pPdu->get_error_status();
    if (m_iStatus != 0) {
      RequestLogError(0, "snmp m_iStatus=" + std::to_string(m_iStatus), "GetBulk", "SendSnmpRequest", __LINE__);
      return m_servicFlow != 0 ? m_iStatus : 500;
    }
    const int n = m_pPdu->get_vb_count();
    if (n == 0 || w == 0) {
      if (!indexColumns.empty()) SetIndexValueFromOid(lastAsked, last, indexColumns);
      for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
      return 0;
    }
    const int k = n - n % w;
    const bool runPast = k != 0 && walk::Cut((*m_pPdu)[k - 1].get_oid(), last.len()) != last;
    bool stop = false;
    for (int base = 0; base < k && !stop; base += w) {
      for (int j = base; j < base + w; ++j) {
        const Vb& vb = (*m_pPdu)[j];
        if (walk::IsException(vb.get_syntax())) {
          RequestLogError(
              0, "[GetBulk]SendSnmpRequest get_vb1 operation failed ,get_syntax is " + std::to_string(vb.get_syntax()),
              "GetBulk", "SendSnmpRequest", __LINE__);
          return 500;
        }
        if (j == base + w - 1 && runPast && walk::Cut(vb.get_oid(), last.len()) != last) {
          stop = true;
          break;
        }
        AddCell(m_VectorForResult[static_cast<size_t>(j % w)], vb);
        if (j == base + w - 1 && !indexColumns.empty()) SetIndexValueFromOid(vb.get_oid(), last, indexColumns);
      }
    }
    for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
    return 0;
  } catch (...) {
    return 502;
  }
}

int CAbstractSnmpOper::RunRangeWalk(int mode, int kind) {
  const bool count = kind == OPER_GETCOUNT;
  const bool fromTo = kind == OPER_GETFROMTOINDEX;
  const bool toIndex = kind == OPER_GETTOINDEX;
  const char* where = count ? "GetCount" : fromTo ? "GetFromToIndex" : "GetToIndex";
  if (count && m_iRowCount < 1) return 0;

  ClearResult();
  Oid suffix;
  AppendIndexToOid(suffix, mode);
  if (fromTo) Plinth::TraceInfo("[CGetFromToIndex] oidIndex = %s", suffix.get_printable().c_str());
  std::vector<ResultColumn> indexColumns;
  std::vector<Oid> columns;
  for (const InPutPara* e : TakeOutputColumns(indexColumns)) {
    columns.emplace_back(e->strOid.c_str());
    Oid asked = walk::Join(columns.back(), suffix);
    if (fromTo) Plinth::TraceInfo("[CGetFromToIndex] curroid is %s", asked.get_printable().c_str());
    *m_pPdu += Vb(asked);
  }
  const Oid first = columns.empty() ? Oid() : columns.front();
  const size_t m = columns.size();
  long rowsRead = 0;

  // Clears what the start row stored, so that every column stays aligned.
  auto dropStartRow = [&]() {
    for (ResultColumn& c : m_VectorForResult) {
      c.values.clear();
      c.cellStatus.clear();
    }
    for (ResultColumn& c : indexColumns) {
      c.values.clear();
      c.cellStatus.clear();
    }
  };

  if (count || fromTo) {
    m_iStatus = m_pSnmp->get(*m_pPdu, *m_pTarget);
    if (m_iStatus != 0) {
      if (fromTo) {
        Plinth::Trace("[CGetFromToIndex], get failure, errcode = %d, The count of pdu's vb is %d", m_iStatus,
                      m_pPdu->get_vb_count());
      }
    } else {
      bool ok = true;
      const int n = m_pPdu->get_vb_count();
      for (int i = 0; i < n; ++i) {
        const Vb& vb = (*m_pPdu)[i];
        if (walk::IsException(vb.get_syntax())) {
          RequestLogError(0,
                          std::string("[") + where + "]SendSnmpRequest get_vb operation failed ,get_syntax is " +
                              std::to_string(vb.get_syntax()),
                          where, "SendSnmpRequest", __LINE__);
          m_iErrorCode = vb.get_syntax();
          dropStartRow();
          ok = false;
          break;
        }
        const int exceptionStatus = vb.get_exception_status();
        if (exceptionStatus >= 128 && exceptionStatus <= 130) {
          RequestLogError(0,
                          std::string("[") + where + "]SendSnmpRequest get_vb operation failed ,get_exception_status is " +
                              std::to_string(exceptionStatus),
                          where, "SendSnmpRequest", __LINE__);
          dropStartRow();
          ok = false;
          break;
        }
        if (i == 0 && !indexColumns.empty()) SetIndexValueFromOid(vb.get_oid(), first, indexColumns);
        if (static_cast<size_t>(i) >= m_VectorForResult.size()) {
          if (fromTo) {
            Plinth::Trace("[GetFromToIndex]The vb count is more than m_VectorForResult size, vb=%d, m_Vec=%d.", n,
                          static_cast<int>(m_VectorForResult.size()));
            continue;
          }
          RequestLogError(0,
                          std::string(count ? "[GetCount]The vb count is more than m_VectorForResult size, vb="
                                            : "[GetToIndex]The vb count is more than m_VectorForResult size, vb=") +
                              std::to_string(n) + ", m_Vec=" + std::to_string(m_VectorForResult.size()),
                          where, "SendSnmpRequest", __LINE__);
          continue;
        }
        AddCell(m_VectorForResult[static_cast<size_t>(i)], vb);
      }
      if (ok) rowsRead = 1;
    }
  }

  const Oid from = walk::Join(first, suffix);
  Oid endSuffix;
  if (fromTo) AppendEndIndexToOid(endSuffix, mode);
  const Oid to = walk::Join(first, endSuffix);
  if (fromTo) Plinth::TraceInfo("[CGetFromToIndex] toIndex is %s", to.get_printable().c_str());
  const Oid prefix = from;

  auto fail = [&](int status) {
    if (count) {
      RequestLogError(0, "snmp m_iStatus=" + std::to_string(status), where, "SendSnmpRequest", __LINE__);
      return m_servicFlow != 0 ? status : 600;
    }
    return status;
  };
  auto finish = [&]() {
    for (ResultColumn& c : indexColumns) m_VectorForResult.push_back(c);
    return 0;
  };

  unsigned long requests = 0;
  if (toIndex && !m_para.bBulkWalk) {
    // The prefix walk takes the answers as they come: binding 0 decides
    // whether the row still lies under the prefix, the other columns are
    // taken without a test and are not realigned.
    try {
      for (;;) {
        if (ZetoIsExit()) {
          Plinth::Trace("[GetAll] Process is exit, break.");
          return finish();
        }
        ++requests;
        if (m_uLoopMax != 0 && requests % m_uLoopMax == 0) {
          Plinth::TraceWarn(
              "[CGetToIndex::SendSnmpRequest] send snmp request exceed %d times, please check if device is in a "
              "loop.",
              static_cast<int>(requests));
          return kWalkStalled;
        }
        m_iStatus = m_pSnmp->get_next(*m_pPdu, *m_pTarget);
        if (m_iStatus != 0) return m_iStatus;
        const int answered = m_pPdu->get_vb_count();
        // No binding back: the same request would be sent again for ever.
        if (m == 0 || answered == 0) return kWalkStalled;
        const int n = std::min(answered, static_cast<int>(m));
        for (int i = 0; i < n; ++i) {
          const Vb& vb = (*m_pPdu)[i];
          if (i == 0) {
            if (!StartsWith(vb.get_oid(), prefix)) return finish();
            if (!indexColumns.empty()) SetIndexValueFromOid(vb.get_oid(), columns[0], indexColumns);
          }
          AddCell(m_VectorForResult[static_cast<size_t>(i)], vb);
        }
      }
    } catch (...) {
      return 804;
    }
  }
  if (!m_para.bBulkWalk) {
    try {
      for (;;) {
        if (!count && ZetoIsExit()) {
          Plinth::Trace("[GetAll] Process is exit, break.");
          return finish();
        }
        std::vector<uint32_t> s;
        bool haveS = false;
        ++requests;
        if (!count && m_uLoopMax != 0 && requests % m_uLoopMax == 0) {
          Plinth::TraceWarn(
              "[CGetFromToIndex::SendSnmpRequest] GETALL_GETNEXT_EXCEPTION.send snmp request exceed 10000 times, "
              "please check if device is in a loop. count is %d",
              static_cast<int>(requests));
          return kResultGenErr;
        }
        m_iStatus = m_pSnmp->get_next(*m_pPdu, *m_pTarget);
        if (m_iStatus != 0) return fail(m_iStatus);
        if (count && ++rowsRead > m_iRowCount) return finish();
        const int answered = m_pPdu->get_vb_count();
        if (m == 0 || answered == 0) {
          if (fromTo) Plinth::TraceInfo("[CGetFromToIndex] smallIndex = %s", "");
          return finish();
        }
        const int n = std::min(answered, static_cast<int>(m));
        bool ended = false;
        for (int i = 0; i < n && !ended; ++i) {
          const Oid& o = (*m_pPdu)[i].get_oid();
          const Oid& column = columns[static_cast<size_t>(i)];
          if (fromTo) {
            if ((*m_pPdu)[i].get_syntax() == sNMP_SYNTAX_ENDOFMIBVIEW || (i == 0 && (Beyond(o, to) || o < from))) {
              haveS = false;
              s.clear();
              ended = true;
              break;
            }
          } else if (i == 0 && !StartsWith(o, column)) {
            haveS = false;
            s.clear();
            ended = true;
            break;
          }
          if (StartsWith(o, column) && o.len() > column.len()) TakeSmaller(s, haveS, Suffix(o, column.len()));
        }
        if (fromTo) Plinth::TraceInfo("[CGetFromToIndex] smallIndex = %s", Printable(s).c_str());
        if (ended) return finish();
        bool indexFilled = false;
        for (int j = 0; j < n; ++j) {
          const Vb vb = (*m_pPdu)[j];
          const Oid& column = columns[static_cast<size_t>(j)];
          int state;
          if (!StartsWith(vb.get_oid(), column)) {
            state = 1;
            m_pPdu->set_vb(Vb(walk::Join(column, s)), j);
          } else if (vb.get_oid() == column) {
            state = 0;
          } else if (Suffix(vb.get_oid(), column.len()) == s) {
            state = 0;
            if (!indexFilled && !indexColumns.empty()) {
              indexFilled = true;
              SetIndexValueFromOid(vb.get_oid(), column, indexColumns);
            }
          } else {
            state = 2;
            m_pPdu->set_vb(Vb(walk::Join(column, s)), j);
          }
          ResultColumn& c = m_VectorForResult[static_cast<size_t>(j)];
          TEValue v;
          if (state == 0) VbToValue(c.iValueClass, v, vb);
          c.values.push_back(v);
          c.cellStatus.push_back(state);
        }
        if (!haveS) return finish();
      }
    } catch (...) {
      return 804;
    }
  }

  bool leftFirst = false;
  try {
    for (;;) {
      ++requests;
      // The row count ends a counted walk; the other walks end only where
      // the device's answers leave the range, so a looping device is cut off.
      if (!count && m_uLoopMax != 0 && requests % m_uLoopMax == 0) {
        Plinth::TraceWarn("[%s::SendSnmpRequest] getbulk request exceed %d times, please check if device is in a loop.",
                          where, static_cast<int>(requests));
        return kWalkStalled;
      }
      const Oid asked = m_pPdu->get_vb_count() > 0 ? (*m_pPdu)[0].get_oid() : first;
      m_iStatus = m_pSnmp->get_bulk(*m_pPdu, *m_pTarget, 0, m_para.devPara.usMaxRepetitions);
      if (m_iStatus != 0) return fail(m_iStatus);
      const int n = m_pPdu->get_vb_count();
      const int k = m == 0 ? 0 : n / static_cast<int>(m);
      // No complete row gives no next request: the walk cannot go on.
      if (k == 0) return m == 0 ? finish() : kWalkStalled;
      const int lastRow = (k - 1) * static_cast<int>(m);
      if (walk::Cut((*m_pPdu)[lastRow].get_oid(), first.len()) != first) leftFirst = true;
      Pdu next;
      bool ended = false;
      for (int r = 0; r < k; ++r) {
        const int base = r * static_cast<int>(m);
        const Oid& o = (*m_pPdu)[base].get_oid();
        if (leftFirst && walk::Cut(o, first.len()) != first) ended = true;
        if (!ended && fromTo && (Beyond(o, to) || o < from)) ended = true;
        if (!ended && toIndex && !StartsWith(o, prefix)) ended = true;
        if (!ended && count && ++rowsRead > m_iRowCount) ended = true;
        if (ended) break;
        for (int j = base; j < base + static_cast<int>(m); ++j) {
          const Vb& vb = (*m_pPdu)[j];
          AddCell(m_VectorForResult[static_cast<size_t>(j - base)], vb);
          if (base == lastRow) next += Vb(vb.get_oid());
        }
        if (!indexColumns.empty()) {
          const Oid& rowOid =
              base == lastRow ? (*m_pPdu)[base + static_cast<int>(m) - 1].get_oid() : (*m_pPdu)[base].get_oid();
          SetIndexValueFromOid(rowOid, first, indexColumns);
        }
      }
      if (ended) {
        walk::TakeBindings(*m_pPdu, next);
        break;
      }
      // An answer that does not move past the request would repeat forever.
      if (!count && (next.get_vb_count() == 0 || !(asked < next[0].get_oid()))) {
        RequestLogError(0, std::string("[") + where + "]SendSnmpRequest getbulk answer does not advance", where,
                        "SendSnmpRequest", __LINE__);
        return kWalkStalled;
      }
      walk::TakeBindings(*m_pPdu, next);
    }
  } catch (...) {
    return 805;
  }
  return finish();
}

int CGetCount::SendSnmpRequest(int mode) { return RunRangeWalk(mode, OPER_GETCOUNT); }
int CGetFromToIndex::SendSnmpRequest(int mode) { return RunRangeWalk(mode, OPER_GETFROMTOINDEX); }
int CGetToIndex::SendSnmpRequest(int mode) { return RunRangeWalk(mode, OPER_GETTOINDEX); }

}  // namespace UFSNMP
