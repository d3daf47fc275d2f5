#pragma once

namespace GW {

// What the checks of one web site found. IsChecked turns true with the first completed check and
// stays true; IsReachable holds the latest result and is written first.
struct HostReachability {
    bool IsChecked = false;
    bool IsReachable = false;
};

}  // namespace GW
