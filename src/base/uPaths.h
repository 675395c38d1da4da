#pragma once
#include <string>

namespace vc {
// Full path of the running executable (resolved through /proc/self/exe).
std::string ExecutablePath();
// The folder that holds the running executable.
std::string ExecutableDir();

// Everything the program keeps (configuration database, settings and definition files,
// key file, known hosts, Backup/, the log) lives in one instance folder. This variable
// names it; unset or empty, the instance folder is the executable's folder and the log
// sits beside the executable (the portable layout).
inline constexpr const char* InstanceHomeVariable = "VARENTIM_CONNECT_HOME";

// Chooses the instance folder and returns it as an absolute path. A folder named by the
// variable is taken relative to the current directory, created with mode 0700 when it is
// missing (missing parents too, also 0700), and must be a folder the program can read and
// write; otherwise raises Exception naming the folder and the reason. Without the variable
// it returns ExecutableDir() and changes nothing.
std::string OpenInstanceDir();

// The folder the variable named, as OpenInstanceDir took it; "" in the portable layout
// (also before OpenInstanceDir ran).
std::string InstanceHome();
} // namespace vc
