// gwpack: the content authors' tool. Story and string sources (YAML) become the two content
// packages with their info files; publish lays them out as a content-server tree, signed with a
// key from keygen when asked, and verify checks such a tree; new starts a story file; inspect and
// lint help authors see what the app will see.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/Ed25519.h"
#include "base/Files.h"
#include "base/Languages.h"
#include "tools/gwpack/ContentSources.h"
#include "tools/gwpack/PackageBuilder.h"
#include "tools/gwpack/PackageInspector.h"
#include "tools/gwpack/ServerTree.h"
#include "tools/gwpack/StorySkeleton.h"
#include "tools/gwpack/TreeVerifier.h"

namespace {

using namespace GW::GwPack;

// Exit codes: 0 done, 1 errors in the sources, a refused publish of them or a failed write,
// 2 a usage error, 3 and 4 a publish refused by the tree.
constexpr int EXIT_FAILED = 1;
// Returned by main for a command line that does not parse, and by Verify for a public key text it
// cannot use.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_BELOW_HIGHEST = 3;
constexpr int EXIT_WOULD_OVERWRITE = 4;

// What players would see from these sources is checked before they reach a server: an empty
// list, or raw string ids in place of the screens' texts, is never what a publisher means.
bool FitToPublish(const std::filesystem::path& src, const ContentSources& sources) {
    // Loading treats a missing folder as an empty library without an error, so a mistyped SRC
    // passes LoadChecked and is stopped only here.
    if (sources.Stories.empty()) {
        std::cerr << "gwpack: error: " << src.string()
                  << " holds no stories (stories/*.yaml); give the content folder, such as "
                     "assets/content\n";
        return false;
    }
    // The loop gathers the whole list before failing, so an author can add all the texts in one
    // go.
    std::string missing;
    int count = 0;
    for (const auto& id : RequiredAppStringIds()) {
        // An id is missing when it has no entry, and also when its entry lacks "en": an id with
        // only a "de" text is still reported.
        auto texts = sources.AppStrings.find(id);
        if (texts == sources.AppStrings.end() || !texts->second.contains("en")) {
            // The separator goes before each id but the first, so two missing ids a and b read "a,
            // b".
            missing += (missing.empty() ? "" : ", ") + id;
            ++count;
        }
    }
    if (count > 0) {
        std::cerr << "gwpack: error: " << (src / "app_strings.yaml").string()
                  << " lacks the en text of " << count
                  << " string id(s) the screens show: " << missing
                  << "; add them (assets/content/app_strings.yaml holds them all)\n";
        return false;
    }
    return true;
}

// Turns an outcome that is neither Published nor Unchanged into a message and an exit code; both
// callers handle those two first. Keeping 3 and 4 apart from 1 lets a script tell a refusal it may
// override with --force from sources or writes that failed.
int Refused(ServerTree::Outcome outcome, const std::string& message) {
    switch (outcome) {
        case ServerTree::Outcome::WouldOverwrite:
            std::cerr << "gwpack: error: " << message << "\n";
            return EXIT_WOULD_OVERWRITE;
        case ServerTree::Outcome::BelowHighest:
            std::cerr << "gwpack: error: " << message << "\n";
            return EXIT_BELOW_HIGHEST;
        default:
            std::cerr << "gwpack: " << message << "\n";
            return EXIT_FAILED;
    }
}

// Loads the sources and prints the findings; false when any is an error.
bool LoadChecked(const std::filesystem::path& src, ContentSources& sources) {
    // Replaces whatever the caller passed in. It stays filled when the result is false, so a
    // caller must stop on false rather than use the stories. Warnings are printed too but do not
    // change the result.
    sources = ContentSources::Load(src);
    sources.Findings.Print(std::cerr);
    if (sources.Findings.HasErrors()) {
        std::cerr << "gwpack: " << sources.Findings.ErrorCount() << " error(s) in " << src.string()
                  << "\n";
        return false;
    }
    return true;
}

// The secret key of --key; empty with a message when it cannot be used. Its content is never
// printed, not even in part.
std::optional<std::string> LoadSecretKey(const std::filesystem::path& file) {
    auto text = Base::ReadWholeFile(file);
    if (!text) {
        std::cerr << "gwpack: error: cannot read the key file " << file.string() << "\n";
        return std::nullopt;
    }
    // The error text is printed right after the file name, so it has to read as the rest of that
    // sentence.
    auto key = GW::Ed25519::SecretKeyFromText(text.Value());
    if (!key) {
        std::cerr << "gwpack: error: " << file.string() << " " << key.Error().Text()
                  << "; make one with gwpack keygen FILE\n";
        return std::nullopt;
    }
    return std::move(key.Value());
}

// The line to put into the build settings for these public keys.
std::string SettingsLine(const std::vector<std::string>& publicKeys) {
    // Started as an array so that it dumps as a list even without keys: [] rather than null. One
    // key gives "content_signing_keys": ["..."], a member to paste into a JSON object, not a
    // document by itself.
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& key : publicKeys)
        keys.push_back(GW::Ed25519::ToBase64(key));
    return "\"content_signing_keys\": " + keys.dump();
}

