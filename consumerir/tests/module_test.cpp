// The module as the framework meets it: found by the loader, its record,
// device creation and teardown, and the carrier table.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include "ir_phone.h"

namespace {

// Probe runs the probe tool inside the simulated phone, with the given arguments following the
// program name.
class ConsumerirModule : public IrPhoneTest {
 protected:
  sim::RunResult Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"consumerir_module_probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return phone_.Run(argv);
  }
};

// The file name and the ro.hardware.consumerir property set in SetUp are what the loader matches.
// Each expected field is one the HMI record sets, except dso. The record sets dso to null, yet it
// reads as set, so the loader fills it in. Loading logs nothing.
TEST_F(ConsumerirModule, LoaderFindsTheRecordByIdAndVariant) {
  sim::RunResult run = Probe({"module"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "load 0\n"
            "tag 0x48574d54\n"
            "module_api_version 0x100\n"
            "hal_api_version 0x100\n"
            "id consumerir\n"
            "name VRX IR HAL\n"
            "author QPA/LNE7/RT2\n"
            "open set\n"
            "dso set\n"
            "reserved zero\n");
  EXPECT_TRUE(ModuleLog().empty());
}

// Opens the built file directly and looks the record up by its symbol name. This shows HMI is
// exported from the shared library.
TEST_F(ConsumerirModule, LoaderFindsTheRecordByItsName) {
  void* handle = dlopen((sim::BuildDir() + "/lib/" + kModuleFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "HMI"), nullptr);
  dlclose(handle);
  // That it is the only export, with the methods (consumerir_open,
  // consumerir_transmit, ...) inside, the module's export check shows.
}

// Each open allocates its own record, so the two pointers differ. Closing the first leaves the
// second usable. The second still reports six carriers, and with capacity 1 it gets the table's
// first range.
TEST_F(ConsumerirModule, TransmitterOpensTwiceAndClosesIndependently) {
  sim::RunResult run = Probe({"pair"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "load 0\n"
            "open transmitter 0\n"
            "open transmitter 0\n"
            "distinct yes\n"
            "device tag 0x48574454 version 0 module same reserved zero\n"
            "device methods close transmit num freqs, reserved null\n"
            "close first 0\n"
            "second num 6\n"
            "second freqs 1 30000-30000\n"
            "close second 0\n");
  EXPECT_TRUE(ModuleLog().empty());
}

// Names are compared exactly, so a case difference, a trailing space, a prefix or another name all
// return -22. *device is left untouched, and nothing is logged.
TEST_F(ConsumerirModule, RefusesOtherNamesSilently) {
  for (const char* name : {"", "Transmitter", "transmitter ", "transmitte", "receiver"}) {
    SCOPED_TRACE(name);
    sim::RunResult run = Probe({"open", name});
    EXPECT_EQ(run.out, "load 0\nopen -22 unchanged\n");
  }
  EXPECT_TRUE(ModuleLog().empty());
}

TEST_F(ConsumerirModule, RefusesMissingDevicePointerWithErrorLine) {
  sim::RunResult run = Probe({"open-null"});
  EXPECT_EQ(run.out, "load 0\nopen -22\n");
  // Priority 6 is the Android error level. This is the only open failure that writes a line.
  EXPECT_EQ(ModuleLog(), (std::vector<IrLogLine>{{6, "NULL device on open"}}));
}

// The count returned is the smaller of the capacity and 6. Slots past the count keep the probe's
// -1 fill, so nothing is written beyond the capacity.
TEST_F(ConsumerirModule, CarrierFrequenciesFillAtMostTheCapacity) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "freqs 0: -1--1 -1--1 -1--1 -1--1 -1--1 -1--1 -1--1 -1--1 -1--1 -1--1\n"},
      {"3",
       "freqs 3: 30000-30000 33000-33000 36000-36000 -1--1 -1--1 -1--1 -1--1 -1--1 -1--1 "
       "-1--1\n"},
      {"10",
       "freqs 6: 30000-30000 33000-33000 36000-36000 38000-38000 40000-40000 56000-56000 "
       "-1--1 -1--1 -1--1 -1--1\n"},
  };
  for (auto [len, expected] : cases) {
    SCOPED_TRACE(len);
    sim::RunResult run = Probe({"freqs", len});
    EXPECT_EQ(run.out, std::string("load 0\nopen transmitter 0\n") + expected);
  }
}

}  // namespace
