// NE access-control rules on the management-centre database; every value is
// a bound parameter of a catalogue statement (sql/zetosec.xml).
#include "NeAcl.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "ZetoHostLog.h"
#include "udao.h"

namespace {

const char* const kComp = "acl";
const char* const kDb = "MCDB";
// Limits both a single range and the whole list: 1-4096 passes, since 4096 - 1 is 4095, and 1-4097
// is refused.
constexpr size_t kMaxPorts = 4096;

using Params = std::map<std::string, dao::CDbValue>;

// Only the verdict is used. The parsed bytes are dropped, and the statements are bound to the
// address text as the caller gave it.
bool ValidIp(const std::string& ip) {
  unsigned char buf[16];
  return inet_pton(AF_INET, ip.c_str(), buf) == 1 || inet_pton(AF_INET6, ip.c_str(), buf) == 1;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Five digits at most keep atoi from overflowing. 99999 gets that far and then fails the range
// test.
bool Port(const std::string& s, int& out) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::atoi(s.c_str());
  return out >= 1 && out <= 65535;
}

int Check(const dao::CExecStatus& st, const char* what) {
  if (st.IsOK()) return 0;
  ZetoHostLog(ZETO_HLOG_ERROR, kComp, "management-centre database: %s failed (0x%llX): %s", what,
              static_cast<unsigned long long>(st.GetErrCode()), st.GetErrMsg().c_str());
  return NEACL_ERR_STORE;
}

// Runs the create-table statement on each open, so the reads and changes that follow can count on
// the table.
int Open(dao::CSqlSession& s) {
  if (!s.GetConnectStatus().IsOK()) {
    // A server that is away is logged by the data access, once.
    if (!s.ServerAway())
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot reach the management-centre database: %s",
                  s.GetConnectStatus().GetErrMsg().c_str());
    return NEACL_ERR_STORE;
  }
  return Check(s.ExecAnySql("ZetoSecDAO::NeAclCreateTable__ExecSql", dao::no_param), "make the ACL table");
}

// Adds to the set without clearing it, so callers pass an empty one.
int Read(dao::CSqlSession& s, const std::string& ip, std::set<int>& open) {
  dao::CCursorTable c;
  int rc = Check(s.Select("ZetoSecDAO::NeAclGetPorts__ExecSql", Params{{"neIP", dao::CDbValue::Text(ip)}}, c),
                 "read ACL rules");
  if (rc != 0) return rc;
  while (c.FetchNextRow()) open.insert(static_cast<int>(c.GetValue(0).AsInt64()));
  return 0;
}

// Adds (add true) or removes the listed ports of the address in one
// transaction.
int Change(const std::string& ip, const std::string& portList, bool add) {
  // The address and the list are checked before a session is opened, so bad input never reaches
  // the database.
  if (!ValidIp(ip)) return NEACL_ERR_BAD_IP;
  std::vector<int> ports;
  if (int rc = ParseAclPortList(portList, ports); rc != 0) return rc;
  dao::CSqlSession s(kDb);
  int rc = Open(s);
  if (rc != 0) return rc;
  std::set<int> open;
  if ((rc = Read(s, ip, open)) != 0) return rc;
  std::vector<int> todo;
  // Keeps only the ports whose state has to change. With 80 open and the list 80,443, adding
  // leaves 443 to do and removing leaves 80.
  for (int p : ports)
    if ((open.count(p) != 0) != add) todo.push_back(p);
  // Removing ports when none of them is open is an error, while adding ports that are all open
  // already succeeds without a transaction.
  if (!add && todo.empty()) return NEACL_ERR_NOT_FOUND;
  if (todo.empty()) return 0;
  if ((rc = Check(s.BeginTransaction(), "begin")) != 0) return rc;
  for (int p : todo) {
    const Params q{{"neIP", dao::CDbValue::Text(ip)}, {"port", dao::CDbValue::Int(p)}};
    rc = add ? Check(s.Insert("ZetoSecDAO::NeAclAddPort__ExecSql", q), "add an ACL rule")
             : Check(s.ExecAnySql("ZetoSecDAO::NeAclDelPort__ExecSql", q), "delete an ACL rule");
    // The first failing port undoes the ones before it, so the rules change for the whole list or
    // not at all.
    if (rc != 0) {
      s.Rollback();
      return rc;
    }
  }
  if ((rc = Check(s.Commit(), "commit")) != 0) return rc;
  ZetoHostLog(ZETO_HLOG_INFO, kComp, "%s %zu port(s) of %s", add ? "opened" : "closed", todo.size(), ip.c_str());
  return 0;
}

}  // namespace

// Gives the ports in ascending order without duplicates: "443, 80-82,81" becomes 80, 81, 82, 443.
// On an error the output stays empty, as it is filled only at the end.
int ParseAclPortList(const std::string& portList, std::vector<int>& ports) {
  ports.clear();
  std::set<int> all;
  size_t start = 0;
  // The test includes the end position so that an empty list or a trailing comma yields an empty
  // item, which Port refuses. After the last item, start is one past the size and the loop ends.
  while (start <= portList.size()) {
    size_t comma = portList.find(',', start);
    if (comma == std::string::npos) comma = portList.size();
    const std::string item = Trim(portList.substr(start, comma - start));
    const size_t dash = item.find('-');
    int lo = 0, hi = 0;
    if (dash == std::string::npos) {
      if (!Port(item, lo)) return NEACL_ERR_BAD_PORTS;
      hi = lo;
    } else if (!Port(Trim(item.substr(0, dash)), lo) || !Port(Trim(item.substr(dash + 1)), hi) || hi < lo) {
      return NEACL_ERR_BAD_PORTS;
    }
    // Stands before the insert loop to bound its work; the later size test bounds the sum of
    // several ranges.
    if (static_cast<size_t>(hi - lo) >= kMaxPorts) return NEACL_ERR_BAD_PORTS;
    for (int p = lo; p <= hi; ++p) all.insert(p);
    if (all.size() > kMaxPorts) return NEACL_ERR_BAD_PORTS;
    start = comma + 1;
  }
  ports.assign(all.begin(), all.end());
  return 0;
}

int add_ACL_ne_rule(const std::string& ip, const std::string& portList) { return Change(ip, portList, true); }

int del_ACL_ne_rule(const std::string& ip, const std::string& portList) { return Change(ip, portList, false); }

// The ports are cleared first, so a failure leaves an empty list. No rules for a valid address is
// a success with an empty list.
int get_ACL_ne_rules(const std::string& ip, std::vector<int>& ports) {
  ports.clear();
  if (!ValidIp(ip)) return NEACL_ERR_BAD_IP;
  dao::CSqlSession s(kDb);
  int rc = Open(s);
  if (rc != 0) return rc;
  std::set<int> open;
  if ((rc = Read(s, ip, open)) != 0) return rc;
  ports.assign(open.begin(), open.end());
  return 0;
}
