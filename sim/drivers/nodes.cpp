/*
 * Looks nodes and requests up in one fixed table of eight node drivers, each search a linear scan
 * in table order. FindRequest underlies OwnerOf, which names the node that owns a request number.
 * KnownRequestName and KnownRequests give the names and numbers that scenarios and reports may
 * use.
 */
#include "nodes.h"

#include <stdio.h>

namespace sim {
namespace {

// Created in this order; each node's requests are in its own file.
const NodeDriver* const kNodes[] = {&kAlsPsNode,     &kGsensorNode, &kMsensorNode, &kGyroscopeNode,
                                    &kSarNode,       &kIrtxNode,    &kMiscSdNode,  &kEmmcNode};

}  // namespace

std::span<const NodeDriver* const> AllNodes() { return kNodes; }

// Matches the whole path exactly; any path not in the table yields null.
const NodeDriver* FindNode(const std::string& path) {
  for (const NodeDriver* node : kNodes)
    if (path == node->path) return node;
  return nullptr;
}

const Request* FindRequest(const NodeDriver& node, uint32_t number) {
  for (const Request& request : node.requests)
    if (request.number == number) return &request;
  return nullptr;
}

// When two nodes share a number, the earlier one in kNodes is named.
const NodeDriver* OwnerOf(uint32_t number) {
  for (const NodeDriver* node : kNodes)
    if (FindRequest(*node, number) != nullptr) return node;
  return nullptr;
}

bool KnownRequestName(const std::string& name) {
  for (const NodeDriver* node : kNodes) {
    if (node->write != nullptr && name == node->write->name) return true;
    for (const Request& request : node->requests)
      if (name == request.name) return true;
  }
  return false;
}

// A node with only a write handler yields just "write"; a node with neither requests nor writes
// yields empty text.
std::string KnownRequests(const NodeDriver& node) {
  std::string known;
  for (const Request& request : node.requests) {
    char number[16];
    snprintf(number, sizeof number, "0x%x", request.number);
    known += (known.empty() ? "" : ", ") + std::string(request.name) + " " + number;
  }
  if (node.write != nullptr) known += known.empty() ? "write" : ", write";
  return known;
}

}  // namespace sim
