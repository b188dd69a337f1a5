/*
 * Carries plug-and-play files from an NE manager to the clients, in two flows that share the same
 * file readers. In the first, OnAsnCmd_4193186 replies, then PNPScheduler runs the collect, query
 * and post-operation commands in that order against the requester, replaces the resource's
 * recorded rows and broadcasts the files. In the second, OnAsnCmd_4193192 lets ClientGetPNP
 * compare the client's names with the recorded ones and answer in packets. Both load a file
 * through GetPNPFileContent, which checks the path and hands large files to CompressFile. Failures
 * travel as nonzero codes, and g_replaceMutex is the state that concurrent tasks share.
 */
#include "PnpCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "GrafterLog.h"
#include "GrafterPnp.h"
#include "HFS.h"
#include "HubkeepPnp.h"
#include "StringUtils.h"
#include "ZETOCommonUtils.h"
#include "ZetoTask.h"

namespace Grafter {

namespace {

constexpr unsigned long kGetPnpData = 4193186;
constexpr unsigned long kCollect = 4193187;
constexpr unsigned long kQuery = 4193188;
constexpr unsigned long kPostOper = 4193189;
constexpr unsigned long kNotifyResult = 4193190;
constexpr unsigned long kBroadcast = 4193191;
constexpr unsigned long kMissPnp = 4193194;
constexpr unsigned short kClientProcType = 3003;
constexpr int kQueryRounds = 30;
// The pause follows every unfinished round, the last one included, so an NE manager that stays
// below 100 percent costs 30 * 5 = 150 s of sleep on top of the exchanges themselves.
constexpr std::chrono::seconds kQueryPause(5);

// Serialises the replacement of a resource's recorded files.
ACE_Thread_Mutex g_replaceMutex;

// The sender of the current message, which becomes the target of every follow-up command of the
// collection.
CProcID Requester(const CmdMSG* m) { return CProcID(m->m_usSrcProcId, m->m_usSrcHandle); }

// Sends without a response object and without looking at the result of Send, so a caller learns
// nothing about delivery. The command object is given back through Destroy, not delete.
void SendOneWay(unsigned long code, const AsnType& req, const CProcID& target) {
  auto* cmd = new CAsnPhyCmd(code, &req, target, 60, 0, 0);
  cmd->Send(nullptr);
  cmd->Destroy();
}

// The size of an open stream, or -1.
long long StreamSize(std::istream& in) {
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  // Rewinds, because the callers go on to read the content from the first byte of the same stream.
  in.seekg(0, std::ios::beg);
  return n < 0 ? -1 : static_cast<long long>(n);
}

// Makes the folders of a path (not its last part); false when one cannot be made.
bool MakeParents(const std::string& path) {
  // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
  // folder name: "/a/b/c" makes "/a" and "/a/b". An existing folder counts as made, which also
  // lets two calls create the same tree at once.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string dir = path.substr(0, at);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A temporary file of this call's own beside `name` ("<name>.XXXXXX"),
// created empty; its path, or "" when none can be made.
std::string OwnTempFile(const std::string& name) {
  if (!MakeParents(name)) return "";
  std::vector<char> t(name.begin(), name.end());
  const char suffix[] = ".XXXXXX";
  // sizeof counts the terminating zero too (8 bytes for 7 characters); mkstemp needs it, as it
  // works on a C string and writes the chosen name into this buffer.
  t.insert(t.end(), suffix, suffix + sizeof(suffix));
  const int fd = ::mkstemp(t.data());
  if (fd < 0) return "";
  ::close(fd);
  return std::string(t.data());
}

}  // namespace

// Both separators count, since recorded paths may use either; an empty path is not a folder.
bool IsFolderPath(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

// On every failure size is set to 0 and a nonzero code returned. The size is that of the file on
// disk, before any compression.
int GetPNPFileSize(const std::string& path, int32_t& size) {
  LogProcess::Debug("Read file path:" + path, GRAFTER_HERE);
  struct stat st;
  const int rc = HFS::stat(path.c_str(), &st, "UTF-8");
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc),
                      "Use HFS API to get the size of file failed, the file is : " + path, GRAFTER_HERE);
    size = 0;
    return rc;
  }
  // Sizes travel as 32-bit numbers: a file of 2 GiB or more cannot be sent.
  if (st.st_size > INT32_MAX) {
    LogProcess::Error(kErrFile, "The file is too large to be sent (2 GiB or more): " + path, GRAFTER_HERE);
    size = 0;
    return kErrFile;
  }
  size = static_cast<int32_t>(st.st_size);
  LogProcess::Debug(format("the size of file is:%d, %s", static_cast<int>(size), path.c_str()), GRAFTER_HERE);
  return 0;
}

