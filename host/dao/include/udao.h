#pragma once
// The whole data-access interface.

#include "DaoCatalogue.h"
#include "DaoColumnTable.h"
#include "DaoCursor.h"
#include "DaoHelpers.h"
#include "DaoParam.h"
#include "DaoPassword.h"
#include "DaoProduct.h"
#include "DaoSession.h"
#include "DaoStatus.h"
#include "DaoTrace.h"
#include "DaoValue.h"
