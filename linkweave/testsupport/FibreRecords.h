#pragma once
// Records the module's tests build: fibres numbered `id` and a link style.

#include <string>

#include "Fiber_TypeMapping.h"
#include "UtilMibLinkweave.h"

namespace lwtest {

// Fibre `id` ("f<id>", unique id "u<id>") from port `id` of NE 0x300001 to
// port `id` of NE 0x300002 (slot 1 on both).
inline ns_utilmib::TELinkweave NumberedFibre(int id) {
  ns_utilmib::TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, 0x300001, -1, 1, -1, static_cast<unsigned long>(id)));
  f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, 0x300002, -1, 1, -1, static_cast<unsigned long>(id)));
  return f;
}

// Fibre `id` ("F<id>", unique id and DN "u<id>", type 310) from port `a`
// of NE `srcNe` to port `b` of NE `snkNe`, slot 1, the ports named "P<n>".
inline ns_utilmib::TELinkweave PortFibre(int id, unsigned long srcNe, unsigned long a, unsigned long snkNe,
                                         unsigned long b) {
  ns_utilmib::TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = f.m_strUniqueID;
  f.m_usType = 310;
  f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, srcNe, -1, 1, -1, a, "P" + std::to_string(a)));
  f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, snkNe, -1, 1, -1, b, "P" + std::to_string(b)));
  return f;
}

// A link style: style, width and direction.
inline FiberLinkStyle LinkStyle(int style, int width, int direction) {
  FiberLinkStyle out;
  out.m_iLinkStyle = style;
  out.m_iLinkWidth = width;
  out.m_iLinkDirection = direction;
  return out;
}

}  // namespace lwtest
