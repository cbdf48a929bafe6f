#include <errno.h>
#include <fcntl.h>
#include <ir/irtx_requests.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "consumerir_device.h"
#include "debug_dumps.h"
#include "ir_log.h"
#include "ir_messages.h"
#include "ir_settings.h"
#include "wave_record.h"

namespace {

enum SolutionType : uint32_t {
  kEnvelopeSolution = 0,  // "IRTX+PWM": the stream is the on/off envelope
  kCarrierSolution = 1,   // "PWM only": the stream is the carrier waveform
};

// Asks the driver for its solution type; a failed query means solution 0.
int QuerySolution(int fd) {
  int solution = kEnvelopeSolution;
  if (ioctl(fd, IRTX_IOC_GET_SOLUTION_TYPE, &solution) == -1) {
    if (LogSwitchOn()) IR_LOG_DEBUG(kMsgSolutionQueryFail);
    solution = kEnvelopeSolution;
  }
  return solution;
}

// Hands the driver the carrier and the fixed duty word. Failures do not stop
// the caller.
void ConfigureCarrier(int fd, int carrier_freq) {
  int carrier = carrier_freq;
  if (ioctl(fd, IRTX_IOC_SET_CARRIER_FREQ, &carrier) == -1 && LogSwitchOn())
    IR_LOG_DEBUG(kMsgSetCarrierFail, errno);
  // Deliberate: always the fixed word; the "vendor.irtx.hal.duty" setting
  // only shows in the log.
  uint32_t duty_word = kIrtxDutyCycleWord;
  if (ioctl(fd, IRTX_IOC_SET_DUTY_CYCLE, &duty_word) == -1 && LogSwitchOn())
    IR_LOG_DEBUG(kMsgSetDutyFail, errno);
}

// Whether the carrier leaves the solution a stream to send. An unknown
// solution is refused later, with its own line.
bool CarrierUsable(int carrier_freq, int solution) {
  if (static_cast<uint32_t>(solution) > kCarrierSolution) return true;
  return TimingUsable(ComputeTiming(carrier_freq), solution == kCarrierSolution);
}

void PackStream(uint32_t* words, BitCursor& cursor, const int* temp, int count, int solution,
                int mode, int duty, const CarrierTiming& timing) {
  bool carrier_bits = solution == kCarrierSolution;
  if (carrier_bits) {
    IR_LOG_DEBUG(kMsgCarrierSolution, mode, duty);
    if (LogSwitchOn()) {
      IR_LOG_DEBUG(kMsgCarrierCycle, timing.cycle);
      IR_LOG_DEBUG(kMsgCarrierWholeCycle, timing.whole_cycle);
    }
    IR_LOG_DEBUG(kMsgDutyCycle, timing.duty_cycle);
  } else {
    IR_LOG_DEBUG(kMsgEnvelopeSolution);
  }
  bool on = true;
  for (int i = 0; i < count; ++i) {
    // Deliberate: the error line comes once per entry and the entry is packed
    // all the same; an entry of 0 bits still flips the level.
    if (carrier_bits && mode != 0) IR_LOG_ERROR(kMsgModeNotSupported, mode);
    PackEntry(words, cursor, temp[i], on, carrier_bits, timing);
    on = !on;
  }
}

// From the allocation of the work buffer to the write; the caller finishes.
// Sets *wave_out to the record buffer once allocated, for the caller to free.
int GenerateAndSend(int fd, int solution, int carrier_freq, const int* pattern, int pattern_len,
                    uint32_t** wave_out) {
  int* temp = pattern_len < 0 ? nullptr
                              : static_cast<int*>(calloc(pattern_len > 0 ? static_cast<size_t>(pattern_len) : 1u,
                                                         sizeof(int)));
  if (temp == nullptr) {
    IR_LOG_ERROR(kMsgCannotAllocatePattern,
            static_cast<int>(static_cast<int64_t>(pattern_len) * static_cast<int>(sizeof(int))));
    return -ENOMEM;
  }
  int mode = ReadModeSetting();
  if (static_cast<uint32_t>(solution) > kCarrierSolution) {
    IR_LOG_ERROR(kMsgInvalidSolution, solution);
    free(temp);
    return -EINVAL;
  }
  int duty = ReadDutySetting();
  CarrierTiming timing = ComputeTiming(carrier_freq);
  IR_LOG_DEBUG(kMsgPeriod, mode, duty, timing.period);  // "PWM only" wording for both solutions
  if (LogSwitchOn()) {
    IR_LOG_DEBUG(kMsgFrac, timing.frac);
    IR_LOG_DEBUG(kMsgCycle, timing.cycle);
    IR_LOG_DEBUG(kMsgWholeCycle, timing.whole_cycle);
  }

  ConversionResult conversion = ConvertPattern(pattern, pattern_len, mode, timing, temp);
  if (conversion.status == ConversionStatus::kNegativeEntry) {
    IR_LOG_ERROR(kMsgNegativeEntry, conversion.bad_index, pattern[conversion.bad_index]);
  } else if (conversion.status == ConversionStatus::kTooLong) {
    IR_LOG_ERROR(kMsgPatternTooLong, pattern_len);
  }
  if (conversion.status != ConversionStatus::kOk) {
    free(temp);
    return -EINVAL;
  }
  const PatternTotals& totals = conversion.totals;
  int converted = pattern_len > 0 ? pattern_len : 0;
  if (LogSwitchOn()) DumpTemp(temp, converted);
  if (LogSwitchOn()) {
    IR_LOG_DEBUG(kMsgTransmitFor, totals.bits, totals.dur, carrier_freq);
    IR_LOG_DEBUG(kMsgPatternLength, pattern_len);
  }

  size_t word_count = WaveWordCount(totals.bits);
  auto* wave = static_cast<uint32_t*>(calloc(word_count, sizeof(uint32_t)));
  if (wave == nullptr) {
    IR_LOG_ERROR(kMsgWaveMallocFail, errno);
    free(temp);
    return -ENOMEM;
  }
  *wave_out = wave;
  int n = static_cast<int>(word_count);
  IR_LOG_DEBUG(kMsgWordCount, n);
  BitCursor cursor;
  PackStream(wave, cursor, temp, converted, solution, mode, duty, timing);
  IR_LOG_DEBUG(kMsgConverted, n, cursor.int_ptr, cursor.bit_ptr);
  wave[word_count - 1] = static_cast<uint32_t>(LengthWord(totals));
  free(temp);

  IR_LOG_DEBUG(kMsgSendEnter);
  // The driver's answer to the write is not part of the result.
  [[maybe_unused]] ssize_t written = write(fd, wave, word_count * sizeof(uint32_t));
  IR_LOG_DEBUG(kMsgSendExit);
  if (LogSwitchOn()) {
    IR_LOG_DEBUG(kMsgConvertedLength, n);
    DumpWaveBuffer(wave, word_count);
  }
  return 0;
}

}  // namespace

