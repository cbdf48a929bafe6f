// Issues requests on the phone's nodes the way the deliverables do and
// prints what came back, one line per request.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "emmc/misc_sd.h"
#include "ir/irtx_requests.h"
#include "sensors/sensor_requests.h"

namespace {

int Open(const char* node, int flags = O_RDONLY) {
  int fd = open(node, flags);
  if (fd < 0) printf("open %s: errno %d\n", node, errno);
  return fd;
}

void Word(const char* node, const char* name, unsigned long request, int value) {
  int fd = Open(node);
  if (fd < 0) return;
  int word = value;
  int r = ioctl(fd, request, &word);
  printf("%s %d %d %d\n", name, r, r < 0 ? errno : 0, word);
  close(fd);
}

void Text(const char* node, const char* name, unsigned long request) {
  int fd = Open(node);
  if (fd < 0) return;
  char text[kSensorTextBytes] = {};
  int r = ioctl(fd, request, text);
  printf("%s %d %d [%s]\n", name, r, r < 0 ? errno : 0, text);
  close(fd);
}

void Words(const char* node, const char* name, unsigned long request, int count) {
  int fd = Open(node);
  if (fd < 0) return;
  int32_t words[128] = {};
  int r = ioctl(fd, request, words);
  printf("%s %d %d", name, r, r < 0 ? errno : 0);
  for (int i = 0; i < count; ++i) printf(" %d", words[i]);
  printf("\n");
  close(fd);
}

void Sensors() {
  Word("/dev/als_ps", "PROX_SET_POWER", PROX_SET_POWER, 1);
  Word("/dev/als_ps", "PROX_READ_RAW", PROX_READ_RAW, 0);
  Word("/dev/als_ps", "LIGHT_SET_POWER", LIGHT_SET_POWER, 1);
  Word("/dev/als_ps", "LIGHT_READ_LUX", LIGHT_READ_LUX, 0);
  Word("/dev/als_ps", "LIGHT_READ_RAW", LIGHT_READ_RAW, 0);
  Word("/dev/als_ps", "PROX_READ_STATE_OFFSET", PROX_READ_STATE_OFFSET, 0);
  Word("/dev/als_ps", "PROX_START_NOCOVER_CALI", PROX_START_NOCOVER_CALI, 1);
  Word("/dev/als_ps", "LIGHT_SET_CALI", LIGHT_SET_CALI, 1234);
  Words("/dev/als_ps", "LIGHT_GET_CALI", LIGHT_GET_CALI, 3);
  Word("/dev/als_ps", "LIGHT_SET_ZERO_LUX_CALI", LIGHT_SET_ZERO_LUX_CALI, 7);
  Word("/dev/als_ps", "FACTORY_FLAG_SET", FACTORY_FLAG_SET, 1);
  Word("/dev/gsensor", "ACC_SET_POWER", ACC_SET_POWER, 1);
  Text("/dev/gsensor", "ACC_READ_TEXT", ACC_READ_TEXT);
  Word("/dev/gsensor", "ACC_START_STATIC_CALI", ACC_START_STATIC_CALI, 1);
  Words("/dev/gsensor", "ACC_GET_CALI", ACC_GET_CALI, 3);
  Text("/dev/gsensor", "ACC_START_STATIC_CALI(text)", ACC_START_STATIC_CALI);
  Word("/dev/msensor", "MAG_SET_POWER", MAG_SET_POWER, 1);
  Text("/dev/msensor", "MAG_READ_TEXT", MAG_READ_TEXT);
  Word("/dev/gyroscope", "GYRO_SET_POWER", GYRO_SET_POWER, 1);
  Words("/dev/gyroscope", "GYRO_READ", GYRO_READ, 3);
  Text("/dev/gyroscope", "GYRO_START_STATIC_CALI", GYRO_START_STATIC_CALI);
  Words("/dev/gyroscope", "GYRO_GET_CALI", GYRO_GET_CALI, 3);
}

void Sar() {
  Word("/dev/sar", "SAR_SET_POWER", SAR_SET_POWER, 1);
  Words("/dev/sar", "SAR_READ", SAR_READ, 3);
  {
    int fd = Open("/dev/sar");
    int r = ioctl(fd, SAR_CALIBRATE, nullptr);
    printf("SAR_CALIBRATE %d %d\n", r, r < 0 ? errno : 0);
    close(fd);
  }
  Words("/dev/sar", "SAR_GET_CALI", SAR_GET_CALI, 7);
  for (int action : {2, 1, 3}) {
    int fd = Open("/dev/sar", O_WRONLY);
    REGISTER_DATA reg{action, 5, action == 2 ? 0xabcdu : 0u};
    int r = ioctl(fd, SAR_REG_ACCESS, &reg);
    printf("SAR_REG_ACCESS %d %d %u\n", r, r < 0 ? errno : 0, reg.reg_data);
    close(fd);
  }
}

int AllSensors() {
  Sensors();
  Sar();
  return 0;
}

// Requests the phone does not know, on purpose.
int WrongNode() {
  Word("/dev/gsensor", "PROX_READ_RAW(wrong node)", PROX_READ_RAW, 0);
  return 0;
}

int Unknown() {
  WrongNode();
  Word("/dev/msensor", "UNKNOWN", 0x80048399, 0);
  Word("/dev/msensor", "UNKNOWN", 0x80048399, 0);
  int fd = Open("/dev/gyroscope", O_WRONLY);
  uint32_t word = 1;
  printf("WRITE %zd\n", write(fd, &word, sizeof word));
  close(fd);
  return 0;
}

int Irtx() {
  int fd = Open(kIrtxNode, O_RDWR);
  int type = -1, carrier = 38000, duty = static_cast<int>(kIrtxDutyCycleWord);
  int r1 = ioctl(fd, IRTX_IOC_GET_SOLUTION_TYPE, &type);
  int r2 = ioctl(fd, IRTX_IOC_SET_CARRIER_FREQ, &carrier);
  int r3 = ioctl(fd, IRTX_IOC_SET_DUTY_CYCLE, &duty);
  uint32_t wave[2] = {0xfff, 0x9e};
  ssize_t n = write(fd, wave, sizeof wave);
  printf("IRTX %d %d %d %d %d %zd\n", type, r1, r2, r3, fd >= 0, n);
  close(fd);
  return 0;
}

void Cid() {
  int fd = Open("/dev/misc-sd");
  uint8_t cid[kCidBytes] = {};
  MiscSdRequest req{};
  req.operation = kMiscSdOpGetCid;
  req.byte_count = kCidBytes;
  req.buffer = reinterpret_cast<uintptr_t>(cid);
  int r = ioctl(fd, MISC_SD_GET_CID, &req);
  printf("MISC_SD_GET_CID %d mid=%d pnm=%c%c%c%c%c%c prv=%d\n", r, cid[3], cid[0], cid[7], cid[6],
         cid[5], cid[4], cid[11], cid[10]);
  close(fd);
}

void ExtCsdAndDownload() {
  int fd = Open("/dev/block/mmcblk0", O_RDWR);
  uint8_t ext[kExtCsdBytes] = {};
  mmc_ioc_cmd cmd{};
  cmd.opcode = kSendExtCsdOpcode;
  cmd.flags = kMmcDataCommandFlags;
  cmd.blksz = kMmcBlockBytes;
  cmd.blocks = 1;
  mmc_ioc_cmd_set_data(cmd, ext);
  int r = ioctl(fd, MMC_IOC_CMD, &cmd);
  printf("EXT_CSD %d rev=%d modes=%d fw=%d\n", r, ext[192], ext[493], ext[254]);
  static uint8_t image[1024];
  memset(image, 0x5a, sizeof image);
  cmd = mmc_ioc_cmd{};
  cmd.write_flag = 1;
  cmd.opcode = FFU_DOWNLOAD_OPCODE;
  cmd.flags = kMmcDataCommandFlags;
  cmd.blksz = kMmcBlockBytes;
  cmd.blocks = 2;
  mmc_ioc_cmd_set_data(cmd, image);
  r = ioctl(fd, MMC_IOC_CMD, &cmd);
  printf("FFU %d\n", r);
  close(fd);
}

int Emmc() {
  Cid();
  ExtCsdAndDownload();
  return 0;
}

int Boot() {
  char mode[8] = {};
  int fd = open("/sys/class/BOOT/BOOT/boot/boot_mode", O_RDONLY);
  ssize_t n = fd >= 0 ? read(fd, mode, sizeof mode - 1) : -1;
  printf("BOOT %d %zd [%s]\n", fd >= 0, n, mode);
  if (fd >= 0) close(fd);
  return 0;
}

// Writes a crash-safety test counts (a stream's flush, two writes to a
// record) around some it does not: another folder, a file read back.
int Writes() {
  int other = open("/mnt/vendor/other.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (other < 0 || write(other, "x", 1) != 1) return 1;
  close(other);
  FILE* stream = fopen("/mnt/vendor/nvcfg/stream.txt", "w");
  if (stream == nullptr) return 1;
  fprintf(stream, "a\n");
  fclose(stream);
  int record = open("/mnt/vendor/nvcfg/record.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (record < 0 || write(record, "bb", 2) != 2 || write(record, "cc", 2) != 2) return 1;
  close(record);
  FILE* back = fopen("/mnt/vendor/nvcfg/stream.txt", "r");
  if (back == nullptr) return 1;
  fclose(back);
  printf("done\n");
  return 0;
}

int Pause() {
  // In the environment's locale, as programs that print "%f" run.
  setlocale(LC_ALL, "");
  printf("half %.1f\n", 0.5);
  timespec t{0, 100000000};
  nanosleep(&t, nullptr);
  usleep(200000);
  return 0;
}

// What the probe can do, by the name on its command line; "all" (the
// default) runs those marked so, in this order.
struct Operation {
  const char* name;
  int (*run)();
  bool in_all;
};

constexpr Operation kOperations[] = {
    {"sensors", AllSensors, true}, {"wrong-node", WrongNode, false}, {"unknown", Unknown, false},
    {"irtx", Irtx, true},          {"emmc", Emmc, true},             {"boot", Boot, true},
    {"writes", Writes, false},     {"pause", Pause, false},
};

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "all";
  const bool all = strcmp(what, "all") == 0;
  for (const Operation& operation : kOperations) {
    if (all ? !operation.in_all : strcmp(what, operation.name) != 0) continue;
    if (int status = operation.run()) return status;
  }
  return 0;
}