// Writes a gzip copy to a temporary file, reads it back into memory and removes it. The length,
// content and name of file are set together, once the copy has been read back; the caller must
// still go by the return value, which also carries a write error.
int CompressFile(AsnPnpFile& file, const std::string& path, const std::string& source) {
  // Reading from source keeps to the file whose resolved path was checked, while path still
  // supplies the name the client sees.
  HFS::ifstream in((source.empty() ? path : source).c_str(), std::ios::binary, "UTF-8");
  if (!in.is_open()) {
    LogProcess::Error(kErrFile, "Compress open file failed!", GRAFTER_HERE);
    return kErrFile;
  }
  const char* logDir = std::getenv("_APP_LOG_DIR");
  const std::string dir = logDir != nullptr ? logDir : ZETOCommonUtils::getTracePath();
  // The name the client gets; the bytes go through a file of this call's own,
  // so that compressions of the same file at the same time stay apart.
  std::string named = dir + path + ".zip";
  const std::string temp = OwnTempFile(named);
  std::string opened = temp;
  int status = 0;
  // gzopen writes the gzip format, although the name given to the client ends in ".zip".
  gzFile gz = temp.empty() ? nullptr : gzopen(temp.c_str(), "wb");
  if (gz != nullptr) {
    char buf[1024];
    // A short last block makes read fail, so gcount decides whether there are bytes left to
    // handle. A file of 2500 bytes gives blocks of 1023, 1023 and 454; one of 2046 bytes ends with
    // a third read of 0 bytes, which stops the loop.
    while (in.read(buf, 1023) || in.gcount() > 0) {
      const std::streamsize n = in.gcount();
      // gzwrite returns 0 on an error, hence the test for <= 0. The failure is remembered and
      // reported after the loop.
      if (gzwrite(gz, buf, static_cast<unsigned>(n)) <= 0) status = -1;
      if (in.eof()) break;
    }
    if (status != 0) {
      // zlib's reason joins the temporary path text, so that the file is not
      // read back below; the compressed file itself is still removed.
      int err = 0;
      const char* text = gzerror(gz, &err);
      if (text != nullptr && *text != '\0') {
        opened = temp + " " + text;
        named += std::string(" ") + text;
      }
      LogProcess::Error(static_cast<unsigned int>(-1), "Compress file failed!", GRAFTER_HERE);
    }
    // Closing writes out what zlib still buffers, so a full disk may show up only here. This has
    // to come before the file is opened for reading, or its end would be missing.
    if (gzclose(gz) != Z_OK) status = -1;
  }
  in.close();
  HFS::ifstream zipped(opened.c_str(), std::ios::binary, "UTF-8");
  // An empty path means that no temporary file could be made. When only gzopen failed, the empty
  // file left by mkstemp does open here, and the size test below rejects it; both cases return
  // kErrFile.
  if (opened.empty() || !zipped.is_open()) {
    LogProcess::Error(kErrFile, "Open file failed! " + named, GRAFTER_HERE);
    if (!temp.empty()) HFS::unlink(temp.c_str(), "UTF-8");
    return kErrFile;
  }
  const long long size = StreamSize(zipped);
  int result = status;
  // The upper bound applies to the compressed size, as that is what travels and what is allocated
  // below.
  if (size < 1 || size > INT32_MAX) {
    LogProcess::Error(kErrFile, "tellg() ifilesize <=0 !", GRAFTER_HERE);
    result = kErrFile;
  } else {
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!bytes) {
      LogProcess::Error(kErrMemory, "The infile point is null!", GRAFTER_HERE);
      result = kErrMemory;
    } else {
      zipped.read(bytes.get(), size);
      const std::streamsize got = zipped.gcount();
      // The length sent is that of the compressed bytes, not of the original file.
      file.fileLen.Set(static_cast<long long>(got));
      file.fileContent.GetOrCreate()->Set(std::string(bytes.get(), static_cast<size_t>(got)));
      std::string name = named;
      // With a folder "/var/log" and the path "/opt/app/pnp/a.bin", the name
      // "/var/log/opt/app/pnp/a.bin.zip" becomes "pnp/a.bin.zip".
      FramePNP::CutToPnpPath(name);
      file.fileName.Set(name);
    }
  }
  zipped.close();
  // A temporary file that cannot be removed is logged but does not change the result, since the
  // content is already in memory.
  if (HFS::unlink(temp.c_str(), "UTF-8") != 0)
    LogProcess::Error(kErrUnlink, temp + " [compressFile]unlink file error.", GRAFTER_HERE);
  return result;
}

