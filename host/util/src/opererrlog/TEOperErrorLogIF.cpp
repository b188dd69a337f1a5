/*
 * Collects the errors and the result of an operation in one record per thread, so no lock is
 * needed and threads do not see each other's errors. Begin and End may nest; the outermost pair
 * starts and ends the record. Errors have to be read before the last End, which discards them. The
 * record belongs to the thread, not to the log object, so replacing the instance does not lose it.
 */
#include "TEOperErrorLogIF.h"

#include <atomic>

#include "VUDOTrace.h"

namespace VUDO_util {

namespace {

// Errors kept per operation; a command that fails on more objects keeps the
// first ones and says how many it dropped.
constexpr size_t kMaxErrors = 100000;

struct ThreadLog {
  int depth = 0;
  std::vector<TEOperError> errors;
  size_t dropped = 0;
  bool hasResult = false;
  uint32_t result = 0;
  uint32_t firstCode = 0;
  bool hasFirst = false;

  void Reset() {
    errors.clear();
    // clear alone keeps the memory, and a long-lived thread would hold on to it after an operation
    // with many errors.
    errors.shrink_to_fit();
    dropped = 0;
    hasResult = hasFirst = false;
    result = firstCode = 0;
  }
};

ThreadLog& Mine() {
  thread_local ThreadLog log;
  return log;
}

TEOperErrorLogIF& Default() {
  static TEOperErrorLogIF log;
  return log;
}

std::atomic<TEOperErrorLogIF*>& Current() {
  static std::atomic<TEOperErrorLogIF*> current{&Default()};
  return current;
}

}  // namespace

TEOperErrorLogIF* TEOperErrorLogIF::Instance() { return Current().load(); }

// The log that was in use is returned, not deleted.
TEOperErrorLogIF* TEOperErrorLogIF::SetInstance(TEOperErrorLogIF* log) { return Current().exchange(log); }

void TEOperErrorLogIF::Begin() {
  ThreadLog& t = Mine();
  if (t.depth++ == 0) t.Reset();
}

void TEOperErrorLogIF::End() {
  ThreadLog& t = Mine();
  // An End without a Begin is ignored, so depth cannot drop below 0.
  if (t.depth == 0) return;
  if (--t.depth > 0) return;
  if (t.dropped != 0) TETrace("[TEOperErrorLogIF] %zu errors beyond %zu were not kept", t.dropped, kMaxErrors);
  t.Reset();
}

bool TEOperErrorLogIF::InOperation() const { return Mine().depth > 0; }

void TEOperErrorLogIF::AddError(uint32_t code, const std::string& objName, const std::string& desc) {
  ThreadLog& t = Mine();
  // Kept apart from the list, so GetResult still has a code after TakeErrors has emptied the list
  // in mid-operation.
  if (!t.hasFirst) {
    t.hasFirst = true;
    t.firstCode = code;
  }
  if (t.errors.size() >= kMaxErrors) {
    ++t.dropped;
    return;
  }
  t.errors.push_back(TEOperError{code, objName, desc});
}

void TEOperErrorLogIF::SetResult(uint32_t code) {
  ThreadLog& t = Mine();
  t.hasResult = true;
  t.result = code;
}

uint32_t TEOperErrorLogIF::GetResult(bool* hasResult) const {
  const ThreadLog& t = Mine();
  if (hasResult != nullptr) *hasResult = t.hasResult || t.hasFirst;
  // An explicit result wins over the first error: after errors 5 and 7 the answer is 5, and after
  // SetResult(0) it is 0.
  if (t.hasResult) return t.result;
  return t.hasFirst ? t.firstCode : 0;
}

std::vector<TEOperError> TEOperErrorLogIF::GetErrors() const { return Mine().errors; }

std::vector<TEOperError> TEOperErrorLogIF::TakeErrors() {
  ThreadLog& t = Mine();
  std::vector<TEOperError> out;
  out.swap(t.errors);
  // Outside an operation nothing outlives the record it was written into.
  if (t.depth == 0) t.Reset();
  return out;
}

}  // namespace VUDO_util
