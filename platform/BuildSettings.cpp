/*
 * Keeps one set of build settings for the whole process and controls how it is filled. JSON from
 * the built-in asset, an override file or a caller's text passes through ParseObject and then
 * Merge, which checks each key and its value. Load starts over from the built-in settings, Apply
 * adds to those in force, and Current loads the built-in ones on first use. Load and Apply replace
 * the shared value only after everything has succeeded, so a bad source leaves the earlier
 * settings in force.
 */
#include "platform/BuildSettings.h"

#include <nlohmann/json.hpp>

#include "base/Ed25519.h"
#include "base/Files.h"
#include "engine/Assets.h"
#include "engine/Log.h"

namespace GW {

namespace {

// Empty means nothing is loaded yet, which Current and Apply both test. As a static inside a
// function it is created at first use, whatever the order in which other statics start.
std::optional<BuildSettings>& Loaded() {
    static std::optional<BuildSettings> settings;
    return settings;
}

Base::Result<nlohmann::json> ParseObject(std::string_view text, std::string_view source) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {  // also a number out of range
        // The library's text names the line and column.
        std::string what = e.what();
        // The library puts a bracketed tag such as "[json.exception.parse_error.101]" in front.
        // Its underscore keeps it from matching here, so the message starts at the readable part;
        // other errors, such as a number out of range, keep their full text.
        auto at = what.find("parse error");
        return Base::Failure("", std::string(source) + ": not valid JSON: " +
                                     (at == std::string::npos ? what : what.substr(at)));
    }
    if (!doc.is_object())
        return Base::Failure("", std::string(source) + ": must hold a JSON object of settings");
    return doc;
}

}  // namespace

// The reference points into the shared value: a later Load, Apply or Set changes what it shows,
// and Reset ends its life. Copy whatever has to outlast those calls.
const BuildSettings& BuildSettings::Current() {
    auto& loaded = Loaded();
    if (!loaded) {
        if (auto builtin = Builtin()) {
            loaded = std::move(builtin.Value());
        } else {
            // Only a broken build gets here; keep going on empty addresses, and try again next time
            // in case the assets were not installed yet.
            Engine::Log::Error(builtin.Error().Text());
            // Static because a reference to it is returned. It is not put into loaded, which
            // therefore stays empty for the next call.
            static const BuildSettings empty;
            return empty;
        }
    }
    return *loaded;
}

// Reads the asset anew on each call and leaves the shared value alone; storing the result is up to
// the caller.
Base::Result<BuildSettings> BuildSettings::Builtin() {
    auto text = Engine::Assets::LoadText(ASSET_NAME);
    if (!text)
        return Base::Failure("", std::string("the built-in asset '") + ASSET_NAME + "' is missing");
    std::string source = std::string("built-in ") + ASSET_NAME;
    auto doc = ParseObject(*text, source);
    if (!doc)
        return doc.Error();
    // Keys that the asset leaves out keep the values of a default-constructed object.
    BuildSettings settings;
    if (auto merged = settings.Merge(doc.Value(), source); !merged)
        return merged.Error();
    return settings;
}

// Starts from the built-in settings, so anything brought in earlier by Apply or Set is discarded.
// An empty path means no override, but a path that cannot be read is an error and not a silent
// fallback.
Base::Status BuildSettings::Load(const std::filesystem::path& overrideFile) {
    auto settings = Builtin();
    if (!settings)
        return settings.Error();
    if (!overrideFile.empty()) {
        auto text = Base::ReadWholeFile(overrideFile);
        if (!text)
            return Base::Failure("", "cannot read '" + overrideFile.string() + "'");
        auto doc = ParseObject(text.Value(), overrideFile.string());
        if (!doc)
            return doc.Error();
        if (auto merged = settings.Value().Merge(doc.Value(), overrideFile.string()); !merged)
            return merged;
    }
    Loaded() = std::move(settings.Value());
    return Base::DONE;
}

Base::Status BuildSettings::Apply(std::string_view jsonText, std::string_view source) {
    auto doc = ParseObject(jsonText, source);
    if (!doc)
        return doc.Error();
    if (!Loaded()) {
        // Lay it over the built-in settings, never over the empty stand-in.
        auto builtin = Builtin();
        if (!builtin)
            return builtin.Error();
        // Stays loaded even if the merge below fails; the settings in force are then the built-in
        // ones.
        Loaded() = std::move(builtin.Value());
    }
    BuildSettings settings = *Loaded();
    if (auto merged = settings.Merge(doc.Value(), source); !merged)
        return merged;
    Loaded() = std::move(settings);
    return Base::DONE;
}

// Replaces everything without the checks that Merge makes.
void BuildSettings::Set(const BuildSettings& settings) {
    Loaded() = settings;
}

// The next Current or Apply reads the built-in asset again.
void BuildSettings::Reset() {
    Loaded().reset();
}

