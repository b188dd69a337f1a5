// Nested filters of the network-element and port object pages.
#include "fixednetwork_objects.h"

#include <arpa/inet.h>

namespace simir {

namespace {

bool Ipv4(const std::string& text, uint32_t& out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

// An absent "ownerId" reads as 100 so owner terms also work on objects that lack it; other absent
// names read as null.
Json::Value Member(const Json::Value& obj, const std::string& name) {
  if (obj.isMember(name)) return obj[name];
  return name == "ownerId" ? Json::Value(100) : Json::Value();
}

// Types must agree, so the text "5" never equals the number 5. A wanted value that is neither text
// nor integral equals nothing.
bool Equal(const Json::Value& have, const Json::Value& want) {
  if (want.isString()) return have.isString() && have.asString() == want.asString();
  if (want.isIntegral()) return have.isIntegral() && have.asInt64() == want.asInt64();
  return false;
}

bool Term(const Json::Value& t, const Json::Value& obj) {
  const std::string op = t.get("operator", "").asString();
  const Json::Value have = Member(obj, t.get("name", "").asString());
  const Json::Value& want = t["value"];
  if (op == "equal") return Equal(have, want);
  // Also holds when the object lacks the attribute, because null equals nothing.
  if (op == "not equal") return !Equal(have, want);
  if (op == "not null") return !have.isNull() && !(have.isString() && have.asString().empty());
  if (op == "in") {
    if (!want.isArray()) return false;
    for (const auto& w : want)
      if (Equal(have, w)) return true;
    return false;
  }
  if (op == "ip range") {
    const std::string range = want.isString() ? want.asString() : std::string();
    const size_t bar = range.find('|');
    uint32_t lo = 0, hi = 0, ip = 0;
    // A missing bar, a non-text attribute or an unparsable address fails the term; a range with
    // its ends reversed matches nothing.
    if (bar == std::string::npos || !have.isString() || !Ipv4(range.substr(0, bar), lo) ||
        !Ipv4(range.substr(bar + 1), hi) || !Ipv4(have.asString(), ip))
      return false;
    return lo <= ip && ip <= hi;
  }
  return false;
}

// A term without an operator counts as unknown; a filter without "simple" terms passes.
bool Known(const Json::Value& filter) {
  for (const auto& t : filter["simple"]) {
    const std::string op = t.get("operator", "").asString();
    if (op != "equal" && op != "in") return false;
  }
  return true;
}

}  // namespace

bool FixedNetworkNested(const std::string& type, const Json::Value& filter) {
  if (type != "FixedNetworkElement" && type != "FixedNetworkLTP") return false;
  return filter.isMember("complex") || !Known(filter);
}

bool FixedNetworkHasOwner(const Json::Value& filter) {
  for (const auto& t : filter["simple"])
    if (t.get("name", "").asString() == "ownerId") return true;
  for (const auto& c : filter["complex"])
    if (FixedNetworkHasOwner(c)) return true;
  return false;
}

// Each "complex" part recurses with its own "logOp", and the first deciding result ends the walk.
bool FixedNetworkMatches(const Json::Value& filter, const Json::Value& obj) {
  const bool any = filter.get("logOp", "and").asString() == "or";
  bool seen = false;
  for (const auto& t : filter["simple"]) {
    const bool ok = Term(t, obj);
    if (any && ok) return true;
    if (!any && !ok) return false;
    seen = true;
  }
  for (const auto& c : filter["complex"]) {
    const bool ok = FixedNetworkMatches(c, obj);
    if (any && ok) return true;
    if (!any && !ok) return false;
    seen = true;
  }
  // Getting here under "or" means nothing held: two failed terms give false, while an empty "or"
  // matches, as an empty "and" does.
  return any ? !seen : true;
}

}  // namespace simir
