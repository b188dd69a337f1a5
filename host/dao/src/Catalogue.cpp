// The statement catalogue: named statements, procedures and settings read
// from the XML files libraries register when they are loaded.

#include <dlfcn.h>
#include <expat.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "DaoCatalogue.h"
#include "DaoInternal.h"
#include "ZetoHostLog.h"

namespace impl_dao {
namespace {

// Expat callbacks gather one catalogue's definitions in a parse state private to the call, and
// these are merged into a process-wide registry only if the whole text was free of errors, so a
// rejected catalogue adds nothing. The merge holds the registry's mutex exclusively while lookups
// share it. The first definition of a name wins over later ones. Loading by file path wraps
// loading by text and skips files already loaded; the constructors at the end run that load and
// log its failure.
struct CRegistry {
  std::shared_mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const CStatementDef>> statements;
  std::unordered_map<std::string, std::shared_ptr<const CProcedureDef>> procedures;
  std::map<std::string, std::string> settings;
  std::set<std::string> files;
};

CRegistry& Registry() {
  // Never deleted, so lookups made while other static objects are being destroyed still find a
  // live registry. Being a function-local static, it is also ready for loads that run during
  // static initialisation.
  static CRegistry* r = new CRegistry();  // lives to the very end of the process
  return *r;
}

struct CParseState {
  std::string origin;
  std::string error;
  std::vector<CStatementDef> statements;
  std::vector<CProcedureDef> procedures;
  std::vector<std::pair<std::string, std::string>> settings;
  // The open elements, innermost last; its back is the parent of the element about to start.
  std::vector<std::string> stack;
  // Character data since the last start or end tag, since both handlers clear it.
  std::string text;
  bool sawRoot = false;
  XML_Parser parser = nullptr;

