// A scenario of the simulated phone from captures: what the drivers answered
// becomes samples, failures at the calls they met, and driver state.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <optional>
#include <set>

#include "capture_bytes.h"
#include "drivers/nodes.h"
#include "drivers/register_layouts.h"
#include "phone_layout.h"
#include "sim/capture.h"

namespace sim {
namespace {

constexpr char kBootModePath[] = PHONE_BOOT_MODE_PATH;

// Unlike Words in the trace, this always gives `count` words, padding with 0 past the end: 8 bytes
// with a count of 3 give "a,b,0".
std::string WordList(const std::string& bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(WordAt(bytes, i));
  return text;
}

// A scenario word in double quotes.
std::string Quoted(const std::string& text) {
  // Only newline, tab, double quote and backslash are escaped; other bytes pass unchanged.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\n') quoted += "\\n";
    else if (c == '\t') quoted += "\\t";
    else if (c == '"' || c == '\\') quoted += std::string("\\") + c;
    else quoted += c;
  }
  return quoted + "\"";
}

// "%x %x %x" as the sensor drivers print three words; false otherwise.
bool HexWords(const std::string& text, int64_t words[3]) {
  unsigned x, y, z;
  int used = 0;
  // %n makes sure the whole text was consumed, so trailing characters fail; each value is then
  // reinterpreted as signed 32-bit, so "ffffffff 1 2" gives -1, 1, 2.
  if (sscanf(text.c_str(), "%x %x %x%n", &x, &y, &z, &used) != 3 || static_cast<size_t>(used) != text.size())
    return false;
  words[0] = static_cast<int32_t>(x);
  words[1] = static_cast<int32_t>(y);
  words[2] = static_cast<int32_t>(z);
  return true;
}

// A run of `times` consecutive failing calls that begins after `call` earlier calls of the
// request.
struct FailureAt {
  int64_t call;  // calls of the request before this one
  int error;
  int64_t result;
  int64_t times;
};

// Fed every capture's records in order through Add, then Finish writes the scenario once. Call
// counts, state and done_ carry over from one capture to the next, so the order of captures
// matters.
class Builder {
 public:
  void Add(const Capture& capture) {
    for (const CaptureRecord& record : capture.records) {
      // Prefixes every Unplayable message with the capture's name and the record's time.
      where_ = capture.name + " (" + std::to_string(record.nanoseconds) + ")";
      switch (record.kind) {
        case CaptureRecord::kOpen: Open(record); break;
        case CaptureRecord::kClose:
          // A successful close needs nothing in the scenario.
          if (record.result < 0) Unplayable("close of " + record.path + " failed with errno " + std::to_string(record.error));
          break;
        case CaptureRecord::kRead: Read(record); break;
        case CaptureRecord::kWrite: Write(record); break;
        case CaptureRecord::kIoctl: Ioctl(record); break;
        case CaptureRecord::kPause: break;  // the program's own
      }
    }
  }

  // The maps iterate in key order, so the same captures always give the same scenario text.
  Replay Finish() {
    Replay replay;
    std::string& s = replay.scenario;
    s += "# made by phonesim replay from a capture\n";
    WriteState(s);
    WriteSamples(s);
    WriteFailures(s);
    replay.unplayable = unplayable_;
    return replay;
  }

 private:
  // The scenario's directives, by what they set: the boot mode, missing
  // nodes and driver state; the samples; the failures.
  void WriteState(std::string& s) const {
    if (boot_mode_) s += "boot_mode " + *boot_mode_ + "\n";
    // Only nodes that every open found missing become "absent"; Open clears the flag once outcomes
    // differ.
    for (const auto& [node, all_missing] : opens_missing_)
      if (all_missing) s += "absent " + node + "\n";
    for (const auto& [key, value] : state_) s += "set " + key + " " + value + "\n";
  }

  void WriteSamples(std::string& s) const {
    for (const auto& [request, samples] : samples_) {
      s += "samples " + request;
      for (const std::string& sample : samples) s += " " + sample;
      s += "\n";
    }
  }

