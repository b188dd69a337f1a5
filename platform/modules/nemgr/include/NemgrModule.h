#pragma once
// The NE-manager module "nemgr": what the NE protocol adapter asks about NEs
// it answers from an NE table of its own; the GNE table gives the addresses
// the connections to the GNEs are opened to.

#include <cstdint>
#include <string>
#include <vector>

struct NemgrNe {
  uint32_t neId = 0;
  std::string tid;
  uint32_t logicId = 0;
  uint32_t devType = 0;
  int protocolType = 0;
  uint64_t version = 0;
  bool preconfig = false;
  uint32_t gneId = 0;
  // The group stored with the NE's row (0 unless the network file names
  // another); the NE is reached through its GNE's connection of group 0.
  uint32_t groupId = 0;
  bool login = false;
  bool compress = false;
};

struct NemgrGne {
  uint32_t groupId = 0;
  uint32_t gneId = 0;
  std::string address;
  int port = 0;
  int commuProtType = 0;
  bool linkTest = false;
  bool recycleTest = false;
  // Control bits of the connection: 2 link test, 4 recycle test.
  unsigned long ControlPara() const { return (linkTest ? 2ul : 0ul) | (recycleTest ? 4ul : 0ul); }
};

namespace nemgr {

// Makes the tables when missing and reads both into memory: 0, or the
// database's error code.
int Load();
std::vector<NemgrNe> GetNeList();
std::vector<NemgrGne> GetGneList();
// Error code of DeleteNe and TransferNe for an NE this process lacks.
constexpr int ERR_NO_SUCH_NE = 0x45400002;
// Error codes of the commands: a message with a client token; a request
// out of range (NE id 0 or above 32 bits, a name over 64 characters, a
// target process type of 0).
constexpr int ERR_NOT_FROM_SERVER = 0x45400003;
constexpr int ERR_BAD_REQUEST = 0x45400004;

// The commands of the NE table (task manager 1, nemgr_admin messages, each
// answered with an AsnNemgrResult): AddNe, DeleteNe and TransferNe for a
// server of the installation.
constexpr unsigned long CMD_ADD_NE = 4025101;
constexpr unsigned long CMD_DELETE_NE = 4025102;
constexpr unsigned long CMD_TRANSFER_NE = 4025103;

// Stores a row (the tables must exist: Load first) and adds the NE to the
// memory copy; 0 or the database's error code. A stored NE is announced to
// the NE manager centre as created.
//
// The announcements are events of this process's task: AddNe, DeleteNe and
// TransferNe announce only when called on a task (a command handler).
int AddNe(const NemgrNe& ne);
// Removes an NE of this process and announces its deletion: 0,
// ERR_NO_SUCH_NE, or the database's error code.
int DeleteNe(uint32_t neId);
// Hands NEs over to the NE-manager process `dstType`/`dstHandle`: they leave
// this process's tables (all or none) and the hand-over is announced. 0,
// ERR_NO_SUCH_NE when one of them is not here (nothing changes), or the
// database's error code.
int TransferNe(const std::vector<uint32_t>& neIds, uint16_t dstType, uint16_t dstHandle);
// Stores an NE's login state (memory copy and table).
void SetNeLogin(uint32_t neId, bool login);
// Stores a GNE row and adds it to the memory copy (a GNE stored already
// takes the new address, port, type and test bits); 0 or the database's
// error code. The running roads connect an added GNE at once (a changed one
// is closed and connected again).
int AddGne(const NemgrGne& gne);
// Error code of DeleteGne for a GNE the table lacks.
constexpr int ERR_NO_SUCH_GNE = 0x45400005;
// Removes a GNE row (the running roads close its connection and forget the
// NEs behind it): 0, ERR_NO_SUCH_GNE, or the database's error code.
int DeleteGne(uint32_t groupId, uint32_t gneId);
// Reads the GNE table again: GNEs that appeared are connected, GNEs that
// left are closed with their NEs forgotten, changed ones are closed and
// connected again. 0 or the database's error code (nothing changes).
int ReloadGnes();
// The GNE table's commands (task manager 1, nemgr_admin messages, answered
// with an AsnNemgrResult), for servers of the installation and users holding
// the command's right who manage the GNE.
constexpr unsigned long CMD_ADD_GNE = 4025104;
constexpr unsigned long CMD_DELETE_GNE = 4025105;

// The NE states of this process (task manager 1, nemgr_admin::AsnNeStateReq
// -> AsnNeStateRsp): every NE asked for (all when none is named) that this
// process holds and the caller manages, with its GNE, login state and the
// items of the NE synchronisation state it has here.
constexpr unsigned long CMD_NE_STATE = 4025106;

// The NE manager's item of the NE synchronisation state: an NE that is not
// logged in cannot be read, so its configuration as a whole counts as not
// synchronised, for that reason, until a login succeeds.
constexpr int32_t SYNC_ITEM_NE_CONFIG = 1;
constexpr int32_t SYNC_REASON_NOT_LOGGED_IN = 1;

// The network the process is started with (NEMGR_NETWORK names a JSON file,
// see the README): its GNEs are stored (a stored one takes the file's
// address, port and settings) and its NEs that the table lacks are added,
// all in one transaction or nothing; no NE is announced (they are the
// installation's NEs already). 0, ERR_BAD_REQUEST for a file that does not
// read (nothing stored), or the database's error code. Load again after it.
int ImportNetwork(const std::string& path);

}  // namespace nemgr
