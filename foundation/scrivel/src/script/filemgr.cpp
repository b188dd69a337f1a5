#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "MantlePaths.h"
#include "VUDOPath.h"
#include "VUDOScriptBase.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoOS.h"
#include "ZetoStaticLockOnce.h"

namespace VUDO_script {

ProcessFileMgr* ProcessFileMgr::m_pInstance = nullptr;

ProcessFileMgr* ProcessFileMgr::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new ProcessFileMgr(); });
}

void ProcessFileMgr::Destroy() { ZetoDestroyUnderStaticLock(m_pInstance); }

std::string GetProcVoteDir() { return ns_mantlekit::GetEnvValue("SSL_ROOT", false, true) + "procvote"; }

std::string GetProcVoteFileName(uint16_t a, uint16_t b) {
  if (a == 0 || b == 0) return "error";
  return VUDO_util::IntToStr(a) + "_" + VUDO_util::IntToStr(b) + ".text";
}

int WriteProcFile(uint16_t a, uint16_t b) {
  const std::string name = GetProcVoteFileName(a, b);
  if (name == "error") return -1;
  const std::string dir = GetProcVoteDir();
  if (ProcessFileMgr* mgr = ProcessFileMgr::Instance()) mgr->CreateADir(dir.c_str());
  std::ofstream out(dir + "/" + name, std::ios::out | std::ios::trunc);
  if (!out.is_open()) return -1;
  out.close();
  return 0;
}

bool ProcessFileMgr::CheckIfCurrentProcVoted(uint16_t a, uint16_t b) {
  const std::string dir = GetProcVoteDir();
  const std::string name = GetProcVoteFileName(a, b);
  struct stat st {};
  if (ZETO_OS::stat((dir + "/" + name).c_str(), &st, "UTF-8") == 0) WriteProcFile(a, b);
  std::vector<std::string> names;
  GetFilesInDir(names, dir);
  if (names.empty()) return false;
  std::sort(names.begin(), names.end());
  return names.front() == name;
}

int ProcessFileMgr::GetFilesInDir(std::vector<std::string>& names, const std::string& dir) {
  DIR* d = ZETO_OS::opendir(dir.c_str(), "UTF-8");
  if (d == nullptr) {
    VUDO_util::TETrace("Open Dir failed! Check the Dir name is correct or Operation right. %s, %d", dir.c_str(),
                       PROCVOTE_ERR_OPENDIR);
    return PROCVOTE_ERR_OPENDIR;
  }
  dirent entry {};
  dirent* e = nullptr;
  while (ZETO_OS::readdir_r(d, &entry, &e) == 0 && e != nullptr) {
    struct stat st {};
    const std::string path = dir + "/" + e->d_name;
    if (ZETO_OS::stat(path.c_str(), &st, "UTF-8") == 0 && (st.st_mode & 0100000) != 0) names.emplace_back(e->d_name);
  }
  ZETO_OS::closedir(d);
  return 0;
}

int ProcessFileMgr::CreateADir(const char* dir) {
  if (dir == nullptr) return -1;
  return ZETO_OS::mkdir(dir, 0755, "UTF-8") == 0 ? 0 : -1;
}

namespace {
// The two parts of an NE id as the error list writes them.
unsigned long NeIdHigh(uint64_t id) { return static_cast<unsigned long>(id >> 16); }
unsigned long NeIdLow(uint64_t id) { return static_cast<unsigned long>(id & 0xFFFF); }
}  // namespace

void WriteErrInfo(const char* fileName, const TScriptManagementResult& result, const char* author,
                  uint64_t importVersion) {
  if (fileName == nullptr || author == nullptr) {
    VUDO_util::TETrace("ERROR: %s:%d, %s, %s", "filemgr", 141, fileName != nullptr ? fileName : "null",
                       author != nullptr ? author : "null");
    return;
  }
  if (result.m_vecNEExportErr.empty() && result.m_vecPortExportErr.empty() && result.m_vecImportErr.empty()) return;
  // Mode 25: written, made when missing and emptied; the folder is made too.
  VUDO_util::CZetoAppFile file(fileName, 25, 0, CProcID(178, 0), true);
  if (file.GetResult() != 0) {
    VUDO_util::TETrace("open ErrFile:%s fail!errCode:%d!", fileName, file.GetResult());
    return;
  }
  std::ofstream& out = file.GetStream();
  WriteNMVersion(out);
  out << VUDO_util::TEFormat("//{{script_version=%d.%d.%d.%d}}\n", 2, 1, 3, 2);
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char when[64] = {0};
  asctime_r(&local, when);
  out << VUDO_util::TEFormat("\n// Error List file\n// %s by %s\n", when, author);
  if (!result.m_vecNEExportErr.empty()) {
    out << VUDO_util::TEFormat("ErrList for export:(Total count %d)\n",
                               static_cast<int>(result.m_vecNEExportErr.size()));
    for (const TNEExportErr& e : result.m_vecNEExportErr) {
      const unsigned long code = e.ulErrCode;
      out << VUDO_util::TEFormat("ErrorCode:%lu (%#lX), NEId:%lu-%lu, ConfigItem(%d)\n", code, code, NeIdHigh(e.ulNEID),
                                 NeIdLow(e.ulNEID), e.iConfigItem);
    }
  }
  if (!result.m_vecPortExportErr.empty()) {
    out << VUDO_util::TEFormat("ErrList for export:(Total count %d)\n",
                               static_cast<int>(result.m_vecPortExportErr.size()));
    for (const TPortExportErr& e : result.m_vecPortExportErr) {
      const unsigned long code = e.ulErrCode;
      out << VUDO_util::TEFormat(
          "ErrorCode:%lu (%#lX), NEId:%lu-%lu, ShelfID: %d, SlotID:%d, PortID:%lu, ConfigItem(%d)\n", code, code,
          NeIdHigh(e.ulNEID), NeIdLow(e.ulNEID), static_cast<int>(e.ulShelfSlot >> 16),
          static_cast<int>(e.ulShelfSlot & 0xFFFF), static_cast<unsigned long>(e.ulPortID), e.iConfigItem);
    }
  }
  if (!result.m_vecImportErr.empty()) {
    out << VUDO_util::TEFormat("// Imported file version:%#lx\n\n", static_cast<unsigned long>(importVersion));
    out << VUDO_util::TEFormat("ErrList for import:(Total count %d)\n", static_cast<int>(result.m_vecImportErr.size()));
    for (const TImportErr& e : result.m_vecImportErr) {
      const unsigned long code = e.ulErrCode;
      if (e.strDesc.empty()) {
        out << VUDO_util::TEFormat("ErrorCode:%lu(%lx), Filename:%s, Line(%d)\n", code, code, e.strFileName.c_str(),
                                   e.iLine);
      } else {
        out << VUDO_util::TEFormat("ErrorCode:%lu(%lx), Filename:%s, Line(%d), %s\n", code, code, e.strFileName.c_str(),
                                   e.iLine, e.strDesc.c_str());
      }
    }
  }
  out << "\n//End\n";
}

}  // namespace VUDO_script
