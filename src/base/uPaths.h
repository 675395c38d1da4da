#pragma once
#include <string>

namespace vc {
// Full path of the running executable (resolved through /proc/self/exe).
std::string ExecutablePath();
// The folder that holds the running executable.
std::string ExecutableDir();
} // namespace vc
