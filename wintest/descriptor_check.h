// What the editor reads from the descriptor: checked against the values the filter is
// designed with, byte for byte for the Shift-JIS labels, and (on i686) at the raw byte
// offsets the editor uses.
#pragma once

#include <string>
#include <vector>

#include "host/aviutl_filter.h"

namespace wintest {

// Every difference from the designed descriptor, one message each.
std::vector<std::string> check_descriptor(const FILTER_DLL *d);

// The 140 bytes read as the editor reads them on i686: 35 little-endian dwords at fixed
// offsets. Returns messages; empty on 64-bit builds, where the layout is another.
std::vector<std::string> check_descriptor_bytes(const void *record);

// A text of everything the descriptor says (strings in hex, pointers as set/null), to
// compare the .auf with the native build.
std::string describe_descriptor(const FILTER_DLL *d);

}  // namespace wintest