// Takes the full path in fileName and replaces it with the part from "pnp" on, so a second call on
// the same object would not find the file. Up to 1 MiB the bytes are stored as they are; above
// that CompressFile fills the object and sets a name ending in ".zip". An empty file is an error.
int GetPNPFileContent(AsnPnpFile& file) {
  const std::string path = file.fileName.str();
  LogProcess::Debug("Read file:" + path, GRAFTER_HERE);
  if (IsFolderPath(path)) {
    LogProcess::Error(kErrFile, "Last path is a folder", GRAFTER_HERE);
    return kErrFile;
  }
  // Only files of the plug-and-play folders are read, through their links
  // resolved.
  std::string real, why;
  if (!FramePNP::IsPnpFilePath(path, &real, &why)) {
    LogProcess::Error(kErrFile, "Not a plug-and-play file (" + why + "), not read: " + path, GRAFTER_HERE);
    return kErrFile;
  }
  std::string cut = path;
  FramePNP::CutToPnpPath(cut);
  file.fileName.Set(cut);
  // Opens the resolved path and not the given one, so that the file read is the one the check has
  // judged.
  HFS::fstream in(real.c_str(), std::ios::in | std::ios::binary, "UTF-8");
  if (!in.is_open()) {
    LogProcess::Error(kErrFile, "Open file failed! " + path, GRAFTER_HERE);
    return kErrFile;
  }
  const long long size = StreamSize(in);
  char line[160];
  std::snprintf(line, sizeof(line),
                "GetPNPFileContent:(here the file' size more than 1M)  The file's size before compress is:%d",
                static_cast<int>(size));
  LogProcess::Debug(line, GRAFTER_HERE);
  if (size > INT32_MAX) {
    LogProcess::Error(kErrFile, "The file is too large to be sent (2 GiB or more): " + path, GRAFTER_HERE);
    return kErrFile;
  }
  // Exactly 1048576 bytes still go uncompressed; 1048577 are compressed.
  if (size > kCompressAbove) {
    const int rc = CompressFile(file, path, real);
    if (rc != 0)
      LogProcess::Error(static_cast<unsigned int>(rc), "GetPNPFileContent::CompressFile failed!", GRAFTER_HERE);
    in.close();
    return rc;
  }
  if (size < 1) {
    LogProcess::Error(kErrFile, "tellg() ifilesize <= 0 !", GRAFTER_HERE);
    return kErrFile;
  }
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
  if (!bytes) {
    LogProcess::Error(kErrMemory, "The infile point is null!", GRAFTER_HERE);
    return kErrMemory;
  }
  // Asks for one byte more than was measured to notice a file that grew in the meantime: for a
  // measured size of 100, reading 101 bytes means growth and the file is refused. A file that
  // shrank is accepted with the shorter length actually read. The extra byte is why the buffer
  // holds size + 1.
  in.read(bytes.get(), size + 1);
  const std::streamsize got = in.gcount();
  in.close();
  if (got > size) {
    LogProcess::Error(kErrFile, "file read error! " + path, GRAFTER_HERE);
    return kErrFile;
  }
  file.fileLen.Set(static_cast<long long>(got));
  file.fileContent.GetOrCreate()->Set(std::string(bytes.get(), static_cast<size_t>(got)));
  return 0;
}

