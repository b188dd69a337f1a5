#pragma once
// Comma-separated item lists, and one text sent as a command message from a
// short-lived task with a wait for its answer.

#include <cstdint>
#include <string>

class CmdMSG;

namespace NEC {

class CStringCoderImpl {
 public:
  explicit CStringCoderImpl(const std::string& text) : m_strText(text) {}
  virtual ~CStringCoderImpl() = default;
  virtual std::string GetText() const { return m_strText; }
  // 0 for the empty text, else the number of "," plus 1.
  virtual int GetCount() const;
  std::string m_strText;
};

class CStringCoder {
 public:
  virtual std::string GetText() const { return m_pImpl != nullptr ? m_pImpl->GetText() : std::string(); }
  virtual int GetCount() const { return m_pImpl != nullptr ? m_pImpl->GetCount() : 0; }
  virtual ~CStringCoder() = default;  // derived coders release the implementation

 protected:
  CStringCoder() = default;
  CStringCoder(const CStringCoder&) = delete;
  CStringCoder& operator=(const CStringCoder&) = delete;
  CStringCoderImpl* m_pImpl = nullptr;
};

class CCommaEncoder : public CStringCoder {
 public:
  CCommaEncoder() { m_pImpl = new CStringCoderImpl(""); }
  ~CCommaEncoder() override { delete m_pImpl; }
  CCommaEncoder& operator<<(const std::string& item);
  CCommaEncoder& operator<<(int item);
};

class CCommaDecoder : public CStringCoder {
 public:
  explicit CCommaDecoder(const std::string& text) { m_pImpl = new CStringCoderImpl(text); }
  ~CCommaDecoder() override { delete m_pImpl; }
  CCommaDecoder& operator>>(std::string& item);
  CCommaDecoder& operator>>(int& item);
};

constexpr uint16_t TRAP_DISPATCHER_PROC = 0xB185;

// Sends the text (with its NUL) as command `cmdCode` to the trap dispatcher's
// task manager `dstTaskMgr` and waits up to `timeoutSec` for the answer. 0
// with the answer in `answer` (the caller deletes it); -1 otherwise, with
// `answer` null once the exchange was tried (untouched when no task could be
// made to send it).
int SendSyncStringMsgTask(const std::string& text, unsigned long cmdCode, CmdMSG*& answer, uint8_t dstTaskMgr,
                          int timeoutSec);

}  // namespace NEC