  // Only the first error is kept, as later ones are often its consequences; parsing itself goes
  // on. The line number comes from the parser, so this must be called before the parser is freed.
  void Fail(const std::string& what) {
    if (error.empty()) error = origin + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + what;
  }
};

// Expat passes names and values alternately in one null-terminated array, hence the step of two.
const char* Attr(const char** attrs, const char* name) {
  for (int i = 0; attrs[i] != nullptr; i += 2)
    if (strcmp(attrs[i], name) == 0) return attrs[i + 1];
  return nullptr;
}

// A missing attribute and an empty one look the same to the caller; settings use Attr instead
// because they must tell them apart.
std::string AttrS(const char** attrs, const char* name) {
  const char* v = Attr(attrs, name);
  return v != nullptr ? v : "";
}

void OnStart(void* data, const char* el, const char** attrs) {
  auto* st = static_cast<CParseState*>(data);
  std::string e = el;
  std::string parent = st->stack.empty() ? "" : st->stack.back();
  st->stack.push_back(e);
  st->text.clear();
  if (parent.empty()) {
    if (e != "udao") st->Fail("the root element must be <udao>");
    st->sawRoot = true;
    return;
  }
  if (parent == "udao" && e == "statement") {
    CStatementDef d;
    d.name = AttrS(attrs, "name");
    d.wrap = AttrS(attrs, "wrap");
    d.table = AttrS(attrs, "table");
    d.key = AttrS(attrs, "key");
    d.identity = AttrS(attrs, "identity");
    d.columns = AttrS(attrs, "columns");
    d.where = AttrS(attrs, "where");
    d.join = AttrS(attrs, "join");
    d.origin = st->origin;
    if (d.name.empty()) st->Fail("a statement without a name");
    if (!d.wrap.empty() && d.wrap != "insert" && d.wrap != "update" && d.wrap != "delete" && d.wrap != "select")
      st->Fail("statement " + d.name + ": wrap must be insert, update, delete or select");
    if (!d.wrap.empty() && !IsPlainName(d.table)) st->Fail("statement " + d.name + ": wrap needs a table name");
    if (!d.join.empty() && (d.join != "caller" || !d.wrap.empty()))
      st->Fail("statement " + d.name + ": join must be \"caller\", without wrap");
    // Stored even after a failure, so that OnEnd's back() is the statement being closed and not an
    // earlier one.
    st->statements.push_back(d);
  } else if (parent == "udao" && e == "procedure") {
    CProcedureDef p;
    p.name = AttrS(attrs, "name");
    p.origin = st->origin;
    if (p.name.empty()) st->Fail("a procedure without a name");
    st->procedures.push_back(p);
  } else if (parent == "procedure" && e == "sql") {
  } else if (parent == "udao" && e == "setting") {
    const char* n = Attr(attrs, "name");
    const char* v = Attr(attrs, "value");
    if (n == nullptr || v == nullptr)
      st->Fail("a setting needs name and value");
    else
      st->settings.emplace_back(n, v);
  } else {
    st->Fail("unexpected element <" + e + "> in <" + parent + ">");
  }
}

void OnEnd(void* data, const char* el) {
  auto* st = static_cast<CParseState*>(data);
  std::string e = el;
  // Popped first, so that the back of the stack is then the parent of the element that ends.
  st->stack.pop_back();
  std::string parent = st->stack.empty() ? "" : st->stack.back();
  if (parent == "udao" && e == "statement" && !st->statements.empty()) {
    auto& d = st->statements.back();
    d.sql = st->text;
    // A statement has exactly one source: its own text, or wrap or join. Whitespace counts as no
    // text, so a wrap="insert" element whose body is just a line break is accepted.
    bool blank = d.sql.find_first_not_of(" \t\r\n") == std::string::npos;
    if (d.wrap.empty() && d.join.empty() && blank) st->Fail("statement " + d.name + " has no text");
    if ((!d.wrap.empty() || !d.join.empty()) && !blank)
      st->Fail("statement " + d.name + " has both " + (d.wrap.empty() ? "join" : "wrap") + " and a text");
  } else if (parent == "procedure" && e == "sql" && !st->procedures.empty()) {
    // Each <sql> element adds one statement, kept in document order.
    st->procedures.back().statements.push_back(st->text);
  }
  st->text.clear();
}

// Expat may deliver one run of text in several pieces, without a terminating zero, so the pieces
// are appended by length.
void OnText(void* data, const char* s, int len) { static_cast<CParseState*>(data)->text.append(s, len); }

}  // namespace

// The returned pointer shares ownership, so the definition stays valid after the lock is released.
std::shared_ptr<const CStatementDef> FindStatement(const std::string& name) {
  auto& r = Registry();
  std::shared_lock<std::shared_mutex> lock(r.mutex);
  auto it = r.statements.find(name);
  return it == r.statements.end() ? nullptr : it->second;
}

std::shared_ptr<const CProcedureDef> FindProcedure(const std::string& name) {
  auto& r = Registry();
  std::shared_lock<std::shared_mutex> lock(r.mutex);
  auto it = r.procedures.find(name);
  if (it != r.procedures.end()) return it->second;
  // "db..p", "db.p", "db.dbo.p": the procedure's own name.
  size_t dot = name.rfind('.');
  // The full name is tried first, then what follows the last dot: "shop.dbo.get_x" finds "get_x".
  if (dot != std::string::npos) {
    it = r.procedures.find(name.substr(dot + 1));
    if (it != r.procedures.end()) return it->second;
  }
  return nullptr;
}

// When the setting is absent, value is left as it was.
bool FindCatalogueSetting(const std::string& name, std::string& value) {
  auto& r = Registry();
  std::shared_lock<std::shared_mutex> lock(r.mutex);
  auto it = r.settings.find(name);
  if (it == r.settings.end()) return false;
  value = it->second;
  return true;
}

}  // namespace impl_dao

