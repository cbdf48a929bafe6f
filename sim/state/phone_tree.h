#pragma once
// The phone's own tree: the folders of its state directory that the phone
// sees at its own paths. The sandbox binds them (sandbox/sandbox.cpp), a
// new phone is laid out with them (phone/phone.cpp), and tests reach a
// phone path's file through them (Phone::HostPath); the adb file service
// runs inside the sandbox, so it sees the same tree.
#include "phone_layout.h"

namespace sim {

struct PhoneMount {
  const char* state_path;  // relative to the state directory
  const char* phone_path;
};

// /vendor is read-only on some builds (sandbox.h); the rest is writable.
inline constexpr PhoneMount kPhoneMounts[] = {
    {PHONE_MNT_DIR, "/mnt"},
    {PHONE_VENDOR_DIR, "/vendor"},
    {PHONE_DATA_DIR, "/data"},
    {PHONE_SHARED_STORAGE_DIR, "/storage/emulated/0"},
};

// Folders of the phone's tree that a phone has from the start.
inline constexpr const char* kPhoneFolders[] = {
    PHONE_MNT_DIR "/vendor/nvcfg/sensor", PHONE_MNT_DIR "/vendor/nvdata/main", PHONE_MNT_DIR "/vendor/nvdata/custom",
    PHONE_VENDOR_DIR "/bin",              PHONE_VENDOR_DIR "/lib64/hw",         PHONE_DATA_DIR "/local/tmp",
    PHONE_SHARED_STORAGE_DIR,
};

}  // namespace sim
