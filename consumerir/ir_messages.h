/*
 * Holds the printf-style texts for every log line the module writes, grouped by device lifecycle,
 * settings, transmission and debug dumps. Log readers match these texts exactly, so changing
 * spacing, case or a trailing newline breaks them. Format arguments are supplied by the callers in
 * the order the placeholders appear.
 */
#pragma once
// Log texts of the module, letter for letter: log readers match them.

// Device lifecycle.
inline constexpr char kMsgNullDeviceOnOpen[] = "NULL device on open";
// This is logged at error level when malloc of the device record fails, and open then returns
// -ENOMEM.
inline constexpr char kMsgCannotAllocateDevice[] = "Cannot allocate device";

// Settings.
inline constexpr char kMsgPropertyCheck[] = "%s prop:%s, dest_value:%s, value:%s, ret%d\n";

// Transmission.
inline constexpr char kMsgCarrierError[] = "[IRTX] carrier_freq error, carrier_freq=%d\n";
// This is logged at error level when the pattern pointer is null for a transmission.
inline constexpr char kMsgPatternMissing[] = "[IRTX] pattern error, pattern=NULL, pattern_len=%d\n";
// The errno here is from opening the driver node. For example, errno 2 is logged when the node
// does not exist.
inline constexpr char kMsgOpenFail[] = "file open fail, errno=%d\n";
// The driver's solution query failed, so transmission continues with solution 0.
inline constexpr char kMsgSolutionQueryFail[] = "Ioctl fail, solution type is set to 0\n";
// The number printed is the errno of the failed carrier request, not the frequency.
inline constexpr char kMsgSetCarrierFail[] = "IRTX_IOC_SET_CARRIER_FREQ %d\n";
inline constexpr char kMsgSetDutyFail[] = "IRTX_IOC_SET_DUTY_CYCLE %d\n";
// The value printed is a byte count, so a pattern length of -1 prints -4.
inline constexpr char kMsgCannotAllocatePattern[] = "Cannot allocate pattern buffer(%d)\n";
// This is logged at error level for any solution type other than 0 and 1.
inline constexpr char kMsgInvalidSolution[] = "Invalid solution type %d\n";
// This line is logged on every transmission, switch or not. Its period is a derived value, such as
// 228 at 38000 Hz.
inline constexpr char kMsgPeriod[] = "use PWM only solution, mode%d, duty%d, period %d\n";
// "%1f" sets only a minimum width, so six decimals still print, as in "Frac= 8.769231".
inline constexpr char kMsgFrac[] = "Frac= %1f\n";
inline constexpr char kMsgCycle[] = "Cycle= %1f\n";
inline constexpr char kMsgWholeCycle[] = "Whole_cycle = %d\n";
// The index and value are those of the first negative entry found.
inline constexpr char kMsgNegativeEntry[] = "Invalid pattern[%d]=%d\n";
inline constexpr char kMsgPatternTooLong[] = "Pattern too long, pattern_len=%d\n";
// The first number is the pattern's length in bits, and the second is a duration in microseconds.
inline constexpr char kMsgTransmitFor[] = "Transmit for (%dT)%d uS at %d Hz\n";
inline constexpr char kMsgPatternLength[] = "Pattern_len:%d, pattern[]:\n";
inline constexpr char kMsgWaveMallocFail[] = "malloc fail, errno=%d\n";
// The word count includes the trailing length word, so an empty pattern gives 1.
inline constexpr char kMsgWordCount[] = "U32 number=%d\n";
inline constexpr char kMsgEnvelopeSolution[] = "Use IRTX+PWM solution\n";
// This is the carrier solution's settings line, logged without a period.
inline constexpr char kMsgCarrierSolution[] = "use PWM only solution, mode%d, duty%d\n";
inline constexpr char kMsgCarrierCycle[] = "cycle= %1f\n";
inline constexpr char kMsgCarrierWholeCycle[] = "whole_cycle = %d\n";
inline constexpr char kMsgDutyCycle[] = "duty_cycle = %d\n";
inline constexpr char kMsgModeNotSupported[] = "mode %d is not supported\n";
// These are the record's word count, the index of the last data word written and the bit position
// within it.
inline constexpr char kMsgConverted[] = "Converted len:%d, int_ptr:%d, bit_ptr:%d\n";
inline constexpr char kMsgSendEnter[] = "IRTX: Send to driver : Enter";
inline constexpr char kMsgSendExit[] = "IRTX: Send to driver : Exit";
inline constexpr char kMsgConvertedLength[] = "Converted Length : %d, data:\n";
inline constexpr char kMsgGenerateFail[] = ">>> Generate Signals Fail <<<\n";
// This is logged at the end of a transmission attempt, including refused ones, once the driver
// node is open.
inline constexpr char kMsgTurnOff[] = "Done, Turn OFF IRTX\n";

// Debug dumps: one line per full group of eight, one per remaining entry.
inline constexpr char kMsgPatternGroup[] = "&pattern[%d]:0x%p - %d, %d, %d, %d, %d, %d, %d, %d\n";
// Deliberate: a "0x" prefix before a decimal value.
inline constexpr char kMsgPatternRest[] = "0x%d, ";
// This ends the pattern dump after its leftover entries.
inline constexpr char kMsgPatternEnd[] = "\n";
inline constexpr char kMsgTempGroup[] = "temp[%d] - %d, %d, %d, %d, %d, %d, %d, %d\n";
// Leftover converted values print as plain decimals, with no prefix.
inline constexpr char kMsgTempRest[] = "%d, ";
inline constexpr char kMsgWaveGroup[] =
    "&wave_buffer[%d]:%p - 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x\n";
inline constexpr char kMsgWaveRest[] = "0x%x, ";
// This closes the wave-word dump.
inline constexpr char kMsgWaveEnd[] = "==\n";
