#pragma once

namespace GW::Test {

// A TCP port on 127.0.0.1 that was free a moment ago (bound, then released), so nothing listens
// on it until someone binds it again.
int FreePort();
// True when something accepts connections on 127.0.0.1:port.
bool Accepts(int port);

}  // namespace GW::Test