// The pair is made before the file is opened, so a library that cannot start leaves no empty key
// file behind. The secret key goes only to the file; stdout gets only the public line.
int Keygen(const std::filesystem::path& out) {
    const auto pair = GW::Ed25519::Generate();
    // An empty secret key is how Generate reports failure, so it must be tested before either half
    // of the pair is used.
    if (pair.SecretKey.empty()) {
        std::cerr << "gwpack: error: libsodium could not start; no key was made\n";
        return EXIT_FAILED;
    }
    // Created only if absent, readable by its owner alone: a key overwritten by mistake would
    // lock every app built with the old one out of new content.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // With O_EXCL an existing file makes the open fail before anything is touched, so the key in
    // it stays as it was.
    if (fd < 0) {
        std::cerr << "gwpack: error: cannot create " << out.string() << ": "
                  << (errno == EEXIST ? "it exists already; keygen never overwrites a key, give a "
                                        "new file name"
                                      : std::strerror(errno))
                  << "\n";
        return EXIT_FAILED;
    }
    const std::string text = GW::Ed25519::ToBase64(pair.SecretKey) + "\n";
    // The chain stops at the first step that fails. fchmod sets exactly 0600 whatever the umask
    // took from the mode given to open, and it comes before the write so the key never lies in a
    // file with another mode. A short write counts as a failure because the byte count must match
    // the whole text, and fsync brings out disk errors before the key is reported as written.
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // Removing the file is right only because the exclusive open proved that this call created it;
    // it cannot be an older key. It also frees the name for another try. The error code keeps a
    // failed removal from throwing over the message already printed.
    if (!written) {
        std::cerr << "gwpack: error: cannot write " << out.string() << "\n";
        std::error_code ec;
        std::filesystem::remove(out, ec);
        return EXIT_FAILED;
    }
    // The advice goes to stderr so that redirected stdout holds just the settings line.
    std::cerr << "gwpack: secret key written to " << out.string()
              << "; keep it off the content host. Put this line into the build settings:\n";
    std::cout << SettingsLine({pair.PublicKey}) << "\n";
    return 0;
}