extern "C" int consumerir_transmit(consumerir_device_t*, int carrier_freq, const int pattern[],
                                   int pattern_len) {
  // Deliberate: the carrier is not checked against the six reported carriers;
  // any frequency in range is sent unchanged.
  if (!CarrierInRange(carrier_freq)) {
    IR_LOG_DEBUG(kMsgCarrierError, carrier_freq);
    return -EINVAL;
  }
  if (pattern == nullptr && pattern_len > 0) {
    IR_LOG_DEBUG(kMsgPatternMissing, pattern_len);
    return -EINVAL;
  }
  if (LogSwitchOn()) DumpPattern(pattern, pattern_len);

  int fd = open(kIrtxNode, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    IR_LOG_ERROR(kMsgOpenFail, errno);
    return -1;
  }
  int solution = QuerySolution(fd);
  // Checked once the solution is known, before the driver is given anything.
  if (!CarrierUsable(carrier_freq, solution)) {
    IR_LOG_DEBUG(kMsgCarrierError, carrier_freq);
    close(fd);
    return -EINVAL;
  }
  ConfigureCarrier(fd, carrier_freq);
  uint32_t* wave = nullptr;
  int result = GenerateAndSend(fd, solution, carrier_freq, pattern, pattern_len, &wave);
  if (result != 0) IR_LOG_ERROR(kMsgGenerateFail);
  IR_LOG_DEBUG(kMsgTurnOff);
  close(fd);
  free(wave);
  return result;
}
