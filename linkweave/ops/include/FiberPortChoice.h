#pragma once
// Candidate ports for a new fibre's ends: the ports of the NEs' boards
// without the kinds that never carry a fibre, each marked usable or not from
// its use states, signal type, level, board and the link type wanted; the
// virtual-fibre variant looks at what the ports' other ends are tied to.

#include <cstdint>
#include <list>

#include "FiberPort.h"
#include "HostInvRecords.h"
#include "UtilMibPortIndex.h"
#include "UtilMibTrail.h"

// The usable-test of a raw port (it may write the cache use state into it).
typedef bool (*FiberPortFilter)(TNCPPort& port);

// The boards of a ONE from the inventory data layer (none for ONE 0); a
// failing read is traced and its code put into *rc when given.
std::list<ns_utilmib::TNOneCPKey> BoardsOfOne(unsigned long oneId, uint32_t* rc = nullptr);
// Whether the board at NE, shelf and slot is one of the ONE's boards.
bool IsBoardOfOne(const std::list<ns_utilmib::TNOneCPKey>& boards, unsigned long oneId, unsigned long neId, int shelf,
                  unsigned long slot);

constexpr int FIBER_PORT_TYPE_VIRTUAL_SDH = 65571;
constexpr int FIBER_PORT_TYPE_VIRTUAL_ETH = 65572;
constexpr int FIBER_PORT_TYPE_NO_BOARD = 66666;
constexpr uint32_t FIBER_ERR_PORT_BOARD_MISSING = 0x42008139;
constexpr unsigned long FIBER_CMD_FILTER_PORT = 0xb0024b;

// The candidate ports of the NEs (slot 0: every board); an empty type list
// means all types. 0, -1 without the configuration, 0x42008139 for a port
// whose board is missing (the list built so far stays), or an adapter code.
uint32_t GetFiberPorts(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                       std::list<TEFiberPort>& ports, const std::list<unsigned long>& portTypes, FiberPortFilter filter,
                       int linkType, unsigned long cmdCode);
uint32_t GetSrcFiberPort(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                         std::list<TEFiberPort>& ports, int linkType);
// Sink candidates for the source port; the link type may change (PTN rule).
uint32_t GetDstFiberPort(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                         const ns_utilmib::TNCPPortIndex& src, std::list<TEFiberPort>& ports, int& linkType);
uint32_t GetPtnDstFiberPort(const std::list<unsigned long>& neIds, unsigned long oneId, unsigned long slotId,
                            const TNCPPort& src, std::list<TEFiberPort>& ports, int& linkType, bool& handled);
// Only the usable ports of one NE for a link type.
uint32_t GetFilterFiberPorts(unsigned long neId, unsigned long oneId, std::list<TEFiberPort>& ports, int linkType,
                             unsigned long cmdCode);
// The port types allowed for microwave links.
void GetMicrowavePortTypes(std::list<unsigned long>& types);

// Virtual fibres (type 311).
uint32_t GetSrcVirtualFiberPort(unsigned long neId, unsigned long oneId, unsigned long slotId,
                                std::list<TEFiberPort>& ports, int linkType);
uint32_t GetDstVirtualFiberPort(unsigned long neId, unsigned long oneId, unsigned long slotId,
                                const ns_utilmib::TNCPPortIndex& src, std::list<TEFiberPort>& ports, int linkType);
// Decides the usable flag of every candidate (choosing a source when `src`
// is null, else a sink for it).
uint32_t GetPortsOtherEndIsWdm(unsigned long neId, unsigned long oneId, std::list<TEFiberPort>& ports,
                               const TNCPPort* src);