  // Default parts are left out: result -1, times 1, after 0. A run {call 3, errno 5, result -1,
  // times 2} becomes "fail X errno 5 times 2 after 3".
  void WriteFailures(std::string& s) const {
    for (const auto& [request, failures] : failures_)
      for (const FailureAt& f : failures) {
        s += "fail " + request + " errno " + std::to_string(f.error);
        if (f.result != -1) s += " result " + std::to_string(f.result);
        if (f.times != 1) s += " times " + std::to_string(f.times);
        if (f.call > 0) s += " after " + std::to_string(f.call);
        s += "\n";
      }
  }

  // Each thing once, where it was first seen.
  void Unplayable(const std::string& what) {
    // Duplicates are detected on the text without the location, so only the first place a problem
    // appears is kept.
    if (unplayable_seen_.insert(what).second) unplayable_.push_back(where_ + ": " + what);
  }

  // The first value holds: the phone's state before the program changed it.
  // A later answer that differs is one the simulated driver would not give.
  void SetOnce(const std::string& key, const std::string& value) {
    auto [it, fresh] = state_.emplace(key, value);
    if (!fresh && it->second != value)
      Unplayable(key + " answered as " + it->second + ", later as " + value + " (the simulated driver keeps one value)");
  }

  void Fail(const std::string& request, const CaptureRecord& record) {
    // Successful calls also bump calls_, so a success between two failures splits them into two
    // runs. With failures at calls 3 and 4 carrying the same errno and result, they merge into {3,
    // ..., times 2}; a failure at call 6 after a success at call 5 starts a new entry.
    const int64_t call = calls_[request]++;
    std::vector<FailureAt>& list = failures_[request];
    if (!list.empty()) {
      FailureAt& last = list.back();
      if (last.call + last.times == call && last.error == record.error && last.result == record.result) {
        ++last.times;
        return;
      }
    }
    list.push_back({call, record.error, record.result, 1});
  }

  void Open(const CaptureRecord& record) {
    // A successful open sets nothing. ENOENT means "none" only while no boot mode is known yet,
    // and every other failure, or ENOENT after a known mode, is unplayable.
    if (record.path == kBootModePath) {
      // The first thing seen of the file tells: missing, or its contents.
      if (record.result < 0 && record.error == ENOENT && !boot_mode_) boot_mode_ = "none";
      else if (record.result < 0) Unplayable("the boot-mode file could not be opened: errno " + std::to_string(record.error));
      return;
    }
    if (FindNode(record.path) == nullptr) {
      Unplayable(record.path + ": no such node on the simulated phone");
      return;
    }
    // Only ENOENT counts as missing; other errors are reported just below.
    const bool missing = record.result < 0 && record.error == ENOENT;
    auto [it, fresh] = opens_missing_.emplace(record.path, missing);
    if (!fresh && it->second != missing) {
      it->second = false;
      Unplayable(record.path + ": missing for some opens only");
    }
    if (record.result < 0 && !missing) Unplayable("open of " + record.path + " failed with errno " + std::to_string(record.error));
  }

  void Read(const CaptureRecord& record) {
    if (record.path == kBootModePath) {
      if (record.result < 0) Unplayable("a read of the boot-mode file failed with errno " + std::to_string(record.error));
      else if (!boot_mode_) boot_mode_ = Quoted(record.bytes);
      return;
    }
    // Any nonzero result is unplayable, failures included; only reads returning 0 pass.
    if (record.result != 0) Unplayable("read of " + record.path + " (the simulated nodes have nothing to read)");
  }

  void Write(const CaptureRecord& record) {
    const NodeDriver* node = FindNode(record.path);
    if (node == nullptr || node->write == nullptr) {
      Unplayable("write to " + record.path + " (the simulated node takes none)");
      return;
    }
    // Failed writes on every node share the single name "write" for their failure runs.
    if (record.result < 0) Fail("write", record);
    else {
      ++calls_["write"];
      if (record.result != record.count) Unplayable("a write of " + std::to_string(record.count) + " bytes took " + std::to_string(record.result));
    }
  }

