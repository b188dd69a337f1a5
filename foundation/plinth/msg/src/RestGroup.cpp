#include "RestGroup.h"

#include <ace/Guard_T.h>
#include <ace/RW_Thread_Mutex.h>
#include <json/json.h>

#include <cstdlib>
#include <list>

#include "HttpMsgOper.h"
#include "HttpMsgTypes.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "PlinthTrace.h"
#include "StringUtils.h"

namespace Plinth {
namespace {

using GroupMap = std::map<int, std::map<int, std::string>>;
const int kBadRestAnswer = 0x0B00001A;

// The map in use and its guard, both made at library load.
ACE_RW_Thread_Mutex g_lock;
GroupMap g_inUse;

ACE_RW_Thread_Mutex& Lock() { return g_lock; }
GroupMap& InUse() { return g_inUse; }

// An error line of the load, located at the line that writes it.
void Err(unsigned int code, const std::string& text, int line) {
  LogProcess::Error(code, text, LocationInfo("restgroup", "LoadZetoMRBRestGroup", line));
}

int ToId(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

int LoadZetoMRBRestGroup(GroupMap& out) {
  std::string url = ns_mantlekit::GetIRBaseURL() + "/rest/mrb/v1/getrestgroupinfo";
  std::list<COURIER::s_HttpHeader> headers;
  COURIER::s_HttpHeader h;
  h.strName = "XX-Forward-Filter";
  h.strValue = "filter=group,value=mrbservice,policy=prefer";
  headers.push_back(h);
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgRsp rsp;
  int rc = oper.SendHttpMsg_Get(url, headers, rsp, 60);
  if (rc != 0 || rsp.lStatusCode != 200) {
    Err(static_cast<unsigned int>(rc),
        format("LoadZetoMRBRestGroup: strURL: %s, lStatusCode:%d", url.c_str(), static_cast<int>(rsp.lStatusCode)),
        __LINE__);
    return rc != 0 ? rc : kBadRestAnswer;
  }
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(rsp.strRspBody, root, true) || !root.isObject()) {
    Err(kBadRestAnswer, format("LoadZetoMRBRestGroup: parse json fail: %s", rsp.strRspBody.c_str()), __LINE__);
    return kBadRestAnswer;
  }
  const Json::Value& gm = root["groupmap"];
  if (!gm.isObject()) {
    Err(kBadRestAnswer, format("LoadZetoMRBRestGroup: invalid json rsp: %s", rsp.strRspBody.c_str()), __LINE__);
    return kBadRestAnswer;
  }
  for (const std::string& pname : gm.getMemberNames()) {
    int pid = ToId(pname);
    if (pid <= 0) {
      Err(kBadRestAnswer, format("LoadZetoMRBRestGroup: invalid procid %d, %s", pid, pname.c_str()), __LINE__);
      continue;
    }
    const Json::Value& procs = gm[pname];
    if (!procs.isObject()) {
      Err(kBadRestAnswer, format("LoadZetoMRBRestGroup: invalid json rsp: %s", rsp.strRspBody.c_str()), __LINE__);
      continue;
    }
    for (const std::string& hname : procs.getMemberNames()) {
      int handle = ToId(hname);
      if (handle < 0) {
        Err(kBadRestAnswer, format("LoadZetoMRBRestGroup: invalid prochandle %d, %s", handle, hname.c_str()), __LINE__);
        continue;
      }
      std::string group;
      try {
        group = procs[hname].asString();
      } catch (const std::exception& e) {
        Err(0, std::string("json exception:") + e.what() + hname, __LINE__);
      } catch (...) {
        Err(0, "json exception unknow what " + hname, __LINE__);
      }
      out[pid][handle] = group;
    }
  }
  Trace("LoadZetoMRBRestGroup OK: proc size = %d", static_cast<int>(out.size()));
  return 0;
}

}  // namespace

int LoadMRBRestGroup() {
  GroupMap fresh;
  int rc = LoadZetoMRBRestGroup(fresh);
  if (rc != 0) return rc;
  {
    ACE_Write_Guard<ACE_RW_Thread_Mutex> w(Lock());
    Trace("LoadMRBRestGroup OK: old proc size = %d", static_cast<int>(InUse().size()));
    InUse().swap(fresh);
    Trace("LoadMRBRestGroup OK: new proc size = %d", static_cast<int>(InUse().size()));
    for (const auto& p : InUse())
      for (const auto& h : p.second) TraceDebug("groupname: %d,%d,%s", p.first, h.first, h.second.c_str());
  }
  return 0;
}

int GetRestGroupByMRBProcHandle(int procId, int procHandle, std::map<int, std::map<int, std::string>>& groups) {
  if (procId == 0) {
    int rc = LoadMRBRestGroup();
    ACE_Read_Guard<ACE_RW_Thread_Mutex> r(Lock());
    groups = InUse();
    return rc;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      ACE_Read_Guard<ACE_RW_Thread_Mutex> r(Lock());
      auto p = InUse().find(procId);
      if (p != InUse().end()) {
        if (procHandle == 0 && !p->second.empty()) {
          groups[procId] = p->second;
          TraceDebug("Got groupnames(%d,%d): ", procId, procHandle);
          for (const auto& h : p->second)
            TraceDebug("groupname: %d,%d,%s", procId, h.first, h.second.c_str());
          return 0;
        }
        auto h = p->second.find(procHandle);
        if (h != p->second.end()) {
          groups[procId][procHandle] = h->second;
          TraceDebug("Got groupname: %d,%d,%s", procId, procHandle, h->second.c_str());
          return 0;
        }
      }
    }
    if (attempt == 0) {
      int rc = LoadMRBRestGroup();
      if (rc != 0) {
        Trace("GetRestGroupByMRBProcHandle: missing %d,%d", procId, procHandle);
        return rc;
      }
    }
  }
  Trace("GetRestGroupByMRBProcHandle: missing %d,%d", procId, procHandle);
  return 0;
}

}  // namespace Plinth
