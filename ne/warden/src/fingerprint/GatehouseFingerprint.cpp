// The fingerprint resource: one device's SSH host-key fingerprints in
// tbl_SshFingerprint, registered, changed and read by REST clients.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "GatehouseRest.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "SshFingerprint.h"
#include "WardenCaller.h"
#include "udao.h"
#include "ZetoRestBody.h"

void SplitByChar(const std::string& text, std::vector<std::string>& out, char delim);

namespace GATEHOUSE_INIT {

const std::string kFingerprintPath = "/rest/gatehouse/v1/fingerprint";

namespace {

const char* kFile = "gatehouse_pubres";

LocationInfo Here(const char* fn) { return LocationInfo(kFile, fn, 0); }

constexpr uint64_t kNoDevice = 0xFFFFFFFFu;

dao::CParamValue Text(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }

// Looks a device up by id when the key has one, otherwise by address. A lookup without a match
// also returns 0: rec then holds the key asked for and the unset pair left by Clear, so callers
// test rec.pair.HasEither() to learn whether fingerprints were found.
int getFingerPrintByDB(const SshFingerprintDevKey& key, SshFingerprintRecord& rec) {
  rec.Clear();
  rec.key = key;
  dao::CSqlSession s;
  dao::CParamSet p;
  dao::CCursorTable r;
  if (key.HasDevId()) {
    p.Set("neid", dao::CParamValue(dao::CDbValue::Int(static_cast<int64_t>(key.DevID))));
    r.SetExecStatus(s.Select("CLI::GlobalDAO::selectFingerPrintById", p, r));
  } else {
    p.Set("hostname", Text(key.DevIP));
    r.SetExecStatus(s.Select("CLI::GlobalDAO::selectFingerPrintByIp", p, r));
  }
  const int code = static_cast<int>(Plinth::GetDBErrCode(r, nullptr));
  if (code != 0) {
    LogProcess::Error(static_cast<unsigned>(code), "sql get Fingerprint error", Here("getFingerPrintByDB"));
    return code;
  }
  // Just the first row is taken, even if an address has several. The extraction order has to
  // follow the select's columns: id, address, known fingerprint, new fingerprint.
  if (r.FetchNextRow()) {
    int64_t id = 0;
    r >> id >> rec.key.DevIP >> rec.pair.Fingerprint >> rec.pair.NewFingerprint;
    rec.key.DevID = static_cast<uint64_t>(id);
    Plinth::Trace("getFingerPrint %s succ %s", key.ToString().c_str(), rec.ToString().c_str());
  }
  return 0;
}

// Inserts without looking for an existing row; handleFingerPrintPostRequest does that first. The
// id is bound even when it is 0, which is how a device registered by address alone is stored.
int addFingerPrintByDB(const SshFingerprintDevKey& key, const SshFingerprintPair& pair) {
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("neid", dao::CParamValue(dao::CDbValue::Int(static_cast<int64_t>(key.DevID))));
  p.Set("hostname", Text(key.DevIP));
  p.Set("fingerprint", Text(pair.Fingerprint));
  p.Set("newfingerprint", Text(pair.NewFingerprint));
  const int code = static_cast<int>(Plinth::GetDBErrCode(s.ExecAnySql("CLI::GlobalDAO::addFingerprint", p), nullptr));
  if (code != 0) LogProcess::Error(static_cast<unsigned>(code), "sql add Fingerprint error", Here("addFingerPrintByDB"));
  return code;
}

// Builds the statement's name from the fingerprints given and the key used: a new fingerprint with
// an address and no id runs "CLI::GlobalDAO::updateNewFingerprintByIp". The names are looked up as
// text, so renaming one of the six statements shows up at run time, not when compiling.
int updFingerPrintByDB(const SshFingerprintDevKey& key, const SshFingerprintPair& pair) {
  if (!pair.HasEither()) return 0;
  const bool byId = key.HasDevId();
  const char* which = pair.HasBoth() ? "Fingerprints" : pair.HasFingerprint() ? "Fingerprint" : "NewFingerprint";
  const std::string name = std::string("CLI::GlobalDAO::update") + which + (byId ? "ById" : "ByIp");
  dao::CSqlSession s;
  dao::CParamSet p;
  if (byId)
    p.Set("neid", dao::CParamValue(dao::CDbValue::Int(static_cast<int64_t>(key.DevID))));
  else
    p.Set("hostname", Text(key.DevIP));
  // The parameters bound follow the same tests as the name, so a fingerprint that was not sent is
  // neither bound nor part of the chosen statement.
  if (pair.HasFingerprint()) p.Set("fingerprint", Text(pair.Fingerprint));
  if (pair.HasNewFingerprint()) p.Set("newfingerprint", Text(pair.NewFingerprint));
  const int code = static_cast<int>(Plinth::GetDBErrCode(s.ExecAnySql(name, p), nullptr));
  if (code != 0) LogProcess::Error(static_cast<unsigned>(code), "sql updt Fingerprint error", Here("updFingerPrintByDB"));
  return code;
}

// Fills the body of a 500 reply. `object` names the key field that was used, such as "DevID", not
// its value.
void Failure(Json::Value& out, int code, const std::string& object, const char* message) {
  out["errorcode"] = code;
  out["operateObject"] = object;
  out["message"] = message;
}

// Strips the given characters from both ends and leaves those inside. Text made of nothing else
// gives an empty string; without the early return, substr would throw on npos.
std::string Cut(const std::string& s, const char* chars) {
  const auto b = s.find_first_not_of(chars);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

// Splits the query at '&' and each word at its first '=', so "a=b=c" gives a the value "b=c". A
// word without '=' or with a blank name is traced and skipped, and the last of two equal names
// wins. A URI without '?' gives an empty map.
std::map<std::string, std::string> parseUrlParams(const std::string& uri) {
  std::map<std::string, std::string> out;
  const auto q = uri.find('?');
  if (q == std::string::npos) return out;
  std::vector<std::string> words;
  SplitByChar(uri.substr(q + 1), words, '&');
  for (const std::string& w : words) {
    const auto eq = w.find('=');
    const std::string name = eq == std::string::npos ? std::string() : Cut(w.substr(0, eq), " \t");
    if (name.empty()) {
      Plinth::Trace("strParam invalid %s", w.c_str());
      continue;
    }
    // Blanks go before quotes, otherwise a blank outside would hide the quote: " 'h1 ' " becomes
    // "h1 ", the blank inside the quotes being kept.
    out[name] = Cut(Cut(w.substr(eq + 1), " \t"), "'\"");
  }
  return out;
}

// Overwrites just the fields the URL names, so values already read from the body stay for the
// others.
void getFingerPrintKeyFromUrl(const std::string& uri, SshFingerprintDevKey& key) {
  auto params = parseUrlParams(uri);
  auto id = params.find("DevID");
  // A value that does not begin with a digit is no device: 0.
  if (id != params.end())
    key.DevID = !id->second.empty() && id->second[0] >= '0' && id->second[0] <= '9'
                    ? std::strtoull(id->second.c_str(), nullptr, 10)
                    : 0;
  auto ip = params.find("DevIP");
  if (ip != params.end()) key.DevIP = ip->second;
}

template <class F>
void Member(const Json::Value& q, const char* name, F read) {
  // isMember raises an error in JsonCpp on a value that is neither an object nor null, such as an
  // array body, hence the isObject test first. An absent member leaves its target as it was.
  if (!q.isObject() || !q.isMember(name)) return;
  ns_mantlekit::GuardedJsonRead(name, Here("handleFingerPrintRequest"), [&] { read(q[name]); });
}

// Both DevicesOf and handleFingerPrintRequest read the body through here, so the device whose
// right is checked is the device that gets written; a separate reading in either could let the two
// differ. A DevID of -5 is held as 18446744073709551611 and cast back to -5 when it is bound to a
// statement.
void ReadKeyAndPair(const Json::Value& q, SshFingerprintDevKey& key, SshFingerprintPair& pair) {
  // A 32-bit signed id, widened with its sign as the table's column holds it.
  Member(q, "DevID", [&](const Json::Value& v) { key.DevID = static_cast<uint64_t>(static_cast<int64_t>(v.asInt())); });
  Member(q, "DevIP", [&](const Json::Value& v) { key.DevIP = v.asString(); });
  Member(q, "Fingerprint", [&](const Json::Value& v) { pair.Fingerprint = v.asString(); });
  Member(q, "NewFingerprint", [&](const Json::Value& v) { pair.NewFingerprint = v.asString(); });
}

// The devices a write touches: the one it names, else (a change by address)
// the devices of every stored row of that address; none when neither is
// known (a row of no device). When the rows cannot be read, a device no user
// manages stands for them: a user is refused, a server's change then meets
// the database's failure.
std::set<uint64_t> DevicesOf(const std::string& method, const Json::Value& q) {
  SshFingerprintDevKey key;
  SshFingerprintPair pair;
  ReadKeyAndPair(q, key, pair);
  // An id settles the matter without a query, just as updFingerPrintByDB prefers the id over the
  // address.
  if (key.HasDevId()) return {key.DevID};
  std::set<uint64_t> out;
  if (method != "PUT" || !key.HasDevIp()) return out;
  dao::CSqlSession s;
  dao::CParamSet p;
  dao::CCursorTable r;
  p.Set("hostname", Text(key.DevIP));
  r.SetExecStatus(s.Select("CLI::GlobalDAO::selectFingerPrintByIp", p, r));
  if (Plinth::GetDBErrCode(r, nullptr) != 0) return {kNoDevice};
  while (r.FetchNextRow()) {
    int64_t id = 0;
    std::string ip, known, pending;
    r >> id >> ip >> known >> pending;
    // Ids are narrowed to 32 bits, the form kNoDevice has as well. Rows with id 0 belong to no
    // device and add nothing; the set merges repeated ids.
    if (id != 0) out.insert(static_cast<uint32_t>(id));
  }
  return out;
}

// Needs the address and both fingerprints; the id is optional. Registering a device that already
// has a fingerprint answers 200 and leaves the stored values alone, so a repeated request does no
// harm and a change has to come as a PUT.
int handleFingerPrintPostRequest(const SshFingerprintDevKey& key, const SshFingerprintPair& pair, Json::Value& r) {
  if (!key.HasDevIp() || !pair.HasBoth()) {
    Plinth::Trace("add FingerPrint invalid %s, %s", key.ToString().c_str(), pair.ToString().c_str());
    return 400;
  }
  SshFingerprintRecord rec;
  int code = getFingerPrintByDB(key, rec);
  if (code != 0) {
    Failure(r, code, "DevID&DevIP", "Fingerprint Regist failed");
    return 500;
  }
  if (rec.pair.HasEither()) {
    LogProcess::Info("FingerPrint is exist, " + rec.ToString(), Here("handleFingerPrintPostRequest"));
    return 200;
  }
  code = addFingerPrintByDB(key, pair);
  if (code != 0) {
    Failure(r, code, "DevID&DevIP", "Fingerprint Regist failed");
    return 500;
  }
  return 200;
}

// Needs an id or address and at least one fingerprint. A 400 leaves `r` untouched; a database
// failure fills it, naming the key field the update went by.
int handleFingerPrintPutRequest(const SshFingerprintDevKey& key, const SshFingerprintPair& pair, Json::Value& r) {
  if (!key.HasDevIdOrIp() || !pair.HasEither()) {
    Plinth::Trace("upd FingerPrint invalid %s, %s", key.ToString().c_str(), pair.ToString().c_str());
    return 400;
  }
  const int code = updFingerPrintByDB(key, pair);
  if (code == 0) return 200;
  Failure(r, code, key.KeyName(), "Fingerprint update with type failed");
  return 500;
}

int handleFingerPrintGetRequest(const SshFingerprintDevKey& key, Json::Value& r) {
  if (!key.HasDevIdOrIp()) {
    Plinth::Trace("get FingerPrint invalid %s", key.ToString().c_str());
    return 400;
  }
  SshFingerprintRecord rec;
  const int code = getFingerPrintByDB(key, rec);
  if (code != 0) {
    Failure(r, code, key.KeyName(), "Fingerprint get failed");
    return 500;
  }
  // The lookup returns 0 with or without a row, so this test is what turns "nothing found" into a
  // 404.
  if (!rec.pair.HasEither()) return 404;
  r["DevID"] = Json::UInt64(rec.key.DevID);
  r["DevIP"] = rec.key.DevIP;
  r["Fingerprint"] = rec.pair.Fingerprint;
  r["NewFingerprint"] = rec.pair.NewFingerprint;
  return 200;
}

// Returns the HTTP status and leaves the body in `r`; nothing is sent from here. The key and pair
// start from their defaults and take what the JSON gives.
int handleFingerPrintRequest(const std::string& method, const std::string& uri, const Json::Value& q, Json::Value& r) {
  SshFingerprintDevKey key;
  SshFingerprintPair pair;
  ReadKeyAndPair(q, key, pair);
  if (method == "POST") return handleFingerPrintPostRequest(key, pair, r);
  if (method == "PUT") return handleFingerPrintPutRequest(key, pair, r);
  if (method == "GET") {
    // Runs after the body was read, so a DevID or DevIP in the URL wins over the same field in the
    // JSON.
    getFingerPrintKeyFromUrl(uri, key);
    return handleFingerPrintGetRequest(key, r);
  }
  if (method == "DELETE") {
    r["errorcode"] = -1;
    r["message"] = "Fingerprint delete not impled";
    return 501;
  }
  return 200;
}

// Serves one request in a fixed order: read and parse the body, check the caller for writes, do
// the work, send the reply, log the write. The check needs the parsed body, because the devices
// concerned are named there.
class GatehouseFingerPrintHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Plinth::Trace("[GatehouseFingerPrintHandler] info:%s, %s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
                  req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    rsp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    // Stays null unless a step fills it, and is then sent as the text null, as with a 400 for
    // missing fields.
    Json::Value result;  // null
    const std::string body = ZetoRestBodyText(req);
    Json::Value q;
    if (!body.empty()) {
      LogProcess::Info("FingerPrint : " + body, Here("handleRequest"));
      if (JsonUtils::ParseToJson(q, body) != 0) {
        LogProcess::Error(0xFFFFFFFFu, "[GatehouseFingerPrintHandler]failed to parse req json data.",
                          Here("handleRequest"));
        result["message"] = "failed to parse req json data.";
        // Processing goes on with an empty request: a POST or PUT then lacks its fields and ends
        // as 400 with this message, while a GET can still take its key from the URL.
        q = Json::Value();
      }
    }
    // Registering and changing a device's fingerprints needs the right of
    // the fingerprint records and that device; reading is served to every
    // caller.
    const std::string method = req.getMethod();
    const bool write = method == "POST" || method == "PUT";
    // Because && stops early, DevicesOf and its possible query run for writes alone. On a refusal
    // the handler returns without sending, leaving the answer to RestCallerServed, and writes no
    // operation log itself.
    if (write && !Warden::RestCallerServed(req, rsp, Warden::kCmdSaveFingerprintRight, ns_satchel::CallerNeed::kRight,
                                           "GatehouseFingerPrintHandler", DevicesOf(method, q)))
      return;
    int status = 0;
    // A prefix comparison, so a query string after the path is accepted; a URI shorter than the
    // path compares unequal.
    if (req.getURI().compare(0, kFingerprintPath.size(), kFingerprintPath) == 0) {
      status = handleFingerPrintRequest(method, req.getURI(), q, result);
    } else {
      Plinth::Trace("[GatehouseFingerPrintHandler] invalid url!");
      status = 500;
    }
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    std::ostream& out = rsp.send();
    out << result.toStyledString();
    // Comes last so that rsp already carries the final status, for failed writes as well as
    // successful ones.
    if (write) Warden::WriteRestOperationLog(req, rsp);
  }
};

}  // namespace

Poco::Net::HTTPRequestHandler* GatehouseFingerPrintHandlerFactory::CreateHandler() {
  return new GatehouseFingerPrintHandler();
}

}  // namespace GATEHOUSE_INIT
