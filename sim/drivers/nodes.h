#pragma once
// Every node of the phone and the driver behind it (one file each).
#include <cstdint>
#include <span>
#include <string>

#include "driver.h"

namespace sim {

extern const NodeDriver kAlsPsNode;      // als_ps.cpp
extern const NodeDriver kGsensorNode;    // gsensor.cpp
extern const NodeDriver kMsensorNode;    // msensor.cpp
extern const NodeDriver kGyroscopeNode;  // gyroscope.cpp
extern const NodeDriver kSarNode;        // sar.cpp
extern const NodeDriver kIrtxNode;       // irtx.cpp
extern const NodeDriver kMiscSdNode;     // misc_sd.cpp
extern const NodeDriver kEmmcNode;       // emmc.cpp

std::span<const NodeDriver* const> AllNodes();
const NodeDriver* FindNode(const std::string& path);
// The node's handler of a request number; null when the node has none.
const Request* FindRequest(const NodeDriver& node, uint32_t number);
// The node whose table has this number, for naming a request sent to the
// wrong node; null when no driver knows it.
const NodeDriver* OwnerOf(uint32_t number);
// Whether a scenario may name this request ("write" included).
bool KnownRequestName(const std::string& name);
// "ACC_SET_POWER 0x8501, ACC_READ_TEXT 0x80048503, ..." and "write" when the
// node takes writes.
std::string KnownRequests(const NodeDriver& node);

}  // namespace sim
