/*
 * Carries the behaviour of a fiber record. Its source and sink ends are parallel sets of fields,
 * copied to and from port indexes by mirrored pairs of accessors, and its identity texts are built
 * from those same fields. Other methods repair out-of-range values in place, classify the fiber by
 * the id ranges of its two ends, and set type and medium together from a script code. The functor
 * near the end compares a chosen set of fields and copies that same set between records.
 */
#include "UtilMibLinkweave.h"

#include <cmath>
#include <tuple>

#include "UtilMibIds.h"
#include "VUDOTrace.h"

namespace ns_utilmib {

namespace {
std::string EndText(long ne, int shelf, long slot, int subSlot, long port) {
  return std::to_string(ne) + "-" + std::to_string(shelf) + "-" + std::to_string(slot) + "-" + std::to_string(subSlot) +
         "-" + std::to_string(port);
}
}  // namespace

TNCPPortIndex TELinkweave::GetSrcPort() const {
  return TNCPPortIndex(static_cast<unsigned long>(m_llSrcOneID), static_cast<unsigned long>(m_llSrcNeID), m_iSrcShelfID,
                       static_cast<unsigned long>(m_llSrcSlotID), m_iSrcSubSlotID,
                       static_cast<unsigned long>(m_llSrcPortID), m_strSrcCliName);
}

TNCPPortIndex TELinkweave::GetSnkPort() const {
  return TNCPPortIndex(static_cast<unsigned long>(m_llSnkOneID), static_cast<unsigned long>(m_llSnkNeID), m_iSnkShelfID,
                       static_cast<unsigned long>(m_llSnkSlotID), m_iSnkSubSlotID,
                       static_cast<unsigned long>(m_llSnkPortID), m_strSnkCliName);
}

// Replaces the seven index fields of the source end. The display names kept beside them (NE, slot,
// subslot, port) are not touched, so a caller that moves the end has to renew them itself.
void TELinkweave::SetSrcPort(const TNCPPortIndex& p) {
  m_llSrcOneID = static_cast<long>(p.m_ulOneID);
  m_llSrcNeID = static_cast<long>(p.m_ulNeID);
  m_iSrcShelfID = p.m_iShelfID;
  m_llSrcSlotID = static_cast<long>(p.m_ulSlotID);
  m_iSrcSubSlotID = p.m_iSubSlotID;
  m_llSrcPortID = static_cast<long>(p.m_ulPortID);
  m_strSrcCliName = p.m_strCliName;
}

void TELinkweave::SetSnkPort(const TNCPPortIndex& p) {
  m_llSnkOneID = static_cast<long>(p.m_ulOneID);
  m_llSnkNeID = static_cast<long>(p.m_ulNeID);
  m_iSnkShelfID = p.m_iShelfID;
  m_llSnkSlotID = static_cast<long>(p.m_ulSlotID);
  m_iSnkSubSlotID = p.m_iSubSlotID;
  m_llSnkPortID = static_cast<long>(p.m_ulPortID);
  m_strSnkCliName = p.m_strCliName;
}

// The DN wins when it is set; otherwise the text comes from the fiber id, so fiber 12 without a DN
// gives FIBER=12.
std::string TELinkweave::GetNativeID() const {
  if (!m_strDN.empty()) return m_strDN;
  return "FIBER=" + std::to_string(m_iFiberID);
}

// Built afresh from the current end fields on each call. ONE ids and CLI names are left out, so
// fibers that differ only in those give the same text, while swapping source and sink gives a
// different one.
std::string TELinkweave::GetUniqueString() const {
  return EndText(m_llSrcNeID, m_iSrcShelfID, m_llSrcSlotID, m_iSrcSubSlotID, m_llSrcPortID) + ":" +
         EndText(m_llSnkNeID, m_iSnkShelfID, m_llSnkSlotID, m_iSnkSubSlotID, m_llSnkPortID);
}

// Fills the stored id only while it is empty. Changing an end afterwards does not renew it, so it
// can differ from GetUniqueString. The result refers to the member itself and lives as long as the
// fiber.
const std::string& TELinkweave::CreateUniqueID() {
  if (m_strUniqueID.empty()) m_strUniqueID = GetUniqueString();
  return m_strUniqueID;
}

std::vector<long> TELinkweave::GetVecKeyID() const { return {m_iFiberID, m_llSrcNeID, m_llSnkNeID}; }

// Returns true if at least one field was altered, so a caller can tell a repaired record from one
// that was already in range.
bool TELinkweave::FixInvalidFiberParam() {
  bool changed = false;
  if (m_ucDirection > FIBER_DIR_UNIDIRECTIONAL) {
    m_ucDirection = FIBER_DIR_BIDIRECTIONAL;
    changed = true;
  }
  // A length below 0 or not finite becomes 0. A negative attenuation is the
  // mark "no designed loss set" (the message conversions read an absent one
  // as -0.1) and is kept; only a value that is not finite becomes 0.
  if (m_dLength < 0 || !std::isfinite(m_dLength)) {
    m_dLength = 0;
    changed = true;
  }
  if (!std::isfinite(m_fWane)) {
    m_fWane = 0;
    changed = true;
  }
  // The unknown type is tested apart from the range so that it is kept and not turned into a plain
  // fiber.
  if (m_usType != FIBER_TYPE_UNKNOWN && (m_usType < FIBER_TYPE_FIBER || m_usType > FIBER_TYPE_STATIC)) {
    m_usType = FIBER_TYPE_FIBER;
    changed = true;
  }
  for (int* v : {&m_iSrcShelfID, &m_iSrcSubSlotID, &m_iSnkShelfID, &m_iSnkSubSlotID}) {
    // -1 is the lowest value kept for a shelf or subslot; -5 becomes -1, while 0 and above stay.
    if (*v < -1) {
      *v = -1;
      changed = true;
    }
  }
  return changed;
}

std::string TELinkweave::toString() const {
  return "fiber " + std::to_string(m_iFiberID) + " '" + m_strName + "' type " + std::to_string(m_usType) + " " +
         GetUniqueString();
}

namespace {
// 1 NE, 2 ONE, 3 EMS, 4 OS, 0 any other id.
int DeviceKind(long id) {
  // The ranges do not overlap, so the order of the tests does not affect the answer: 0xA00005
  // gives 3 and 0xA10000 gives 2. A negative id turns into a huge unsigned value and ends as 0.
  unsigned long u = static_cast<unsigned long>(id);
  if (IsNeID(u)) return 1;
  if (IsONeID(u) || (u >= 0xA10000UL && u <= 0xAFFFFFUL)) return 2;
  if (u >= 0xA00000UL && u <= 0xA0FFFFUL) return 3;
  if ((u >= 0x3F8000UL && u <= 0x3FFFFFUL) || u == 1) return 4;
  return 0;
}
}  // namespace

bool TELinkweave::IsOverEmsFiber() const {
  int a = DeviceKind(m_llSrcNeID), z = DeviceKind(m_llSnkNeID);
  // True for ends of different kinds, or when both are EMS. Two ends of unrecognised kind compare
  // equal as 0 and give false.
  return a != z || a == 3;
}

bool TELinkweave::TransFiberType(int scriptType) {
  // Script code 5 has to be caught before the mapping below: there 7 is turned into medium 5,
  // which means microwave, whereas script code 5 itself means a virtual fiber with medium 1.
  if (scriptType == 5) {
    m_usType = FIBER_TYPE_VIRTUAL;
    m_ucMediumType = 1;
    return true;
  }
  int medium = scriptType;
  switch (scriptType) {
    case 6:
      medium = 9;
      break;
    case 7:
      medium = 5;
      break;
    case 18:
      medium = 6;
      break;
    case 19:
      medium = 7;
      break;
    default:
      break;
  }
  // Checked on the mapped value and before either field is written, so a refused code such as 20
  // leaves the fiber as it was.
  if (!((medium >= 1 && medium <= 17) || (medium >= 21 && medium <= 25) || medium == 99)) return false;
  m_ucMediumType = static_cast<unsigned char>(medium);
  // The type follows from the mapped medium: script code 18 becomes medium 6 and so a cable, while
  // script code 6 becomes medium 9 and so a fiber.
  m_usType = medium == 5                                   ? FIBER_TYPE_MICROWAVE
             : (medium == 6 || medium == 7 || medium == 8) ? FIBER_TYPE_CABLE
                                                           : FIBER_TYPE_FIBER;
  return true;
}

void TELinkweave::TraceSelf(VUDO_util::TEDebugInterface* channel, int level) const {
  VUDO_util::TEDebugInterface* c = channel != nullptr ? channel : VUDO_util::GetDefaultDebugInterface();
  // Leaving here spares the long argument list below when the level is off. The format string and
  // the arguments must stay in step, since they are matched by position.
  if (!c->IsTraceOn(level)) return;
  c->Trace(level,
           "fiber id=%d ems=%d name='%s' unique='%s' type=%u medium=%u dir=%u level=%d state=%u "
           "src=[%ld/%ld/%d/%ld/%d/%ld '%s' %s/%s/%s/%s] snk=[%ld/%ld/%d/%ld/%d/%ld '%s' %s/%s/%s/%s] "
           "length=%g wane=%g speed='%s'",
           m_iFiberID, m_iEmsFiberID, m_strName.c_str(), m_strUniqueID.c_str(), unsigned(m_usType),
           unsigned(m_ucMediumType), unsigned(m_ucDirection), m_iLevel, unsigned(m_ucState), m_llSrcOneID, m_llSrcNeID,
           m_iSrcShelfID, m_llSrcSlotID, m_iSrcSubSlotID, m_llSrcPortID, m_strSrcCliName.c_str(),
           m_strSrcNeName.c_str(), m_strSrcSlotName.c_str(), m_strSrcSubSlotName.c_str(), m_strSrcPortName.c_str(),
           m_llSnkOneID, m_llSnkNeID, m_iSnkShelfID, m_llSnkSlotID, m_iSnkSubSlotID, m_llSnkPortID,
           m_strSnkCliName.c_str(), m_strSnkNeName.c_str(), m_strSnkSlotName.c_str(), m_strSnkSubSlotName.c_str(),
           m_strSnkPortName.c_str(), m_dLength, static_cast<double>(m_fWane), m_strSpeed.c_str());
}

// Ties references to the fields, so no strings are copied. Fiber id, DN, state and medium type
// take no part: records differing only in those count as equal. A NaN length or attenuation makes
// the result false even for a record compared with itself.
bool TELinkweaveDBAttrib_equal::operator()(const TELinkweave& a, const TELinkweave& b) const {
  auto key = [](const TELinkweave& f) {
    return std::tie(f.m_llSrcNeID, f.m_llSrcOneID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID, f.m_llSrcPortID,
                    f.m_strSrcCliName, f.m_llSnkNeID, f.m_llSnkOneID, f.m_iSnkShelfID, f.m_llSnkSlotID,
                    f.m_iSnkSubSlotID, f.m_llSnkPortID, f.m_strSnkCliName, f.m_usType, f.m_ucDirection, f.m_iLevel,
                    f.m_strName, f.m_strUserLabel, f.m_strOwner, f.m_strMemo, f.m_strUniqueID);
  };
  return key(a) == key(b) && a.m_dLength == b.m_dLength && a.m_fWane == b.m_fWane;
}

// Copies the same fields that operator() compares, so the two records compare equal afterwards
// unless a NaN is among them. A field added to one list must be added to the other; the fiber id,
// DN, state and medium type of the target stay its own.
void TELinkweaveDBAttrib_equal::SetLinkweaveDBAttrib(TELinkweave& t, const TELinkweave& s) {
  t.m_llSrcNeID = s.m_llSrcNeID;
  t.m_llSrcOneID = s.m_llSrcOneID;
  t.m_iSrcShelfID = s.m_iSrcShelfID;
  t.m_llSrcSlotID = s.m_llSrcSlotID;
  t.m_iSrcSubSlotID = s.m_iSrcSubSlotID;
  t.m_llSrcPortID = s.m_llSrcPortID;
  t.m_strSrcCliName = s.m_strSrcCliName;
  t.m_llSnkNeID = s.m_llSnkNeID;
  t.m_llSnkOneID = s.m_llSnkOneID;
  t.m_iSnkShelfID = s.m_iSnkShelfID;
  t.m_llSnkSlotID = s.m_llSnkSlotID;
  t.m_iSnkSubSlotID = s.m_iSnkSubSlotID;
  t.m_llSnkPortID = s.m_llSnkPortID;
  t.m_strSnkCliName = s.m_strSnkCliName;
  t.m_usType = s.m_usType;
  t.m_ucDirection = s.m_ucDirection;
  t.m_iLevel = s.m_iLevel;
  t.m_dLength = s.m_dLength;
  t.m_fWane = s.m_fWane;
  t.m_strName = s.m_strName;
  t.m_strUserLabel = s.m_strUserLabel;
  t.m_strOwner = s.m_strOwner;
  t.m_strMemo = s.m_strMemo;
  t.m_strUniqueID = s.m_strUniqueID;
}

bool IsStaticFiber(const TELinkweave& fiber) { return fiber.IsStaticFiber(); }

}  // namespace ns_utilmib