int BoardcastPnpData(const AsnPnpFileList& files) {
  GRAFTER_FUNC("BoardcastPnpData");
  AsnClientGetPnpRsp msg;
  std::string names;
  for (const AsnPnpFile& f : files) {
    // The caller's list keeps its full paths; reading shortens the name and adds the content in
    // the copy only.
    AsnPnpFile copy = f;
    if (int rc = GetPNPFileContent(copy); rc != 0) {
      GRAFTER_CALL_FAILED(rc, "GetPNPFileContent(oFile, strFTPRoot, ipacketsize)", "");
      // One unreadable file does not hold back the others; it is left out of the message.
      continue;
    }
    *msg.pnpFileList.Append() = copy;
    names += copy.fileName.str() + "\n";
  }
  LogProcess::Info("file lst = " + names, GRAFTER_HERE);
  msg.iResult.Set(0);
  msg.packageSum.Set(1);
  // The message goes out even when no file could be read, then with an empty list.
  auto* cmd = new CAsnBcastCmd(kBroadcast, &msg, kClientProcType, 60, 0);
  const int rc = cmd->Send(nullptr);
  cmd->Destroy();
  if (rc != 0) {
    // The clients know one broadcast message only (packageSum 1), so a
    // broadcast the transport does not take (larger than its message limit,
    // or no connection) is not split but reported; the clients get the
    // recorded files in packets when they next check.
    long long bytes = 0;
    for (const AsnPnpFile& f : msg.pnpFileList) bytes += f.fileLen.Value();
    LogProcess::Error(static_cast<unsigned int>(rc),
                      "The broadcast of " + std::to_string(msg.pnpFileList.Count()) + " plug-and-play files (" +
                          std::to_string(bytes) +
                          " bytes) to all Clients was not sent: the transport refused it (a message above its "
                          "size limit, or no connection). Files: " +
                          names,
                      GRAFTER_HERE);
    return 0;
  }
  LogProcess::Info("Send boardcast message to all Clients", GRAFTER_HERE);
  return 0;
}

// Fails on two levels: a code from the exchange itself, or a nonzero iResult from the NE manager.
// Both are returned unchanged, so that the requester later gets the precise reason. On success rsp
// holds the name-value list that the progress queries need.
int NotifyNEMgrColletPnpData(const FramePNP::ResourceID& resID, const AsnGetPnpComReq& req, AsnGetPnpNotifyRsp& rsp,
                             const CProcID& requester, int timeoutSec) {
  GRAFTER_FUNC("NotifyNEMgrColletPnpData");
  const int rc = CAsnPhyCmd::Exec(kCollect, req, rsp, requester, timeoutSec);
  if (rc != 0) {
    GRAFTER_CALL_FAILED(rc, "CAsnPhyCmd::Exec(FRAMECMDCODE_COLLECT_PNP_DATA, oReq, oRsp, targetProcID, iTimeOut)",
                        "Send [FRAMECMDCODE_COLLECT_PNP_DATA] Message balk!");
    return rc;
  }
  const int result = static_cast<int>(rsp.iResult.Value());
  if (result != 0) {
    LogProcess::Error(static_cast<unsigned int>(result), "Notify NEMgr to Collect PNP data Failed! NEMgr return Error!",
                      GRAFTER_HERE);
    // Remembers the pair of resource and version, so that VerifyResIdAndVersion can turn down a
    // later request for it before any command is sent.
    if (result == kErrUnsupported) FramePNP::RecordUnSupportID(resID, req.devVersion.str());
  }
  return result;
}

