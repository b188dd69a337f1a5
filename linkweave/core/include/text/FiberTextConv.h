#pragma once
// Small text, number, date and list functions the fibre commands share.
// Numbers are written and read in the classic locale (no grouping).

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "UtilMibLinkweave.h"

class AsnDateTimeType;
class AsnErrInfoReturn;
class AsnInt;
class AsnTinyInt;
class AsnOcts;
namespace qcommon {
class QAsnErrInfoReturn;
}
namespace asnfiber {
class AsnOneFiberInfo;
}
namespace refl {
template <class T>
class MayNullPointer;
}

// Each number followed by the separator, the text then cut at the last
// separator (an empty list, or an empty separator's ending, gives as is).
std::string JoinULongList(const std::list<uint64_t>& numbers, const std::string& separator);
std::string JoinULongVector(const std::vector<uint64_t>& numbers, const std::string& separator);
// Decimal text; empty when the stream fails.
std::string ULong2Str(uint64_t value);
std::string LongLong2Str(long long value);
std::string LongToString(long value);
std::string UIntToString(unsigned int value);
void ToString(int value, std::string& out);
// An unsigned number read from the text; 0 when there is none.
unsigned int Str2UInt(const std::string& text);
// The broken-down time into the six members (year + 1900, month + 1).
void Tm2AsnDateTime(const tm& t, AsnDateTimeType& dt);
// The six members into a broken-down time (no zone, daylight saving unknown),
// not normalised.
tm AsnDateTimeFields(const AsnDateTimeType& dt);
// Seconds since 1970 of a date-time given in UTC, whatever the server's
// zone.
void AsnDateTimeUTC2Time(const AsnDateTimeType& dt, time_t& out);

// The text without `c` at its start and end.
std::string TrimChar(const std::string& text, char c);
// Pieces between delimiters (any character of `delimiters`); the text after
// the last delimiter is not a piece.
void SplitByAnyOf(const std::string& text, const std::string& delimiters, std::vector<std::string>& out);
// Whether the set holds both ids (false for an empty set).
bool IsBothInSet(const std::set<uint64_t>& set, uint64_t a, uint64_t b);
// The separator of a rename rule code: "-", "(", ")", "/" for 0..3, else "".
std::string RenameSeparatorChar(const std::string& code);

// OPTIONAL members: created (0, empty text) when absent.
AsnTinyInt* EnsureOptAsnTinyInt(refl::MayNullPointer<AsnTinyInt>& slot);
AsnInt* EnsureOptAsnInt(refl::MayNullPointer<AsnInt>& slot);
AsnOcts* EnsureOptAsnOcts(refl::MayNullPointer<AsnOcts>& slot);
void InitOptAsnInt(refl::MayNullPointer<AsnInt>& slot);
std::string GetOptAsnOcts(const refl::MayNullPointer<AsnOcts>& slot, const std::string& fallback);

// The error list of the inventory form into the module's form; the result
// is 0x42008121 when any entry was copied, else the source's result.
uint32_t QAsnErrInfoReturn2AsnErrInfoReturn(const qcommon::QAsnErrInfoReturn& src, AsnErrInfoReturn& dst);
// For a failed source only: result, entries and the entries' object names.
void QAsnErrInfoReturn2AsnErrInfoReturnEx(const qcommon::QAsnErrInfoReturn& src, AsnErrInfoReturn& dst,
                                          std::list<std::string>& names);

// The end ports of a fibre as the NE-pair fibre query answers them.
asnfiber::AsnOneFiberInfo OneFiberInfoOf(const ns_utilmib::TELinkweave& f);
// The fibre under its NE pair key (source NE, shelf, slot, port; sink ...).
void AddOneFiberInfo(std::map<std::pair<uint64_t, uint64_t>, std::list<asnfiber::AsnOneFiberInfo>>& map,
                     const ns_utilmib::TELinkweave& fiber, const std::pair<uint64_t, uint64_t>& key);

// The registered text of an error code with a detail: "text: detail", or
// whichever of the two is not empty.
std::string GetErrDescByCode(int code, const std::string& detail);
// Every pair of which either FDN is a key of `tested`: both FDNs appended
// to `out` and removed from `pending`.
void CollectPortPairsWithEntry(const std::list<std::pair<std::string, std::string>>& pairs,
                               const std::map<std::string, std::string>& tested,
                               std::map<std::string, std::string>& pending, std::list<std::string>& out);
// The medium type kept for a fibre type (-1 for a type without media).
int GetValidMediumType(int fiberType, int mediumType);

// Releases a scoped guard's lock when the guard owns it and it is held.
template <class Lock, class Arg>
void ScopedLockRelease(Lock& lock, Arg arg, bool owns, bool held) {
  if (owns && held) lock.release(arg);
}

namespace asnfiber {
class AsnPowerPortIndexNew;
class AsnFilterFiberReq;
}  // namespace asnfiber
namespace qinventoryport {
class QAsnPowerPort;
class QAsnSetPortInfoReq;
}  // namespace qinventoryport
namespace qcommon {
class QAsnNVSList;
}

// Appends one name/value pair with the number as signed decimal text.
void AppendNVSInt(qcommon::QAsnNVSList& list, const std::string& name, long long value);
// The twelve power values of a port of an NE power request, direction 1 (in)
// or 2 (out) filling the values of the other direction with 2147483646 (and
// the input limits with 65535 for 2); stdPortPow (when absent) the value of
// the port's direction.
void AsnStdPowNew2QAsnPowerPort(const asnfiber::AsnPowerPortIndexNew& in, qinventoryport::QAsnPowerPort& out,
                                int direction);

// The parameters of the older fibre filter request.
struct TEFilterFiberPara {
  int m_iUserID = 0;
  std::string m_strFiberName;
  uint64_t m_ulSrcNe = 0, m_ulSnkNe = 0, m_ulSrcShelf = 0, m_ulSnkShelf = 0, m_ulSrcBoard = 0, m_ulSnkBoard = 0,
           m_ulSrcPort = 0, m_ulSnkPort = 0;
  int m_iLevel = 0;
  float m_fLengthFrom = 0, m_fLengthTo = 0, m_fWaneFrom = 0, m_fWaneTo = 0;
  int64_t m_llBuildTimeFrom = 0, m_llBuildTimeTo = 0;
  std::string m_strBuildPerson, m_strMaintainPerson, m_strJumperName;
  int m_iReserve = 0;
};
// Copies the request; stops after a reversed length, wane or build-time
// range (the later fields keep their values).
void AsnFilterFiberReq2FilterPara(const asnfiber::AsnFilterFiberReq& req, TEFilterFiberPara& para);

// One trace line of a port-setting request at a level of the module's channel.
void TraceSetPortInfoReq(std::ostringstream& work, const qinventoryport::QAsnSetPortInfoReq& req, int level);

// Rename text functions: the 18 characters ~ ! # $ % * } { ? > < | & ^ , `
// " ' become '-'; a text cut after the first start mark, before the last end
// mark and to at most `maximum` characters (wide characters). 0.
namespace FiberRenameService {
void ReplaceNameSpecialChars(std::string& text);
int CutNameText(unsigned int maximum, std::string& text, const std::string& startMark, const std::string& endMark);
}  // namespace FiberRenameService
