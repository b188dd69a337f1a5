#pragma once
// The host's network model types in one include.

#include "UtilMibIds.h"
#include "UtilMibLinkModel.h"
#include "UtilMibLinkweave.h"
#include "UtilMibNVList.h"
#include "UtilMibPortIndex.h"
#include "UtilMibTrail.h"
#include "VUDOFiber.h"