// Decodes every key before looking at the tree, so a bad key is a usage error (2) even if the
// folder is wrong too. Everything found wrong with the tree itself gives 1.
int Verify(const std::filesystem::path& root, const std::vector<std::string>& keyTexts) {
    std::vector<std::string> keys;
    for (const auto& text : keyTexts) {
        // The loop returns at the first bad key, so the vector holds exactly the keys before it
        // and its size plus one is the position on the command line: if the third is bad, size is
        // 2 and the message says number 3.
        auto key = GW::Ed25519::PublicKeyFromText(text);
        if (!key) {
            // Not echoed: a secret key given here by mistake must not reach a terminal log.
            std::cerr << "gwpack: error: --public-key number " << keys.size() + 1 << " "
                      << key.Error().Text()
                      << "; give the text between the quotes of the line gwpack keygen printed\n";
            return EXIT_USAGE;
        }
        keys.push_back(std::move(key.Value()));
    }
    // The overload with an error code answers false for a path that is missing or cannot be
    // examined, where the other one could throw.
    if (std::error_code ec; !std::filesystem::is_directory(root, ec)) {
        std::cerr << "gwpack: error: " << root.string() << " is no folder\n";
        return EXIT_FAILED;
    }
    const auto report = TreeVerifier::Verify(root, keys);
    for (const auto& failure : report.Failures)
        std::cerr << "gwpack: " << (root / failure).string() << "\n";
    // With nothing checked there may be no failures either, and the tree would pass as verified.
    // This test has to come before the success message.
    if (report.Checked == 0) {
        std::cerr << "gwpack: error: " << root.string()
                  << " holds no info files; give the root a publish wrote (-o ROOT)\n";
        return EXIT_FAILED;
    }
    if (!report.Failures.empty()) {
        std::cerr << "gwpack: " << report.Failures.size() << " of " << report.Checked
                  << " file(s) failed in " << root.string() << "\n";
        return EXIT_FAILED;
    }
    std::cout << "gwpack: " << report.Checked << " file(s) signed and matching in " << root.string()
              << "\n";
    return 0;
}

// Unlike Publish, this does not ask FitToPublish, so a fresh checkout with no stories or strings
// still builds. Nothing is written to the output folder when the sources have errors.
int Build(const std::filesystem::path& src, const std::filesystem::path& out, int32_t build) {
    ContentSources sources;
    if (!LoadChecked(src, sources))
        return 1;
    if (auto written = PackageBuilder::WriteAll(sources, build, out); !written) {
        std::cerr << "gwpack: " << written.Error().Text() << "\n";
        return 1;
    }
    std::cout << "gwpack: " << sources.Stories.size() << " stories, " << sources.AppStrings.size()
              << " app strings, build " << build << " -> " << out.string() << "\n";
    return 0;
}

int Publish(const std::filesystem::path& src, const ServerTree& tree, int32_t build, bool force) {
    ContentSources sources;
    // The order matters: FitToPublish judges only sources that loaded without errors, so an author
    // sees the findings of the files first.
    if (!LoadChecked(src, sources) || !FitToPublish(src, sources))
        return EXIT_FAILED;
    std::string message;
    auto outcome = tree.Publish(sources, build,
                                force ? ServerTree::Force::Yes : ServerTree::Force::No, message);
    // Unchanged counts as success, so running the same publish again exits with 0. The tree fills
    // the message in either case, and it ends the line printed here.
    if (outcome == ServerTree::Outcome::Published || outcome == ServerTree::Outcome::Unchanged) {
        std::cout << "gwpack: " << sources.Stories.size() << " stories, " << message << "\n";
        return 0;
    }
    return Refused(outcome, message);
}

// Takes the packages from the tree and reads no sources, so neither LoadChecked nor FitToPublish
// runs. The outcomes and exit codes are handled as in Publish.
int Republish(int32_t from, const ServerTree& tree, int32_t build, bool force) {
    std::string message;
    auto outcome = tree.Republish(from, build,
                                  force ? ServerTree::Force::Yes : ServerTree::Force::No, message);
    if (outcome == ServerTree::Outcome::Published || outcome == ServerTree::Outcome::Unchanged) {
        std::cout << "gwpack: the packages of build " << from << ", " << message << "\n";
        return 0;
    }
    return Refused(outcome, message);
}

