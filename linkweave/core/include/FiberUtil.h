#pragma once
// Small functions the fibre module shares: JSON member access, unique-id
// check, topology-link selection, level names, rename serial numbers,
// operation-log and optical-power texts.

#include <json/json.h>

#include <list>
#include <string>

#include "UtilMibLinkweave.h"

class ZetoLogInfo;

// Copies the member `name` of a JSON object into `out`: 0, or 3 (logged,
// `out` unchanged) when the value is no object or lacks the member.
int InvGetJsonValue(Json::Value& out, const Json::Value& object, const std::string& name);

// True for the generated form: four "-"-separated pieces (empty ones count),
// the first 10 characters long; false for "", "--" and texts with ":".
bool IsValidUniqueID(const std::string& uniqueId);

// Appends a copy of the fibre at `pos` when it forms a topology link: not
// virtual, and its ends in different ONEs or, both ONE ids 0, different NEs.
void CollectTopoLinkFiber(std::list<ns_utilmib::TELinkweave>::const_iterator pos,
                          std::list<ns_utilmib::TELinkweave>& out);

// The display text of the fibre's level ("" for a code without one); 0.
int GetFiberLevelName(const ns_utilmib::TELinkweave& fiber, std::string& text);

// Appends min(number, maximum) in decimal, cut or padded with "0" on the left
// to `width` characters.
void FormatRuleSerialNo(std::string& text, int number, int maximum, int width);

// The log record's description becomes `text` followed by the old one.
void PrependText(ZetoLogInfo& record, const std::string& text);

// Appends first, second separator, then "/" for 0x7FFFFFFE or value/divisor
// (10 when 0) as "%.2f", then the suffix; nothing for 65535 (no reading).
void AppendPowerText(std::string& text, int value, const std::string& firstSep, const std::string& suffix,
                     const std::string& secondSep, int divisor);