// Reads iResult as a percentage, not as an error code: 100 ends the wait with success, and a value
// outside 0 to 100 ends it with kErrProgress.
int QueryGetPnpProgress(const FramePNP::ResourceID&, const AsnGetPnpQueryReq& query, AsnGetPnpComRsp& rsp,
                        const CProcID& requester) {
  GRAFTER_FUNC("QueryGetPnpProgress");
  for (int round = 0; round < kQueryRounds; ++round) {
    const int rc = CAsnPhyCmd::Exec(kQuery, query, rsp, requester, 60);
    if (rc != 0) {
      LogProcess::Error(static_cast<unsigned int>(rc), "Send [FRAMECMDCODE_QUERY_PNP_DATA] Message Failed!",
                        GRAFTER_HERE);
      // The code of the transport goes to the log only; the caller gets one fixed code for any
      // query that failed to go through.
      return kErrQueryNotSent;
    }
    const long long progress = rsp.iResult.Value();
    if (progress < 0 || progress > 100) {
      LogProcess::Error(static_cast<unsigned int>(progress), "The Progress percent is not correct!", GRAFTER_HERE);
      return kErrProgress;
    }
    LogProcess::Debug("Query Progress: " + std::to_string(progress) + "%", GRAFTER_HERE);
    if (progress == 100) return 0;
    SleepOnClock(kQueryPause);
  }
  // All rounds passed without reaching 100, which is reported with the same code as an impossible
  // percentage.
  return kErrProgress;
}

// A failed exchange returns its own code, whereas an error reported by the NE manager is logged
// and returned as kErrProgress. On success rsp.pnpFileList is the list that PNPScheduler records
// and broadcasts.
int NotifyPostOper(const AsnGetPnpComReq& req, AsnPostOperRsp& rsp, const CProcID& requester, int timeoutSec) {
  GRAFTER_FUNC("NotifyPostOper");
  const int rc = CAsnPhyCmd::Exec(kPostOper, req, rsp, requester, timeoutSec);
  if (rc != 0) {
    GRAFTER_CALL_FAILED(rc, "CAsnPhyCmd::Exec(FRAMECMDCODE_POSTOPER_PNP_DATA, oReq, oRsp, targetProcID, iTimeOut)",
                        "Send [FRAMECMDCODE_POSTOPER_PNP_DATA] Message Failed!");
    return rc;
  }
  if (rsp.iResult.Value() != 0) {
    LogProcess::Error(static_cast<unsigned int>(rsp.iResult.Value()), "NotifyPostOper Post Operation failed! ",
                      GRAFTER_HERE);
    return kErrProgress;
  }
  return 0;
}

