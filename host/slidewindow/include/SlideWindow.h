#pragma once
// Identities of the slide windows (paged client views): the client that holds
// a view and the view's number within that client. Default values (-1) mean
// "no particular client or view".

#include <cstdint>
#include <string>

namespace INV {

class ClientHandle {
 public:
  ClientHandle() = default;
  ClientHandle(int32_t first, int32_t second, int32_t third) : m_iFirst(first), m_iSecond(second), m_iThird(third) {}
  virtual ~ClientHandle() = default;
  ClientHandle(const ClientHandle&) = default;
  ClientHandle& operator=(const ClientHandle&) = default;

  int32_t GetFirst() const { return m_iFirst; }
  int32_t GetSecond() const { return m_iSecond; }
  int32_t GetThird() const { return m_iThird; }
  bool operator==(const ClientHandle& o) const {
    return m_iFirst == o.m_iFirst && m_iSecond == o.m_iSecond && m_iThird == o.m_iThird;
  }
  bool operator!=(const ClientHandle& o) const { return !(*this == o); }
  bool operator<(const ClientHandle& o) const;
  // "first.second.third", for logs.
  std::string ToString() const;

 private:
  int32_t m_iFirst = -1;
  int32_t m_iSecond = -1;
  int32_t m_iThird = -1;
};

class SlideViewID {
 public:
  SlideViewID() = default;
  SlideViewID(const ClientHandle& client, int32_t viewNumber) : m_client(client), m_iViewNumber(viewNumber) {}
  virtual ~SlideViewID() = default;
  SlideViewID(const SlideViewID&) = default;
  SlideViewID& operator=(const SlideViewID&) = default;

  const ClientHandle& GetClientHandle() const { return m_client; }
  int32_t GetViewNumber() const { return m_iViewNumber; }
  // True when every integer is -1.
  bool IsDefault() const { return m_iViewNumber == -1 && m_client == ClientHandle(); }
  bool operator==(const SlideViewID& o) const { return m_client == o.m_client && m_iViewNumber == o.m_iViewNumber; }
  bool operator!=(const SlideViewID& o) const { return !(*this == o); }
  bool operator<(const SlideViewID& o) const;
  std::string ToString() const;

 private:
  ClientHandle m_client;
  int32_t m_iViewNumber = -1;
};

}  // namespace INV
