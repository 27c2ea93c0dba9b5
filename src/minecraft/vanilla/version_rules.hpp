#pragma once
// Whether a library or a conditional argument of a version JSON applies on
// this machine: its rule list, evaluated against the host profile and the
// caller's feature flags. Pure; safe on any thread.

#include <map>
#include <span>
#include <string>

#include "documents/version.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::minecraft {

// Flag name to value; the vanilla installation passes an empty map.
using FeatureFlags = std::map<std::string, bool>;

// An empty list allows. Otherwise the last rule whose conditions all hold
// decides ("allow", in any letter case, allows; any other action refuses),
// and a list where no rule holds refuses. Conditions: the os name equal to
// the host's (ignoring ASCII case), an arch that names a 64-bit machine, a
// version that is not blank (never evaluated as a pattern), and every
// feature equal to its flag (a missing flag counts as false).
bool rules_allow(std::span<const documents::ManifestRule> rules, const FeatureFlags& features,
                 const platform::HostPlatform& host);

}  // namespace quorvane::minecraft
