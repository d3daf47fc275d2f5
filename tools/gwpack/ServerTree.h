#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Result.h"
#include "tools/gwpack/ContentSources.h"

namespace GW::GwPack {

// The content server's tree ROOT/prod/<build>/AppData/... that `gwpack publish` writes. A
// published build is what apps have cached under that name, so it is never changed by accident.
class ServerTree {
public:
    enum class Outcome {
        Published,       // the build folder was written
        Unchanged,       // the folder already held exactly these files
        WouldOverwrite,  // the folder holds other files for the same build
        BelowHighest,    // a higher build is already published
        Failed,          // nothing changed; see the error
    };
    enum class Force { No, Yes };

    explicit ServerTree(std::filesystem::path root) : m_root(std::move(root)) {}

    // A raw Ed25519 secret key: each info file published from now on gets its <info>.sig.
    void SetSigningKey(std::string secretKey) { m_secretKey = std::move(secretKey); }

    // The folder ROOT/prod/<build>/AppData.
    std::filesystem::path BuildFolder(int32_t build) const;
    // The highest build number with a folder under ROOT/prod, if any.
    std::optional<int32_t> HighestPublished() const;

    // Builds the packages beside the tree and moves them in only when the guards allow it (or
    // when forced). On a refusal, message says why and what to do instead.
    Outcome Publish(const ContentSources& sources, int32_t build, Force force,
                    std::string& message) const;

    // Publishes the packages of build `from` unchanged as `build`, under the same guards: a way
    // back to earlier content that apps take, as they never take a lower build.
    Outcome Republish(int32_t from, int32_t build, Force force, std::string& message) const;

    // Whether the tree holds all files of the build.
    bool Holds(int32_t build) const;

private:
    // Stages the files with `stage`, then moves in those that change, if the guards allow.
    Outcome Place(int32_t build, Force force,
                  const std::function<Base::Status(const std::filesystem::path&)>& stage,
                  std::string& message) const;

    std::filesystem::path m_root;
    std::string m_secretKey;
};

}  // namespace GW::GwPack