namespace dao {

int LoadCatalogueText(const std::string& xml, const std::string& origin, std::string& error) {
  using namespace impl_dao;
  CParseState st;
  st.origin = origin;
  XML_Parser p = XML_ParserCreate("UTF-8");
  // Set before parsing starts, because Fail asks this parser for the line number.
  st.parser = p;
  XML_SetUserData(p, &st);
  XML_SetElementHandler(p, OnStart, OnEnd);
  XML_SetCharacterDataHandler(p, OnText);
  // The final 1 marks this as the whole document, so an element left open is an error.
  if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR) {
    st.Fail(XML_ErrorString(XML_GetErrorCode(p)));
  }
  XML_ParserFree(p);
  if (st.error.empty() && !st.sawRoot) st.error = origin + ": empty catalogue";
  if (!st.error.empty()) {
    error = st.error;
    return 1;
  }
  auto& r = Registry();
  // Taken only after parsing, so lookups never wait for the XML work.
  std::unique_lock<std::shared_mutex> lock(r.mutex);
  for (auto& d : st.statements) {
    auto it = r.statements.find(d.name);
    if (it != r.statements.end()) {
      ZetoHostLog(ZETO_HLOG_WARN, "dao", "statement %s of %s is already defined by %s; the first one stays",
                  d.name.c_str(), origin.c_str(), it->second->origin.c_str());
      continue;
    }
    // Copied first: moving d empties d.name, which could otherwise leave the entry under an empty
    // key.
    std::string name = d.name;
    r.statements.emplace(name, std::make_shared<const CStatementDef>(std::move(d)));
  }
  for (auto& pdef : st.procedures) {
    if (r.procedures.count(pdef.name) != 0) {
      ZetoHostLog(ZETO_HLOG_WARN, "dao", "procedure %s of %s is already defined; the first one stays",
                  pdef.name.c_str(), origin.c_str());
      continue;
    }
    std::string name = pdef.name;
    r.procedures.emplace(name, std::make_shared<const CProcedureDef>(std::move(pdef)));
  }
  // emplace keeps an existing value, so the first setting stays, here without a warning.
  for (auto& s : st.settings) r.settings.emplace(s.first, s.second);
  return 0;
}

// Answers 0 when loaded now or earlier, 1 for a bad catalogue and 2 for an unreadable file.
int LoadCatalogueFile(const std::string& path, std::string& error) {
  // One file by whatever path it is named ("lib//../lib/sql/x.xml" from a
  // library beside its plug-in, "lib/sql/x.xml" from a folder scan): known by
  // its resolved path.
  char resolved[PATH_MAX];
  const std::string key = realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
  {
    auto& r = impl_dao::Registry();
    std::shared_lock<std::shared_mutex> lock(r.mutex);
    // The shared lock ends with this block; LoadCatalogueText locks the same mutex exclusively and
    // would deadlock if it were still held.
    if (r.files.count(key) != 0) return 0;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the catalogue " + path;
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  int rc = LoadCatalogueText(ss.str(), path, error);
  if (rc == 0) {
    auto& r = impl_dao::Registry();
    std::unique_lock<std::shared_mutex> lock(r.mutex);
    // Recorded only on success, so a file that failed can be tried again.
    r.files.insert(key);
  }
  return rc;
}

bool HasStatement(const std::string& name) { return impl_dao::FindStatement(name) != nullptr; }

CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule(
    const std::string& path) {
  if (path.empty()) return;
  std::string error;
  m_result = LoadCatalogueFile(path, error);
  if (m_result != 0) ZetoHostLog(ZETO_HLOG_ERROR, "dao", "%s", error.c_str());
}

// A null path becomes an empty one, which loads nothing.
CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule(
    const char* path)
    : CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule(std::string(path != nullptr ? path : "")) {}

// The anchor is an address inside the library: for one in /opt/app/lib/libx.so, "sql/x.xml" gives
// /opt/app/lib/sql/x.xml. If the address belongs to no loaded module, the relative path is
// returned unchanged.
std::string CataloguePathBesideModule(const void* anchor, const std::string& relative) {
  Dl_info info{};
  if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return relative;
  std::string lib = info.dli_fname;
  size_t slash = lib.rfind('/');
  std::string dir = slash == std::string::npos ? "." : lib.substr(0, slash);
  return dir + "/" + relative;
}

}  // namespace dao
