#pragma once
// The operation-error log: the errors a command collects on its thread while
// it works (one code and object text per failed object) and the overall
// result, written into the answer's error record in one step.
//
// A handler begins the log at entry and ends it on every way out; the calls
// in between, on the same thread, add errors and set the result. Filling a
// record writes the errors collected so far and forgets them, so a second
// fill adds none twice. Works on both error-record shapes of the messages:
// AsnErrInfoReturn (errList of {strObjName, errCode, strOperDesc}, OPTIONAL
// result) and QAsnErrInfoReturn (result, OPTIONAL errList of {objID, objName,
// errCode, strOperDesc}).

#include <cstdint>
#include <string>
#include <vector>

namespace VUDO_util {

struct TEOperError {
  uint32_t m_uCode = 0;
  std::string m_strObjName;
  std::string m_strDesc;
};

class TEOperErrorLogIF {
 public:
  // The process's log; null only when a test removed it (SetInstance).
  static TEOperErrorLogIF* Instance();
  // Replaces the process's log (null: none) and returns the previous one; the
  // caller keeps ownership of what it installs.
  static TEOperErrorLogIF* SetInstance(TEOperErrorLogIF* log);

  TEOperErrorLogIF() = default;
  virtual ~TEOperErrorLogIF() = default;
  TEOperErrorLogIF(const TEOperErrorLogIF&) = delete;
  TEOperErrorLogIF& operator=(const TEOperErrorLogIF&) = delete;

  // Starts the thread's operation (nested begins share the outer one): the
  // errors and result of an earlier operation are dropped.
  virtual void Begin();
  // Ends it; the outermost end drops what is left.
  virtual void End();
  // True between Begin and the matching End on this thread.
  virtual bool InOperation() const;

  // Records a failed object (code, object text, optional description).
  virtual void AddError(uint32_t code, const std::string& objName, const std::string& desc = std::string());
  // Sets the operation's overall result.
  virtual void SetResult(uint32_t code);
  // The result set, else the first recorded error's code, else 0; hasResult
  // tells whether either exists.
  virtual uint32_t GetResult(bool* hasResult = nullptr) const;
  // The errors recorded and not yet written, in order.
  virtual std::vector<TEOperError> GetErrors() const;
  // Takes the errors recorded (they count as written); outside an operation
  // the result goes with them.
  virtual std::vector<TEOperError> TakeErrors();

  // Writes the recorded errors into errList (after what it holds) and the
  // result into result when there is one.
  template <class ErrInfoReturn>
  void FillErrInfoReturn(ErrInfoReturn& out) {
    bool has = false;
    const uint32_t result = GetResult(&has);
    for (const TEOperError& e : TakeErrors()) {
      auto* item = out.errList.Append();
      item->strObjName = e.m_strObjName;
      item->errCode = static_cast<long long>(e.m_uCode);
      item->strOperDesc = e.m_strDesc;
    }
    if (has) *out.result.GetOrCreate() = static_cast<long long>(result);
  }
  // Records the error (code, text), makes its code the result and writes
  // both into the record.
  template <class ErrInfoReturn>
  void SetErrInfoReturn(ErrInfoReturn& out, uint32_t code, const std::string& text) {
    AddError(code, text);
    SetResult(code);
    FillErrInfoReturn(out);
  }

  // The same for the record whose result is mandatory and whose list is
  // OPTIONAL (created when there is an error to write); objID stays empty.
  template <class QErrInfoReturn>
  void FillQErrInfoReturn(QErrInfoReturn& out) {
    bool has = false;
    const uint32_t result = GetResult(&has);
    for (const TEOperError& e : TakeErrors()) {
      auto* item = out.errList.GetOrCreate()->Append();
      item->errCode = static_cast<int>(e.m_uCode);
      if (!e.m_strObjName.empty()) *item->objName.GetOrCreate() = e.m_strObjName;
      if (!e.m_strDesc.empty()) *item->strOperDesc.GetOrCreate() = e.m_strDesc;
    }
    if (has) out.result = static_cast<int>(result);
  }
  template <class QErrInfoReturn>
  void SetQErrInfoReturn(QErrInfoReturn& out, uint32_t code, const std::string& text) {
    AddError(code, text);
    SetResult(code);
    FillQErrInfoReturn(out);
  }
};

// Begins the log for a scope and ends it on every way out (nothing without a
// log).
class TEOperErrorLogGuard {
 public:
  TEOperErrorLogGuard() : m_log(TEOperErrorLogIF::Instance()) {
    if (m_log != nullptr) m_log->Begin();
  }
  ~TEOperErrorLogGuard() {
    if (m_log != nullptr) m_log->End();
  }
  TEOperErrorLogGuard(const TEOperErrorLogGuard&) = delete;
  TEOperErrorLogGuard& operator=(const TEOperErrorLogGuard&) = delete;
  TEOperErrorLogIF* Log() const { return m_log; }

 private:
  TEOperErrorLogIF* m_log;
};

}  // namespace VUDO_util
