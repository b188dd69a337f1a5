#pragma once
// Optical power and standard power of fibre end ports: the three optical-power
// queries forwarded to the NEs, the standard-power query and setting with
// their per-fibre records, the operation-log entries of both, and the port
// record conversions between the client and NE message forms.
//
// Power values are signed 32-bit integers in units of the port's
// "zoomFactor"; 65535 marks a value not obtained, 0x7FFFFFFE a value that
// does not apply to the port.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "AsnFiberPower.h"

class AsnDateTimeType;
class AsnInt;
class AsnOcts;
class AsnSingleReturn;
class CmdMSG;
class ZetoGnlTask;
namespace qcommon {
class QAsnBulkReturn;
class QAsnNVSList;
class QAsnPathIndex;
class QAsnSingleReturn;
}  // namespace qcommon
namespace qinventoryfiber {
class QAsnOptiPowerFiberPortInfoList;
class QAsnOptiPowerPortInfo;
class QAsnOptiPowerPortInfoList;
}  // namespace qinventoryfiber
namespace ns_utilmib {
class TENVList;
}
namespace refl {
template <class T>
class MayNullPointer;
}

// Power value marks.
constexpr int FIBER_POWER_NO_VALUE = 65535;
constexpr int FIBER_POWER_NOT_APPLICABLE = 0x7FFFFFFE;

// NE commands.
constexpr unsigned long FIBER_CMD_NE_OPTIPOWER_SUPPORT = 0xb00da5;
constexpr unsigned long FIBER_CMD_NE_OPTIPOWER_NAME = 0xb00da6;
constexpr unsigned long FIBER_CMD_NE_OPTIPOWER_DISPLAY = 0xb00da7;
constexpr unsigned long FIBER_CMD_NE_GET_STDPOW = 0xb00daa;
constexpr unsigned long FIBER_CMD_NE_GET_STDPOW_DISPLAY = 0xb00947;
constexpr unsigned long FIBER_CMD_NE_SET_STDPOW = 0xb00bb5;
constexpr unsigned long FIBER_CMD_SET_STDPOW = 0x202105;

// Result codes of the power commands.
constexpr unsigned int FIBER_POWER_NE_FAILED = 0x41016901;     // a command to an NE process failed (tolerated)
constexpr unsigned int FIBER_POWER_NOT_SERVED = 0x4200004d;    // the NE manager does not serve it (tolerated)
constexpr unsigned int FIBER_POWER_NO_MSG_TOKEN = 0x42005076;  // the message carries no token

// Six numbers compared in order: NE, shelf (0 for none or -1), slot,
// sub-slot (0 for none or -1), port, path.
using TEPowerPortKey = std::array<uint64_t, 6>;

// Requested elements by port key (a later element of a key replaces an
// earlier one).
using PowerPortMap = std::map<TEPowerPortKey, asnfiber::AsnPowerPortIndexNew>;
// One standard-power record per fibre, in ascending fibre-id order.
using StdPowRecordMap = std::map<int32_t, asnfiber::AsnStdPowNew>;
// Port names by port key.
using PowerPortNameMap = std::map<TEPowerPortKey, std::string>;
// Requested ports of the support query not answered yet: every requested
// element, those of one key in request order.
using OptiPowerPendingMap = std::multimap<TEPowerPortKey, asnfiber::AsnOptiPowerFiberPortInfo>;

// Port keys.
TEPowerPortKey PowerPortKey(const asnfiber::AsnPowerPortInfoNew& port);
TEPowerPortKey PathIndexKey(const qcommon::QAsnPathIndex& path);
TEPowerPortKey OptiPowerPortKey(const asnfiber::AsnOptiPowerPortInfo& port);
// The key of an NE-form optical-power port, built like OptiPowerPortKey.
TEPowerPortKey QOptiPowerPortKey(const qinventoryfiber::QAsnOptiPowerPortInfo& port);

// Conversions and copies of optional members.
// No source: the target stays; otherwise the target (made when absent) gets
// the source's bytes up to the first NUL.
void CopyOptOcts(const AsnOcts* source, refl::MayNullPointer<AsnOcts>& target);
void CopyPowerAttrResult(const qcommon::QAsnSingleReturn& source, AsnSingleReturn& target);
void CopyOptPowerPortInfo(const asnfiber::AsnPowerPortInfoNew* source,
                          refl::MayNullPointer<asnfiber::AsnPowerPortInfoNew>& target);
