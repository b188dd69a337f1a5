#pragma once
// Token, trust-domain and rights checks of command messages, the per-message
// pre-work hook and the query white list (commands that must not carry a
// client token).

#include <memory>
#include <string>
#include <vector>

class CmdMSG;

template <class T>
void ZetoDestroyUnderStaticLock(T*& slot);

namespace Plinth {

enum : unsigned int {
  PLINTH_TOKEN_REFUSED = 0x42000030,
  PLINTH_RIGHT_TOKEN_READ_FAILED = 0x42005076,
  PLINTH_RIGHT_CHECK_FAILED = 0x42005078,
  PLINTH_RIGHT_MISSING = 0x42005079,
  PLINTH_REMOTE_CLIENT_LIST_ERROR = 0x4101F011,
};

// Installs the per-message hook in the task framework; 0 on success.
int SetPreWorkForMessage();
// The hook itself: 1 = handle the message, 0 = drop it.
int PreworkMessage(CmdMSG* msg);

// 0 = no client token (trust domain), 1 = client token, -1 = read failed.
// A null message means the message being handled.
int checkMsgFromTrustDomain(CmdMSG* msg);
// 0 = pass, 0x42000030 = refused; the token read is left in `token`.
unsigned int CheckTokenValid(CmdMSG* msg, std::string& token);
// The user id behind the current message's token, or 0xFFFFFFFF.
unsigned int GetUserIDFromToken(unsigned int& userId);
// The client terminal's IPv4 (host order) from the current token; 0 if none.
unsigned int getClientIP();
// The same from a token's text.
unsigned int ClientIPOfToken(const std::string& token);
// Rights check of a command that concerns no NE.
unsigned int CheckRightNotNeOper(int cmdCode, int objTypeId, int objSubTypeId);

class QWhiteList {
 public:
  static QWhiteList* Instance();
  static void Destroy();
  // Appends the entries of <dir><proc number>_QWhiteList.properties.
  // 0; -1 when the process number is 0.
  int Init(const std::string& dir);
  void GetWhiteList(std::vector<std::string>& out);

 private:
  QWhiteList();
  ~QWhiteList();
  friend void ::ZetoDestroyUnderStaticLock<QWhiteList>(QWhiteList*& slot);
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace Plinth
