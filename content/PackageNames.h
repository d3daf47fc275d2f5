#pragma once

namespace GW {

// The two content packages, as named in the data folder, in the built-in assets and on the
// content server, and the download category both belong to. gwpack writes what the app reads.
inline constexpr const char* CONTENT_PACKAGE = "content.gw";
inline constexpr const char* APP_LOCALIZATION_PACKAGE = "applocalization.gw";
inline constexpr const char* PACKAGE_CATEGORY = "AppData";

}  // namespace GW
