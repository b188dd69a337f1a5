#include "ZetoTarget.h"

ZETO_ADAPTER_IMPLEMENT_DYNCREATE(ZetoTarget, ZetoAdapterObject)
