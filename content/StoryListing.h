#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace GW {

// The diagnostic behind `gloamwick --list-stories`: runs the start steps of the settings and
// content services on the data folder and prints the stories that the story list would show, in
// order, one JSON object per line. Opens no window and uses no network.
class StoryListing {
public:
    // lang replaces the current language for this run only; it is not stored.
    static int Run(std::ostream& out, const std::optional<std::string>& lang);
};

}  // namespace GW