// The remote configuration that sends apps to the build; the other entries of `base` (store
// links, app builds) are kept.
int RemoteConfig(const std::filesystem::path& root, int32_t build, const std::string& folderUrl,
                 const std::filesystem::path& base, const std::filesystem::path& out,
                 const std::string& secretKey) {
    // The build must be in the tree before a configuration names it, or apps would be sent to a
    // folder that is not there. The tree is used here only for that lookup and gets no signing
    // key; the document is signed directly further down.
    ServerTree tree(root);
    if (!tree.Holds(build)) {
        std::cerr << "gwpack: error: build " << build << " is not published in "
                  << tree.BuildFolder(build).string()
                  << "; publish it first (gwpack publish ... --build " << build << ")\n";
        return EXIT_FAILED;
    }
    // The ordered JSON type keeps members in the order they were inserted, so entries taken from
    // the base keep their places in the output.
    nlohmann::ordered_json doc = {{"entries", nlohmann::ordered_json::object()}};
    if (!base.empty()) {
        auto text = Base::ReadWholeFile(base);
        // With exceptions turned off, bad JSON yields a discarded value instead of throwing, and
        // an unreadable file yields null. Neither is an object, so the test below turns both away
        // with the same message.
        auto parsed = text ? nlohmann::ordered_json::parse(text.Value(), nullptr, false)
                           : nlohmann::ordered_json();
        // The contains test must precede the indexing: on a non-const document, indexing a missing
        // key would insert it.
        if (!parsed.is_object() || !parsed.contains("entries") || !parsed["entries"].is_object()) {
            std::cerr << "gwpack: error: " << base.string()
                      << " is no remote configuration ({\"entries\": {...}})\n";
            return EXIT_FAILED;
        }
        // The whole document is taken over, so top-level members beside "entries" stay as well.
        doc = parsed;
    }
    // Replaces a build number from the base or adds one: {"entries":{"a":1}} with build 7 becomes
    // {"entries":{"a":1,"content_build":7}}. The folder URL is set only when given, so one from
    // the base otherwise stays.
    doc["entries"]["content_build"] = build;
    if (!folderUrl.empty())
        doc["entries"]["content_folder_url"] = folderUrl;
    // The signature covers these exact bytes, final newline included. Signing and writing must
    // both use this one string; dumping the document again or trimming it would risk a mismatch.
    const std::string text = doc.dump() + "\n";
    // The signature first: an app that fetches the new document finds its signature ready.
    if (!secretKey.empty())
        if (auto signed_ = Base::WriteFileAtomically(out.string() + ".sig",
                                                     GW::Ed25519::Sign(text, secretKey));
            !signed_) {
            std::cerr << "gwpack: " << signed_.Error().Text() << "\n";
            return EXIT_FAILED;
        }
    if (auto written = Base::WriteFileAtomically(out, text); !written) {
        std::cerr << "gwpack: " << written.Error().Text() << "\n";
        return EXIT_FAILED;
    }
    std::cout << "gwpack: remote configuration for build " << build << " -> " << out.string()
              << "\n";
    return 0;
}

// The value returned on success is the path of the new file, printed so the author knows what to
// fill in.
int New(const std::string& name, const std::filesystem::path& src) {
    auto written = StorySkeleton::Write(src, name);
    if (!written) {
        std::cerr << "gwpack: " << written.Error().Text() << "\n";
        return EXIT_FAILED;
    }
    std::cout << "gwpack: wrote " << written.Value().string()
              << "; fill in its texts, then run gwpack lint " << src.string() << "\n";
    return 0;
}

// One line per language: code, own name, and the language whose stories it offers (and whose
// texts its own are made from).
int ListLanguages() {
    // Plain tab-separated lines without a heading or the "gwpack:" prefix, so a script can split
    // them directly.
    for (const GW::Language& language : GW::Languages())
        std::cout << language.Code << '\t' << language.NativeName << '\t' << language.BaseCode
                  << '\n';
    return 0;
}

int Inspect(const std::filesystem::path& file, bool json) {
    auto message = PackageInspector::Load(file);
    if (!message) {
        std::cerr << "gwpack: " << file.string() << ": " << message.Error().Text() << "\n";
        return 1;
    }
    // Only the JSON form reports failure, since the conversion of the message can fail; the text
    // form has no result to check.
    if (!json) {
        PackageInspector::PrintText(message.Value(), std::cout);
        return 0;
    }
    if (auto printed = PackageInspector::PrintJson(message.Value(), std::cout); !printed) {
        std::cerr << "gwpack: " << file.string() << ": " << printed.Error().Text() << "\n";
        return 1;
    }
    return 0;
}

