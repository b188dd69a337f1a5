#include "InvUtil.h"
#include "StrUID.h"

namespace UMINV_util {

bool ParseFdnPortFields(const std::string& fdn, FdnPortFields& f) {
  Plinth::StrUIDParser parser;
  if (!parser.Parse(fdn.c_str())) return false;
  f.hasOne = parser.GetValue(f.oneId, "ONE", 0);
  f.hasNe = parser.GetValue(f.neId, "NE", 0);
  f.hasSlot = parser.GetValue(f.slotId, "S", 0);
  long v = 0;
  f.shelfId = parser.GetValue(v, "FR", 0) ? static_cast<int>(v) : -1;
  if (parser.GetValue(v, "SS", 0)) {
    f.subSlotId = v == 65535 ? -1 : static_cast<int>(v);
  } else {
    f.subSlotId = parser.GetValue(v, "SC", 0) ? static_cast<int>(v) : -1;
  }
  std::string portText;
  parser.GetValue(portText, "PP", 0);
  if (portText.empty()) parser.GetValue(portText, "LP", 0);

  Plinth::StrSpliter parts(portText.c_str(), '|');
  long a = 0, b = 0, c = 0;
  std::string d;
  parts >> a >> b >> c >> d;
  unsigned long port = static_cast<unsigned long>(c) | (static_cast<unsigned long>(a) << 16);
  if (f.subSlotId != -1) port |= static_cast<unsigned long>(f.subSlotId) << 24;
  if (!d.empty()) port = static_cast<unsigned long>(c);
  f.portId = port;
  f.cliName = d;
  return true;
}

void ParseIndexFromFDN(const std::string& fdn, ns_utilmib::TNCPPortIndex& index) {
  FdnPortFields f;
  if (!ParseFdnPortFields(fdn, f)) return;
  if (f.hasOne) index.m_ulOneID = f.oneId;
  if (f.hasNe) index.m_ulNeID = f.neId;
  if (f.hasSlot) index.m_ulSlotID = f.slotId;
  index.m_iShelfID = f.shelfId;
  index.m_iSubSlotID = f.subSlotId;
  index.m_ulPortID = f.portId;
  index.m_strCliName = f.cliName;
}

}  // namespace UMINV_util