  void Ioctl(const CaptureRecord& record) {
    const NodeDriver* node = FindNode(record.path);
    // Looked up only on the path's own node, without the owner fallback the trace uses.
    const Request* request = node != nullptr ? FindRequest(*node, record.number) : nullptr;
    if (request == nullptr) {
      char number[16];
      snprintf(number, sizeof number, "0x%x", record.number);
      Unplayable("request " + std::string(number) + " on " + record.path +
                 ": unknown to the simulated phone's driver (it answers ENOTTY)");
      return;
    }
    const std::string name = request->name;
    if (record.result < 0) {
      Fail(name, record);
      return;
    }
    ++calls_[name];
    if (record.result != 0) Unplayable(name + " answered " + std::to_string(record.result) + "; the simulated driver answers 0");
    // Requests with a default sample become samples; the others may set driver state through
    // Answer.
    if (request->default_sample != nullptr) {
      Sample(name, record);
      return;
    }
    Answer(name, record);
  }

  void Sample(const std::string& name, const CaptureRecord& record) {
    std::string sample;
    // The two text requests are quoted, the two three-word requests give three words, and any
    // other request gives its first word; samples are kept in call order.
    if (name == "ACC_READ_TEXT" || name == "MAG_READ_TEXT") sample = Quoted(Text(record.out));
    else if (name == "GYRO_READ" || name == "SAR_READ") sample = WordList(record.out, 3);
    else sample = std::to_string(WordAt(record.out, 0));
    samples_[name].push_back(sample);
  }

  void ThreeWords(const std::string& prefix, const int64_t words[3]) {
    SetOnce(prefix + "x", std::to_string(words[0]));
    SetOnce(prefix + "y", std::to_string(words[1]));
    SetOnce(prefix + "z", std::to_string(words[2]));
  }

  // The answer of a request that tells the driver's state, played by the
  // step for that request (kAnswerSteps); the others tell nothing.
  void Answer(const std::string& name, const CaptureRecord& record) {
    // The step runs before the request enters done_, so a step sees only earlier successful calls
    // through done_.
    for (const AnswerStep& step : kAnswerSteps)
      if (name == step.request) {
        (this->*step.play)(name, record);
        break;
      }
    done_.insert(name);
  }

  void LightCali(const std::string&, const CaptureRecord& record) {
    // Once LIGHT_SET_CALI is in done_, the value read back is the program's own, not the phone's
    // state.
    if (!done_.count("LIGHT_SET_CALI")) SetOnce("als_ps.light_cali", std::to_string(WordAt(record.out, 0)));
  }

  // ACC_GET_CALI, GYRO_GET_CALI: the calibration, or after a static
  // calibration started, its result.
  void MotionCali(const std::string& name, const CaptureRecord& record) {
    const std::string& out = record.out;
    const bool acc = name == "ACC_GET_CALI";
    const int64_t words[3] = {WordAt(out, 0), WordAt(out, 1), WordAt(out, 2)};
    const bool after_start = done_.count(acc ? "ACC_START_STATIC_CALI" : "GYRO_START_STATIC_CALI") != 0;
    // Before a static calibration has started, the words are the stored calibration (cali_); after
    // it, they are its result (static_).
    ThreeWords(acc ? (after_start ? "gsensor.static_" : "gsensor.cali_") : (after_start ? "gyroscope.static_" : "gyroscope.cali_"),
               words);
  }

  // ACC_START_STATIC_CALI, GYRO_START_STATIC_CALI answered in text.
  void StaticCali(const std::string& name, const CaptureRecord& record) {
    const bool acc = name == "ACC_START_STATIC_CALI";
    // An out buffer equal to the in buffer is the word-handed-in form and carries no state.
    if (record.out == record.in) return;
    int64_t words[3];
    if (acc) SetOnce("gsensor.start_reply", "text");
    if (HexWords(Text(record.out), words)) ThreeWords(acc ? "gsensor.static_" : "gyroscope.static_", words);
    else Unplayable(name + " answered \"" + Text(record.out) + "\", not three words");
  }

  void SarCali(const std::string&, const CaptureRecord& record) {
    // Six words, zero padded; after SAR_CALIBRATE they are the calibration's result rather than
    // the stored calibration.
    SetOnce(done_.count("SAR_CALIBRATE") ? "sar.cali_result" : "sar.cali", WordList(record.out, 6));
  }

