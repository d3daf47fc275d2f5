/*
 * Creates a starter story file by filling a fixed YAML template. Write checks the name and folder,
 * claims the file, and only then has Text put in a fresh id, the name, the current time and the
 * placeholder texts. The same placeholder table feeds both the template and Placeholders, so a
 * caller comparing against it sees exactly what was written. A write that fails removes the
 * partial file.
 */
#include "tools/gwpack/StorySkeleton.h"

#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <regex>

namespace GW::GwPack {

namespace {

// Each text says what goes there; the case text carries the five icons the answers belong to.
constexpr StorySkeleton::Placeholder PLACEHOLDERS[] = {
    {"authors", "First Author & Second Author"},
    {"title", "The title of the case"},
    {"text", "What happened, told so that a careful reader can find every answer in it."},
    {"who", "Who did it, and who they are."},
    {"why", "Why they did it."},
    {"where", "Where it was done."},
    {"how", "How it was done, step by step."},
    {"weapon", "What it was done with."},
    {"body", "What the examiner found on the victim."},
};

// Each {key} must match a Replace call in Text, or it stays in the file as written. Most texts
// land as unquoted YAML scalars, so a placeholder holding ": " or " #" would change how the line
// parses. The one under "text: |" must stay a single line, since only its first line gets the
// block's indentation.
constexpr const char* TEMPLATE =
    R"(# A new case for Gloamwick. Replace every text, then check it: gwpack lint assets/content
# To offer another language, add its code to languages and a block of the same eight texts under
# texts, with the same [[i:...]] tags in the same order as the English case text.
id: {ID}   # never reuse or change it
editor_name: {NAME}   # the file name without .yaml; a-z, 0-9 and _
authors: "{authors}"
gender: male   # the victim's figure: male or female
advisory: false   # true shows the parental-advisory tag in the list
release: {RELEASE}   # RFC 3339, UTC; the case is new for 30 days after this
languages: [en]   # the case is listed only in these languages
wounds:   # 1 to 4 markers on the figure: x from the left, y from the top, 0 to 1
  - {x: 0.50, y: 0.25}
texts:
  en:
    title: {title}
    # One paragraph per line, a blank line between paragraphs.
    text: |
      {text}

      [[i:who]] Who did it? [[i:why]] Why? [[i:where]] Where? [[i:how]] How? [[i:weapon]] With what?
    who: {who}
    why: {why}
    where: {where}
    how: {how}
    weapon: {weapon}
    body: {body}
)";

// Replaces each occurrence of key. The search resumes at the start of the inserted value, so a
// value must not contain its own key, or the loop would not end.
void Replace(std::string& text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), value);
}

}  // namespace

std::span<const StorySkeleton::Placeholder> StorySkeleton::Placeholders() {
    return PLACEHOLDERS;
}

std::string StorySkeleton::FreshUuid() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 only on success; otherwise each byte takes the low eight bits of one
    // random_device draw.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    // The high four bits become 4 and the low four stay random: 0xAB gives 0x0B, then 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10 and the other six stay random: 0xFF gives 0x3F, then 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    char pair[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 group the digits 8-4-4-4-12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

std::string StorySkeleton::Text(const std::string& editorName, const std::string& id,
                                std::chrono::system_clock::time_point release) {
    std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(release));
    std::tm utc{};
    // The stamp ends in a literal Z, so the fields must be UTC and not local time.
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string text = TEMPLATE;
    Replace(text, "{ID}", id);
    Replace(text, "{NAME}", editorName);
    Replace(text, "{RELEASE}", stamp);
    // Field names are lower case and the three keys above upper case, so neither pass touches the
    // other's.
    for (const Placeholder& p : PLACEHOLDERS)
        Replace(text, std::string(1, '{').append(p.Field).append("}"), std::string(p.Text));
    return text;
}

Base::Result<std::filesystem::path> StorySkeleton::Write(const std::filesystem::path& contentFolder,
                                                         const std::string& editorName) {
    // The name becomes both a file name and a YAML value, so separators, dots and the empty name
    // are refused: night_train passes, Night-Train does not.
    static const std::regex slug("^[a-z0-9_]+$");
    if (!std::regex_match(editorName, slug))
        return Base::Failure("",
                             "'" + editorName + "' is not an editor name: use only a-z, 0-9 and _");
    std::error_code ec;
    if (!std::filesystem::is_directory(contentFolder, ec))
        return Base::Failure("", "no content folder " + contentFolder.string() +
                                     " (run gwpack from the repository root, or name the folder)");
    std::filesystem::path stories = contentFolder / "stories";
    // A folder that already exists is no error here.
    std::filesystem::create_directories(stories, ec);
    if (ec)
        return Base::Failure("", "cannot create " + stories.string() + ": " + ec.message());
    std::filesystem::path written = stories / (editorName + ".yaml");
    // "x": the file is created here or not at all, so an existing story is never replaced.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(written.c_str(), "wx"),
                                                         &std::fclose);
    if (!file)
        return Base::Failure(
            "", errno == EEXIST
                    ? written.string() + " already exists; pick another name"
                    : "cannot create " + written.string() + ": " + std::strerror(errno));
    std::string text = Text(editorName, FreshUuid(), std::chrono::system_clock::now());
    bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // Closing flushes the buffer, so a full disk may show only now. It stands first in the
    // condition so that it runs even after a short write, and release() keeps the unique_ptr from
    // closing the file twice.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        // A leftover partial file would make the next try with this name fail as already existing.
        std::filesystem::remove(written, ec);
        return Base::Failure("", "cannot write " + written.string());
    }
    return written;
}

}  // namespace GW::GwPack
