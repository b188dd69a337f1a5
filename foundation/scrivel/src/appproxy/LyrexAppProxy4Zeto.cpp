#include "LyrexAppProxy4Zeto.h"

#include <ace/OS_NS_stdio.h>

LyrexAppProxy4Zeto* LyrexAppProxy4Zeto::_instance = nullptr;

LyrexAppProxy4Zeto::LyrexAppProxy4Zeto() { _instance = this; }

LyrexAppProxy4Zeto* LyrexAppProxy4Zeto::Instance() {
  if (_instance == nullptr) ACE_OS::printf("ASSERT: the %s Instance is nullptr!\n", "LyrexAppProxy4Zeto");
  return _instance;
}

CStdString LyrexAppProxy4Zeto::GetResourceStr(const CStdString&) { return CStdString(); }
bool LyrexAppProxy4Zeto::IsTENEExist(unsigned long) { return false; }
bool LyrexAppProxy4Zeto::GetNEType(unsigned long&, unsigned long) { return false; }
bool LyrexAppProxy4Zeto::GetLogicNEType(unsigned long&, unsigned long) { return false; }
bool LyrexAppProxy4Zeto::GetNEName(unsigned long, CStdString&) { return false; }
bool LyrexAppProxy4Zeto::GetNEName(unsigned long, std::string&) { return false; }
bool LyrexAppProxy4Zeto::GetNENeid(const char*, unsigned long&) { return false; }
bool LyrexAppProxy4Zeto::GetNeProtocolType(unsigned long, int&) { return false; }
bool LyrexAppProxy4Zeto::GetLogicNeProtocolType(unsigned long, int&) { return false; }
bool LyrexAppProxy4Zeto::IsNeedLog(const char*) { return false; }
bool LyrexAppProxy4Zeto::GetBDName(unsigned long, CStdString&) { return false; }
bool LyrexAppProxy4Zeto::GetNEVersion(unsigned long&, unsigned long) { return false; }
bool LyrexAppProxy4Zeto::GetLogicNEVersion(unsigned long&, unsigned long) { return false; }
void LyrexAppProxy4Zeto::SetNEVersion(unsigned long, unsigned long) {}
bool LyrexAppProxy4Zeto::IsPreconfigNE(unsigned long) { return false; }
bool LyrexAppProxy4Zeto::IsPreconfigLogicNE(unsigned long) { return false; }
long long LyrexAppProxy4Zeto::GetNELogicSysIDs(unsigned long, std::vector<unsigned long>&) { return -1; }
long long LyrexAppProxy4Zeto::GetNECPs(unsigned long, std::vector<CmdAndFdcNECp>&) { return -1; }
void LyrexAppProxy4Zeto::GetAllNEInfo(std::vector<CmdAndFdcNEInfo>&) {}
int LyrexAppProxy4Zeto::UnregisterNeDown(unsigned long) { return -1; }
unsigned long long LyrexAppProxy4Zeto::GetNeIP(unsigned long, int) { return 0; }
unsigned long LyrexAppProxy4Zeto::GetDevIDByPhyID(unsigned long, bool, unsigned long*) { return 0; }
unsigned long LyrexAppProxy4Zeto::GetPhyIDByDevID(unsigned long, bool, unsigned long*) { return 0; }
bool LyrexAppProxy4Zeto::GetLogicNEName(unsigned long, CStdString&) { return false; }
bool LyrexAppProxy4Zeto::GetLogicNEName(unsigned long, std::string&) { return false; }
bool LyrexAppProxy4Zeto::isNeedChgMsgVersion(ZetoAsn1Message*, unsigned long&) { return false; }
void LyrexAppProxy4Zeto::NotifyQxCmdSend(unsigned long, std::list<unsigned short>&) {}
void LyrexAppProxy4Zeto::GetMsgAdapter(const ZetoAsn1Message&, std::string& adapter, std::string& version) {
  adapter.clear();
  version.clear();
}