  // A register read before the program wrote it is the phone's.
  void SarRegister(const std::string&, const CaptureRecord& record) {
    const int32_t action = WordAt(record.in, 0);
    // The address is word 1 and the read data word 2; an address of 16 gives the key "sar.reg.16".
    const std::string key = "sar.reg." + std::to_string(static_cast<uint32_t>(WordAt(record.in, 1)));
    if (action == 2) written_.insert(key);
    else if (action == 1 && !written_.count(key)) SetOnce(key, std::to_string(static_cast<uint32_t>(WordAt(record.out, 2))));
  }

  void IrSolution(const std::string&, const CaptureRecord& record) {
    // Like SetOnce, but with its own message when the value changes.
    auto [it, fresh] = state_.emplace("irtx.solution", std::to_string(WordAt(record.out, 0)));
    if (!fresh && it->second != std::to_string(WordAt(record.out, 0))) Unplayable("the IR solution type changed during the run");
  }

  void Cid(const std::string&, const CaptureRecord& record) {
    const std::string& cid = record.data_out;
    if (cid.size() != kCidBytes) {
      Unplayable("a CID of " + std::to_string(cid.size()) + " bytes");
      return;
    }
    std::string name;
    for (size_t at : kProductNameAt) name += cid[at];
    // With a signed char, bytes of 0x80 and above are negative and are caught by the first test;
    // with an unsigned char, by the second.
    for (char c : name)
      if (c < 0x20 || c > 0x7e) {
        Unplayable("a CID product name with bytes that are no text");
        return;
      }
    SetOnce("misc_sd.mid", std::to_string(static_cast<uint8_t>(cid[kManufacturerAt])));
    SetOnce("misc_sd.pnm", Quoted(name));
    SetOnce("misc_sd.prv", std::to_string(static_cast<uint8_t>(cid[kRevisionAt])));
    // Every other CID byte must be zero, since the simulated CID holds zeros there; one report is
    // enough.
    for (size_t i = 0; i < kCidBytes; ++i) {
      bool played = i == kManufacturerAt || i == kRevisionAt;
      for (size_t at : kProductNameAt) played = played || i == at;
      if (!played && cid[i] != 0) {
        Unplayable("CID bytes besides manufacturer, product name and revision (the simulated CID has zeros there)");
        break;
      }
    }
  }

  // MMC_IOC_CMD: a firmware download noted; EXT_CSD reads played.
  void Mmc(const std::string&, const CaptureRecord& record) {
    // The write flag is word 0 and the opcode word 2, byte offset 8, as ReadMmcCommand reads them.
    int32_t write_flag = WordAt(record.in, 0);
    uint32_t opcode = static_cast<uint32_t>(WordAt(record.in, 2));
    if (write_flag || opcode != 8) {
      // A write with opcode 302 marks a download and sets no state; every other non-EXT_CSD
      // command is ignored.
      if (write_flag && opcode == 302) downloaded_ = true;
      return;
    }
    const std::string& ext = record.data_out;
    if (ext.size() != kExtCsdBytes) {
      Unplayable("an EXT_CSD of " + std::to_string(ext.size()) + " bytes");
      return;
    }
    // The first EXT_CSD is kept and later reads are compared against it; an identical read needs
    // nothing.
    if (!ext_csd_) FirstExtCsd(ext);
    else if (ext != *ext_csd_) ChangedExtCsd(ext);
  }

  static int64_t FirmwareRevision(const std::string& ext) {
    int64_t revision = 0;
    // Eight bytes in host byte order.
    memcpy(&revision, ext.data() + kFirmwareVersionAt, sizeof revision);
    return revision;
  }