// Each step needs the one before it, and the first failure ends the run with its code. Until
// ReplacePNPFiles succeeds the recorded rows stay as they were, so a collection that breaks off
// leaves the clients with the previous file list.
int PNPScheduler(const FramePNP::ResourceID& resID, AsnGetPnpComReq& req, AsnGetPnpComRsp& rsp,
                 const CProcID& requester) {
  GRAFTER_FUNC("PNPScheduler");
  const std::string version = req.devVersion.str();
  // Comes first because a pair known as unsupported would otherwise cost the NE manager a full
  // collection attempt.
  if (int rc = FramePNP::VerifyResIdAndVersion(resID, version); rc != 0) {
    GRAFTER_CALL_FAILED(rc, "VerifyResIdAndVersion(resID, GetStdStringFromAsnOcts(oReq.devVersion))",
                        "Verify ResID GetStatus Failed!");
    return rc;
  }
  AsnGetPnpNotifyRsp collected;
  if (int rc = NotifyNEMgrColletPnpData(resID, req, collected, requester, 120); rc != 0) {
    GRAFTER_CALL_FAILED(rc, "NotifyNEMgrColletPnpData(resID, oReq, asnNotifyRsp, reqProcID, iTimeOut)",
                        "Notify NEMgr to collect pnp data Failed!");
    return rc;
  }
  AsnGetPnpQueryReq query;
  query.neID = req.neID;
  FramePNP::ToAsn(resID, *query.resID);
  query.devVersion.Set(version);
  // Hands back what the NE manager returned for the collect command, so that the query refers to
  // that collection.
  query.nameValueList = collected.nameValueList;
  if (int rc = QueryGetPnpProgress(resID, query, rsp, requester); rc != 0) {
    GRAFTER_CALL_FAILED(rc, "QueryGetPnpProgress(resID, queryReq, oRsp, reqProcID)", "Query Progress Failed!");
    return rc;
  }
  AsnPostOperRsp post;
  if (int rc = NotifyPostOper(req, post, requester, 60); rc != 0) {
    GRAFTER_CALL_FAILED(rc, "NotifyPostOper(oReq, postOperRsp, reqProcID)", "Post Opertion Failed!");
    return rc;
  }
  int recorded = 0;
  {
    // The lock covers the replacement alone; the remote exchanges before it and the broadcast
    // after it may take long and must not block other resources.
    ACE_Guard<ACE_Thread_Mutex> lock(g_replaceMutex);
    recorded = FramePNP::ReplacePNPFiles(resID, post.pnpFileList);
  }
  if (recorded != 0) {
    GRAFTER_CALL_FAILED(recorded, "RecordPNPFiles(resID, postOperRsp.pnpFileList)", "");
    return recorded;
  }
  // The files are recorded: a broadcast that failed (logged) does not fail
  // the collection, the clients fetch the files at their next check.
  BoardcastPnpData(post.pnpFileList);
  return 0;
}

void OnAsnCmd_4193186(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  GRAFTER_FUNC("FRAMECMDCODE_GET_PNP_DATA");
  if (task == nullptr) {
    LogProcess::Error(kErrNoTask, "AsnGetPnpComReq: pTask is NULL.", GRAFTER_HERE);
    return;
  }
  CmdMSG* msg = task->GetCurReqMsg();
  auto* req = dynamic_cast<AsnGetPnpComReq*>(reqT);
  // Both exits come before the reply: without the message there is no requester to address, and
  // without the expected type there is nothing to collect.
  if (msg == nullptr || req == nullptr) {
    LogProcess::Error(kErrNoTask, "AsnGetPnpComReq: GetCurReqMsg return NULL.", GRAFTER_HERE);
    return;
  }
  const CProcID requester = Requester(msg);
  LogProcess::Info(
      "ProcID=" + std::to_string(requester.GetProcType()) + ", Handle=" + std::to_string(requester.GetHandle()),
      GRAFTER_HERE);
  AsnGetPnpComRsp rsp;
  rsp.iResult.Set(0);
  // Confirms receipt only. The collect command alone may wait 120 s and the polling adds to that,
  // so the real outcome follows in the one-way notification at the end. PNPScheduler later reuses
  // rsp for the progress, but it is not sent again.
  SendAsnRsp(rsp);
  std::ostringstream printed;
  req->Print(printed);
  LogProcess::Info(printed.str(), GRAFTER_HERE);
  if (req->resID->reserve.get() == nullptr) {
    LogProcess::Debug("NO resID->reserve! resName = " + req->resID->resName.str(), GRAFTER_HERE);
    // The same request object is forwarded to the NE manager, so the reserve is filled in here and
    // not just in resID.
    req->resID->reserve.GetOrCreate()->Set(std::string());
  }
  const FramePNP::ResourceID resID = FramePNP::FromAsn(*req->resID);
  const int ret = PNPScheduler(resID, *req, rsp, requester);
  if (ret != 0) LogProcess::Warn("Get Pnp data Failed: " + std::to_string(ret), GRAFTER_HERE);
  // Sent after success and failure alike, as this is how the requester learns the result; iResult
  // is 0 or the code of the step that failed.
  AsnNotifyNEMgrReq notify;
  notify.neID = req->neID;
  notify.devVersion = req->devVersion;
  FramePNP::ToAsn(resID, *notify.resID);
  notify.iResult.Set(ret);
  SendOneWay(kNotifyResult, notify, requester);
}

