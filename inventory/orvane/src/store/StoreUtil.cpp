/*
 * Sends trace text through one common routine: first to an optional observer, then to the module's
 * debug channel, the default channel or the plain trace, whichever is found first. Observer and
 * channel are atomics shared by all callers. The other helpers register the SQL catalogues, fetch
 * the database interface and reduce a statement's status to an int.
 */
#include "StoreUtil.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "DaoCatalogue.h"
#include "ModuleMgr.h"
#include "PlinthDb.h"
#include "VUDOTrace.h"

namespace orvane_store {

namespace {
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(dao::CataloguePathBesideModule(&g_catalogue,
                                                                                                     "sql/orvane.xml"));
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_tables(
    dao::CataloguePathBesideModule(&g_tables, "sql/orvane_tables.xml"));
}  // namespace

NMLDataBaseAccessIF* DbInterface() {
  uint64_t version = 0x02010101;
  // Null when the lookup gives nothing or an object of another type.
  return dynamic_cast<NMLDataBaseAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &version));
}

namespace {
std::atomic<TraceObserver> g_observer{nullptr};
}  // namespace

void SetTraceObserver(TraceObserver observer) { g_observer = observer; }

namespace {
// The module's channel, looked up on first use and kept; while the lookup
// gives none it is asked again at the next trace.
std::atomic<VUDO_util::TEDebugInterface*> g_channel{nullptr};

void TraceText(int level, const char* text) {
  if (TraceObserver o = g_observer.load()) o(text);
  VUDO_util::TEDebugInterface* dbg = g_channel.load();
  if (dbg == nullptr) {
    dbg = VUDO_util::GetDebugInterface("customer");
    g_channel.store(dbg);
  }
  // The default channel serves this call only and is not stored, so the next trace asks for the
  // module's own again.
  if (dbg == nullptr) {
    dbg = VUDO_util::GetDefaultDebugInterface();
    if (dbg != nullptr) dbg->Trace(3, "%s", "GetDebugInterface VUDO_util::GetDebugInterface customer return null");
  }
  // The text goes as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  if (dbg != nullptr)
    dbg->Trace(level, "%s", text);
  else
    VUDO_util::TETrace("%s", text);
}
}  // namespace

void Trace(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  // Longer text is cut to 4095 characters.
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  TraceText(1, buf);
}

void TraceAtLevel(int level, const char* text) { TraceText(level, text); }

void TraceLevel(int level, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  TraceText(level, buf);
}

void ImplementError(const std::string& what, int64_t code) {
  Trace("orvane [IMPLEMENT ERROR]%s, errCode(%d).\n", what.c_str(), static_cast<int>(code));
}

// The message is formatted here, then again with the prefix in Trace, so the 4095-character limit
// also covers prefix and code.
void ImplementErrorFmt(int64_t code, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ImplementError(buf, code);
}

int Code(const dao::CExecStatus& st, const char* context) {
  return static_cast<int>(Plinth::GetDBErrCode(st, context));
}

}  // namespace orvane_store
