#pragma once
// Requests of the sensor driver nodes, by the drivers' own numbers.
#include <cstddef>
#include <cstdint>

#include "sensors/request_codes.h"

namespace sensor_node {
inline constexpr char kAlsPs[] = "/dev/als_ps";
inline constexpr char kGsensor[] = "/dev/gsensor";
inline constexpr char kMsensor[] = "/dev/msensor";
inline constexpr char kGyroscope[] = "/dev/gyroscope";
inline constexpr char kSar[] = "/dev/sar";
inline constexpr char kAccel[] = "/dev/accel";  // named in a table, never opened
}  // namespace sensor_node

// "/dev/als_ps", type 0x84
inline constexpr uint32_t PROX_SET_POWER = 0x40048401;
inline constexpr uint32_t PROX_READ_RAW = 0x80048404;
inline constexpr uint32_t LIGHT_SET_POWER = 0x40048405;
inline constexpr uint32_t LIGHT_READ_LUX = 0x80048407;
inline constexpr uint32_t LIGHT_READ_RAW = 0x80048408;
inline constexpr uint32_t PROX_READ_STATE_OFFSET = 0x80048409;
inline constexpr uint32_t PROX_START_NOCOVER_CALI = 0x8418;   // encoded without payload, given one word
inline constexpr uint32_t LIGHT_GET_CALI = 0x40048419;        // encoded as a write, returns a word
inline constexpr uint32_t LIGHT_SET_CALI = 0x40048420;
inline constexpr uint32_t LIGHT_SET_ZERO_LUX_CALI = 0x40048421;
inline constexpr uint32_t FACTORY_FLAG_SET = 0x40048480;
// "/dev/gsensor", type 0x85
inline constexpr uint32_t ACC_SET_POWER = 0x8501;             // encoded without payload, given one word
inline constexpr uint32_t ACC_READ_TEXT = 0x80048503;         // declares 4 bytes, fills 128
inline constexpr uint32_t ACC_GET_CALI = 0x400c8507;          // encoded as a write, returns 3 words
inline constexpr uint32_t ACC_START_STATIC_CALI = 0x8509;
// "/dev/msensor", type 0x83
inline constexpr uint32_t MAG_SET_POWER = 0x40048351;
inline constexpr uint32_t MAG_READ_TEXT = 0x80048303;         // declares 4 bytes, fills 128
// "/dev/gyroscope", type 0x86
inline constexpr uint32_t GYRO_SET_POWER = 0x8601;
inline constexpr uint32_t GYRO_READ = 0x80048603;             // declares 4 bytes, fills 3 words
inline constexpr uint32_t GYRO_START_STATIC_CALI = 0x860a;
// "/dev/sar", type 0x91
inline constexpr uint32_t SAR_SET_POWER = 0x40049101;
inline constexpr uint32_t SAR_READ = 0x800c9102;
inline constexpr uint32_t SAR_GET_CALI = 0x800c9103;          // six words read back from 512 bytes
inline constexpr uint32_t SAR_CALIBRATE = 0x9104;             // null argument
inline constexpr uint32_t SAR_REG_ACCESS = 0xc00c9105;

// Sizes the drivers really move where they differ from the encoding.
inline constexpr int kSensorTextBytes = 128;     // ACC_READ_TEXT, MAG_READ_TEXT, *_START_STATIC_CALI text
inline constexpr int kLightCaliBufferBytes = 12; // LIGHT_GET_CALI: word 0 of a 12-byte buffer
inline constexpr int kSarCaliBufferBytes = 512;  // SAR_GET_CALI: six words of a 512-byte buffer
inline constexpr int kSarCaliWords = 6;

// Register access record of SAR_REG_ACCESS.
struct REGISTER_DATA {
  int32_t action;    // 1 read, 2 write
  uint32_t address;
  uint32_t reg_data; // value to write; the register's value after a read
};
inline constexpr int32_t kRegisterRead = 1;
inline constexpr int32_t kRegisterWrite = 2;
static_assert(sizeof(REGISTER_DATA) == 12);
static_assert(offsetof(REGISTER_DATA, address) == 4);
static_assert(offsetof(REGISTER_DATA, reg_data) == 8);

// Each number decodes to what its driver declares.
namespace sensor_request_checks {
using namespace request_code;
static_assert(Decodes(PROX_SET_POWER, kWrite, 0x84, 0x01, 4));
static_assert(Decodes(PROX_READ_RAW, kRead, 0x84, 0x04, 4));
static_assert(Decodes(LIGHT_SET_POWER, kWrite, 0x84, 0x05, 4));
static_assert(Decodes(LIGHT_READ_LUX, kRead, 0x84, 0x07, 4));
static_assert(Decodes(LIGHT_READ_RAW, kRead, 0x84, 0x08, 4));
static_assert(Decodes(PROX_READ_STATE_OFFSET, kRead, 0x84, 0x09, 4));
static_assert(Decodes(PROX_START_NOCOVER_CALI, kNone, 0x84, 0x18, 0));
static_assert(Decodes(LIGHT_GET_CALI, kWrite, 0x84, 0x19, 4));
static_assert(Decodes(LIGHT_SET_CALI, kWrite, 0x84, 0x20, 4));
static_assert(Decodes(LIGHT_SET_ZERO_LUX_CALI, kWrite, 0x84, 0x21, 4));
static_assert(Decodes(FACTORY_FLAG_SET, kWrite, 0x84, 0x80, 4));
static_assert(Decodes(ACC_SET_POWER, kNone, 0x85, 0x01, 0));
static_assert(Decodes(ACC_READ_TEXT, kRead, 0x85, 0x03, 4));
static_assert(Decodes(ACC_GET_CALI, kWrite, 0x85, 0x07, 12));
static_assert(Decodes(ACC_START_STATIC_CALI, kNone, 0x85, 0x09, 0));
static_assert(Decodes(MAG_SET_POWER, kWrite, 0x83, 0x51, 4));
static_assert(Decodes(MAG_READ_TEXT, kRead, 0x83, 0x03, 4));
static_assert(Decodes(GYRO_SET_POWER, kNone, 0x86, 0x01, 0));
static_assert(Decodes(GYRO_READ, kRead, 0x86, 0x03, 4));
static_assert(Decodes(GYRO_START_STATIC_CALI, kNone, 0x86, 0x0a, 0));
static_assert(Decodes(SAR_SET_POWER, kWrite, 0x91, 0x01, 4));
static_assert(Decodes(SAR_READ, kRead, 0x91, 0x02, 12));
static_assert(Decodes(SAR_GET_CALI, kRead, 0x91, 0x03, 12));
static_assert(Decodes(SAR_CALIBRATE, kNone, 0x91, 0x04, 0));
static_assert(Decodes(SAR_REG_ACCESS, kReadWrite, 0x91, 0x05, 12));
}  // namespace sensor_request_checks

// Requests that only the sensor hardware library issues on the phone.
inline constexpr uint32_t PROX_CLEAR_CALI = 0x8440;          // no payload
inline constexpr uint32_t PROX_SET_THRESHOLD = 0x40108441;   // in: HwmData {0, 0, 3 cm, threshold}
inline constexpr uint32_t GYRO_GET_CALI = 0x800c8640;        // out: x, y, z, thousandths
namespace sensor_request_checks {
using namespace request_code;
static_assert(Decodes(PROX_CLEAR_CALI, kNone, 0x84, 0x40, 0));
static_assert(Decodes(PROX_SET_THRESHOLD, kWrite, 0x84, 0x41, 16));
static_assert(Decodes(GYRO_GET_CALI, kRead, 0x86, 0x40, 12));
}  // namespace sensor_request_checks
