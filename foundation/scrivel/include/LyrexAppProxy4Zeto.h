#pragma once
// The NE-data proxy through which the NE protocol adapter asks its hosting
// NE-manager module for NE facts. The hosting module derives from it,
// overrides what it serves and constructs one object at start-up; the object
// constructed last is the one Instance() returns. Every operation has a
// default answer meaning "not known" (false, 0, -1 or empty).

#include <list>
#include <string>
#include <vector>

#include "AppProxy4Zeto.h"
#include "CmdAndFdcNE.h"
#include "TEBasicValue.h"

class ZetoAsn1Message;

class LyrexAppProxy4Zeto : public AppProxy4Zeto {
 public:
  LyrexAppProxy4Zeto();
  ~LyrexAppProxy4Zeto() override = default;

  // The registered proxy, or null (with an assertion line on standard output).
  static LyrexAppProxy4Zeto* Instance();

  virtual CStdString GetResourceStr(const CStdString& key);
  virtual bool IsTENEExist(unsigned long neId);
  virtual bool GetNEType(unsigned long& devType, unsigned long neId);
  virtual bool GetLogicNEType(unsigned long& devType, unsigned long logicNeId);
  virtual bool GetNEName(unsigned long neId, CStdString& name);
  virtual bool GetNEName(unsigned long neId, std::string& name);
  virtual bool GetNENeid(const char* name, unsigned long& neId);
  virtual bool GetNeProtocolType(unsigned long neId, int& protocolType);
  virtual bool GetLogicNeProtocolType(unsigned long logicNeId, int& protocolType);
  virtual bool IsNeedLog(const char* text);
  virtual bool GetBDName(unsigned long neId, CStdString& name);
  virtual bool GetNEVersion(unsigned long& version, unsigned long neId);
  virtual bool GetLogicNEVersion(unsigned long& version, unsigned long logicNeId);
  virtual void SetNEVersion(unsigned long neId, unsigned long version);
  virtual bool IsPreconfigNE(unsigned long neId);
  virtual bool IsPreconfigLogicNE(unsigned long logicNeId);
  virtual long long GetNELogicSysIDs(unsigned long neId, std::vector<unsigned long>& ids);
  virtual long long GetNECPs(unsigned long neId, std::vector<CmdAndFdcNECp>& cps);
  virtual void GetAllNEInfo(std::vector<CmdAndFdcNEInfo>& infos);
  virtual int UnregisterNeDown(unsigned long neId);
  virtual unsigned long long GetNeIP(unsigned long neId, int kind);
  virtual unsigned long GetDevIDByPhyID(unsigned long phyId, bool flag, unsigned long* extra);
  virtual unsigned long GetPhyIDByDevID(unsigned long devId, bool flag, unsigned long* extra);
  virtual bool GetLogicNEName(unsigned long logicNeId, CStdString& name);
  virtual bool GetLogicNEName(unsigned long logicNeId, std::string& name);
  virtual bool isNeedChgMsgVersion(ZetoAsn1Message* msg, unsigned long& version);
  virtual void NotifyQxCmdSend(unsigned long neId, std::list<unsigned short>& values);
  virtual void GetMsgAdapter(const ZetoAsn1Message& msg, std::string& adapter, std::string& version);

 private:
  static LyrexAppProxy4Zeto* _instance;
};
