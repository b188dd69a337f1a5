#pragma once
// Operations on fibre ends and ports shared by the create, verify and change
// paths: port-index conversions between the message forms, a client's
// attribute list on a fibre record, the direction check of a new fibre, the
// port type of a logical-port FDN, port status and link state, the speed of
// a new fibre, error-location texts of the script import and small
// predicates.
//
// Port records (TNCPPort): the fibre direction the port allows is
// m_ucFiberDir (1 by default; 2 unidirectional only, 3 both ends receive);
// its two status values are m_uiNumber1 and m_uiNumber2 read as signed
// numbers (negative: no value); its speed text is m_strText5.

#include <cstdint>
#include <list>
#include <string>

#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"
#include "UtilMibNVList.h"

struct SrcSnkResource;
namespace qcommon {
class QAsnPortIndex;
}
namespace asnfiber {
class AsnFiberPortInfo;
class FAsnFiberAZInfo;
}  // namespace asnfiber

void AsnFiberPortInfo2TNCPPortIndex(const asnfiber::AsnFiberPortInfo& msg, ns_utilmib::TNCPPortIndex& index);
// One end of a client fibre as a port index message: ONE, NE, slot and port;
// shelf, sub-slot and CLI name only when the end has them.
void FAsnFiberAZInfo2QAsnPortIndex(const asnfiber::FAsnFiberAZInfo& end, qcommon::QAsnPortIndex& msg);
int FAsnFiberAZInfo2QAsnPortIndexChecked(const asnfiber::FAsnFiberAZInfo* end, qcommon::QAsnPortIndex* msg);

// The attribute list (ids as decimal text) on the record, in the order
// name "2", memo "16", medium "12" (checked against the fibre type), length
// "9", failure rate "22", MTTR "23", wane "10", maintainer "15", maintenance
// state "21". 0; 0x42008104 for a medium the type does not allow, 0x42008105
// for a type without media (the attributes before the medium stay applied).
uint32_t ChangFiberAttr(const ns_utilmib::TENVList& attrs, ns_utilmib::TELinkweave& fiber);
// Whether the medium type is allowed for the fibre type (0, or the two codes
// above).
uint32_t CheckMediumForFiberType(int fiberType, int mediumType);

// The direction of a new fibre against its ports: a port allowing one
// direction only needs a unidirectional fibre; two ports of attribute 3 turn
// a bidirectional fibre into 3; a unidirectional fibre needs an Ethernet
// source or sink. 0 or 0x4200812A.
uint32_t VerifyDirection(const TNCPPort& src, const TNCPPort& snk, ns_utilmib::TELinkweave& fiber);
// 2 when either allows one direction only, else 3 when either has 3, else 1.
int CombineDirectionAttrs(const TNCPPort& src, const TNCPPort& snk);

// The text from "LP" on, then after the first "|"; the number before a
// further "|" is the port type (unchanged when a step finds nothing).
void GetPortTypeFromFdn(std::string& fdn, int& portType);

// The two ports' status values from the inventory access interface (a port
// it does not answer gets 0 and 0; a failed call changes nothing).
void updatePortStatus(TNCPPort& src, TNCPPort& snk);
// The fibre's link state (its m_iLinkState) from its end ports' status
// values through the alarm interface: -1 when both end NEs are transmission
// NEs, the single-end state of the other end when one is, the two-end state
// when none is. Nothing without the alarm interface or status values; the
// end ports' status values are refreshed.
void FillFiberLinkState(SrcSnkResource& res, ns_utilmib::TELinkweave& fiber);

// The smaller of the two ports' speeds (the second's when equal); empty when
// either has none.
std::string GetMinPortSpeed(const TNCPPort& a, const TNCPPort& b);

// The location part of a script-import error from the resource text of
// `key`: level 2 with NE, board, slot and port texts, level 3 also with the
// extra number; "--" for empty names and slot -1, the port number when the
// port has no name. Empty for other levels or a key without text.
std::string GetErrLocInfo(int level, const std::string& key, const std::string& neName, const std::string& boardName,
                          const std::string& portName, long slot, long port, unsigned long extra);

// True when no index of the list equals (NE, shelf, slot, port) of the
// fibre port without sub-slot.
bool IsPortNotInList(const std::list<ns_utilmib::TNCPPortIndex>& list, const ns_utilmib::TNCPPortIndex& port);
// A virtual fibre, or both ends on one ONE (or, without ONEs, one NE).
bool IsFiberInOneNe(const ns_utilmib::TELinkweave& fiber);
// 1 both ends and the direction equal, 2 both ends with another direction or
// one end equal, 0 otherwise.
int CompareFiberEnds(const ns_utilmib::TELinkweave& a, const ns_utilmib::TELinkweave& b);
int CompareEndsWithPorts(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk,
                         const ns_utilmib::TELinkweave& fiber);
bool IsListedNeType(int neType);
// Each kind 0, or 3 with the flag set, or 2 with it clear.
bool PortKindMatches(int kindA, int kindB, bool flag);
