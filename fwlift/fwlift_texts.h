/*
 * Gathers every fixed path and message the tool prints or logs, grouped by the step that uses it.
 * "%s" placeholders take the program name, a path or one of the function labels. Strings handed to
 * perror gain ": " and the system error text. Trailing spaces and line ends inside the strings are
 * part of the output compared byte for byte.
 */
#pragma once
// Every path and message the tool prints or logs, defined once; stations
// compare these byte for byte.

inline constexpr char kDefaultImagePath[] = "/vendor/bin/emmc.bin";

// Function labels filled into the "[%s]" of the logged lines.
inline constexpr char kLabelFfu[] = "do_mmc_ffu";
// Each label fills the "[%s]" of the lines that step logs.
inline constexpr char kLabelReadCid[] = "do_read_cid";
inline constexpr char kLabelCheckFw[] = "check_current_fw";

// Usage text.
inline constexpr char kUsageTitle[] = "Usage:";
// "%s" takes the program's base name, so the usage shows the tool as called but without its
// directory.
inline constexpr char kUsageCheck[] = "    %s check $device\n";
inline constexpr char kUsageDo[] =
    "    %s do $image_path $device $manf_id [$new_fw_revision $old_fw_revision]\n";
inline constexpr char kUsageParameters[] = "Parmeters:";
inline constexpr char kUsageDevice[] = "    $device: device node, e.g., /dev/block/mmcblk0";
inline constexpr char kUsageManfId[] = "    $manf_id: manufacturer id, hex value without leading 0x";
// print_usage prints the manufacturer table's own lines right after this one.
inline constexpr char kUsageSkip[] = "                0: skip checking for vendor_id and fw_revision";
inline constexpr char kUsageRevisions[] =
    "    $new_fw_revision and $old_fw_revision: hex value without leading 0x";

// Printed through perror with errno set to EINVAL, so standard error shows this text followed by
// ": Invalid argument".
inline constexpr char kHexError[] = "fw revision can contains only 0~9, a~f, or A-F";

// Device checks.
inline constexpr char kPerrorOpen[] = "open";
// perror prefixes such as this one are followed by the system error, for example "ioctl:
// Input/output error".
inline constexpr char kPerrorIoctl[] = "ioctl";
inline constexpr char kExtCsdUnreadable[] = "Could not read EXT_CSD from %s\n";
inline constexpr char kFfuBeforeEmmc50[] = "FFU is not supported by device before eMMC 5.0";
inline constexpr char kFfuSupport[] = "FFU support 0x%02x\n";
inline constexpr char kFfuArg[] = "FFU_ARG 0x%02x%02x%02x%02x\n";
// Prints eight bytes in two groups of four; a device at revision 5 shows "0x00000000 0x00000005".
inline constexpr char kFirmwareVersion[] = "FIRMWARE_VERSION: 0x%02x%02x%02x%02x 0x%02x%02x%02x%02x\n";
inline constexpr char kOperationCodes[] = "SUPPORTED_MODE_OPERATION_CODES 0x%02x\n";
inline constexpr char kFfuStatusLine[] = "FFU_STATUS 0x%02x\n";
inline constexpr char kNotEmmc50[] = "Device is not eMMC 5.0 or later!";
inline constexpr char kDefaultUpgrade[] = "[%s] default upgrade \n";

// CID read.
inline constexpr char kCidUnreadable[] = "Could not read CID from %s\n";
inline constexpr char kManufactureId[] = "Manufacture ID 0x%02x\n";
inline constexpr char kProductNameHex[] = "Product Name 0x%02x%02x%02x%02x%02x%02x\n";
inline constexpr char kProductNameFormat[] = "%c%c%c%c%c%c";
inline constexpr char kProductNameString[] = "[%s]:Product Name string %s \n";
inline constexpr char kProductRevision[] = "Product Revision 0x%02x\n";

// SW checking.
inline constexpr char kManfIdMismatch[] = "[%s]:new_manfid %u, orig manfid %u\n";
// Shown when the id is not in the manufacturer table, even if the CID carries the same id.
inline constexpr char kManufacturerNotMatched[] = "Manufacturer not matched: desired 0x%x\n";
inline constexpr char kManufacturerMatched[] = "Manufacturer matched";
inline constexpr char kManufacturerName[] = "  Manufacturer: %s\n";
inline constexpr char kPrevFwRev[] = "  Prev FW rev: 0x%02x\n";
// Used when the old revision given is 0; kNewFwRevDontCare likewise when the new one is 0.
inline constexpr char kPrevFwRevDontCare[] = "  Prev FW rev: 0x%02x --> don't care\n";
inline constexpr char kNewFwRev[] = "  New FW rev: 0x%02x\n";
inline constexpr char kNewFwRevDontCare[] = "  New FW rev: don't care";
// Goes only to the log, not to standard output.
inline constexpr char kRevisionsLog[] =
    "[%s] old_fwrev_desired 0x%02x Prev FW rev: 0x%02x new_fwrev 0x%02x\n";
inline constexpr char kSwCheckPass[] = "--> SW checking: pass";
inline constexpr char kSwCheckFail[] = "--> SW checking: fail";
inline constexpr char kSwCheckSkip[] = "--> SW checking: skip";
inline constexpr char kAlreadyNew[] = "[%s] fw is already new and do not upgrade \n";

// Download.
inline constexpr char kPerrorOpenDevice[] = "open device file";
inline constexpr char kLogOpenDevice[] = "[%s] open device file";
inline constexpr char kImagePath[] = "[%s] image path is %s \n";
inline constexpr char kPerrorOpenImage[] = "open eMMC firmware file";
inline constexpr char kLogOpenImage[] = "[%s] open eMMC firmware file";
inline constexpr char kPerrorSeek[] = "seek file error \n";
// "%lld" takes the image size as a long long; "%d" takes the one-request limit.
inline constexpr char kFwSize[] = "FW size %lld, MMC_IOC_MAX_BYTES %d\n";
// Printed on standard output only for an image over the limit, just before the refusal on standard
// error.
inline constexpr char kEnlargeBuffer[] =
    "Please enlarge MMC_IOC_MAX_BYTES to make FW transferred in a CMD!";
inline constexpr char kPerrorDownload[] = "ioctl FW download";
// After a whole image goes out in one request, this line reads "remaining:   0".
inline constexpr char kRemaining[] = "firmware file loading, remaining:   %d\n";
// Success is logged at info priority, failure at error priority.
inline constexpr char kDownloadSuccess[] = "[%s] ffu_download_image success";
inline constexpr char kDownloadFailed[] = "[%s] ffu_download_image failed";

// Refusals of an image that would only be flashed in part (standard error).
inline constexpr char kImageEmpty[] = "firmware image %s is empty: nothing sent\n";
// For example, 524289 bytes against the 524288 one request carries.
inline constexpr char kImageTooLarge[] =
    "firmware image %s has %lld bytes, more than the %d one request carries: nothing sent\n";
inline constexpr char kImageNotWholeBlocks[] =
    "firmware image %s has %lld bytes, not a whole number of %d-byte blocks: nothing sent\n";
inline constexpr char kImageShortRead[] = "firmware image %s: read %lld of %lld bytes: nothing sent\n";
