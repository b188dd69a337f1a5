#pragma once
// The two commands of the module. GET_PNP_DATA (4193186, from an NE manager):
// answered at once, then the same NE manager collects the resource's files
// (4193187), is polled for progress (4193188, up to 30 times 5 s apart) and
// asked for the file list (4193189); the files replace the resource's
// recorded ones, are broadcast to the clients (4193191, process type 3003)
// and the outcome goes back one way (4193190). CHECK_PNP_DATA (4193192, from
// a client): the recorded files the client lacks, in packets of at most
// 2097000 bytes of file size, files over 1 MiB gzip-compressed; resources
// whose files are missing are reported to the centre (4193194, process 3001).
// Only files inside the plug-and-play folders of the install are read
// (FramePNP::IsPnpFilePath); others are left out of broadcasts and packets.
#include <chrono>
#include <cstdint>
#include <list>
#include <string>

#include "CProcID.h"
#include "PnpStore.h"

class AsnType;
class AsnGetPnpComReq;
class AsnGetPnpComRsp;
class AsnGetPnpNotifyRsp;
class AsnGetPnpQueryReq;
class AsnPostOperRsp;
class AsnPnpFile;
class AsnPnpFileList;
class AsnClientGetPnpReq;
class AsnClientGetPnpRsp;
class ZetoGnlTask;

namespace Grafter {

constexpr int kErrFile = 0x42000004;
constexpr int kErrMemory = 0x42000030;
constexpr int kErrUnsupported = 0x42000047;
constexpr int kErrProgress = 0x4200004A;
constexpr int kErrQueryNotSent = 0x41016900;
constexpr int kErrUnlink = 0x4101F011;
constexpr int kErrNoTask = 0x45312D19;
constexpr int32_t kPacketBudget = 2097000;
constexpr int32_t kCompressAbove = 1048576;

void OnAsnCmd_4193186(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193192(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

int PNPScheduler(const FramePNP::ResourceID& resID, AsnGetPnpComReq& req, AsnGetPnpComRsp& rsp,
                 const CProcID& requester);
int NotifyNEMgrColletPnpData(const FramePNP::ResourceID& resID, const AsnGetPnpComReq& req, AsnGetPnpNotifyRsp& rsp,
                             const CProcID& requester, int timeoutSec);
int QueryGetPnpProgress(const FramePNP::ResourceID& resID, const AsnGetPnpQueryReq& query, AsnGetPnpComRsp& rsp,
                        const CProcID& requester);
int NotifyPostOper(const AsnGetPnpComReq& req, AsnPostOperRsp& rsp, const CProcID& requester, int timeoutSec);
// Broadcasts the readable files of the list in one message to the clients;
// always 0. A message the transport does not send is logged as an error (it
// is not split: the clients know one broadcast message only).
int BoardcastPnpData(const AsnPnpFileList& files);
int GetPNPFileContent(AsnPnpFile& file);
// The compressed copy of `path` (read from `source`, its links resolved, when given).
int CompressFile(AsnPnpFile& file, const std::string& path, const std::string& source = std::string());
int GetPNPFileSize(const std::string& path, int32_t& size);
int ClientGetPNP(AsnClientGetPnpRsp& msg, const AsnClientGetPnpReq& req);
void NotifyMissPnpData(const std::list<FramePNP::ResourceID>& resources);
bool IsFolderPath(const std::string& path);

// Sleeps on the process clock (zeto::GetClock): a manual clock ends the sleep
// once a test has advanced it far enough.
void SleepOnClock(std::chrono::seconds d);
// The sleeps waiting on a manual clock now, and those ended so far.
int ClockSleepers();
int ClockSleepsDone();

}  // namespace Grafter
