// phonesim is linked statically where it can be (tools/CMakeLists.txt): no
// dynamic loader, nothing to relocate, so it starts faster than most
// programs. Loading the drivers and mapping the phone's users (a sandbox's
// start, reset's removal of what they left) belong to
// libexec/phonesim_drivers, which every verb that needs them hands over to
// before it gets here (phonesim.cpp's table); the link sends the library's
// calls of these two here instead, so that this program holds neither.
#include <stdexcept>

extern "C" void* __wrap_dlopen(const char*, int) {
  throw std::logic_error("drivers are loaded by libexec/phonesim_drivers only");
}

extern "C" struct passwd* __wrap_getpwuid(unsigned) {
  throw std::logic_error("the phone's users are mapped by libexec/phonesim_drivers only");
}
