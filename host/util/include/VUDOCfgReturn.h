#pragma once
// Filling a single-return answer record (isSuccess, OPTIONAL retCode, OPTIONAL
// reason) from a result code or from a result record with its texts. Works
// on every generated single-return class of that shape.

#include <string>

namespace VUDO_util {

// isSuccess for 0; retCode always set.
template <class SingleReturn>
void CfgFillRspRslt(unsigned long code, SingleReturn& out) {
  out.isSuccess = code == 0;
  *out.retCode.GetOrCreate() = static_cast<long long>(static_cast<unsigned int>(code));
}

// The same from a result record (m_ulResult, m_strReason); a reason text is
// set when the record has one.
template <class Result, class SingleReturn>
void CfgFillSingleReturn(const Result& result, SingleReturn& out) {
  CfgFillRspRslt(static_cast<unsigned long>(result.m_ulResult), out);
  if (!result.m_strReason.empty()) *out.reason.GetOrCreate() = result.m_strReason;
}

}  // namespace VUDO_util
