#pragma once
// The services a stream may open.
#include <memory>
#include <string>
#include <vector>

#include "transport.h"

namespace sim::adb {

struct ShellRequest {
  bool v2 = false;   // the shell protocol
  bool pty = false;  // a pseudo-terminal
  std::string term;  // TERM for the terminal
  std::string command;  // empty: an interactive shell
  // A program of the phone's own run in place of the shell, its standard
  // error going to the phone's log (the file service).
  std::vector<std::string> program;
};
// "shell[,OPTION...]:COMMAND" or "exec:COMMAND"; false for anything else.
bool ParseShellService(const std::string& service, ShellRequest* request);

std::shared_ptr<Stream> OpenShell(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                  const ShellRequest& request);
// "tcp:PORT", "localabstract:NAME", "localreserved:NAME", "localfilesystem:PATH".
bool IsSocketService(const std::string& service);
std::shared_ptr<Stream> OpenSocket(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                   const std::string& address);
std::shared_ptr<Stream> OpenSync(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote);

}  // namespace sim::adb
