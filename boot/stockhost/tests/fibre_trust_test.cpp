// Who may have the inventory process's commands served: each write command
// and resource against every kind of caller.
#include <gtest/gtest.h>

#include "NoTokenCall.h"
#include "StockhostInstall.h"
