// What the device says about itself: an identifier of the machine and the hardware addresses of
// its network interfaces. Either may be empty (a browser tells neither).
#pragma once

#include <string>
#include <vector>

namespace eng {

// The machine's unique identifier, or "" when it has none to give.
std::string deviceIdentifier();
// The hardware (MAC) address of each network interface the device lists, in its order, as
// upper-case hexadecimal digits without separators; interfaces without one are left out.
std::vector<std::string> networkHardwareAddresses();

}  // namespace eng