// Keys missing from doc keep their present values, which is what lets an override name only what
// it changes.
Base::Status BuildSettings::Merge(const nlohmann::json& doc, std::string_view source) {
    // Check every key before changing anything, so a failed merge leaves the settings whole.
    BuildSettings next = *this;
    for (auto& item : doc.items()) {
        // Plain names rather than a structured binding: clang 14 cannot capture those.
        const std::string& key = item.key();
        const nlohmann::json& value = item.value();
        auto fail = [&](const std::string& what) {
            return Base::Failure("", std::string(source) + ": key '" + key + "' " + what);
        };
        // Finds the field of next for the plain text keys; a null pointer sends the key on to the
        // branches that check a type or range.
        std::string* text = key == "maker_site_url"       ? &next.m_makerSiteUrl
                            : key == "public_site_url"    ? &next.m_publicSiteUrl
                            : key == "remote_config_url"  ? &next.m_remoteConfigUrl
                            : key == "content_folder_url" ? &next.m_contentFolderUrl
                            : key == "analytics_url"      ? &next.m_analyticsUrl
                                                          : nullptr;
        if (text) {
            if (!value.is_string())
                return fail("must be a string");
            *text = value.get<std::string>();
        } else if (key == "download_stall_seconds" || key == "download_min_bytes_per_second") {
            if (!value.is_number())
                return fail("must be a number");
            double number = value.get<double>();
            // Written as a negated test so that a NaN would fail too. Zero is accepted here,
            // unlike in the limits below.
            if (!(number >= 0))
                return fail("must not be negative");
            (key == "download_stall_seconds" ? next.m_downloadStallSeconds
                                             : next.m_downloadMinBytesPerSecond) = number;
        } else if (key == "startup_deadline_seconds") {
            if (!value.is_number())
                return fail("must be a number");
            double seconds = value.get<double>();
            if (!(seconds > 0 && seconds <= 86400))
                return fail("must be more than 0 and at most 86400");
            next.m_startupDeadlineSeconds = seconds;
        } else if (key == "max_text_kb") {
            if (!value.is_number())
                return fail("must be a number");
            double kilobytes = value.get<double>();
            // The upper bound keeps MaxTextBytes at 1,024,000,000 or less, which fits even a
            // 32-bit size_t.
            if (!(kilobytes > 0 && kilobytes <= 1e6))
                return fail("must be more than 0 and at most 1000000");
            next.m_maxTextKb = kilobytes;
        } else if (key == "max_package_mb") {
            if (!value.is_number())
                return fail("must be a number");
            double megabytes = value.get<double>();
            // Above a million megabytes the byte count would no longer be exact.
            if (!(megabytes > 0 && megabytes <= 1e6))
                return fail("must be more than 0 and at most 1000000");
            next.m_maxPackageMb = megabytes;
        } else if (key == "require_https") {
            if (!value.is_boolean())
                return fail("must be true or false");
            next.m_requireHttps = value.get<bool>();
        } else if (key == "content_signing_keys") {
            if (!value.is_array())
                return fail("must be a list of public keys (base64 texts)");
            // Collected apart and then put in place of the old list, not added to it: an override
            // with one key leaves just that key, and an empty list removes them all.
            std::vector<std::string> keys;
            for (const auto& entry : value) {
                if (!entry.is_string())
                    return fail("must be a list of public keys (base64 texts)");
                // The text itself is not repeated: a secret key pasted by mistake stays unlogged.
                auto decoded = Ed25519::PublicKeyFromText(entry.get<std::string>());
                // Counts from 1: if the third entry is bad, two keys are already held and the
                // message says "entry 3".
                if (!decoded)
                    return fail("entry " + std::to_string(keys.size() + 1) + " " +
                                decoded.Error().Text() + "; paste the line gwpack keygen prints");
                keys.push_back(std::move(decoded.Value()));
            }
            next.m_contentSigningKeys = std::move(keys);
        } else {
            // An unknown key fails the whole merge, so a misspelt setting is reported instead of
            // ignored.
            return fail("is not a build setting");
        }
    }
    *this = std::move(next);
    return Base::DONE;
}

std::size_t BuildSettings::MaxTextBytes() const {
    // Fractions are allowed and the result is rounded down: 1.5 gives 1536 bytes.
    return static_cast<std::size_t>(m_maxTextKb * 1024);
}

uint64_t BuildSettings::MaxPackageBytes() const {
    // Rounded down as well: 0.3 gives 314572 bytes, from 314572.8.
    return static_cast<uint64_t>(m_maxPackageMb * 1024 * 1024);
}

ScopedBuildSettings::ScopedBuildSettings(std::string_view jsonText)
    : m_previous(BuildSettings::Current()) {
    // m_previous was copied before this body runs, so it holds the settings without the new text.
    // If Apply fails, those stay in force and m_error tells why.
    if (auto applied = BuildSettings::Apply(jsonText, "test settings"); !applied) {
        m_error = applied.Error().Text();
        Engine::Log::Error(m_error);
    }
}

ScopedBuildSettings::~ScopedBuildSettings() {
    // Puts back the whole saved copy, so nested scopes must end in reverse order or an outer one's
    // settings would return too late.
    BuildSettings::Set(m_previous);
}

}  // namespace GW
