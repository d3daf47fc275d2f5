/*
 * Keeps one process-wide set of build settings, built in layers: the class defaults, the built-in
 * asset, then JSON objects laid over them by Load or Apply. Each text passes through ParseObject
 * and then Merge, and the shared slot takes the result only when both succeed. Current fills the
 * slot on first use and returns a reference into it, so a later Load, Apply or Set changes what
 * that reference reads, and Reset ends its life. The slot has no lock.
 */
#include "platform/BuildSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Assets.h"
#include "engine/Log.h"

namespace GW {

namespace {

// An empty slot means nothing was loaded yet or Reset was called; the next Current or Apply then
// fills it from the asset.
std::optional<BuildSettings>& Loaded() {
    static std::optional<BuildSettings> settings;
    return settings;
}

std::optional<nlohmann::json> ParseObject(std::string_view text, std::string_view source,
                                          std::string& error) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {  // also a number out of range
        // The library's text names the line and column.
        std::string what = e.what();
        auto at = what.find("parse error");
        error = std::string(source) +
                ": not valid JSON: " + (at == std::string::npos ? what : what.substr(at));
        return std::nullopt;
    }
    // A list or a bare number is valid JSON too, but Merge needs keys to walk.
    if (!doc.is_object()) {
        error = std::string(source) + ": must hold a JSON object of settings";
        return std::nullopt;
    }
    return doc;
}

}  // namespace

const BuildSettings& BuildSettings::Current() {
    auto& loaded = Loaded();
    if (!loaded) {
        std::string error;
        if (auto builtin = Builtin(error)) {
            loaded = std::move(builtin);
        } else {
            // Only a broken build gets here; keep going on empty addresses, and try again next time
            // in case the assets were not installed yet.
            Engine::Log::Error(error);
            // Its addresses are empty, but its limits keep the class defaults, such as 256 for the
            // package size. It is not put in the slot, so each call logs the error again until the
            // asset loads.
            static const BuildSettings empty;
            return empty;
        }
    }
    return *loaded;
}

std::optional<BuildSettings> BuildSettings::Builtin(std::string& error) {
    auto text = Engine::Assets::LoadText(ASSET_NAME);
    if (!text) {
        error = std::string("the built-in asset '") + ASSET_NAME + "' is missing";
        return std::nullopt;
    }
    std::string source = std::string("built-in ") + ASSET_NAME;
    auto doc = ParseObject(*text, source, error);
    if (!doc)
        return std::nullopt;
    // Starts from the class defaults, so a key the asset leaves out keeps its default.
    BuildSettings settings;
    if (!settings.Merge(*doc, source, error))
        return std::nullopt;
    return settings;
}

bool BuildSettings::Load(const std::filesystem::path& overrideFile, std::string& error) {
    // Starts from the asset and not from the settings in effect, so a successful Load drops
    // whatever Apply or Set did before.
    auto settings = Builtin(error);
    if (!settings)
        return false;
    if (!overrideFile.empty()) {
        std::ifstream in(overrideFile, std::ios::binary);
        std::stringstream text;
        if (in)
            text << in.rdbuf();
        // On some platforms a directory opens like a file, so it is ruled out separately. An empty
        // file passes this test and is then refused by ParseObject as not valid JSON.
        if (!in || in.bad() || std::filesystem::is_directory(overrideFile)) {
            error = "cannot read '" + overrideFile.string() + "'";
            return false;
        }
        auto doc = ParseObject(text.str(), overrideFile.string(), error);
        if (!doc || !settings->Merge(*doc, overrideFile.string(), error))
            return false;
    }
    Loaded() = std::move(settings);
    return true;
}

bool BuildSettings::Apply(std::string_view jsonText, std::string_view source, std::string& error) {
    auto doc = ParseObject(jsonText, source, error);
    if (!doc)
        return false;
    if (!Loaded()) {
        // Lay it over the built-in settings, never over the empty stand-in.
        auto builtin = Builtin(error);
        if (!builtin)
            return false;
        // The built-in settings stay loaded even when the merge below fails; Current would have
        // loaded the same ones.
        Loaded() = std::move(builtin);
    }
    BuildSettings settings = *Loaded();
    if (!settings.Merge(*doc, source, error))
        return false;
    Loaded() = std::move(settings);
    return true;
}

void BuildSettings::Set(const BuildSettings& settings) {
    Loaded() = settings;
}

void BuildSettings::Reset() {
    Loaded().reset();
}

// Keys missing from doc keep their present values, while one unknown key refuses the whole object:
// with a limit of 256, {"max_package_mb": 64, "other": 1} fails and the limit is still 256.
bool BuildSettings::Merge(const nlohmann::json& doc, std::string_view source, std::string& error) {
    // Check every key before changing anything, so a failed merge leaves the settings whole.
    BuildSettings next = *this;
    for (auto& item : doc.items()) {
        // Plain names rather than a structured binding: clang 14 cannot capture those.
        const std::string& key = item.key();
        const nlohmann::json& value = item.value();
        auto fail = [&](const std::string& what) {
            error = std::string(source) + ": key '" + key + "' " + what;
            return false;
        };
        // Null here means the key is not an address, and the number branches below get their turn.
        // Addresses are checked only for being strings, so an empty one is accepted.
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
            // Zero passes; written this way round, the test would refuse a NaN as well.
            if (!(number >= 0))
                return fail("must not be negative");
            (key == "download_stall_seconds" ? next.m_downloadStallSeconds
                                             : next.m_downloadMinBytesPerSecond) = number;
        } else if (key == "max_package_mb") {
            if (!value.is_number())
                return fail("must be a number");
            double megabytes = value.get<double>();
            // Above a million megabytes the byte count would no longer be exact.
            if (!(megabytes > 0 && megabytes <= 1e6))
                return fail("must be more than 0 and at most 1000000");
            next.m_maxPackageMb = megabytes;
        } else {
            return fail("is not a build setting");
        }
    }
    *this = std::move(next);
    return true;
}

// Part of a byte is cut off, and fractions of a megabyte work: 0.5 gives 524288. Merge's upper
// bound of 1000000 gives 1048576000000, far inside uint64_t.
uint64_t BuildSettings::MaxPackageBytes() const {
    return static_cast<uint64_t>(m_maxPackageMb * 1024 * 1024);
}

// The copy in m_previous has to be taken before Apply runs. When Apply fails, the settings in
// effect are unchanged and Ok returns false.
ScopedBuildSettings::ScopedBuildSettings(std::string_view jsonText)
    : m_previous(BuildSettings::Current()) {
    if (!BuildSettings::Apply(jsonText, "test settings", m_error))
        Engine::Log::Error(m_error);
}

// Puts back the whole set, so a Load, Apply or Set made in the meantime is undone too. Nested
// scopes must end in reverse order.
ScopedBuildSettings::~ScopedBuildSettings() {
    BuildSettings::Set(m_previous);
}

}  // namespace GW