void ConvertOptiPowerPortInfo(const asnfiber::AsnOptiPowerPortInfo& in, qinventoryfiber::QAsnOptiPowerPortInfo& out);
void ConvertQOptiPowerPortInfo(const qinventoryfiber::QAsnOptiPowerPortInfo& in, asnfiber::AsnOptiPowerPortInfo& out);
void PowerPortInfo2OptiPowerPortInfo(const asnfiber::AsnPowerPortInfoNew& in,
                                     qinventoryfiber::QAsnOptiPowerPortInfo& out);
// Appends a converted copy of every element.
void CopyOptiPowerPortList(const asnfiber::AsnOptiPowerPortInfoList& in,
                           qinventoryfiber::QAsnOptiPowerPortInfoList& out);
// The path index of an NE message from a power port (ONE 0).
void PowerPortInt2TinyInt(const asnfiber::AsnPowerPortInfoNew& in, qcommon::QAsnPathIndex& out);
// isSuccess true in all 25 per-attribute results.
void SetAllPowerFlags(asnfiber::AsnStdPowNew& record);
// The named integer attribute into the member; a missing or non-integer
// attribute leaves it.
void TENVIntAttr2AsnInt(const ns_utilmib::TENVList& list, const std::string& name, AsnInt& member);

// The NE answers of the support query into the response list; each answer
// takes one requested end of its port out of the pending map (that of its
// fibre when the port carries several).
void ConvertOptiPowerFiberPortList(const qinventoryfiber::QAsnOptiPowerFiberPortInfoList& answered,
                                   asnfiber::AsnOptiPowerFiberPortInfoList& out, OptiPowerPendingMap& pending);

// Standard-power records. The record of a fibre, made on first need with all
// per-attribute results successful.
asnfiber::AsnStdPowNew& StdPowRecordOf(StdPowRecordMap& records, int32_t fiberId);
// Named values of an NE's extra parameters into the record: side 0 the
// in-port, 1 the out-port.
void ApplyPowerExParams(const qcommon::QAsnNVSList& params, asnfiber::AsnStdPowNew& record, int side);
// An NE's per-attribute results into the record's result members (by the
// attribute-id tables of the side), else into the additional attributes of
// the same id.
void ApplyPowerAttrResults(const qcommon::QAsnBulkReturn& results, asnfiber::AsnStdPowNew& record, int side);
// Appends a copy of every record in fibre-id order.
void StdPowMapToList(const StdPowRecordMap& records, asnfiber::AsnStdPowNewList& out);

// The standard-power query (NE command 0xb00daa when `current` is true, else
// 0xb00947) into the response.
void GetStdPowFromNemgr(asnfiber::AsnGetStdPowReq& req, asnfiber::AsnGetStdPowNewRsp& rsp, ZetoGnlTask* task,
                        bool current);

// Operation log of the power commands.
// The names of the requested ports (in-ports with an NE, out-ports) from the
// NEs, by port key.
void GetAllPowerPortInfoName(const asnfiber::AsnPowerPortIndexNewList& ports, PowerPortNameMap& names);
// One entry per refused attribute and one summary entry per record; an empty
// list with a failure code gives one entry of that code. 0, or the code of the
// last summary entry that could not be written.
uint32_t WritePowerLog(const CmdMSG* msg, uint32_t userId, const asnfiber::AsnStdPowNewList& records,
                       const PowerPortMap& inPorts, PowerPortNameMap& names, uint32_t code);
// 0 (also without a message: nothing written), else 0x42008121.
uint32_t WriteSinglePortPowerLog(const CmdMSG* msg, uint32_t userId, const std::string& object, const std::string& desc,
                                 uint32_t code);
// One entry for a failed result that carries a code.
void WriteErrItemLog(const CmdMSG* msg, uint32_t userId, const std::string& object, const std::string& port,
                     const AsnSingleReturn& result, const std::string& label);
// "label:YYYY-MM-DD hh:mm:ss," for a plausible date; nothing otherwise.
void AppendPowerTime(std::string& text, const AsnDateTimeType& time, const std::string& label, const std::string& comma,
                     const std::string& colon);
