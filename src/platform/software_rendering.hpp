#pragma once
// Whether the web views would be drawn without a graphics processor: the
// machine has none (a virtual machine, a remote or virtual display) and the
// drawing falls to a software rasteriser.

namespace quorvane::platform {

// Asked of the system once, at the first call; false when it cannot tell.
bool renders_in_software();

}  // namespace quorvane::platform
