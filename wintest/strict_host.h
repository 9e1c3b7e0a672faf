// The Windows test host and the native writer of its expected results drive the plug-in
// through the host simulator in strict mode, over clips held in memory.
#pragma once

#include "simulator/host_simulator.h"

namespace wintest {

using hostsim::Image;
typedef hostsim::ClipSource Clip;
typedef hostsim::HostSimulator Host;

}  // namespace wintest
