#pragma once
// Creation of detected NEs by the NE creation service (process type 178,
// command 11535826): the automatic runs over the creation buffer (at most 10
// runs and 40 NEs at once, gateways first), the request path shared with the
// create command, the command's batching, and the transport encryption of
// the creation password.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ScoutryRecords.h"

// Codes of the creation path.
constexpr int32_t SCOUTRY_ERR_RSA = 0x4101F000;         // transport encryption failed
constexpr int32_t SCOUTRY_ERR_ALL_FAILED = 0x42008120;  // every NE of a create command failed
constexpr int32_t SCOUTRY_ERR_CANCELLED = 0x410128DC;   // the create command was cancelled
constexpr int32_t SCOUTRY_ERR_NO_CREATOR = 0x42008121;  // no transport to the creation service installed

constexpr uint32_t SCOUTRY_CMD_AUTO_CREATE_NE = 11535826;
constexpr uint32_t SCOUTRY_CREATOR_PROC_TYPE = 178;

// One NE of a creation request (the service's info entry).
struct ScoutryCreateEntry {
  int optype = 0;  // 1: upload after creation
  bool isPreConfig = false;
  uint64_t nePhyID = 0;
  std::string neName;
  int neType = 0;
  std::string memo;
  std::string neUser;
  std::string password;  // RSA cipher text
  uint64_t gnePhyID = 0;
  int gateWayType = 0;
  bool hasTp4 = false;
  std::string tp4GNEAddress, tp4GNESAP;
  bool hasIp = false;
  uint32_t gneIP = 0;
  uint32_t gnePort = 0;
  std::string parentSubmapID, parentViewID;
  int posX = 0, posY = 0;
  int64_t odwdmNEID = 0;
};

struct ScoutryCreateReq {
  uint32_t userID = 0;
  std::vector<ScoutryCreateEntry> neList;
};

// One answer entry of the service.
struct ScoutryCreateRst {
  uint64_t phyID = 0;
  uint64_t neID = 0;
  std::string objName;
  bool isSuccess = false;
  bool hasRetCode = false;
  int64_t retCode = 0;
};

// The transport to the creation service: sends one request and waits up to
// timeoutSeconds for its answer. 0, or the send code.
class ScoutryCreateSender {
 public:
  virtual ~ScoutryCreateSender() = default;
  virtual int32_t Send(const ScoutryCreateReq& req, int timeoutSeconds, std::vector<ScoutryCreateRst>& rsp) = 0;
};
// Installs the transport (null: none; every request then fails with
// SCOUTRY_ERR_NO_CREATOR).
void SetScoutryCreateSender(std::shared_ptr<ScoutryCreateSender> sender);

// The password on the wire: RSA-OAEP with the system key pair, hexadecimal.
// An empty text stays empty. 0, or SCOUTRY_ERR_RSA with the text emptied.
namespace ScoutryRSA {
int32_t Encrypt(std::string& text);
int32_t Decrypt(std::string& text);
}  // namespace ScoutryRSA

// Seconds to wait for n NEs: 90 each plus 30, or plus 100 with upload.
int CreateTimeout(size_t n, bool upload);
// Fills one request entry; on an encryption failure the entry stays default.
void NEStructToQAsn(const TransNERecord& record, const TECreatePara& para, ScoutryCreateEntry& entry);
// One request for the records (nothing for none); appends one result per NE.
void CreateNEHelper(const std::list<TransNERecord>& records, std::list<TENEUpdateInfo>& out, const TECreatePara& para);
// Records already created answer 0 without a request; the others go in two
// requests, gateways first.
void CreateNE(const std::list<TransNERecord>& records, std::list<TENEUpdateInfo>& out, const TECreatePara& para);
// Applies the results to the records and writes the created and failed names.
void LogNECreateResult(const std::list<TENEUpdateInfo>& results);
// One automatic run over at most maxSerials serials of the buffer.
void CreateNEBatch(std::list<TENEUpdateInfo>& out, size_t maxSerials);

// The create command's batches for n serials: one below 10, else n / 10
// batches of 10 with the rest in the last (25 -> 10, 15).
std::vector<size_t> CreateBatchSizes(size_t n);

struct ScoutryCreateCommandResult {
  int32_t code = 0;
  std::vector<std::pair<std::string, int64_t>> errList;  // name, code
  std::string detail;
  size_t sent = 0, failed = 0;
};
// The create command's run: batches of serials through CreateNE, each result
// applied; cancelled() is asked before each batch and progress(percent)
// told; cancelLog(detail so far) is called once when a cancel stops the
// batches. A cancelled command answers SCOUTRY_ERR_CANCELLED; otherwise
// SCOUTRY_ERR_ALL_FAILED when every serial failed, else 0.
ScoutryCreateCommandResult RunCreateCommand(const std::vector<uint64_t>& serials, const TECreatePara& para,
                                            const std::function<bool()>& cancelled,
                                            const std::function<void(int)>& progress,
                                            const std::function<void(const std::string&)>& cancelLog = nullptr);
