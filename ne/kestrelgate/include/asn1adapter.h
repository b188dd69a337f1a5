#pragma once
// The task side of the adapter: a task's command message with its target
// (which NE, of which kind, at which version), the rule that picks the
// protocol for a target, and the bases of the message adapters that turn a
// task message into Qx4 or Qx5 messages and their answers back into the
// task's answer. Hosting modules derive one adapter per command family and
// register it for their task message classes.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "ZetoMessage.h"
#include "ZetoTarget.h"

class TEQx4Command;
class TEQx4Message;
class TEQx5Message;
class TEQx5Command;

// Results of the task side.
enum : uint32_t {
  ASN1_NO_TARGET = 0x41018005,
  ASN1_NO_ADAPTER = 0x41018006,
  ASN1_PRECONFIGURED = 0x41018013,
};

enum ESinkType { SINK_LOGIC_NE = 0, SINK_PHYSICAL_NE = 1 };
// What a task message does for a preconfigured NE: refuses the command, or
// answers it with success without sending.
enum EPrecfgType : int32_t { PRECFG_REFUSE = 1, PRECFG_ANSWER_SUCCESS = 2 };

// A task message's NE: the target's id is the NE id; its own value is the
// sink type (a physical or a logical NE). A new target has NE id 0 and sink
// type 0.
class TETargetId : public ZetoTarget {
  ZETO_ADAPTER_DECLARE_DYNCREATE(TETargetId)

 public:
  TETargetId() = default;
  TETargetId(const TETargetId&) = default;
  TETargetId& operator=(const TETargetId&) = default;
  // Protocol id: 11 SMP (NE 0xFFFFFFFF), 10 TL1, 4 PLQP, 3 Qx5, 2 Qx4, by
  // the NE's protocol type and major version.
  int GetProtocolID() override;
  ZetoTarget* Clone() const override { return new TETargetId(*this); }
  // The NE id, second value and texts; the sink type stays.
  void CopyFrom(const ZetoTarget& o) override;
  // 0 for the same object; -1 when either has no runtime record; of
  // different classes the other's class name compared with this one's; of
  // one class 0 for equal low 32 bits of the NE ids, else -1 or 1.
  int Compare(const ZetoTarget& o) const override;
  virtual void SetNeId(uint64_t id, ESinkType type) {
    m_ullId = id;
    m_eSinkType = type;
  }
  uint64_t GetNeId() const { return m_ullId; }
  ESinkType GetSinkType() const { return m_eSinkType; }
  uint64_t GetVersion() const;
  uint64_t GetDevType() const;
  void SetVersion(uint64_t v) { m_strVersion = std::to_string(v); }
  void SetDevType(uint64_t v) { m_strDevType = std::to_string(v); }
  int GetHandle() const { return -1; }

 private:
  ESinkType m_eSinkType = SINK_LOGIC_NE;
};

class TEAsn1MessageAdapter;

class TEAsn1Message : public TaskAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNCREATE(TEAsn1Message)

 public:
  // Preconfiguration type: 1 refuses commands for preconfigured NEs, 2
  // answers them with success without sending.
  explicit TEAsn1Message(int precfgType = PRECFG_REFUSE);
  ~TEAsn1Message() override;
  TEAsn1Message(const TEAsn1Message&) = delete;
  TEAsn1Message& operator=(const TEAsn1Message&) = delete;

  // The name of the message's runtime class record (empty without one): the
  // class the registry's adapters are looked up by.
  std::string GetClassName() const;
  void SetPrecfgType(int t) { m_ePrecfgType = static_cast<EPrecfgType>(t); }
  int GetPrecfgType() const { return m_ePrecfgType; }
  // The message owns its target (none until one is set or asked for):
  // SetTargetId stores a copy; GetTargetId makes a TETargetId when there is
  // none and replaces a target of another kind.
  void SetTargetId(const TETargetId& t);
  TETargetId& GetTargetId();
  // 0 with the target's NE id; 0x41018005 (and neId untouched) without a
  // TETargetId.
  uint32_t GetNeId(uint64_t& neId) const;
  // Makes a TETargetId when there is none; a target of another kind stays.
  void SetNeId(uint64_t id, ESinkType type);

  // The first adapter registered for the class (GetMessageAdapterVec) whose
  // sink protocol is the target's and that takes the message; else the
  // registry's adapter named by the NE application proxy; else null.
  TEMessageAdapter* GetMessageAdapter() override;
  // The command path: a response goes to its waiter (HandleResponse);
  // preconfigured NEs (0x41018013, or success without sending: -6, or for
  // an asynchronous message its callback with result 0, the message deleted
  // and 0); then HandleCommand. `deleted` is set when the message deleted
  // itself; the form without it uses a local flag.
  int HandleMessage() override;
  int HandleMessage(bool& deleted);
  // The adapter's conversion and send: 0x41018006 without an adapter; a
  // refusal cancels the message. An asynchronous message's callback hears
  // of a failure, and one the adapter had nothing to send for (1) is
  // deleted (`deleted` set) and gives 0.
  int HandleCommand() override;
  virtual int HandleCommand(bool& deleted);
  // A response arrived (type 2): by the sync flag its callback runs and the
  // message is deleted, its PSyncHelp receives it, or the waiting task
  // wakes. 0.
  int HandleResponse() override;
  // The command path for an NE of a known version (written into the target
  // first), without the preconfiguration check: 0x41018006 without an
  // adapter; an adapter's refusal unregisters the message as a source. An
  // asynchronous message's callback hears of a failure, and one the adapter
  // had nothing to send for (1) is deleted and gives 0.
  int HandleMessage(uint64_t neVersion);
  // A report: the adapter's HandleReport, 0x41018006 without an adapter.
  int HandleReport() override;
  // Deletes the message (one made with new).
  void Destroy();
  // Sends and waits for the answer through the adapter it picks: 0x41018006
  // without one, else the answer's result or the send's error.
  int Send();

 private:
  EPrecfgType m_ePrecfgType;
  ZetoTarget* m_pTargetId = nullptr;
};

