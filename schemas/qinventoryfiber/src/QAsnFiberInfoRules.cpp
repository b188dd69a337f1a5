/*
 * Converts between the fibre module's plain record and the wire message, in four written forms and
 * one reader, and builds the template that names changed attributes. The writers share the helpers
 * for key members, port resources and the level, so a change there reaches several exchanges at
 * once. The reader prefers a dedicated member, falls back to the name/value item of the same
 * meaning, and ends with a default. A text that does not parse counts as absent instead of failing
 * the whole read.
 */
#include "QAsnFiberInfoRules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qcommon.h"
#include "qinventoryfiber.h"

namespace qinventoryfiber {

namespace {

std::string Format(const char* fmt, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Copies by length and not up to the first zero octet, so embedded zeros survive.
std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

void AddItem(qcommon::QAsnNVSList& l, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* nv = l.Append();
  nv->name = name;
  nv->value = value;
}

// The first item of that name wins when the list holds duplicates, and an absent list reads like a
// list without the item.
const qcommon::QAsnNameAndValueString* FindItem(const QAsnFiberInfo& in, const char* name) {
  if (!in.exAttribList) return nullptr;
  for (const qcommon::QAsnNameAndValueString& nv : *in.exAttribList.get())
    if (Text(nv.name) == name) return &nv;
  return nullptr;
}

// A whole decimal number (surrounding blanks allowed).
bool ParseDouble(const std::string& s, double& out) {
  const char* p = s.c_str();
  char* end = nullptr;
  double v = std::strtod(p, &end);
  // When no number could be read strtod leaves end at the start, which is how empty or non-numeric
  // text is told from a real 0. On each failure path out keeps its old value.
  if (end == p) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  out = v;
  return true;
}

bool ParseInt(const std::string& s, long long& out) {
  const char* p = s.c_str();
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p || *end != '\0') return false;
  out = v;
  return true;
}

void WriteResource(const std::string& fdn, const std::string& moc, long long neId, qcommon::QAsnUniResID& r) {
  r.strFDN = fdn;
  r.strMOC = moc;
  // The element id is not part of the record's resource fields; the callers pass the one from the
  // matching port key, so port and resource agree on it.
  r.neID = static_cast<int>(neId);
}

}  // namespace

std::string LocalTimeText(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

bool ParseLocalTimeText(const std::string& text, time_t& out) {
  struct tm tm;
  // strptime sets just the fields its format names, so the rest must start from zero.
  std::memset(&tm, 0, sizeof tm);
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  // The whole text has to be used up: "2020-01-01" fails for want of a time, and anything after
  // the seconds fails too.
  if (!end || *end != '\0') return false;
  // A negative value makes mktime work out itself whether daylight saving time applied at that
  // local time; 0 would shift summer times by an hour.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return false;
  out = t;
  return true;
}

namespace {

// Writes the members common to the full, filter and device forms. The ports are written through
// directly, whereas the port resources need GetOrCreate first.
void WriteKeys(const FiberRecordFields& f, QAsnFiberInfo& out) {
  out.fiberUniqueID = f.uniqueId;
  out.fiberPhyID = static_cast<int>(f.phyId);
  out.name = f.name;
  out.type = static_cast<int>(f.type);
  out.direction = static_cast<int>(f.direction);
  qcommon::WritePortIndex(f.src, *out.srcPort);
  qcommon::WritePortIndex(f.snk, *out.snkPort);
}

void WriteResources(const FiberRecordFields& f, QAsnFiberInfo& out) {
  WriteResource(f.srcPortFdn, f.srcPortMoc, f.src.neId, *out.poSrcPortFDN.GetOrCreate());
  WriteResource(f.snkPortFdn, f.snkPortMoc, f.snk.neId, *out.poSnkPortFDN.GetOrCreate());
}

// Swaps the stored level for the link level on hybrid links: a stored 61439 goes out unchanged,
// while 61440 or more goes out as hybridLinkLevel.
long long WireLevel(const FiberRecordFields& f) { return f.level >= kHybridLevelFloor ? f.hybridLinkLevel : f.level; }

}  // namespace

void WriteFiberInfoForFilter(const FiberRecordFields& f, QAsnFiberInfo& out) {
  WriteKeys(f, out);
  out.level->Set(static_cast<int>(WireLevel(f)));
  WriteResources(f, out);
  out.weight->Set(static_cast<int>(f.weight));
}

void WriteFiberInfoForPortPairs(const FiberRecordFields& f, int alarmLevel, QAsnFiberInfo& out) {
  // Sets its members one by one instead of calling WriteKeys, since this answer leaves the unique
  // id and the type untouched.
  out.fiberPhyID = static_cast<int>(f.phyId);
  out.name = f.name;
  out.direction = static_cast<int>(f.direction);
  qcommon::WritePortIndex(f.src, *out.srcPort);
  qcommon::WritePortIndex(f.snk, *out.snkPort);
  WriteResources(f, out);
  qcommon::QAsnNVSList& items = *out.exAttribList.GetOrCreate();
  // Clearing first keeps "alarmlevel" the single item even when the message already held a list.
  items.Clear();
  AddItem(items, "alarmlevel", std::to_string(alarmLevel));
}

void WriteFiberInfoForDevices(const FiberRecordFields& f, FiberParaSelect which, bool setValues, QAsnFiberInfo& out) {
  WriteKeys(f, out);
  WriteResources(f, out);
  if (which.wane) {
    if (!setValues)
      out.wane->Set("");
    else if (f.wane != -1.0)
      out.wane->Set(Format("%10.4f", f.wane));
  }
  if (which.length) out.length->Set(setValues ? Format("%10.4f", f.length) : std::string());
  if (which.mediumType) out.mediumType->Set(setValues ? static_cast<int>(f.mediumType) : 0);
}

void WriteFiberInfo(const FiberRecordFields& f, QAsnFiberInfo& out) {
  const bool hybrid = f.level >= kHybridLevelFloor;
  WriteKeys(f, out);
  out.level->Set(static_cast<int>(WireLevel(f)));
  out.state->Set(static_cast<int>(f.state));
  // Members are padded to ten characters, so 1.0 becomes four blanks and "1.0000", while the items
  // of the same name further down carry no padding. ParseDouble accepts both, as strtod skips
  // leading blanks.
  out.length->Set(Format("%10.4f", f.length));
  out.wane->Set(Format("%10.4f", f.wane));
  out.builder->Set(f.builder);
  out.maintain->Set(f.maintainer);
  out.uniqueid->Set(f.uniqueId);
  out.userLabel->Set(f.userLabel);
  out.owner->Set(f.owner);
  // Items already in the list are kept and these go behind them. As FindItem takes the first
  // match, writing twice into one message would leave the older values in effect.
  qcommon::QAsnNVSList& items = *out.exAttribList.GetOrCreate();
  if (hybrid) {
    // Carries the stored level that WireLevel replaced: with level 61445 and hybridLinkLevel 3,
    // the member says 3 and this item "61445".
    AddItem(items, "hybrid_maxcapcicty", std::to_string(f.level));
    AddItem(items, "hybrid_capacitylevel", std::to_string(f.hybridCapacity));
  }
  AddItem(items, "Memo", f.memo);
  AddItem(items, "Length", Format("%.4f", f.length));
  AddItem(items, "Wane", Format("%.4f", f.wane));
  AddItem(items, "BuildTime", LocalTimeText(f.buildTime));
  AddItem(items, "BuildTime_t", std::to_string(static_cast<long long>(f.buildTime)));
  AddItem(items, "Reserve", f.reserve ? "1" : "0");
  AddItem(items, "Ratio", f.ratio);
  // Reduced to two states: any nonzero value goes out as "16", so a record holding 1 reads back as
  // 16.
  AddItem(items, "MaintenanceState", f.maintenanceState ? "16" : "0");
  AddItem(items, "DelayTime", std::to_string(f.delayTime));
  AddItem(items, "dn", f.dn);
  AddItem(items, "failureRate", Format("%10.2f", f.failureRate));
  AddItem(items, "mttr", std::to_string(f.mttr));
  out.mediumType->Set(static_cast<int>(f.mediumType));
  out.usrMarker->Set(f.userMarker);
  out.poSpeed->Set(f.speed);
  WriteResources(f, out);
  out.weight->Set(static_cast<int>(f.weight));
}

FiberRecordFields ReadFiberInfo(const QAsnFiberInfo& in, time_t now) {
  FiberRecordFields f;
  f.uniqueId = Text(in.fiberUniqueID);
  f.phyId = static_cast<int>(in.fiberPhyID);
  f.name = Text(in.name);
  f.type = static_cast<int>(in.type);
  f.direction = static_cast<int>(in.direction);
  f.src = qcommon::ReadPortIndex(*in.srcPort);
  f.snk = qcommon::ReadPortIndex(*in.snkPort);
  if (in.level) f.level = static_cast<int>(*in.level.get());
  if (in.state) f.state = static_cast<int>(*in.state.get());
  if (in.mediumType) f.mediumType = static_cast<int>(*in.mediumType.get());
  if (in.weight) f.weight = static_cast<int>(*in.weight.get());

  const qcommon::QAsnNameAndValueString* item;
  // Member first, then item, then default: a member of "abc" with an item of "2.5000" gives 2.5,
  // and with no usable item 1.0. The empty text of a device query also falls through to the item.
  if (!(in.length && ParseDouble(Text(*in.length.get()), f.length))) {
    f.length = 1.0;
    if ((item = FindItem(in, "Length")) && !ParseDouble(Text(item->value), f.length)) f.length = 1.0;
  }
  if (!(in.wane && ParseDouble(Text(*in.wane.get()), f.wane))) {
    f.wane = -1.0;
    if ((item = FindItem(in, "Wane")) && !ParseDouble(Text(item->value), f.wane)) f.wane = -1.0;
  }
  if (in.builder) f.builder = Text(*in.builder.get());
  if (in.maintain) f.maintainer = Text(*in.maintain.get());
  if (in.userLabel) f.userLabel = Text(*in.userLabel.get());
  if (in.owner) f.owner = Text(*in.owner.get());
  if (in.usrMarker) f.userMarker = Text(*in.usrMarker.get());
  if (in.poSpeed) f.speed = Text(*in.poSpeed.get());
  // An empty FDN counts as no resource at all, so its object class is ignored too.
  if (in.poSrcPortFDN && in.poSrcPortFDN.get()->strFDN.Len()) {
    f.srcPortFdn = Text(in.poSrcPortFDN.get()->strFDN);
    f.srcPortMoc = Text(in.poSrcPortFDN.get()->strMOC);
  }
  if (in.poSnkPortFDN && in.poSnkPortFDN.get()->strFDN.Len()) {
    f.snkPortFdn = Text(in.poSnkPortFDN.get()->strFDN);
    f.snkPortMoc = Text(in.poSnkPortFDN.get()->strMOC);
  }

  if ((item = FindItem(in, "Memo"))) f.memo = Text(item->value);
  long long secs = 0;
  item = FindItem(in, "BuildTime");
  // The text form is tried first; if it is absent or malformed the seconds item decides, and the
  // caller's now is used when that fails as well.
  if (!(item && ParseLocalTimeText(Text(item->value), f.buildTime))) {
    item = FindItem(in, "BuildTime_t");
    f.buildTime = (item && ParseInt(Text(item->value), secs)) ? static_cast<time_t>(secs) : now;
  }
  // Shared by several items below. Each assignment runs only after its own successful parse, so a
  // value left over from an earlier item cannot reach another field.
  long long v = 0;
  if ((item = FindItem(in, "Reserve")) && ParseInt(Text(item->value), v)) f.reserve = v;
  if ((item = FindItem(in, "Ratio"))) f.ratio = Text(item->value);
  if ((item = FindItem(in, "MaintenanceState")) && ParseInt(Text(item->value), v)) f.maintenanceState = v;
  if ((item = FindItem(in, "DelayTime"))) {
    std::string s = Text(item->value);
    char* end = nullptr;
    unsigned long long d = std::strtoull(s.c_str(), &end, 10);
    // strtoull would turn "-1" into the largest unsigned value, hence the test for a leading
    // minus. Empty text and trailing characters are refused as well, and the delay then stays 0.
    if (!s.empty() && s[0] != '-' && *end == '\0') f.delayTime = d;
  }
  if ((item = FindItem(in, "dn"))) f.dn = Text(item->value);
  double rate = 0;
  if ((item = FindItem(in, "failureRate")) && ParseDouble(Text(item->value), rate)) f.failureRate = rate;
  if ((item = FindItem(in, "mttr")) && ParseInt(Text(item->value), v)) f.mttr = v;
  if ((item = FindItem(in, "bSupportIPAlloc")) && ParseInt(Text(item->value), v)) f.supportIpAlloc = v;
  return f;
}

void BuildFiberChangeTemplate(const FiberChanges& c, QAsnFiberInfoTemplate& t) {
  struct Column {
    bool changed;
    refl::MayNullPointer<qcommon::QAsnColumn>* member;
    const char* name;
  };
  const Column columns[] = {
      {c.level, &t.level, "level"},          {c.userLabel, &t.userLabel, "userLabel"},
      {c.owner, &t.owner, "owner"},          {c.length, &t.length, "length"},
      {c.wane, &t.wane, "wane"},             {c.name, &t.name, "name"},
      {c.maintain, &t.maintain, "maintain"}, {c.memo, &t.memo, "memo"},
      {c.mediumType, &t.mediumType, "mediumType"},
  };
  // Creating a column is what marks its attribute as changed, so GetOrCreate must run for changed
  // ones only.
  for (const Column& col : columns)
    if (col.changed) col.member->GetOrCreate()->strCondition = col.name;
  // One column has room for one name, so later tests override earlier ones: with reserve and mttr
  // both changed it holds "mttr".
  const char* item = nullptr;
  if (c.reserve) item = "Reserve";
  if (c.failureRate) item = "failureRate";
  if (c.mttr) item = "mttr";
  if (c.maintenanceState) item = "MaintenanceState";
  if (c.delayTime) item = "DelayTime";
  if (item) t.exAttribList.GetOrCreate()->strCondition = item;
  // Runs after the loop, so when label and marker both changed the column ends up with
  // "userMarker".
  if (c.userMarker) t.userLabel.GetOrCreate()->strCondition = "userMarker";
}

bool FiberTemplateSelectsAny(const QAsnFiberInfoTemplate& t) {
  return t.level || t.userLabel || t.owner || t.length || t.wane || t.name || t.maintain || t.memo || t.type ||
         t.mediumType || t.exAttribList;
}

}  // namespace qinventoryfiber
