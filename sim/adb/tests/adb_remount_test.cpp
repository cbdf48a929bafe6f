// adb remount, disable-verity and enable-verity through the real adb client:
// what a phone of each build type answers, as root and not, and what a
// debuggable phone's /system and /vendor are from boot to boot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adb_testing.h"
#include "sim/phone.h"
#include "sandbox/sandbox.h"
#include "state/state_dir.h"

namespace sim::adb {
namespace {

namespace fs = std::filesystem;

constexpr char kBootWait[] = "until [ \"$(getprop sys.boot_completed)\" = 1 ]; do sleep 0.05; done; echo up";
// What a program on the phone holds: nothing, whatever mounted its overlays.
constexpr char kCapabilities[] = "grep -E '^Cap(Prm|Eff|Bnd|Amb)' /proc/self/status";
constexpr char kNoCapability[] =
    "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\nCapBnd:\t0000000000000000\nCapAmb:\t0000000000000000\n";
constexpr char kRemountAtBoot[] =
    "Disabling verity for /system\nUsing overlayfs for /system\nDisabling verity for /vendor\n"
    "Using overlayfs for /vendor\nNow reboot your device for settings to take effect\nremount succeeded\n";

// A phone of `type`, served with adb, and a host connected to it; its
// overlays go with it.
struct RemountPhone : ConnectedPhone {
  explicit RemountPhone(const std::string& type) : ConnectedPhone(type) {}
  ~RemountPhone() {
    // The overlay's own folder is left unreadable: it goes first.
    if (auto still = ServedPhone::Connect(served().state_dir())) still->Stop();
    RemoveOverlays(served().state_dir());
  }
  // `adb root`, and the daemon back as root.
  void Root() const {
    Captured said = On({"root"});
    EXPECT_EQ(said.status, 0) << said.err;
    host.WaitFor(address(), "device");
  }
  // `adb reboot`, then what a station waits for, from the rebooted phone
  // (which no longer has the property set before).
  void Reboot() const {
    EXPECT_EQ(On({"shell", "setprop debug.remount_test.before 1"}).status, 0);
    Captured reboot = On({"reboot"});
    EXPECT_EQ(reboot.status, 0) << reboot.err;
    const std::string wait = std::string("[ -z \"$(getprop debug.remount_test.before)\" ] && ") + kBootWait;
    std::string said;
    for (int i = 0; i < 400 && said != "up\n"; ++i) {
      said = On({"wait-for-device", "shell", wait}).out;
      if (said != "up\n") usleep(25000);
    }
    EXPECT_EQ(said, "up\n");
  }
  std::string State(const std::string& name) const { return served().state_dir() + "/" + name; }
};

TEST(AdbRemount, EachBuildTypeAnswersAsRootAndNot) {
  SKIP_WITHOUT_ADB();
  constexpr char kNotRoot[] = "Not running as root. Try \"adb root\" first.\nremount failed\n";
  constexpr char kUser[] = "verity cannot be disabled/enabled - USER build\n";
  constexpr char kTryRoot[] = "Error getting verity state. Try adb root first?\n";
  constexpr char kReboot[] = "Now reboot your device for settings to take effect\n";
  const struct {
    const char* type;
    struct Step {
      const char* verb;
      std::string says;
    } steps[9];
  } cases[] = {
      {"user",
       {{"remount", kNotRoot},
        {"disable-verity", kUser},
        {"enable-verity", kUser},
        {"root", "adbd cannot run as root in production builds\n"},
        {"disable-verity", kUser},
        {"enable-verity", kUser},
        {"remount", kNotRoot}}},
      {"userdebug",
       {{"remount", kNotRoot},
        {"disable-verity", kTryRoot},
        {"enable-verity", kTryRoot},
        {"root", "restarting adbd as root\n"},
        {"enable-verity", "verity is already enabled\n"},
        {"disable-verity", std::string("Successfully disabled verity\n") + kReboot},
        {"disable-verity", "verity is already disabled\n"},
        {"enable-verity", std::string("Successfully enabled verity\n") + kReboot},
        {"remount", kRemountAtBoot}}},
      // Always root; its /vendor is writable as it is: /system alone.
      {"eng",
       {{"enable-verity", "verity is already enabled\n"},
        {"remount",
         std::string("Disabling verity for /system\nUsing overlayfs for /system\n") + kReboot + "remount succeeded\n"},
        {"disable-verity", "verity is already disabled\n"},
        {"enable-verity", std::string("disabling overlayfs\nSuccessfully enabled verity\n") + kReboot},
        {"enable-verity", "verity is already enabled\n"}}},
  };
  for (const auto& c : cases) {
    RemountPhone phone(c.type);
    for (const auto& step : c.steps) {
      if (step.verb == nullptr) break;
      Captured said = phone.On({step.verb});
      // The client says what the daemon wrote and ends well, as with a phone.
      EXPECT_EQ(said.status, 0) << c.type << " " << step.verb << ": " << said.err;
      EXPECT_EQ(said.out, step.says) << c.type << " " << step.verb;
      if (std::string(step.verb) == "root") phone.host.WaitFor(phone.address(), "device");
    }
  }
}

TEST(AdbRemount, SystemAndVendorAreReadOnlyButAnEngineeringBuildsVendor) {
  SKIP_WITHOUT_ADB();
  const struct {
    const char* type;
    bool vendor_writable;
  } cases[] = {{"user", false}, {"userdebug", false}, {"eng", true}};
  for (const auto& c : cases) {
    RemountPhone phone(c.type);
    Captured system = phone.On({"shell", "touch /system/bin/probe"});
    EXPECT_NE(system.status, 0) << c.type;
    EXPECT_NE((system.out + system.err).find("Read-only file system"), std::string::npos) << c.type << system.err;
    Captured vendor = phone.On({"shell", "touch /vendor/bin/probe && echo made"});
    EXPECT_EQ(vendor.status == 0, c.vendor_writable) << c.type << vendor.err;
    // The state's own /vendor folder, as the phone sees it, is no way round.
    Captured state = phone.On({"shell", "touch \"$PHONESIM_STATE/vendor/probe\""});
    EXPECT_EQ(state.status == 0, c.vendor_writable) << c.type << state.err;
    // Nothing on the phone reaches the verity flag.
    Captured flag = phone.On({"shell", std::string("touch \"$PHONESIM_STATE/") + kVerityDisabledFile + "\""});
    EXPECT_NE(flag.status, 0) << c.type;
    EXPECT_FALSE(fs::exists(phone.State(kVerityDisabledFile))) << c.type;
  }
}

TEST(AdbRemount, ADebuggablePhoneKeepsWhatARemountLetItWriteUntilVerityIsBack) {
  SKIP_WITHOUT_ADB();
  RemountPhone phone("userdebug");
  fs::path local = fs::path(phone.host.home()) / "remount_probe";
  { std::ofstream(local) << "written after remount\n"; }
  const std::string cat = "cat /system/bin/remount_probe /vendor/bin/remount_probe";

  // Verity off, then a boot: the overlays are set up at the remount.
  phone.Root();
  EXPECT_EQ(phone.On({"disable-verity"}).out,
            "Successfully disabled verity\nNow reboot your device for settings to take effect\n");
  EXPECT_NE(phone.On({"push", local.string(), "/system/bin/"}).status, 0);
  phone.Reboot();
  EXPECT_EQ(phone.On({"shell", "getprop ro.boot.veritymode"}).out, "disabled\n");
  EXPECT_EQ(phone.On({"remount"}).out, "Not running as root. Try \"adb root\" first.\nremount failed\n");
  phone.Root();
  EXPECT_EQ(phone.On({"remount"}).out, "Using overlayfs for /system\nUsing overlayfs for /vendor\nremount succeeded\n");
  for (const char* folder : {"/system/bin/", "/vendor/bin/"}) {
    Captured push = phone.On({"push", local.string(), folder});
    EXPECT_EQ(push.status, 0) << folder << push.err;
  }
  EXPECT_EQ(phone.On({"shell", cat}).out, "written after remount\nwritten after remount\n");
  // Kept in the phone's state, above what the build and the host have.
  EXPECT_TRUE(fs::exists(phone.State(std::string(kOverlayDir) + "/system/upper/bin/remount_probe")));
  EXPECT_TRUE(fs::exists(phone.State(std::string(kOverlayDir) + "/vendor/upper/bin/remount_probe")));
  EXPECT_FALSE(fs::exists(BuildDir() + "/system/bin/remount_probe"));
  EXPECT_FALSE(fs::exists(phone.State("vendor/bin/remount_probe")));

  // A boot keeps it, read-only until the next remount, which takes effect
  // at once; phonesim's commands see the same /system.
  phone.Reboot();
  EXPECT_EQ(phone.On({"shell", cat}).out, "written after remount\nwritten after remount\n");
  Captured refused = phone.On({"shell", "touch /system/bin/more"});
  EXPECT_NE((refused.out + refused.err).find("Read-only file system"), std::string::npos) << refused.err;
  EXPECT_EQ(phone.served().Phonesim({"--", "cat", "/system/bin/remount_probe"}).out, "written after remount\n");
  phone.Root();
  EXPECT_EQ(phone.On({"remount"}).out, "remount succeeded\n");
  EXPECT_EQ(phone.On({"shell", "touch /system/bin/more /vendor/bin/more && echo made"}).out, "made\n");
  EXPECT_EQ(phone.On({"shell", kCapabilities}).out, kNoCapability);
  // The getprop that the build put there is still there, under it.
  EXPECT_EQ(phone.On({"shell", "/system/bin/getprop ro.build.type"}).out, "userdebug\n");

  // Verity back, then a boot: the overlays are gone with what they held.
  EXPECT_EQ(phone.On({"enable-verity"}).out,
            "disabling overlayfs\nSuccessfully enabled verity\nNow reboot your device for settings to take effect\n");
  phone.Reboot();
  EXPECT_EQ(phone.On({"shell", "getprop ro.boot.veritymode"}).out, "enforcing\n");
  Captured gone = phone.On({"shell", cat});
  EXPECT_NE(gone.status, 0);
  EXPECT_NE((gone.out + gone.err).find("No such file or directory"), std::string::npos) << gone.err;
  EXPECT_NE(phone.On({"push", local.string(), "/system/bin/"}).status, 0);
  EXPECT_TRUE(fs::is_empty(phone.State(kOverlayDir)));
}

TEST(AdbRemount, APlainPhoneSeesTheSystemTheServedOneHad) {
  SKIP_WITHOUT_ADB();
  RemountPhone phone("userdebug");
  fs::path local = fs::path(phone.host.home()) / "remount_probe";
  { std::ofstream(local) << "kept\n"; }
  // What a station stages from the host shows, overlay or not.
  fs::create_directories(phone.State("vendor/lib64/hw"));
  { std::ofstream(phone.State("vendor/lib64/hw/staged.so")) << "staged\n"; }
  EXPECT_EQ(phone.On({"shell", "cat /vendor/lib64/hw/staged.so"}).out, "staged\n");
  phone.Root();
  EXPECT_EQ(phone.On({"remount"}).out, kRemountAtBoot);
  phone.Reboot();
  phone.Root();
  // Set up by the first remount already.
  EXPECT_EQ(phone.On({"remount"}).out, "remount succeeded\n");
  EXPECT_EQ(phone.On({"push", local.string(), "/system/bin/"}).status, 0);
  EXPECT_EQ(phone.On({"push", local.string(), "/vendor/bin/"}).status, 0);
  EXPECT_EQ(phone.On({"shell", "cat /vendor/lib64/hw/staged.so"}).out, "staged\n");
  // A folder of the layer below taken away and made again holds only what
  // is made in it.
  Captured remade = phone.On({"shell", "rm -r /vendor/lib64/hw && mkdir /vendor/lib64/hw && "
                                       "touch /vendor/lib64/hw/made.so && ls /vendor/lib64/hw"});
  EXPECT_EQ(remade.out, "made.so\n") << remade.err;
  const ServedForTest& served = phone.served();
  served.phone().Stop();

  // No longer served: phonesim's own sandbox shows the same files, and
  // takes no writes.
  const std::string script =
      "cat /system/bin/remount_probe /vendor/bin/remount_probe; ls /system/bin/getprop /vendor/lib64/hw; "
      "for f in /system/bin/more /vendor/bin/more; do touch $f 2>&1 | grep -c 'Read-only file system'; done";
  Captured plain = served.Phonesim({"--", "sh", "-c", script});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "kept\nkept\n/system/bin/getprop\n\n/vendor/lib64/hw:\nmade.so\n1\n1\n") << plain.err;
  EXPECT_EQ(served.Phonesim({"--", "sh", "-c", kCapabilities}).out, kNoCapability);
}

}  // namespace
}  // namespace sim::adb
