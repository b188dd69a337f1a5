#pragma once
// The SNMP classes: values, bindings, pdus, targets and sessions.
#include "snmp_pp/address.h"
#include "snmp_pp/integer.h"
#include "snmp_pp/octet.h"
#include "snmp_pp/oid.h"
#include "snmp_pp/pdu.h"
#include "snmp_pp/smi.h"
#include "snmp_pp/target.h"
#include "snmp_pp/usm_v3.h"
#include "snmp_pp/uxsnmp.h"
#include "snmp_pp/vb.h"
