#pragma once
// The target of a task message: what the message is for (an NE, the SMP
// process...), named by an id, a second value, a device type and a version
// (both as decimal text). Protocol adapters derive the kinds they know.

#include <cstdint>
#include <string>

#include "ZetoAdapterObject.h"

class ZetoTarget : public ZetoAdapterObject {
  ZETO_ADAPTER_DECLARE_DYNCREATE(ZetoTarget)

 public:
  ZetoTarget() = default;
  ZetoTarget(const ZetoTarget&) = default;
  ZetoTarget& operator=(const ZetoTarget&) = default;
  ~ZetoTarget() override = default;
  // The protocol the target is reached by; 0 when it is not known.
  virtual int GetProtocolID() { return 0; }
  // Sets the id only.
  virtual void SetId(uint64_t id) { m_ullId = id; }
  // The device type and version texts (null: empty).
  virtual void SetTypeText(const char* text) { m_strDevType = text != nullptr ? text : ""; }
  virtual void SetVersionText(const char* text) { m_strVersion = text != nullptr ? text : ""; }
  // A new copy of the target, of its own class.
  virtual ZetoTarget* Clone() const { return new ZetoTarget(*this); }
  // Takes the other's id, second value and texts (each up to its first zero
  // byte).
  virtual void CopyFrom(const ZetoTarget& other);
  // 0 for the same target; else -1 or 1 by the ids.
  virtual int Compare(const ZetoTarget& other) const;
  uint64_t GetId() const { return m_ullId; }
  uint64_t GetSecondValue() const { return m_ullSecond; }
  const std::string& GetTypeText() const { return m_strDevType; }
  const std::string& GetVersionText() const { return m_strVersion; }

 protected:
  uint64_t m_ullId = 0;
  uint64_t m_ullSecond = 0;  // 0 when made, only copied
  std::string m_strDevType;
  std::string m_strVersion;
};