// Puts all resources into one message. The list may name a resource several times, once for each
// row whose file is missing, and is passed on that way.
void NotifyMissPnpData(const std::list<FramePNP::ResourceID>& resources) {
  AsnMissPNPReq req;
  for (const FramePNP::ResourceID& r : resources) FramePNP::ToAsn(r, *req.resIDList.Append());
  SendOneWay(kMissPnp, req, CProcID(3001, 0));
}

// Works in two passes over the lacking files, because every packet carries the total number of
// packets and the first cannot go out before that is known. The packets are sent from here through
// msg; an error code returned is answered by the handler.
int ClientGetPNP(AsnClientGetPnpRsp& msg, const AsnClientGetPnpReq& req) {
  GRAFTER_FUNC("ClientGetPNP");
  // The files the client lacks.
  std::list<std::string> clientList;
  for (const AsnPnpFile& f : req.pnpFileList) {
    std::string name = f.fileName.str();
    // Brings the client's names into the form of the recorded ones: "C:\data\pnp\a.txt" becomes
    // "C:/data/pnp/a.txt" and then "pnp/a.txt". Without this, files the client holds would be sent
    // again.
    replaceAll(name, "\\", "/");
    FramePNP::CutToPnpPath(name);
    clientList.push_back(name);
  }
  std::list<std::string> dbFiles;
  std::list<FramePNP::ResourceID> missing;
  if (int rc = CheckAllPNP(dbFiles, missing, clientList); rc != 0) {
    CallFailed(rc, "Grafter::CheckAllPNP(filesList, ResIDList, clist)", "", "GetLackPNPFile", __LINE__);
    GRAFTER_CALL_FAILED(rc, "GetLackPNPFile(oReq, nlist)", "");
    return rc;
  }
  // Reports the gaps to the centre and carries on, so the client still gets the files that do
  // exist.
  if (!missing.empty()) NotifyMissPnpData(missing);
  const std::set<std::string> held(clientList.begin(), clientList.end());
  std::vector<std::string> lack;
  for (const std::string& p : dbFiles) {
    std::string rel = p;
    FramePNP::CutToPnpPath(rel);
    if (held.count(rel) != 0) continue;
    // A recorded path outside the plug-and-play folders is neither counted
    // nor read (a folder path is judged as a file in that folder would be;
    // it is refused when read).
    std::string why;
    if (!FramePNP::IsPnpFilePath(IsFolderPath(p) ? p + "f" : p, nullptr, &why)) {
      LogProcess::Warn("Not a plug-and-play file (" + why + "), not sent: " + p, GRAFTER_HERE);
      continue;
    }
    lack.push_back(p);
  }
  // The database list has one entry per row, so a file shared by two resources appears twice.
  // std::unique removes only neighbouring duplicates and therefore needs the sorted order.
  std::sort(lack.begin(), lack.end());
  lack.erase(std::unique(lack.begin(), lack.end()), lack.end());
  // A client that lacks nothing still gets an answer, a single packet with an empty file list.
  if (lack.empty()) {
    msg.packageSum.Set(1);
    msg.iResult.Set(0);
    SendAsnRsp(msg);
    return 0;
  }
  // The number of packets.
  int32_t count = 0;
  long long acc = 0;
  for (const std::string& p : lack) {
    int32_t size = 0;
    if (int rc = GetPNPFileSize(p, size); rc != 0) {
      GRAFTER_CALL_FAILED(rc, "GetPNPFileSize(strfilename, strftproot, ifilesize)", "Get Filesize Failed!" + p);
      GRAFTER_CALL_FAILED(rc, "GetPackageSum(nlist, packageSum)", "");
      return rc;
    }
    // The packet is closed before the file that would overflow it. Three files of 1000000 bytes
    // give sums of 1000000 and 2000000; the third would reach 3000000, above 2097000, so it starts
    // the second packet and the final count is 2. A single file above the budget is not split.
    if (acc + size > kPacketBudget) {
      ++count;
      acc = 0;
    }
    acc += size;
  }
  // Counts the last packet, which no overflow has closed.
  if (acc > 0) ++count;
  LogProcess::Debug("packageSum is: " + std::to_string(count), GRAFTER_HERE);
  msg.packageSum.Set(count);
  // The packets.
  acc = 0;
  int last = 0;
  for (const std::string& p : lack) {
    int32_t size = 0;
    if (int rc = GetPNPFileSize(p, size); rc != 0) {
      GRAFTER_CALL_FAILED(rc, "GetPNPFileSize(strfilename, strftproot, ifilesize)", "Get Filesize Failed!" + p);
      return rc;
    }
    // The same test as in the counting pass; a change to one must be made to the other, or
    // packageSum no longer fits what is sent.
    if (acc + size > kPacketBudget) {
      msg.iResult.Set(0);
      SendAsnRsp(msg);
      LogProcess::Debug("send one packet.", GRAFTER_HERE);
      // Empties the list for the next packet while packageSum stays in msg, so each packet repeats
      // the total.
      msg.pnpFileList.Clear();
      acc = 0;
    }
    AsnPnpFile file;
    // GetPNPFileContent expects the full recorded path here and shortens it itself.
    file.fileName.Set(p);
    last = GetPNPFileContent(file);
    if (last != 0) {
      GRAFTER_CALL_FAILED(last, "GetPNPFileContent(oFile, strftproot, itmpfilesize)", "Get Filecontent Failed!" + p);
      continue;
    }
    *msg.pnpFileList.Append() = file;
    // Adds the size on disk even for a compressed file, since the counting pass measured it that
    // way.
    acc += size;
  }
  if (acc > 0) {
    msg.iResult.Set(0);
    SendAsnRsp(msg);
    LogProcess::Debug("send last packet.", GRAFTER_HERE);
    msg.pnpFileList.Clear();
  }
  return last;
}

