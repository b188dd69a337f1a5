// Plug-and-play files read into one answer message and broadcast to every
// client process.
#include "PnpBroadcast.h"

#include <fstream>
#include <new>
#include <vector>

#include "CAsnCmd.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "LogTrace.h"

namespace NEC {

namespace {

const char kOpenFailedMarker[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CppOpenFailed></CppOpenFailed>\n";

// 0, or the code that stops the broadcast.
unsigned int GetPNPFileContent(AsnPnpFile& file) {
  const std::string path(file.fileName.c_str(), file.fileName.Len());
  LogProcess::Debug("Read file:" + path, LocationInfo("api", "GetPNPFileContent", __LINE__));
  const size_t pnp = path.find("pnp");
  if (pnp != std::string::npos) file.fileName.Set(path.substr(pnp));
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.fileLen = 0;
    file.fileContent->Set(kOpenFailedMarker, sizeof kOpenFailedMarker - 1);
    LogProcess::Error(PNP_ERR_OPEN, "Open file failed! " + path, LocationInfo("api", "GetPNPFileContent", __LINE__));
    file.fileName.Set(std::string(file.fileName.c_str(), file.fileName.Len()) + ".error");
    return 0;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > PNP_MAX_FILE_SIZE) {
    LogProcess::Error(PNP_ERR_TOO_LARGE, "Exceed the max file size: 1M! " + path,
                      LocationInfo("api", "GetPNPFileContent", __LINE__));
    return PNP_ERR_TOO_LARGE;
  }
  if (size < 1) {
    LogProcess::Error(PNP_ERR_SIZE, "[GetPNPFileContent]ifilesize is invalid",
                      LocationInfo("api", "GetPNPFileContent", __LINE__));
    return PNP_ERR_SIZE;
  }
  std::vector<char> buf;
  try {
    buf.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    LogProcess::Error(PNP_ERR_NO_MEMORY, "The infile point is null!",
                      LocationInfo("api", "GetPNPFileContent", __LINE__));
    return PNP_ERR_NO_MEMORY;
  }
  in.read(buf.data(), size);
  const std::streamsize got = in.gcount();
  file.fileLen = static_cast<long long>(got);
  file.fileContent->Set(buf.data(), static_cast<size_t>(got));
  return 0;
}

}  // namespace

int BoardcastPnpData(const ResourceID&, AsnPnpFileList& files) {
  _TraceFunction trace(LocationInfo("api", "BoardcastPnpData", __LINE__));
  AsnClientGetPnpRsp rsp;
  rsp.pnpFileList = files;
  for (AsnPnpFile& file : rsp.pnpFileList) {
    const unsigned int rc = GetPNPFileContent(file);
    if (rc != 0) {
      LogProcess::Error(rc, "Call Function return Error:GetPNPFileContent(*pnpFile, strFtpRoot, ipacketsize)",
                        LocationInfo("api", "BoardcastPnpData", __LINE__));
      return static_cast<int>(rc);
    }
  }
  rsp.iResult = 0;
  rsp.packageSum = 1;
  CAsnBcastCmd* cmd = new CAsnBcastCmd(PNP_BROADCAST_CMD, rsp, PNP_CLIENT_PROC);
  const int rc = cmd->Send(nullptr);
  cmd->Destroy();
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), "Send boardcast message to all Clients failed",
                      LocationInfo("api", "BoardcastPnpData", __LINE__));
    return rc;
  }
  LogProcess::Info("Send boardcast message to all Clients", LocationInfo("api", "BoardcastPnpData", __LINE__));
  return 0;
}

}  // namespace NEC
