// The link bodies of the restconf link resources, member by member: every
// member of a link is checked, each failure adds its own error entry.

#include <Poco/Net/HTTPServerRequest.h>

#include <sstream>

#include "FiberConstText.h"
#include "FiberDebug.h"
#include "FiberEnumMaps.h"
#include "FiberNbiRest.h"
#include "PlinthText.h"

namespace VUDO_fiber {

namespace {

// The upper bounds are themselves allowed and the lower bound is 0, see InRange. kMaxLatency also
// keeps the later multiplication by 1000 in FillFiberFromLink within 32 bits, so the two belong
// together.
constexpr double kMaxLength = 4294967.295;
constexpr double kMaxLoss = 100000;
constexpr double kMaxLatency = 2147483.647;
constexpr size_t kMaxName = 256;  // a name must be shorter
constexpr size_t kMaxRemark = 255;
constexpr size_t kMaxUserLabel = 64;

// Adds an input error whose message is the language text of key with detail directly behind it, so
// such a text must read well with a value at its end.
void Add(NbiErrors& errors, const std::string& para, const std::string& key, const std::string& detail) {
  AddNbiError(errors, para, NBI_ERR_CODE_INPUT, GetResStrOrKey(key) + detail);
}

// The upper bound as an output stream prints a double by default.
std::string Bound(double v) {
  std::ostringstream s;
  // The default precision is six significant digits, so the length bound 4294967.295 appears as
  // 4.29497e+06 while the loss bound appears as 100000.
  s << v;
  return s.str();
}

bool InRange(double v, double high) { return v >= 0 && v <= high; }

}  // namespace

bool parseOneDoubleAttr(const Json::Value& req, const std::string& name, double& out, bool required,
                        NbiErrors& errors) {
  // An absent optional member is a success that leaves out untouched, and an absent required one a
  // failure whose error the presence check has added. That is why the return value is the opposite
  // of required.
  if (!CheckNbiAttrPresent(req, name, required, errors)) return !required;
  const Json::Value& v = req[name];
  // The extra test for bool is needed because older jsoncpp releases count true and false as
  // numbers.
  if (!v.isNumeric() || v.isBool()) {
    FiberTrace(1, "[parseOneStringAttr]attr:%s isn't double.", name.c_str());
    Add(errors, name, "fibernbi.para_type_should_be", "double");
    return false;
  }
  out = v.asDouble();
  return true;
}

bool parseOneIntAttr(const Json::Value& req, const std::string& name, int& out, bool required, NbiErrors& errors) {
  if (!CheckNbiAttrPresent(req, name, required, errors)) return !required;
  const Json::Value& v = req[name];
  // isInt also accepts a number written as 5.0, but refuses 5.5 and values outside the range of
  // int.
  if (!v.isInt() || v.isBool()) {
    FiberTrace(1, "[parseOneStringAttr]attr:%s isn't int.", name.c_str());
    Add(errors, name, "fibernbi.para_type_should_be", "int");
    return false;
  }
  out = v.asInt();
  return true;
}

namespace {

// Reads into a local copy and stores it only after the range check, so a refused value never
// reaches the link. The typeTrace text must hold exactly one integer placeholder.
bool ParseRanged(const Json::Value& req, NbiMember<double>& member, bool required, double high, const char* key,
                 const char* typeTrace, NbiErrors& errors) {
  // An absent optional member keeps its "not given" value.
  if (!required && !(req.isObject() && req.isMember(member.key))) return true;
  double v = member.value;
  if (!parseOneDoubleAttr(req, member.key, v, required, errors)) {
    // The trace needs a value to show, so it is written only when the member exists; one that is
    // no number is shown as 0.
    if (req.isObject() && req.isMember(member.key))
      FiberTrace(1, typeTrace, req[member.key].isNumeric() ? static_cast<int>(req[member.key].asDouble()) : 0);
    return false;
  }
  if (!InRange(v, high)) {
    FiberTrace(1, "%s", GetResStrOrKey(key).c_str());
    // The error ends with the bound as printed by Bound, so the client sees the limit and not the
    // value it sent.
    Add(errors, member.key, key, Bound(high));
    return false;
  }
  member.value = v;
  return true;
}

}  // namespace

bool parseLength(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors) {
  return ParseRanged(req, link.length, required, kMaxLength, "fibernbi.length_range_exceed",
                     "[parseLength]Invalid length: %d.", errors);
}

bool parseDesignedLoss(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors) {
  return ParseRanged(req, link.designPowerLoss, required, kMaxLoss, "fibernbi.designed_loss_range_exceed",
                     "[parseLength]Invalid length: %d.", errors);
}

bool parseLatency(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors) {
  return ParseRanged(req, link.latency, required, kMaxLatency, "fibernbi.latency_range_exceed",
                     "[latency]Invalid lantency: %d.", errors);
}

bool parseRemark(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors) {
  // Starting from the current value lets an absent optional remark pass through and be stored back
  // unchanged.
  std::string text = link.remark.value;
  if (!parseOneStringAttr(req, link.remark.key, text, required, errors)) {
    FiberTrace(1, "[parseResId]Invalid remark: %s.", text.c_str());
    return false;
  }
  // size counts bytes, not characters. 255 bytes pass and 256 fail; in UTF-8 a character of three
  // bytes uses three of them.
  if (text.size() > kMaxRemark) {
    Add(errors, link.remark.key, "fibernbi.remark_len_exceed", std::to_string(kMaxRemark));
    return false;
  }
  link.remark.value = text;
  return true;
}

bool parseUserLabel(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors) {
  std::string text = link.userLabel.value;
  if (!parseOneStringAttr(req, link.userLabel.key, text, required, errors)) {
    FiberTrace(1, "[parseUserLabel]Invalid userLabel: %s.", text.c_str());
    return false;
  }
  // A label of 64 bytes passes and one of 65 fails, with the limit itself named in the error.
  if (text.size() > kMaxUserLabel) {
    Add(errors, link.userLabel.key, "fibernbi.userlabel_len_exceed", std::to_string(kMaxUserLabel));
    return false;
  }
  link.userLabel.value = text;
  return true;
}

bool parseName(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors) {
  // One or more characters, none of the 17 that names may not hold.
  static const char kNotInNames[] = "`~!#$%^*{}|'\",<>?";
  // Presence is noted separately because text is empty both for an absent name and for "". The
  // first is fine when the name is optional, the second is always refused.
  const bool present = req.isObject() && req.isMember(link.name.key);
  std::string text;
  if (!parseOneStringAttr(req, link.name.key, text, required, errors)) {
    FiberTrace(1, "[parseName]Invalid name: %s.", text.c_str());
    return false;
  }
  if (!present) return true;  // optional and absent
  // The comparison is >= because the limit itself is excluded: 255 bytes pass, 256 fail, and the
  // error names 255.
  if (text.size() >= kMaxName) {
    Add(errors, link.name.key, "fibernbi.name_len_exceed", std::to_string(kMaxName - 1));
    return false;
  }
  // One forbidden character anywhere is enough: "a-b_c" passes and "a<b" is refused.
  if (text.empty() || text.find_first_of(kNotInNames) != std::string::npos) {
    FiberTrace(1, "[parseName]Invalid name: %s", text.c_str());
    AddNbiError(errors, link.name.key, NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.name_not_match"));
    return false;
  }
  link.name.value = text;
  return true;
}

// 8-4-4-4-12 hexadecimal digits: the whole text matches
// "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}".
bool IsUuidText(const std::string& text) {
  // 32 digits and four dashes. Testing the length first means the loop needs to look only at the
  // kind of character at each position.
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// out is written only on success, so a caller's earlier value survives a refused id. Letters of
// either case are accepted and kept as sent.
bool isValidResID(const Json::Value& value, const std::string& name, std::string& out, NbiErrors& errors) {
  if (!value.isString()) {
    FiberTrace(1, "[isValidResID]ResID should be string.");
    Add(errors, name, "fibernbi.para_type_should_be", "string");
    return false;
  }
  const std::string text = value.asString();
  if (!IsUuidText(text)) {
    FiberTrace(1, "[validateResId]Invalid %s: %s.", name.c_str(), text.c_str());
    Add(errors, name, "fibernbi.pattern_not_match", text);
    return false;
  }
  out = text;
  return true;
}

bool parseResIdAttr(const Json::Value& req, const std::string& name, std::string& out, bool required,
                    NbiErrors& errors) {
  // An empty text passes here even where the member is required: the lookup
  // of the id then fails. A missing required member is a failed read.
  std::string text;
  // The presence check applies the required flag and adds the error for a missing member, so the
  // read below can pass false for it.
  if (!CheckNbiAttrPresent(req, name, required, errors)) {
    if (!required) return true;
    FiberTrace(1, "[validateResId]Invalid %s: %s.", name.c_str(), text.c_str());
    return false;
  }
  if (!parseOneStringAttr(req, name, text, false, errors)) {
    FiberTrace(1, "[validateResId]Invalid %s: %s.", name.c_str(), text.c_str());
    return false;
  }
  // An empty text clears out, which for an update also removes a value the link held before. Only
  // a text with content is checked for the UUID form.
  if (text.empty()) {
    out.clear();
    return true;
  }
  return isValidResID(req[name], name, out, errors);
}

bool validateResId(Poco::Net::HTTPServerRequest& request, std::string& resId, NbiErrors& errors) {
  std::string uri = request.getURI();
  const size_t q = uri.find('?');
  // The query is cut off before the split, since a "/" inside it would otherwise supply the last
  // piece: "/links/ID?x=a/b" would end in "b".
  if (q != std::string::npos) uri.erase(q);
  std::vector<std::string> pieces;
  Plinth::Split(pieces, uri, "/");
  // The id is the last piece of the path. With no pieces the text is empty, which fails the UUID
  // check like any other wrong ending.
  const std::string last = pieces.empty() ? std::string() : pieces.back();
  if (!IsUuidText(last)) {
    FiberTrace(1, "[validateResId]Invalid res-id: %s.", last.c_str());
    Add(errors, "res-id", "fibernbi.pattern_not_match", last);
    return false;
  }
  resId = last;
  return true;
}

// The create flag swaps what is required: creation needs name, type and both ends, an update needs
// only the resource id. The remaining members are optional in both cases.
bool parseOneLink(const Json::Value& obj, NbiLink& link, bool create, NbiErrors& errors) {
  if (!obj.isObject()) {
    // An element that is no object: a type error of the link itself.
    FiberTrace(1, "[parseOneLink]link isn't object.");
    Add(errors, "link", "fibernbi.para_type_should_be", "object");
    return false;
  }
  // In the lines below the parse call stands left of "&& ok", so it runs even after an earlier
  // failure and the client gets the errors of all members at once. With the operands swapped,
  // checking would stop at the first error.
  bool ok = true;
  ok = parseResIdAttr(obj, link.resId.key, link.resId.value, !create, errors) && ok;
  ok = parseName(obj, link, create, errors) && ok;
  // The presence check adds the error for a missing type on creation, so the enum read passes
  // false and does not report it again. On an update an absent type still goes to the enum read,
  // which treats it as optional.
  if (CheckNbiAttrPresent(obj, link.type.key, create, errors) || !create)
    ok = parseOneEnumAttr(obj, g_mapFiberType, link.type.key, link.type.value, false, errors) && ok;
  else
    ok = false;
  ok = parseResIdAttr(obj, link.aEndLtpId.key, link.aEndLtpId.value, create, errors) && ok;
  ok = parseResIdAttr(obj, link.zEndLtpId.key, link.zEndLtpId.value, create, errors) && ok;
  ok = parseOneEnumAttr(obj, g_mapDirection, link.direction.key, link.direction.value, false, errors) && ok;
  ok = parseLength(obj, link, false, errors) && ok;
  ok = parseDesignedLoss(obj, link, false, errors) && ok;
  ok = parseOneEnumAttr(obj, g_mapMediumType, link.mediumType.key, link.mediumType.value, false, errors) && ok;
  ok = parseRemark(obj, link, false, errors) && ok;
  ok = parseUserLabel(obj, link, false, errors) && ok;
  ok = parseLatency(obj, link, false, errors) && ok;
  // These two types fix the medium, so a medium sent with them is overridden. The lines have to
  // follow the parsing of both members, or the request's medium would win.
  if (link.type.value == MICROWAVE_LINK) link.mediumType.value = MICROWAVE;
  if (link.type.value == CABLE) link.mediumType.value = COAXIAL_CABLE;
  return ok;
}

bool parseFibers(const Json::Value& obj, const std::string& listName, std::vector<NbiLink>& links, bool create,
                 NbiErrors& errors) {
  // The object test comes first because jsoncpp allows isMember only on an object or a null value.
  if (!obj.isObject() || !obj.isMember(listName)) {
    FiberTrace(1, "[parseOneStringAttr]request does not contain attr: %s.", listName.c_str());
    Add(errors, listName, "fibernbi.para_lackof", listName);
    return false;
  }
  const Json::Value& list = obj[listName];
  if (!list.isArray()) {
    FiberTrace(1, "[parseOneStringAttr]attr:%s isn't array.", listName.c_str());
    Add(errors, listName, "fibernbi.para_type_should_be", "array");
    return false;
  }
  // An empty list is an error and not a request without work: 1 link passes, 0 links are refused.
  if (list.size() < 1 || list.size() > NBI_MAX_LINKS) {
    FiberTrace(1, "[parseFibers]Invalid fiber size: %d.", static_cast<int>(list.size()));
    Add(errors, listName, "fibernbi.size_range_should_be", "[1,30]");
    return false;
  }
  for (const Json::Value& e : list) {
    NbiLink link;
    // All errors of one link are collected, but the first bad link ends the list. With links 2 and
    // 4 wrong, only the errors of link 2 are answered. Links parsed before it stay in the vector,
    // so a caller must not use it after false.
    if (!parseOneLink(e, link, create, errors)) return false;
    links.push_back(link);
  }
  return true;
}

namespace {

// Shared by create and update, which differ in list name, create flag and trace text. missingTrace
// is used as a format and must hold one text placeholder. The root must be a JSON object, since
// isMember is asked of it directly.
bool ParseInput(const Json::Value& root, const char* listName, bool create, const char* missingTrace,
                std::vector<NbiLink>& links, NbiErrors& errors) {
  if (!root.isMember("input")) {
    FiberTrace(1, missingTrace, "input");
    Add(errors, "input", "fibernbi.para_lackof", "input");
    return false;
  }
  const Json::Value& input = root["input"];
  if (!input.isObject()) {
    FiberTrace(1, "[parseOneStringAttr]attr:%s isn't object.", "input");
    Add(errors, "input", "fibernbi.para_type_should_be", "object");
    return false;
  }
  return parseFibers(input, listName, links, create, errors);
}

}  // namespace

bool parseCreateFibersReq(const Json::Value& root, std::vector<NbiLink>& links, NbiErrors& errors) {
  return ParseInput(root, "created-links", true,
                    "[FiberNBIBatchCreateHandler::parseCreateFibersReq]request does not contain attr: %s.", links,
                    errors);
}

bool parseUpdateFibersReq(const Json::Value& root, std::vector<NbiLink>& links, NbiErrors& errors) {
  // Passing false for create makes the resource id the one required member of each link.
  return ParseInput(root, "update-links", false, "[parseOneStringAttr]request does not contain attr: %s.", links,
                    errors);
}

bool parseDeleteFibersReq(const Json::Value& root, NbiDeleteInput& input, NbiErrors& errors) {
  if (!root.isMember(input.inputName)) {
    FiberTrace(1, "[parseDeleteFibersReq]request does not contain attr: %s.", input.inputName.c_str());
    Add(errors, input.inputName, "fibernbi.para_lackof", input.inputName);
    return false;
  }
  const Json::Value& in = root[input.inputName];
  // One pointer covers three cases: an input that is no object, a missing id member and one that
  // is no array. The first two give null, and all three get the same "array" error.
  const Json::Value* ids = in.isObject() && in.isMember(input.resIdName) ? &in[input.resIdName] : nullptr;
  if (ids == nullptr || !ids->isArray()) {
    FiberTrace(1, "[parseDeleteFibersReq]attr:%s isn't array.", input.resIdName.c_str());
    Add(errors, input.inputName, "fibernbi.para_type_should_be", "array");
    return false;
  }
  // The size is checked before the elements, so an overlong list is refused without reading its
  // ids.
  if (ids->size() < 1 || ids->size() > NBI_MAX_LINKS) {
    FiberTrace(1, "[parseFibers]Invalid fiber size: %d.", static_cast<int>(ids->size()));
    Add(errors, input.inputName, "fibernbi.size_range_should_be", "[1,30]");
    return false;
  }
  for (const Json::Value& e : *ids) {
    std::string id;
    // The first malformed id ends the parsing. Ids that occur twice pass here and are refused in
    // getDeleteFiberByResIDs.
    if (!isValidResID(e, input.resIdName, id, errors)) return false;
    input.resIds.push_back(id);
  }
  return true;
}

// Two stages: the request text becomes JSON, then the JSON becomes links. Either failure gives -1
// with the reason in errors, which the handler answers with 400.
int ParseBatchCreateBody(Poco::Net::HTTPServerRequest& request, std::vector<NbiLink>& links, NbiErrors& errors) {
  Json::Value root;
  if (parseBatchCreateReq(request, root, errors) != 0) return -1;
  return parseCreateFibersReq(root, links, errors) ? 0 : -1;
}

int ParseBatchDeleteBody(Poco::Net::HTTPServerRequest& request, NbiDeleteInput& input, NbiErrors& errors) {
  Json::Value root;
  // The reading of the request body is the same as for creation; only the second stage differs.
  if (parseBatchCreateReq(request, root, errors) != 0) return -1;
  return parseDeleteFibersReq(root, input, errors) ? 0 : -1;
}

// The single create takes its link from a list under linkName at the top of the body, without the
// "input" object of the batch form.
int parseCreateReq(Poco::Net::HTTPServerRequest& request, NbiLinkBody& body, NbiErrors& errors) {
  Json::Value root;
  if (parseBatchCreateReq(request, root, errors) != 0) return -1;
  if (!root.isMember(body.linkName)) {
    FiberTrace(1, "[FiberNBICreateHandler::parseCreateReq]request does not contain attr: %s.", body.linkName.c_str());
    Add(errors, body.linkName, "fibernbi.para_lackof", body.linkName);
    return -1;
  }
  const Json::Value& list = root[body.linkName];
  if (!list.isArray()) {
    FiberTrace(1, "[parseOneStringAttr]attr:%s isn't array.", body.linkName.c_str());
    Add(errors, body.linkName, "fibernbi.para_type_should_be", "array");
    return -1;
  }
  // The list must hold exactly one link; an empty list and one with two links are both refused,
  // which also makes the access to element 0 below valid.
  if (list.size() != 1) {
    FiberTrace(1, "[parseFibers]Invalid fiber size: %d.", static_cast<int>(list.size()));
    Add(errors, body.linkName, "fibernbi.size_range_should_be", "1");
    return -1;
  }
  // The link is parsed straight into body, which the handler keeps and sendCreateRsp sends back
  // with the resource id added.
  return parseOneLink(list[0], body.link, true, errors) ? 0 : -1;
}

}  // namespace VUDO_fiber
