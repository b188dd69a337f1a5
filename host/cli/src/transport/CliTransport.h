#pragma once
// A byte stream to an NE's command line.

#include <cstddef>
#include <string>

#include "CliSessionParam.h"

namespace ZetoCli {

class CliTransport {
 public:
  virtual ~CliTransport() = default;
  // Connects (and for SSH logs in). CLI_OK or a CLI_ERR_* code.
  virtual int Connect(const CliSessionParam& param) = 0;
  // Appends at most `max` bytes of NE text to `out`, waiting up to `waitMs`
  // for them. CLI_OK (possibly with nothing appended), CLI_ERR_CLOSED or
  // CLI_ERR_PROTOCOL.
  virtual int Read(std::string& out, size_t max, int waitMs) = 0;
  virtual int Write(const std::string& text) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // What ends a line the stack sends.
  virtual const char* LineEnd() const = 0;
};

class TelnetTransport : public CliTransport {
 public:
  TelnetTransport();
  ~TelnetTransport() override;
  int Connect(const CliSessionParam& param) override;
  int Read(std::string& out, size_t max, int waitMs) override;
  int Write(const std::string& text) override;
  void Close() override;
  bool IsOpen() const override { return m_fd >= 0; }
  const char* LineEnd() const override { return "\r\n"; }

  // The option negotiation and data decoding, apart from the socket (tests):
  // feeds received bytes, appends their data to `out` and the negotiation
  // answers to send to `answers`. Never more data than bytes fed.
  void Decode(const unsigned char* data, size_t n, std::string& out, std::string& answers);

 private:
  int WriteRaw(const std::string& bytes);
  void Option(unsigned char verb, unsigned char opt, std::string& answers);

  int m_fd = -1;
  int m_state = 0;           // decoder state (see TelnetTransport.cpp)
  unsigned char m_verb = 0;  // WILL, WONT, DO or DONT awaiting its option
  size_t m_subLen = 0;       // bytes of the current subnegotiation
  bool m_remote[256] = {};   // options the NE does (its WILL accepted)
  bool m_local[256] = {};    // options we do (our WILL sent)
};

class SshTransport : public CliTransport {
 public:
  SshTransport();
  ~SshTransport() override;
  int Connect(const CliSessionParam& param) override;
  int Read(std::string& out, size_t max, int waitMs) override;
  int Write(const std::string& text) override;
  void Close() override;
  bool IsOpen() const override;
  const char* LineEnd() const override { return "\r"; }

 private:
  struct Impl;
  Impl* m_impl;
};

}  // namespace ZetoCli