// Base of the message adapters of the task side: the source is the
// framework's protocol adapter of id 1 (null when none is registered) unless
// the class says otherwise, the sink the protocol adapter the class names.
class TEAsn1MessageAdapter : public TEMessageAdapter {
 public:
  TEAsn1MessageAdapter(ZetoProtocolAdapter* sink, const char* className)
      : TEAsn1MessageAdapter(sink, className, TEAdapterManager::Instance()->GetProtocolAdapter(1)) {}
  TEAsn1MessageAdapter(ZetoProtocolAdapter* sink, const char* className, ZetoProtocolAdapter* source)
      : TEMessageAdapter(source, sink), m_pClassName(className) {}
  // A TEAsn1Message whose version the adapter supports.
  bool CanTranslate(TEMessage* message) override;
  virtual bool IsVersionSupport(TEAsn1Message* message) = 0;
  // Converts and sends: 0, or an error (the message is then cancelled).
  int HandleMessage(TEMessage* message) override = 0;

 protected:
  // Counts `unit` as one more awaited sink of `source` (in a new record of
  // the source when it has none) and maps the unit back to the source; the
  // caller holds the message-map guard.
  static void AwaitSink(TEAsn1Message* source, const TEMessageUnit& unit);

  const char* m_pClassName;
};

// Base of the task-side adapters whose subclasses convert a message
// (HandleMessageImpl) and its answer (HandleResponseImpl); no version check.
class TEAsn1ConvertAdapter : public TEAsn1MessageAdapter {
 public:
  using TEAsn1MessageAdapter::TEAsn1MessageAdapter;
  bool IsVersionSupport(TEAsn1Message*) override { return false; }
  int HandleMessage(TEMessage* message) override { return HandleMessageImpl(message); }
  virtual int HandleMessageImpl(TEMessage* message) = 0;
  virtual int HandleResponseImpl(TEMessage* result, TEMessage* source, void* param) = 0;
  // Reported commands (command code, command or commands): 0 unless a
  // subclass handles them.
  virtual int HandleReportCommand(unsigned long, TEQx5Command*) { return 0; }
  virtual int HandleReportCommand(unsigned long, std::list<TEQx5Command*>&) { return 0; }
};

class TEAsn1Qx5MessageAdapter : public TEAsn1ConvertAdapter {
 public:
  // Sink: TEQx5ProtocolAdapter::Instance().
  TEAsn1Qx5MessageAdapter();
  // Checks (last answer, both messages present), then HandleResponseImpl.
  int HandleResponse(TEMessage* result, TEMessage* source, void* param, bool last) override;
  int HandleReport(TEMessage* report) override;
  // Registers every command of the sink as awaited by the source (mapped
  // serials in registration mode 1); the target's version goes into the
  // sink. 0, or -1 without a sink.
  int RegisterMessage(TEAsn1Message* source, TEQx5Message* sink);
  // The framework's registration: a sink that is not a TEQx5Message counts
  // as none, a source that is not a TEAsn1Message as none.
  int RegisterMessage(TEMessage* source, TEMessage* sink) override;
};

class TEAsn1Qx4MessageAdapter : public TEAsn1MessageAdapter {
 public:
  // Sink: TEQx4ProtocolAdapter::Instance().
  TEAsn1Qx4MessageAdapter();
  int HandleMessage(TEMessage*) override { return -1; }
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return -1; }
  int HandleReport(TEMessage*) override { return -1; }
  // Reported commands (command code, command or commands): 0 unless a
  // subclass handles them.
  virtual int HandleReportCommand(unsigned long, TEQx4Command*) { return 0; }
  virtual int HandleReportCommand(unsigned long, std::list<TEQx4Command*>&) { return 0; }
  // The sink as awaited by the source; the target's version goes into it.
  // 0, or -1 when either is missing.
  int RegisterMessage(TEAsn1Message* source, TEQx4Message* sink);
  // The framework's registration: a sink that is not a TEQx4Message counts
  // as none, a source that is not a TEAsn1Message as none.
  int RegisterMessage(TEMessage* source, TEMessage* sink) override;
};
