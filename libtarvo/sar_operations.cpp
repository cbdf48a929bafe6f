/*
 * Register read, write and dump, calibration and raw measurement for the SAR row of
 * sensor_info_table. Each operation takes its argument as a void pointer and reports through the
 * PrintLog helpers. It returns -2 when a needed argument is null and -1 when switching power
 * fails. When a device request fails it returns -3, or in sar_cali the driver's code. sar_dump
 * stores register values in the row's buffer and points the caller at it, so each dump overwrites
 * what an earlier one handed out.
 */
#include <android/log.h>
#include <stdio.h>

#include "device_access.h"
#include "libtarvo/tarvo.h"
#include "messages.h"
#include "output.h"

using namespace tarvo_text;
using tarvo_output::PrintLine;
using tarvo_output::PrintLogInfo;
using tarvo_output::PrintLogError;
using tarvo_output::LogInfo;

namespace {

constexpr int kSarSamples = 6;
constexpr int kSarSamplePauseMs = 200;

const SENSOR_INFO& SarRow() { return sensor_info_table[SENSOR_SAR]; }

// A register value shown with %ld: the 32-bit value taken as unsigned.
long AsUnsigned(uint32_t value) { return static_cast<long>(value); }

// Upper 16 bits, sign-extended by the shift of the signed word: 0x80007fff gives -32768 and
// 0x0001fffe gives 1.
int StageOne(uint32_t word) { return static_cast<int32_t>(word) >> 16; }
// Lower 16 bits taken as signed: 0x0001fffe gives -2 and 0x80007fff gives 32767.
int StageZero(uint32_t word) { return static_cast<int16_t>(word & 0xffff); }

}  // namespace

int sar_read_reg(void* arg) {
  PrintLogInfo(kEnter, "sensor_read_reg");
  auto* reg = static_cast<SAR_REG*>(arg);
  if (reg == nullptr) {
    PrintLogError(kArgumentNull, __func__);
    return -2;
  }
  // Deliberate: this error-priority line comes with every read, good or not.
  PrintLogError(kReadAction, "sensor_read_reg", kRegisterRead);
  // A read sends the address with a zero data word; the driver's value comes back in reg_data.
  REGISTER_DATA data{kRegisterRead, static_cast<uint32_t>(reg->address), 0};
  if (sensor_rw_register(SENSOR_SAR, &data) != 0) {
    PrintLogError(kReadRegisterError, "sensor_read_reg");
    PrintLogError(kReadRegisterAddressError, __func__);
    return -3;
  }
  PrintLogInfo(kReadSuccess, data.address, AsUnsigned(data.reg_data));
  // The same bits as signed: 4294967295 (0xffffffff) becomes -1. On a failed read this line is
  // never reached, so the caller's value stays as it was.
  reg->value = static_cast<int32_t>(data.reg_data);
  PrintLogInfo(kReadSuccessfully, reg->address, reg->value);
  return 0;
}

int sar_write_reg(void* arg) {
  PrintLogInfo(kEnter, __func__);
  auto* reg = static_cast<SAR_REG*>(arg);
  if (reg == nullptr) {
    PrintLogError(kArgumentNull, __func__);
    return -2;
  }
  REGISTER_DATA data{kRegisterWrite, static_cast<uint32_t>(reg->address),
                     static_cast<uint32_t>(reg->value)};
  if (sensor_rw_register(SENSOR_SAR, &data) != 0) {
    PrintLogError(kWriteRegisterError, "sensor_write_reg", data.address, AsUnsigned(data.reg_data));
    return -3;
  }
  PrintLogInfo(kWriteSuccess, data.address, AsUnsigned(data.reg_data));
  return 0;
}

int sar_dump(void* arg) {
  PrintLogInfo(kEnter, __func__);
  auto* dump = static_cast<SAR_DUMP_DATA*>(arg);
  if (dump == nullptr) {
    PrintLogError(kArgumentNull, __func__);
    return -2;
  }
  const SENSOR_INFO& row = SarRow();
  // A failure at any register returns -3 with the earlier registers already stored in the row's
  // buffer and `dump` not written.
  for (int i = 0; i < row.register_count; ++i) {
    REGISTER_DATA data{kRegisterRead, row.register_addresses[i], 0};
    int rc = sensor_rw_register(SENSOR_SAR, &data);
    if (rc != 0) {
      PrintLogError(kDumpRegisterError, "sensor_dump_reg", rc);
      PrintLogError(kDumpFailed, __func__);
      return -3;
    }
    row.register_values[i] = data.reg_data;
  }
  // A pointer to the row's buffer, not a copy.
  dump->values = row.register_values;
  dump->count = row.register_count;
  PrintLine(kDumpSuccessLine);
  LogInfo(kDumpSuccess);
  for (int i = 0; i < dump->count; ++i)
    PrintLogInfo(kDumpValue, static_cast<unsigned>(i + 1), dump->values[i]);
  return 0;
}

int sar_cali(void* arg) {
  // One byte read as a flag; nonzero means the sensor is to keep running.
  const auto* keep_running = static_cast<const unsigned char*>(arg);
  if (keep_running == nullptr) {
    PrintLogError(kArgumentNull, __func__);
    return -2;
  }
  const SENSOR_INFO& row = SarRow();
  if (SwitchPower(row, 1) != 0) {
    PrintLogError(kCaliPowerFailed, __func__, -1);
    return -1;
  }
  int rc = sensor_do_ioctl(row.node_path, row.set_cali_request, nullptr);
  // Deliberate: a calibration that succeeds leaves the sensor on, flag or
  // not; only a failure without the keep-running flag switches it off.
  if (rc == 0) {
    PrintLogInfo(kSucceed, "sensor_set_calibration");
    if (*keep_running) LogInfo(kKeepRunning, row.name);
    return 0;
  }
  PrintLogError(kSensorIoctlFailed, "sensor_set_calibration", row.name, rc);
  if (*keep_running) {
    LogInfo(kKeepRunning, row.name);
    return rc;
  }
  PrintLogError(kCaliFailed, __func__, row.name);
  if (SwitchPower(row, 0) != 0) PrintLogError(kCaliPowerOffFailed, __func__);
  return rc;
}

int sar_measure(void*) {
  uint32_t words[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const SENSOR_INFO& row = SarRow();
  if (SwitchPower(row, 1) != 0) {
    PrintLogError(kSarPowerOnFailed, __func__, row.name);
    return -1;
  }
  // Six reads, each after a 200 ms pause, so a full measure lasts at least 1.2 s.
  for (int i = 0; i < kSarSamples; ++i) {
    sensor_delay(kSarSamplePauseMs);
    if (sensor_measure(SENSOR_SAR, words) != 0) {
      PrintLogError(kSarReadFailed, __func__);
      return -3;  // deliberately with the sensor still on
    }
    PrintLogInfo(kSarWords, words[0], words[1], words[2]);
    PrintLogInfo(kSarStages, StageOne(words[0]), StageOne(words[1]),
         StageOne(words[2]), StageZero(words[0]), StageZero(words[1]), StageZero(words[2]));
  }
  if (SwitchPower(row, 0) != 0) {
    PrintLogError(kPowerOffFailed, __func__, row.name);
    return -1;
  }
  return 0;
}
