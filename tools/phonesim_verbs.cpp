/*
 * Helpers shared by phonesim's three programs: the exit status for a caught exception, warnings on
 * standard error, a scenario file's text, and the kept command line that lets a program replace
 * itself with a fuller one under the same arguments.
 */
#include "phonesim_verbs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/phone.h"
#include "sim/refused_state.h"

// Rethrowing the active exception sorts it by type, tried in order, so std::invalid_argument falls
// under std::logic_error as a usage error; it must be called inside a catch block.
int StatusOfCurrentException() {
  try {
    throw;
  } catch (const sim::RefusedState& refused) {
    fprintf(stderr, "phonesim: %s\n", refused.what());
    return kExitRefused;
  } catch (const std::logic_error& wrong) {
    fprintf(stderr, "phonesim: %s\n", wrong.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    fprintf(stderr, "phonesim: %s\n", error.what());
    return kExitFailed;
  }
}

void ReportLoudly(const std::string& problem) { fprintf(stderr, "phonesim: WARNING: %s\n", problem.c_str()); }

std::string ReadScenario(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read scenario " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {
char** command_line = nullptr;
}  // namespace

void KeepCommandLine(char** argv) { command_line = argv; }

#if defined(PHONESIM_DRIVERS_PROGRAM) || defined(PHONESIM_SERVER_PROGRAM)
namespace {

[[noreturn]] void HandOverTo(const char* relative_path) {
  std::string program = sim::BuildDir() + "/" + relative_path;
  // Buffered stdio output is flushed first, since execv drops it along with the old process image.
  fflush(nullptr);
  execv(program.c_str(), command_line);
  // Reached only when execv fails; errno still holds its reason.
  throw std::runtime_error("cannot start " + program + ": " + strerror(errno));
}

}  // namespace
#endif

void HandOverToDrivers() {
#ifdef PHONESIM_DRIVERS_PROGRAM
  HandOverTo(PHONESIM_DRIVERS_PROGRAM);
#endif
}

void HandOverToServer() {
#ifdef PHONESIM_SERVER_PROGRAM
  HandOverTo(PHONESIM_SERVER_PROGRAM);
#endif
}
