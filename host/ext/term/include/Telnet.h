#pragma once
// Telnet client (RFC 854) over a TCP socket: answers option negotiation
// (accepts the server's ECHO and SUPPRESS-GO-AHEAD, refuses everything
// else) and strips the commands out of the text.

#include "TermClient.h"

class Telnet : public TermClient {
 public:
  explicit Telnet(const CParameter& p) : TermClient(p) {}
  ~Telnet() override;
  void Close() override;

 protected:
  int Connect() override;
  int ReadSome(std::string& out, int ms) override;
  int WriteAll(const std::string& data) override;

 private:
  int Negotiate(unsigned char verb, unsigned char option);
  int m_fd = -1;
  std::string m_pending;  // an incomplete command at the end of a read
};
