// The processor's SSE reciprocal estimate at the values the SSE motion kernel takes it of,
// (8 * threshold)^2 for every threshold. Two machines whose fingerprints agree give the SSE
// kernel the same factors, so its weights must agree bit for bit; where they differ (another
// processor, or an emulator that computes the reciprocal exactly) they may differ by the
// estimate's error.
#pragma once

#include <string>

namespace testsupport {

std::string rcp_fingerprint();

}  // namespace testsupport
