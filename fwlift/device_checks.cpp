/*
 * Reads the eMMC EXT_CSD register through the MMC ioctl and the CID through the misc SD node,
 * keeping both, and the formatted product name, in FwliftState. It then checks manufacturer and
 * firmware revisions. check_current_fw reads the cid, product_name and ext_csd that the other two
 * steps store, so they must run first. Each step closes its descriptor and returns kGoOn to
 * continue or end_run(1) to stop.
 */
#include "device_checks.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "ext_csd.h"
#include "fw_tables.h"
#include "fwlift_texts.h"
#include "report.h"
#include "sw_check.h"

namespace {

// Sends one data read of a single kExtCsdBytes block with argument 0; the driver fills ext_csd,
// and the ioctl result (0 on success) is returned unchanged.
int send_ext_csd_read(int fd, uint8_t* ext_csd) {
  mmc_ioc_cmd command{};
  command.write_flag = 0;
  command.opcode = kSendExtCsdOpcode;
  command.arg = 0;
  command.flags = kMmcDataCommandFlags;
  command.blksz = kExtCsdBytes;
  command.blocks = 1;
  mmc_ioc_cmd_set_data(command, ext_csd);
  return ioctl(fd, MMC_IOC_CMD, &command);
}

// Devices below eMMC 5.0 get one line only, and without FFU support only the support bit is shown.
// The multi-byte fields are stored little-endian, so they are printed from the highest index down,
// most significant byte first.
void show_ffu_report(const uint8_t* ext_csd) {
  if (!is_emmc50_or_later(ext_csd)) {
    print_line(kFfuBeforeEmmc50);
    return;
  }
  print(kFfuSupport, ext_csd[SUPPORTED_MODES] & kFfuSupportedBit);
  if (!ffu_supported(ext_csd)) return;
  const uint8_t* arg = ext_csd + kFfuArgFirst;
  print(kFfuArg, arg[3], arg[2], arg[1], arg[0]);
  const uint8_t* version = ext_csd + kFirmwareVersionFirst;
  print(kFirmwareVersion, version[7], version[6], version[5], version[4], version[3], version[2],
       version[1], version[0]);
  print(kOperationCodes, ext_csd[FFU_FEATURES]);
  print(kFfuStatusLine, ext_csd[FFU_STATUS]);
}

// Revisions are shown by their low 32 bits.
unsigned low32(uint64_t value) { return static_cast<unsigned>(value); }

}  // namespace

StepResult do_check_ffu(FwliftState* state, const char* device) {
  int fd = open(device, O_RDWR);
  if (fd < 0) {
    perror(kPerrorOpen);
    return end_run(1);
  }
  memset(state->ext_csd, 0, sizeof state->ext_csd);
  if (send_ext_csd_read(fd, state->ext_csd) != 0) {
    perror(kPerrorIoctl);
    print_stderr(kExtCsdUnreadable, device);
    close(fd);
    return end_run(1);
  }
  show_ffu_report(state->ext_csd);
  close(fd);
  return kGoOn;
}

StepResult read_cid(FwliftState* state) {
  int fd = open(kMiscSdNode, O_RDONLY);
  if (fd < 0) {
    perror(kPerrorOpen);
    return end_run(1);
  }
  memset(state->cid, 0, sizeof state->cid);
  MiscSdRequest request{};
  request.operation = kMiscSdOpGetCid;
  request.byte_count = kCidBytes;
  request.buffer = reinterpret_cast<uintptr_t>(state->cid);
  // A failed CID read ends the run before any field is decoded, so the zeroed cid is never
  // printed.
  if (ioctl(fd, MISC_SD_GET_CID, &request) != 0) {
    print_stderr(kCidUnreadable, kMiscSdNode);
    close(fd);
    return end_run(1);
  }
  uint8_t pnm[kPnmLength];
  cid_product_name_bytes(state->cid, pnm);
  print(kManufactureId, cid_manufacturer_id(state->cid));
  print(kProductNameHex, pnm[0], pnm[1], pnm[2], pnm[3], pnm[4], pnm[5]);
  // The text stored here is the key check_current_fw and the image choice look up in the
  // default-upgrade table.
  format_product_name(state->cid, state->product_name);
  print_log_info(kProductNameString, kLabelReadCid, state->product_name);
  print(kProductRevision, cid_product_revision(state->cid));
  close(fd);
  return kGoOn;
}

StepResult check_current_fw(const FwliftState& state, uint64_t manf_id, uint64_t new_fw_revision,
                            uint64_t old_fw_revision) {
  uint8_t mid = cid_manufacturer_id(state.cid);
  // A different id ends the run at once. A matching id that is not in the table still goes on,
  // with manufacturer null, and sw_check_passes gets that as false.
  if (manf_id != mid) {
    print_log_info(kManfIdMismatch, kLabelCheckFw, low32(manf_id), mid);
    return end_run(1);
  }
  const Manufacturer* manufacturer = find_manufacturer(mid);
  if (manufacturer == nullptr) print(kManufacturerNotMatched, low32(manf_id));

  // With default_upgrade, a table entry for the product name replaces the caller's new revision;
  // without a match the caller's value stays.
  if (state.default_upgrade) {
    if (const DefaultUpgrade* upgrade = find_default_upgrade(state.product_name)) {
      new_fw_revision = upgrade->new_fw_revision;
    }
  }
  // This is 0 when the device lacks FFU support, so a 0 old revision can still match it.
  uint64_t current = current_fw_revision(state.ext_csd);
  if (manufacturer != nullptr) {
    print_line(kManufacturerMatched);
    print(kManufacturerName, manufacturer->name);
    // A 0 old or new revision is printed as "don't care"; the details are shown only for a known
    // manufacturer, but the log line below is always written.
    print(old_fw_revision == 0 ? kPrevFwRevDontCare : kPrevFwRev, low32(current));
    if (new_fw_revision == 0) {
      print_line(kNewFwRevDontCare);
    } else {
      print(kNewFwRev, low32(new_fw_revision));
    }
  }
  log_info(kRevisionsLog, kLabelCheckFw, low32(old_fw_revision), low32(current),
       low32(new_fw_revision));

  if (sw_check_passes(manufacturer != nullptr, old_fw_revision, current, new_fw_revision)) {
    print_line(kSwCheckPass);
    return kGoOn;
  }
  print_line(kSwCheckFail);
  // When the requested revision equals the current one, an extra note is printed and logged after
  // the failure line.
  if (new_fw_revision == current) print_log_info(kAlreadyNew, kLabelCheckFw);
  return end_run(1);
}