// Loads and checks like Build but writes no files. Warnings are counted in the summary and leave
// the exit code at 0.
int Lint(const std::filesystem::path& src) {
    ContentSources sources;
    if (!LoadChecked(src, sources))
        return 1;
    std::cout << "gwpack: " << src.string() << ": " << sources.Stories.size() << " stories, "
              << sources.AppStrings.size() << " app strings, no errors";
    // The line is still open here, so the count joins it: "..., no errors, 3 warning(s)". A count
    // of 0 adds nothing.
    if (int warnings = sources.Findings.WarningCount())
        std::cout << ", " << warnings << " warning(s)";
    std::cout << "\n";
    return 0;
}

}  // namespace

// Declares the commands, parses, loads the signing key if one is named, then runs the one command
// chosen. The options write into the local variables through references, so those hold their final
// values only after the parse.
int main(int argc, char** argv) {
    CLI::App app{"gwpack: builds, publishes, inspects and lints Gloamwick content packages"};
    // Exactly one command must be given. The dispatch at the end relies on this: once the others
    // are ruled out, it can only be lint.
    app.require_subcommand(1);

    // Shared between commands, which works because only one runs per call: src serves build,
    // publish and lint, and out serves build, publish and remote-config. The default build number
    // of 1 matters only to build, as the other two require --build.
    std::string src, out, file;
    int32_t build = 1;
    bool json = false;

    auto* buildCmd =
        app.add_subcommand("build", "make content.gw and applocalization.gw with their info files");
    buildCmd->add_option("SRC", src, "content folder (stories/*.yaml, app_strings.yaml)")
        ->required();
    buildCmd->add_option("-o,--output", out, "output folder")->required();
    buildCmd->add_option("--build", build, "content build number for the info files")
        ->check(CLI::NonNegativeNumber);

    auto* publishCmd =
        app.add_subcommand("publish", "write the server tree ROOT/prod/N/AppData/...");
    // Not marked as required, because --from can take its place; the check after the parse demands
    // exactly one of them.
    publishCmd->add_option("SRC", src, "content folder");
    // -1 stands for "not given". The option accepts no negative number, so it cannot clash with a
    // real build, and build 0 remains usable.
    int32_t from = -1;
    auto* fromOption = publishCmd->add_option(
        "--from", from, "publish the packages of this published build unchanged, instead of SRC");
    fromOption->check(CLI::NonNegativeNumber);
    publishCmd->add_option("--build", build, "content build number N")
        ->required()
        ->check(CLI::NonNegativeNumber);
    publishCmd->add_option("-o,--output", out, "server root ROOT")->required();
    bool force = false;
    publishCmd->add_flag("--force", force,
                         "replace a published build whose files change, or publish below the "
                         "highest build");
    std::string keyFile;
    publishCmd->add_option("--key", keyFile,
                           "sign every info file with this secret key (from gwpack keygen)");
    publishCmd->footer(
        "Exit codes: 0 published (or already published with the same files), 1 errors in the "
        "sources or sources unfit to publish, 2 a usage error, 3 a higher build is published, 4 "
        "the build is already published with other files.");

    std::string folderUrl, baseConfig;
    auto* remoteCmd = app.add_subcommand(
        "remote-config", "write the remote configuration that points apps at a published build");
    remoteCmd->add_option("ROOT", out, "server root that holds the build")->required();
    remoteCmd->add_option("--build", build, "content build number N")
        ->required()
        ->check(CLI::NonNegativeNumber);
    // A variable of its own, since in this command out already holds ROOT.
    std::string remoteOut;
    remoteCmd->add_option("-o,--output", remoteOut, "the file to write")->required();
    remoteCmd->add_option("--content-folder-url", folderUrl,
                          "also set content_folder_url (the tree's /prod/ folder)");
    remoteCmd->add_option("--base", baseConfig, "a remote configuration whose other entries stay");
    remoteCmd->add_option("--key", keyFile,
                          "sign the document with this secret key, as FILE.sig beside it");

    std::string keyOut;
    auto* keygenCmd =
        app.add_subcommand("keygen",
                           "make an Ed25519 key pair: the secret key into OUT (mode 0600, never "
                           "overwritten), the build settings' line on stdout");
    keygenCmd->add_option("OUT", keyOut, "the secret key file to create")->required();

    std::string verifyRoot;
    std::vector<std::string> publicKeys;
    auto* verifyCmd = app.add_subcommand(
        "verify",
        "check a published tree offline: signatures, and each info file against its "
        "package; names each file that fails");
    verifyCmd->add_option("TREE", verifyRoot, "server root that publish wrote")->required();
    verifyCmd
        ->add_option("--public-key", publicKeys,
                     "a public key (base64) of content_signing_keys; give it once per key")
        ->required();

    std::string name;
    // Kept apart from src because it has a default. Were src to start out non-empty, the test of
    // publish for a missing SRC would no longer work.
    std::string contentFolder = "assets/content";
    auto* newCmd = app.add_subcommand(
        "new", "write a skeleton story file stories/NAME.yaml with a fresh id and release time");
    newCmd->add_option("NAME", name, "the editor name (a-z, 0-9, _), also the file name")
        ->required();
    newCmd->add_option("SRC", contentFolder, "content folder (default: assets/content)");

    auto* inspectCmd = app.add_subcommand("inspect", "print a package as the app decodes it");
    inspectCmd->add_option("FILE", file, "a .gw package")->required();
    inspectCmd->add_flag("--json", json, "print protobuf's JSON mapping of the whole message");

    auto* lintCmd = app.add_subcommand("lint", "check content sources; non-zero exit on errors");
    lintCmd->add_option("SRC", src, "content folder")->required();

    auto* languagesCmd = app.add_subcommand(
        "languages", "list the app's languages: code, own name, language whose stories it offers");

    // The two texts are joined by the compiler, so GW_VERSION_TEXT must be a string literal.
    app.set_version_flag("--version", "gwpack " GW_VERSION_TEXT);

    // The help and version requests are themselves kinds of ParseError, so they must be caught
    // before it. Otherwise asking for help would print a usage error to stderr and exit with 2.
    try {
        app.parse(argc, argv);
        // Both sides are true when neither SRC nor --from was given, and both are false when both
        // were; exactly one makes them differ. Thrown inside the try block, so it ends in the same
        // usage message as a parse error.
        if (*publishCmd && src.empty() == (from < 0))
            throw CLI::ValidationError("publish", "give either SRC or --from BUILD");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The usage of the command that was meant, on stderr; stdout stays for results.
        const CLI::App* used = &app;
        // Ends on the last command that was recognised; with none, the loop does not run and the
        // help of the whole program is shown.
        for (const CLI::App* sub : app.get_subcommands())
            used = sub;
        std::cerr << "gwpack: " << e.what() << "\n\n" << used->help();
        return EXIT_USAGE;
    }

    // Stays empty without --key, in which case RemoteConfig writes no signature. The key is loaded
    // before any command starts, so an unusable key file ends the run before anything is written.
    std::string secretKey;
    if (!keyFile.empty()) {
        auto key = LoadSecretKey(keyFile);
        if (!key)
            return EXIT_FAILED;
        secretKey = std::move(*key);
    }
    if (*buildCmd)
        return Build(src, out, build);
    if (*publishCmd) {
        ServerTree tree(out);
        tree.SetSigningKey(secretKey);
        // The check after the parse guarantees that src is given whenever from is negative, so
        // Publish is not reached without a folder.
        return from >= 0 ? Republish(from, tree, build, force) : Publish(src, tree, build, force);
    }
    if (*remoteCmd)
        return RemoteConfig(out, build, folderUrl, baseConfig, remoteOut, secretKey);
    if (*keygenCmd)
        return Keygen(keyOut);
    if (*verifyCmd)
        return Verify(verifyRoot, publicKeys);
    if (*newCmd)
        return New(name, contentFolder);
    if (*inspectCmd)
        return Inspect(file, json);
    if (*languagesCmd)
        return ListLanguages();
    return Lint(src);
}
