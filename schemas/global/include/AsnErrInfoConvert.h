#pragma once
// Turns an answer in the common inventory form into the general answer.

namespace qcommon {
class QAsnErrInfoReturn;
}
class AsnErrInfoReturn;

// The result code of a converted answer that reports failed objects.
constexpr long long kAsnConvertedErrorsResult = 0x42008121;

// Every error of src becomes one entry of out.errList, in order (objName to
// strObjName and strOperDesc to strOperDesc when present, errCode as it is;
// the object-id list is not carried). out.result is made present: the
// converted-errors code when errList is not empty, else src.result. out's
// previous errors are replaced.
void ConvertErrInfoReturn(const qcommon::QAsnErrInfoReturn& src, AsnErrInfoReturn& out);