// Answers only failures itself, as ClientGetPNP sends the packets of a successful check. Without a
// task, a message or a request of the expected type it logs and returns with no answer.
void OnAsnCmd_4193192(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  GRAFTER_FUNC("FRAMECMDCODE_CHECK_PNP_DATA");
  if (task == nullptr) {
    LogProcess::Error(kErrNoTask, "AsnClientGetPnpReq: pTask is NULL.", GRAFTER_HERE);
    return;
  }
  CmdMSG* m = task->GetCurReqMsg();
  auto* req = dynamic_cast<AsnClientGetPnpReq*>(reqT);
  if (m == nullptr || req == nullptr) {
    LogProcess::Error(kErrNoTask, "AsnClientGetPnpReq: GetCurReqMsg return NULL.", GRAFTER_HERE);
    return;
  }
  LogProcess::Info("Client Get PNP Data initiativly. ProcID=" + std::to_string(m->m_usSrcProcId) +
                       ", Handle=" + std::to_string(m->m_usSrcHandle) + ", IP = " + ZetoMsgGetSIP(m),
                   GRAFTER_HERE);
  AsnClientGetPnpRsp msg;
  const int rc = ClientGetPNP(msg, *req);
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), "Client Get PNP Data failed!", GRAFTER_HERE);
    msg.iResult.Set(rc);
    SendAsnRsp(msg);
  }
}

}  // namespace Grafter
