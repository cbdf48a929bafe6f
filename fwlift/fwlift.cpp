/*
 * Parses the command line and runs one of two verbs against one shared FwliftState. "check" only
 * runs the FFU device check. "do" parses the hex arguments and notes a default upgrade, then runs
 * the device check and stops with 0 on a device before eMMC 5.0. Unless the manufacturer id is 0,
 * it then reads the CID and checks the revisions before the download. Each step returns a
 * StepResult, and the first one that ends the run supplies the exit status.
 */
#include "fwlift.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "device_checks.h"
#include "download.h"
#include "ext_csd.h"
#include "fw_tables.h"
#include "fwlift_texts.h"
#include "hex_value.h"
#include "report.h"

namespace {

constexpr char kVerbCheck[] = "check";
constexpr char kVerbDo[] = "do";

// Argument counts, the program name included.
constexpr int kMinArgs = 3;
// Counts include the program name. "do", image, device and manufacturer id make 5. A lone new
// revision makes 6, which fwlift_main answers with the usage. Both revisions make 7.
constexpr int kDoWithoutRevisions = 5;
constexpr int kDoWithOneRevision = 6;
constexpr int kDoWithRevisions = 7;

// The single record the device check, CID read, revision check and download are all handed, kept
// for the whole process.
FwliftState g_state;

// Drops any directory, so "/data/bin/tool" prints as "tool". A path without a slash stays whole.
const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

bool parse_hex_argument(const char* text, uint64_t* value) {
  if (parse_hex(text, value)) return true;
  // The message names no system error; keep its suffix meaningful.
  errno = EINVAL;
  // Standard error then reads the hex message followed by ": Invalid argument".
  perror(kHexError);
  return false;
}

int run_do(int argc, char** argv) {
  const char* image_path = argv[2];
  const char* device = argv[3];
  uint64_t manf_id = 0;
  uint64_t new_fw_revision = 0;
  uint64_t old_fw_revision = 0;
  if (!parse_hex_argument(argv[4], &manf_id)) return 1;
  // A nonzero manufacturer needs both revisions: "do img dev 15" shows the usage and returns 1,
  // while "do img dev 0" goes on with every check after the device check skipped.
  if (argc == kDoWithoutRevisions && manf_id != 0) {
    print_usage(g_state.program_name);
    return 1;
  }
  // Arguments past the seventh are ignored. Without revisions both stay 0, which sw_check_passes
  // reads as no requirement.
  if (argc >= kDoWithRevisions) {
    if (!parse_hex_argument(argv[5], &new_fw_revision)) return 1;
    if (!parse_hex_argument(argv[6], &old_fw_revision)) return 1;
  }

  // Only the exact default path counts. The notice is printed and logged before any device output.
  g_state.default_upgrade = strcmp(image_path, kDefaultImagePath) == 0;
  if (g_state.default_upgrade) print_log_info(kDefaultUpgrade, kLabelFfu);

  StepResult step = do_check_ffu(&g_state, device);
  if (step.ends_run) return step.status;
  // Reads the EXT_CSD held in g_state after do_check_ffu has run. An older device ends the run
  // with status 0 and nothing sent.
  if (!is_emmc50_or_later(g_state.ext_csd)) {
    print_line(kNotEmmc50);
    return 0;
  }

  if (manf_id == 0) {
    print_line(kSwCheckSkip);
  } else {
    // read_cid runs first so the state holds the CID before check_current_fw receives it.
    step = read_cid(&g_state);
    if (step.ends_run) return step.status;
    step = check_current_fw(g_state, manf_id, new_fw_revision, old_fw_revision);
    if (step.ends_run) return step.status;
  }
  return download_firmware(g_state, image_path, device).status;
}

}  // namespace

void print_usage(const char* program_name) {
  print_line(kUsageTitle);
  print(kUsageCheck, program_name);
  print(kUsageDo, program_name);
  print_line(kUsageParameters);
  print_line(kUsageDevice);
  print_line(kUsageManfId);
  print_line(kUsageSkip);
  // One usage line per table entry, in table order.
  for (size_t i = 0; i < kManufacturerCount; ++i) print_line(kManufacturers[i].usage_line);
  print_line(kUsageRevisions);
}

int fwlift_main(int argc, char** argv, const char* log_tag) {
  // Set before anything else so every later log line carries this build's tag.
  set_log_tag(log_tag);
  g_state.program_name = base_name(argv[0]);
  if (argc < kMinArgs) {
    print_usage(g_state.program_name);
    return 0;
  }
  // Any arguments after the device are ignored.
  if (strcmp(argv[1], kVerbCheck) == 0) return do_check_ffu(&g_state, argv[2]).status;
  // Deliberate: an unknown verb ends silently with 0, and "do" with one
  // revision only shows the usage with 0 (but without revisions and with a
  // manufacturer, with 1, in run_do); stations know these outcomes.
  if (strcmp(argv[1], kVerbDo) != 0) return 0;
  if (argc < kDoWithoutRevisions || argc == kDoWithOneRevision) {
    print_usage(g_state.program_name);
    return 0;
  }
  return run_do(argc, argv);
}
