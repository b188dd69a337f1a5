#pragma once
// Small pieces the query commands share: error entries of the two error-list
// answers, the managed-NE check of fibre ends, FDN texts into port indexes.

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "TEOperErrorLogIF.h"
#include "UtilMibLinkweave.h"
#include "asnglobal.h"
#include "qcommon.h"

namespace lwquery {

constexpr uint32_t kNoInterface = 0x42008101;
constexpr uint32_t kSomeFailed = 0x42008121;
constexpr uint32_t kNotFound = 0x4200812e;

// Appends one error entry (object name, code, empty description).
void AddError(AsnErrInfoReturn& out, const std::string& objName, uint32_t code);
void SetResult(AsnErrInfoReturn& out, uint32_t code);
void SetResult(qcommon::QAsnErrInfoReturn& out, uint32_t code);
// Sets the result through the operation's error log, which writes the errors
// recorded with it; without a log, the result alone.
void SetResult(VUDO_util::TEOperErrorLogIF* log, AsnErrInfoReturn& out, uint32_t code);
void SetResult(VUDO_util::TEOperErrorLogIF* log, qcommon::QAsnErrInfoReturn& out, uint32_t code);
// Records the code as an error with an empty object name through the
// operation's error log, makes it the result and writes both; without a log,
// the entry and the result directly.
void SetError(VUDO_util::TEOperErrorLogIF* log, AsnErrInfoReturn& out, uint32_t code);

// 0 when the current user manages every end key (ONE id when not 0, else
// NE id) of the fibres; the split's code, or 0x42005079 when some are not.
uint32_t CheckManagedEnds(const std::list<ns_utilmib::TELinkweave>& fibers);

// The port index of an FDN; an "LP" FDN gives an empty index (logged with
// the handler's name).
ns_utilmib::TNCPPortIndex PortIndexOfFdn(const std::string& fdn, const char* handler);

}  // namespace lwquery
