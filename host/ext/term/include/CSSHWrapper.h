#pragma once
// Secure-telnet client on libssh: a shell channel with a terminal after key
// (private key and its password) or password authentication; the NE's CLI
// prompt is then awaited as for telnet.

#include "TermClient.h"

struct ssh_session_struct;
struct ssh_channel_struct;

class CSSHWrapper : public TermClient {
 public:
  explicit CSSHWrapper(const CParameter& p) : TermClient(p) {}
  ~CSSHWrapper() override;
  void Close() override;

 protected:
  int Connect() override;
  int ReadSome(std::string& out, int ms) override;
  int WriteAll(const std::string& data) override;
  bool TextLogin() const override { return false; }

 private:
  int CheckHostKey();
  ssh_session_struct* m_session = nullptr;
  ssh_channel_struct* m_channel = nullptr;
};
