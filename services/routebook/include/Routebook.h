#pragma once
// The routebook module ("routebook", module 1) of the management-centre
// process: which processes serve which command codes, read from the tables
// of the centre's database at every request (1134598, 1134599 on task
// manager 200; a code found in no process is not looked up again for 300 s,
// the setting "routebook.missCacheSize" of the deployment file bounds how
// many such codes that miss cache keeps),
// and the system RSA key pair from the secure settings (4193199, task
// manager 1, server processes only).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AsnType;
class ZetoGnlTask;

namespace ROUTEBOOK {

constexpr uint32_t kGetCmdProcAll = 1134598;     // TECMDCODE_GET_NEMGRCMD
constexpr uint32_t kGetCmdProcSingle = 1134599;  // TECMDCODE_GET_NEMGRCMD_SIGNLE
constexpr uint32_t kGetRsaKey = 4193199;         // FRAME_CMD_GET_RSAKEY

// Result of a failed table read.
constexpr int kErrDb = 0x42000001;
// Results of 4193199 when no key is sent: the sender is not a server
// process; a setting is missing or unreadable; the stored key does not
// decode or decrypt.
constexpr int kErrNotServer = 0x42005076;
constexpr int kErrNoKey = 0x42000050;
constexpr int kErrBadKey = 0x42000052;

// How long a code found in no process is answered from the miss cache, and
// how many such codes it keeps by default (the oldest go first; the setting
// routebook.missCacheSize, 1..1000000).
constexpr int64_t kMissLifeSeconds = 300;
constexpr size_t kMissCacheSize = 4096;

int Init(unsigned char flag);

namespace GlobalDAO {
// 0 or kErrDb. With the statement switch off, empty results and 0.
int GetCmdProcList(int cmdCode, std::vector<int>& procs);
int GetAllProcModuleTbl(std::map<int, std::vector<std::string>>& procModules);
int GetAllModuleCmdTbl(std::map<std::string, std::vector<int>>& moduleCmds);
}  // namespace GlobalDAO

// Codes whose look-up found no process, with when (seconds of the process
// clock) that was last seen. A miss older than its life is forgotten when it
// is next asked for or when a miss is marked; marking one past the size
// forgets the oldest.
class CmdMissCache {
 public:
  static CmdMissCache* Instance();
  bool IsMissFresh(uint64_t code);
  void MarkMiss(uint64_t code);
  size_t Size();
  void Clear();  // tests
  // kMissLifeSeconds, and the size setting in force (read at each use, so a
  // changed file counts).
  static int64_t LifeSeconds();
  static size_t MaxEntries();
};

// The handlers (registered at load).
void ProcCmd(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void ProcCmdSingle(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void ProcGetRsaKey(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// Lower-case hexadecimal text of a big-endian number, two digits a byte.
std::string HexText(const std::vector<uint8_t>& bytes);

}  // namespace ROUTEBOOK