  // The first EXT_CSD read is the eMMC's state; the simulated one has
  // zeros in the bytes it does not play.
  void FirstExtCsd(const std::string& ext) {
    auto byte = [&](size_t at) { return std::to_string(static_cast<uint8_t>(ext[at])); };
    uint32_t ffu_argument = 0;
    // Four bytes in host byte order.
    memcpy(&ffu_argument, ext.data() + kFfuArgumentAt, sizeof ffu_argument);
    ext_csd_ = ext;
    SetOnce("emmc.ext_csd_rev", byte(kExtCsdRevisionAt));
    SetOnce("emmc.supported_modes", byte(kSupportedModesAt));
    SetOnce("emmc.ffu_features", byte(kFfuFeaturesAt));
    SetOnce("emmc.ffu_status", byte(kFfuStatusAt));
    SetOnce("emmc.ffu_arg", std::to_string(ffu_argument));
    SetOnce("emmc.fw_rev", std::to_string(FirmwareRevision(ext)));
    for (size_t i = 0; i < kExtCsdBytes; ++i) {
      // The FFU argument spans four bytes and the firmware version eight; all of them count as
      // played.
      bool played = i == kExtCsdRevisionAt || i == kSupportedModesAt || i == kFfuFeaturesAt || i == kFfuStatusAt ||
                    (i >= kFfuArgumentAt && i < kFfuArgumentAt + 4) ||
                    (i >= kFirmwareVersionAt && i < kFirmwareVersionAt + 8);
      if (!played && ext[i] != 0) {
        Unplayable("EXT_CSD bytes besides revision, modes, FFU fields and firmware version (the simulated EXT_CSD has zeros there)");
        break;
      }
    }
  }

  // After a download, the new firmware version is what the eMMC installs;
  // no other change is played.
  void ChangedExtCsd(const std::string& ext) {
    // The stored EXT_CSD with only the new read's firmware-version bytes swapped in; it matches
    // the new read only when nothing else changed.
    std::string changed = *ext_csd_;
    memcpy(changed.data() + kFirmwareVersionAt, ext.data() + kFirmwareVersionAt, 8);
    // Accepted only once, after a download. The stored copy then becomes the new read so that
    // later identical reads match, and a second change is unplayable. The value is written
    // directly rather than through SetOnce.
    if (downloaded_ && changed == ext && !state_.count("emmc.install_revision")) {
      state_["emmc.install_revision"] = std::to_string(FirmwareRevision(ext));
      *ext_csd_ = ext;
    } else {
      Unplayable("the EXT_CSD changed other than by a firmware download");
    }
  }

  struct AnswerStep {
    const char* request;
    void (Builder::*play)(const std::string& name, const CaptureRecord& record);
  };
  // Answer searches this table linearly by name, and the first match wins.
  static constexpr AnswerStep kAnswerSteps[] = {
      {"LIGHT_GET_CALI", &Builder::LightCali},
      {"ACC_GET_CALI", &Builder::MotionCali},
      {"GYRO_GET_CALI", &Builder::MotionCali},
      {"ACC_START_STATIC_CALI", &Builder::StaticCali},
      {"GYRO_START_STATIC_CALI", &Builder::StaticCali},
      {"SAR_GET_CALI", &Builder::SarCali},
      {"SAR_REG_ACCESS", &Builder::SarRegister},
      {"IRTX_IOC_GET_SOLUTION_TYPE", &Builder::IrSolution},
      {"MISC_SD_GET_CID", &Builder::Cid},
      {"MMC_IOC_CMD", &Builder::Mmc},
  };

  std::string where_;
  // Key to value, written as "set" directives.
  std::map<std::string, std::string> state_;
  // Request name to its samples, in call order.
  std::map<std::string, std::vector<std::string>> samples_;
  std::map<std::string, std::vector<FailureAt>> failures_;
  // Every call counted per request, successes and failures alike, so failure runs can say "after".
  std::map<std::string, int64_t> calls_;
  std::map<std::string, bool> opens_missing_;  // node -> every open found it missing
  std::set<std::string> done_;                 // requests served so far
  std::set<std::string> written_;              // SAR registers the program wrote
  std::optional<std::string> boot_mode_;  // the boot_mode directive's word
  // The latest accepted EXT_CSD, empty until the first read.
  std::optional<std::string> ext_csd_;
  bool downloaded_ = false;
  // Problems in the order first met, each with its location; unplayable_seen_ holds their texts
  // without locations.
  std::vector<std::string> unplayable_;
  std::set<std::string> unplayable_seen_;
};

}  // namespace

// One builder serves every capture, so state and call counts run on across them in the order
// given.
Replay ReplayScenario(const std::vector<Capture>& captures) {
  Builder builder;
  for (const Capture& capture : captures) builder.Add(capture);
  return builder.Finish();
}

}  // namespace sim
