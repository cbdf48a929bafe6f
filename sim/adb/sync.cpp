// The file service ("sync:"): a program of the phone's own
// (file_service.cpp, libexec/phone_file_service) started inside the phone's
// sandbox like any command, with the stream's bytes relayed to and from it
// as an exec: stream's are. The serving process itself never touches a path
// of the phone's.
#include "services.h"
#include "sim/phone.h"

namespace sim::adb {

std::shared_ptr<Stream> OpenSync(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote) {
  ShellRequest request;
  request.program = {BuildDir() + "/libexec/phone_file_service"};
  return OpenShell(connection, local, remote, request);
}

}  // namespace sim::adb
