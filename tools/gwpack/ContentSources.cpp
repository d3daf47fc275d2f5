#include "tools/gwpack/ContentSources.h"

#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/util/time_util.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/Files.h"
#include "base/Languages.h"
#include "base/Utf8.h"
#include "tools/gwpack/SimplifiedChinese.h"
#include "tools/gwpack/StorySkeleton.h"
#include "tools/gwpack/TagChecker.h"
#include "tools/gwpack/WholeNames.h"

namespace GW::GwPack {

// The app's default max_text_kb: a longer text is shown cut.
constexpr size_t MAX_TEXT_BYTES = 256 * 1024;

const std::vector<std::string>& AppLanguages() {
    return LanguageCodes();
}

const std::vector<std::string>& RequiredAppStringIds() {
    static const std::vector<std::string> ids = {"Label.Loading",
                                                 "Label.CheckingForUpdate",
                                                 "Label.NewVersionAvailable",
                                                 "Button.Update",
                                                 "Button.ContinueWithoutUpdating",
                                                 "Menu.Title",
                                                 "Menu.Tagline",
                                                 "Menu.Language",
                                                 "Button.Stories",
                                                 "Button.RandomStory",
                                                 "Button.Quit",
                                                 "Stories.Title",
                                                 "Stories.Empty",
                                                 "Button.Back",
                                                 "Tag.New",
                                                 "Tag.Played",
                                                 "Tag.ParentalAdvisory",
                                                 "Story.Case",
                                                 "Story.Who",
                                                 "Story.Why",
                                                 "Story.Where",
                                                 "Story.How",
                                                 "Story.Weapon",
                                                 "Story.Victim",
                                                 "Story.Body",
                                                 "Button.Menu",
                                                 "Button.EndStory",
                                                 "EndStory.Question",
                                                 "Button.MarkPlayed",
                                                 "Button.LeaveNotPlayed",
                                                 "Button.Stay",
                                                 "Download.Progress",
                                                 "Story.ShowSolution",
                                                 "Story.TapToReveal",
                                                 "Settings.AlwaysShowSolution",
                                                 "Button.MarkUnsolved",
                                                 "About.Title",
                                                 "About.Version",
                                                 "About.ContentBuild",
                                                 "About.DataFolder",
                                                 "About.TextSize",
                                                 "About.Licences",
                                                 "Settings.ShareUsage",
                                                 "Button.Ok"};
    return ids;
}

namespace {

const std::vector<std::string> STORY_KEYS = {"id",       "editor_name", "authors",   "gender",
                                             "advisory", "release",     "languages", "wounds",
                                             "texts",    "names"};
// The order is a contract: FieldOf and ReadTexts each hold an array of member pointers in this
// same order and index it with a position in this list, 0 for the title up to 7 for the body. A
// key added here without a pointer in both arrays would make them read past their end.
const std::vector<std::string> TEXT_KEYS = {"title", "text", "who",    "why",
                                            "where", "how",  "weapon", "body"};

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string JoinList(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text) {
    return Engine::Utf8::IsValid(text);
}

// yaml-cpp counts lines from 0 and findings count from 1. A node without a position gives 0, the
// same line number used for findings about a file as a whole.
int LineOf(const YAML::Node& node) {
    return node.Mark().is_null() ? 0 : node.Mark().line + 1;
}

// Block scalars keep a trailing line break; a label would show it as an empty line.
std::string TrimEnd(std::string text) {
    // Only the end is trimmed, so line breaks inside the text keep their positions and line
    // offsets counted in the result still fit the source.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' ||
                             text.back() == '\t'))
        text.pop_back();
    return text;
}

// The text as a YAML double-quoted scalar.
std::string DoubleQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// One YAML file being read, with its text kept for line arithmetic inside block scalars.
class SourceFile {
public:
    SourceFile(std::filesystem::path path, Diagnostics& diags)
        : m_path(std::move(path)), m_diags(diags) {}

    std::optional<YAML::Node> Parse() {
        auto text = Base::ReadWholeFile(m_path);
        if (!text) {
            Error(0, "cannot read the file");
            return std::nullopt;
        }
        m_text = std::move(text.Value());
        std::istringstream lines(m_text);
        for (std::string line; std::getline(lines, line);)
            m_lines.push_back(line);
        if (!CheckIndentation())
            return std::nullopt;
        try {
            YAML::Node root = YAML::Load(m_text);
            CheckDuplicateKeys(root);
            CheckTexts(root);
            return root;
        } catch (const YAML::Exception& e) {
            int line = e.mark.is_null() ? 0 : e.mark.line + 1;
            std::string hint = e.msg == YAML::ErrorMsg::MAP_VALUE ? MapValueHint(line) : "";
            Error(line, "malformed YAML: " + e.msg + hint);
            return std::nullopt;
        }
    }

    // Where a comment cuts a plain (unquoted) scalar short: YAML drops everything from a "#"
    // after a space, and the parser does not report comments, so they are found in the source.
    struct CommentCut {
        int Line = 0;
        std::string Dropped;  // from the "#" to the end of its line
        std::string Whole;    // the line's text from the scalar on, when the cut is on its first
    };
    std::optional<CommentCut> CutByComment(const YAML::Node& scalar) const {
        // yaml-cpp tags a plain scalar "?" and a quoted or block one "!".
        if (!scalar || !scalar.IsScalar() || scalar.Tag() != "?" || scalar.Mark().is_null())
            return std::nullopt;
        const size_t first = static_cast<size_t>(scalar.Mark().line);
        if (first >= m_lines.size())
            return std::nullopt;
        const size_t indent = m_lines[first].find_first_not_of(' ');
        for (size_t i = first; i < m_lines.size(); ++i) {
            const std::string& line = m_lines[i];
            size_t from = static_cast<size_t>(scalar.Mark().column);
            if (i > first) {
                // A plain scalar goes on over the lines indented deeper than its key.
                from = line.find_first_not_of(" \t");
                if (from == std::string::npos)
                    continue;
                if (from <= indent)
                    break;
                if (line[from] == '#')
                    return CommentCut{static_cast<int>(i) + 1, line.substr(from), ""};
            }
            for (size_t at = line.find('#', from); at != std::string::npos;
                 at = line.find('#', at + 1))
                if (at > from && (line[at - 1] == ' ' || line[at - 1] == '\t'))
                    return CommentCut{static_cast<int>(i) + 1, line.substr(at),
                                      i == first ? TrimEnd(line.substr(from)) : ""};
        }
        return std::nullopt;
    }

    void Error(int line, std::string message) { m_diags.Error(m_path, line, std::move(message)); }
    void Warning(int line, std::string message) {
        m_diags.Warning(m_path, line, std::move(message));
    }
    const std::filesystem::path& Path() const { return m_path; }

    // The source line of a position inside a scalar: exact for block literals ("|"), the scalar's
    // own line otherwise (folding has dropped the line breaks by then).
    int LineInScalar(const YAML::Node& scalar, int lineBreaksBefore) const {
        int line = LineOf(scalar);
        if (line <= 0 || line > static_cast<int>(m_lines.size()))
            return line;
        const std::string& source = m_lines[line - 1];
        size_t col = static_cast<size_t>(scalar.Mark().column);
        if (col < source.size() && source[col] == '|')
            return line + 1 + lineBreaksBefore;
        return line;
    }

private:
    // The parser's "illegal map value" is most often a text holding ": ", which YAML reads as a
    // second key; say so, and show the line written so that it parses.
    std::string MapValueHint(int line) const {
        static const std::regex keyAndText("^(\\s*)([A-Za-z_][A-Za-z0-9_]*):[ ]+(.*: .*)$");
        std::smatch m;
        if (line > 0 && line <= static_cast<int>(m_lines.size()) &&
            std::regex_match(m_lines[line - 1], m, keyAndText) && m[3].str().front() != '"' &&
            m[3].str().front() != '\'')
            return "; the text of '" + m[2].str() +
                   "' holds ': ', which YAML reads as the start of another field: put the text in "
                   "double quotes (" +
                   m[2].str() + ": " + DoubleQuoted(TrimEnd(m[3].str())) +
                   "), or write it as a block on the lines after '" + m[2].str() + ": |'";
        return "; a text that holds ': ' must be put in double quotes, or written as a block "
               "after '|'";
    }

    // YAML indents with spaces only; the parser's own words for a tab ("illegal map value") do not
    // say what is wrong, so a tab before the first character of a line is named here.
    bool CheckIndentation() {
        int first = 0, count = 0;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const std::string& line = m_lines[i];
            size_t content = line.find_first_not_of(" \t");
            // Lines of only blanks pass, and so do tabs after the first real character. Without
            // any tab, find returns npos, the largest value, so the comparison also holds and the
            // line passes.
            if (content == std::string::npos || line.find('\t') >= content)
                continue;
            if (count++ == 0)
                first = static_cast<int>(i) + 1;
        }
        if (count == 0)
            return true;
        std::string more =
            count > 1 ? " (and on " + std::to_string(count - 1) + " more line(s))" : "";
        Error(first, "tab in the indentation" + more + "; YAML indents with spaces only");
        return false;
    }

    // The parser keeps both values of a repeated key and lookups see only the first, so a second
    // "title:" would silently vanish; treat it as an error.
    void CheckDuplicateKeys(const YAML::Node& node) {
        if (node.IsMap()) {
            // A fresh set for each map: "title" may stand under both en and de, but not twice
            // under one of them.
            std::set<std::string> seen;
            for (const auto& kv : node) {
                if (kv.first.IsScalar() && !seen.insert(kv.first.Scalar()).second)
                    Error(LineOf(kv.first), "duplicate key '" + kv.first.Scalar() + "'");
                CheckDuplicateKeys(kv.second);
            }
        } else if (node.IsSequence()) {
            for (const auto& item : node)
                CheckDuplicateKeys(item);
        }
    }

    // The app's decoder refuses a package with a string that is not UTF-8, and then loses every
    // story of it; the parser passes such bytes through unchecked. A text above the app's
    // max_text_kb would be shown cut.
    void CheckTexts(const YAML::Node& node) {
        if (node.IsScalar()) {
            if (!IsUtf8(node.Scalar()))
                Error(LineOf(node), "text is not valid UTF-8; save the file as UTF-8");
            if (node.Scalar().size() > MAX_TEXT_BYTES)
                Error(LineOf(node), "text of " + std::to_string(node.Scalar().size() / 1024) +
                                        " KB is longer than the " +
                                        std::to_string(MAX_TEXT_BYTES / 1024) +
                                        " KB the app shows (max_text_kb); shorten or split it");
        } else if (node.IsMap()) {
            for (const auto& kv : node) {
                CheckTexts(kv.first);
                CheckTexts(kv.second);
            }
        } else if (node.IsSequence()) {
            for (const auto& item : node)
                CheckTexts(item);
        }
    }

    std::filesystem::path m_path;
    // Borrowed: the findings belong to the ContentSources being filled, which has to outlive this
    // object.
    Diagnostics& m_diags;
    std::string m_text;
    // Element i holds source line i + 1.
    std::vector<std::string> m_lines;
};

// Looks up a required single value. An absent key has no position of its own, so it is reported on
// the line of the map around it, a list or map in its place on its own line. Either way the result
// is empty and the error is already recorded, so callers just leave their field at its default.
std::optional<std::string> ScalarText(SourceFile& file, const YAML::Node& map,
                                      const std::string& key, const std::string& what) {
    YAML::Node value = map[key];
    if (!value || value.IsNull()) {
        file.Error(LineOf(map), "missing " + what + " ('" + key + ":')");
        return std::nullopt;
    }
    if (!value.IsScalar()) {
        file.Error(LineOf(value), "'" + key + "' must be a single value");
        return std::nullopt;
    }
    return value.Scalar();
}

// Looks only for names that do not belong, such as a misspelt key; a missing field is reported by
// the code that reads it. A key that is itself a list or map is shown as "?", which no allowed
// list holds, so it is an error as well.
void CheckKeys(SourceFile& file, const YAML::Node& map, const std::vector<std::string>& allowed,
               const std::string& where) {
    for (const auto& kv : map) {
        std::string key = kv.first.IsScalar() ? kv.first.Scalar() : "?";
        if (!Contains(allowed, key))
            file.Error(LineOf(kv.first), "unknown field '" + key + "' in " + where +
                                             " (allowed: " + JoinList(allowed) + ")");
    }
}

const std::string ENGLISH = "en";
// Shorter texts (a name, a one-word title) are often the same in every language.
constexpr size_t UNTRANSLATED_LENGTH = 24;

// The texts in the order of TEXT_KEYS.
std::string& FieldOf(StoryTexts& texts, size_t index) {
    std::string* fields[] = {&texts.Title, &texts.Text, &texts.Who,    &texts.Why,
                             &texts.Where, &texts.How,  &texts.Weapon, &texts.Body};
    return *fields[index];
}
const std::string& FieldOf(const StoryTexts& texts, size_t index) {
    return FieldOf(const_cast<StoryTexts&>(texts), index);
}

// The [[...]] tags of a text as written, in order; an unclosed "[[" counts as the rest of the text.
std::vector<std::string> TagsOf(const std::string& text) {
    std::vector<std::string> tags;
    // For "ab [[x]] [[y" the first tag opens at 3 and closes at 6, so 6 + 2 - 3 = 5 characters are
    // taken, brackets included; the second never closes, so "[[y" is taken whole and the loop
    // ends.
    for (size_t open = text.find("[["); open != std::string::npos; open = text.find("[[", open)) {
        size_t close = text.find("]]", open + 2);
        if (close == std::string::npos) {
            tags.push_back(text.substr(open));
            break;
        }
        tags.push_back(text.substr(open, close + 2 - open));
        open = close + 2;
    }
    return tags;
}

// Counts characters rather than bytes, so that a length limit means the same in each script: 24
// Cyrillic letters count as 24, though they take 48 bytes.
size_t CodePoints(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size() && Engine::Utf8::NextCodePoint(text, pos);)
        ++count;
    return count;
}

std::string JoinTags(const std::vector<std::string>& tags) {
    if (tags.empty())
        return "(none)";
    std::string out;
    for (const auto& t : tags)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

// Where an id was first met, so that the message about a duplicate can point at the other file and
// line.
struct SeenAt {
    std::string File;
    int Line = 0;
};

class StoryReader {
public:
    StoryReader(SourceFile& file, const YAML::Node& root) : m_file(file), m_root(root) {}

    StorySource Read() {
        StorySource story;
        story.File = m_file.Path();
        CheckKeys(m_file, m_root, STORY_KEYS, "a story");
        ReadIdentity(story);
        ReadRelease(story);
        ReadLanguages(story);
        ReadWounds(story);
        ReadTexts(story);
        ReadNames(story);
        return story;
    }

private:
    void ReadIdentity(StorySource& story) {
        static const std::regex uuid(
            "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
        static const std::regex slug("^[a-z0-9_]+$");
        if (auto id = ScalarText(m_file, m_root, "id", "story id")) {
            story.Id = *id;
            if (!std::regex_match(*id, uuid))
                m_file.Error(LineOf(m_root["id"]),
                             "story id '" + *id +
                                 "' is not a UUID (like 6f0c1a52-8d3e-4f4a-9b1e-2a7c5d9e0b11)");
        }
        if (auto name = ScalarText(m_file, m_root, "editor_name", "editor name")) {
            story.EditorName = *name;
            if (!std::regex_match(*name, slug))
                m_file.Error(LineOf(m_root["editor_name"]),
                             "editor name '" + *name + "' may hold only a-z, 0-9 and _");
            else if (m_file.Path().stem().string() != *name)
                m_file.Error(LineOf(m_root["editor_name"]), NameMismatch(*name));
        }
        if (auto authors = ScalarText(m_file, m_root, "authors", "authors line")) {
            story.Authors = *authors;
            CheckWrittenText(m_root["authors"], "authors", "'authors'", *authors);
        }
        if (auto gender = ScalarText(m_file, m_root, "gender", "gender (male or female)")) {
            if (*gender == "male")
                story.Gender = 0;
            else if (*gender == "female")
                story.Gender = 1;
            else
                m_file.Error(LineOf(m_root["gender"]),
                             "gender '" + *gender + "' must be male or female");
        }
        if (YAML::Node advisory = m_root["advisory"]; advisory && !advisory.IsNull()) {
            try {
                story.Advisory = advisory.as<bool>();
            } catch (const YAML::Exception&) {
                m_file.Error(LineOf(advisory), "advisory must be true or false");
            }
        }
    }

    // The file name is how authors find a story, and two files can never share one, so the
    // name and the file must agree.
    std::string NameMismatch(const std::string& name) const {
        std::string message = "editor name '" + name + "' differs from the file name " +
                              m_file.Path().filename().string() +
                              "; name the file after it, or change the editor name";
        // With an error code, a failed look at the disk counts as "not there" and only drops the
        // hint, instead of throwing.
        std::error_code ec;
        auto other = m_file.Path().parent_path() / (name + ".yaml");
        if (std::filesystem::exists(other, ec))
            message += " (" + other.string() + " already carries that editor name)";
        return message;
    }

    void ReadRelease(StorySource& story) {
        auto release = ScalarText(m_file, m_root, "release", "release time");
        if (!release)
            return;
        google::protobuf::Timestamp ts;
        if (!google::protobuf::util::TimeUtil::FromString(*release, &ts)) {
            m_file.Error(LineOf(m_root["release"]),
                         "release time '" + *release +
                             "' is not an RFC 3339 time such as 2026-12-10T18:00:00Z");
            return;
        }
        // The time is split into whole seconds since 1970 in UTC and the nanoseconds left over:
        // 2026-12-10T18:00:00.5Z gives 1796925600 and 500000000. LoadStories needs both to order
        // releases within the same second.
        story.ReleaseSeconds = ts.seconds();
        story.ReleaseNanos = ts.nanos();
    }

    void ReadLanguages(StorySource& story) {
        YAML::Node languages = m_root["languages"];
        if (!languages || languages.IsNull()) {
            m_file.Error(LineOf(m_root), "missing languages ('languages: [en, de]')");
            return;
        }
        if (!languages.IsSequence() || languages.size() == 0) {
            m_file.Error(LineOf(languages), "languages must be a non-empty list such as [en, de]");
            return;
        }
        for (const auto& item : languages) {
            std::string code = item.IsScalar() ? item.Scalar() : "";
            const Language* language = FindLanguage(code);
            if (language && language->IsVariant())
                m_file.Error(LineOf(item), "'" + code + "' stories are offered under " +
                                               std::string(language->BaseCode) + ": list " +
                                               std::string(language->BaseCode) + "; the " + code +
                                               " texts are made from its texts unless the story "
                                               "gives them");
            else if (!language)
                m_file.Error(LineOf(item), "unknown language '" + code +
                                               "' (known: " + JoinList(AppLanguages()) + ")");
            else if (Contains(story.Languages, code))
                m_file.Error(LineOf(item), "language '" + code + "' is listed twice");
            else
                story.Languages.push_back(code);
        }
    }

    void ReadWounds(StorySource& story) {
        YAML::Node wounds = m_root["wounds"];
        if (!wounds || wounds.IsNull()) {
            m_file.Error(LineOf(m_root),
                         "missing wounds (1 to 4 markers such as '- {x: 0.5, y: 0.2}')");
            return;
        }
        if (!wounds.IsSequence() || wounds.size() < 1 || wounds.size() > 4) {
            m_file.Error(LineOf(wounds), "wounds must be a list of 1 to 4 markers");
            return;
        }
        // A bad marker is reported and left out while the rest are still checked; its error keeps
        // the whole story out of the result later.
        for (const auto& w : wounds) {
            if (!w.IsMap()) {
                m_file.Error(LineOf(w), "a wound is a mapping {x: ..., y: ...}");
                continue;
            }
            CheckKeys(m_file, w, {"x", "y"}, "a wound");
            WoundSource wound;
            bool ok = ReadFraction(w, "x", wound.X);
            // The call stands before "&& ok" on purpose: the other way round, a bad x would skip
            // the check of y and its error would show up only in the next run.
            ok = ReadFraction(w, "y", wound.Y) && ok;
            if (ok)
                story.Wounds.push_back(wound);
        }
    }

    // May write to out before it finds the value out of range, so callers must use it only when
    // the result is true.
    bool ReadFraction(const YAML::Node& wound, const std::string& key, float& out) {
        YAML::Node value = wound[key];
        if (!value || !value.IsScalar()) {
            m_file.Error(LineOf(wound), "wound without '" + key + "'");
            return false;
        }
        try {
            out = value.as<float>();
        } catch (const YAML::Exception&) {
            m_file.Error(LineOf(value),
                         "wound " + key + " '" + value.Scalar() + "' is not a number");
            return false;
        }
        // Written as a negated range so that NaN, which YAML spells .nan, is refused too: it fails
        // both comparisons. The ends 0 and 1 are allowed.
        if (!(out >= 0.0f && out <= 1.0f)) {
            m_file.Error(LineOf(value), "wound " + key + " " + value.Scalar() +
                                            " lies outside the figure (0 to 1)");
            return false;
        }
        return true;
    }

    void ReadTexts(StorySource& story) {
        YAML::Node texts = m_root["texts"];
        if (!texts || texts.IsNull() || !texts.IsMap()) {
            m_file.Error(texts ? LineOf(texts) : LineOf(m_root),
                         "missing texts (one block per language: 'texts: {en: {title: ...}}')");
            return;
        }
        for (const auto& kv : texts) {
            std::string code = kv.first.IsScalar() ? kv.first.Scalar() : "?";
            const Language* language = FindLanguage(code);
            if (!language)
                m_file.Error(LineOf(kv.first),
                             "unknown field '" + code + "' in texts (a language code)");
            else if (language->IsVariant() &&
                     !Contains(story.Languages, std::string(language->BaseCode)))
                m_file.Warning(LineOf(kv.first), "texts for '" + code + "' are not used: '" +
                                                     std::string(language->BaseCode) +
                                                     "' is not in languages");
            else if (!language->IsVariant() && !Contains(story.Languages, code))
                m_file.Warning(LineOf(kv.first), "texts for '" + code + "' are not used: '" + code +
                                                     "' is not in languages");
        }
        int languagesLine = m_root["languages"] ? LineOf(m_root["languages"]) : LineOf(m_root);
        std::map<std::string, YAML::Node> blocks;
        // A variant's block is optional: without one, its texts are made from its base's.
        std::vector<std::string> codes = story.Languages;
        for (const Language& language : Languages())
            if (language.IsVariant() && Contains(story.Languages, std::string(language.BaseCode)) &&
                std::as_const(texts)[std::string(language.Code)])
                codes.emplace_back(language.Code);
        for (const auto& code : codes) {
            const YAML::Node block = std::as_const(texts)[code];
            int blockLine = languagesLine;
            for (const auto& kv : texts)
                if (kv.first.IsScalar() && kv.first.Scalar() == code)
                    blockLine = LineOf(kv.first);
            if (!block || !block.IsMap()) {
                m_file.Error(blockLine, "no texts for enabled language '" + code + "'");
                continue;
            }
            CheckKeys(m_file, block, TEXT_KEYS, "the '" + code + "' texts");
            StoryTexts out;
            std::string* fields[] = {&out.Title, &out.Text, &out.Who,    &out.Why,
                                     &out.Where, &out.How,  &out.Weapon, &out.Body};
            for (size_t i = 0; i < TEXT_KEYS.size(); ++i) {
                YAML::Node value = block[TEXT_KEYS[i]];
                if (!value || value.IsNull() ||
                    (value.IsScalar() && TrimEnd(value.Scalar()).empty())) {
                    m_file.Error(
                        value ? LineOf(value) : blockLine,
                        "missing '" + TEXT_KEYS[i] + "' text for enabled language '" + code + "'");
                    continue;
                }
                if (!value.IsScalar()) {
                    m_file.Error(LineOf(value), "'" + TEXT_KEYS[i] + "' must be a text");
                    continue;
                }
                *fields[i] = TrimEnd(value.Scalar());
                CheckWrittenText(value, TEXT_KEYS[i], code + " '" + TEXT_KEYS[i] + "'", *fields[i]);
                if (TEXT_KEYS[i] == "text" || TEXT_KEYS[i] == "body")
                    CheckParagraphs(value, code + " '" + TEXT_KEYS[i] + "'", *fields[i]);
                if (TEXT_KEYS[i] != "text" && fields[i]->find("[[") != std::string::npos)
                    m_file.Warning(LineOf(value), "'" + TEXT_KEYS[i] +
                                                      "' is shown as written: tags work only in "
                                                      "the case text");
            }
            CheckTags(block["text"], out.Text, code);
            story.Texts[code] = std::move(out);
            blocks[code] = block;
        }
        CompareWithEnglish(story, blocks);
    }

    // names: {th: [วิกเตอร์]} lists, per language, the names that a line must not break inside.
    // A name found in none of the language's texts is probably misspelt.
    void ReadNames(StorySource& story) {
        YAML::Node names = m_root["names"];
        if (!names || names.IsNull())
            return;
        if (!names.IsMap()) {
            m_file.Error(LineOf(names),
                         "names map a language to the names that lines must keep "
                         "whole, such as 'names: {th: [วิกเตอร์]}'");
            return;
        }
        for (const auto& kv : names) {
            std::string code = kv.first.IsScalar() ? kv.first.Scalar() : "?";
            if (!FindLanguage(code)) {
                m_file.Error(LineOf(kv.first), "unknown language '" + code + "' in names (known: " +
                                                   JoinList(AppLanguages()) + ")");
                continue;
            }
            if (!kv.second.IsSequence()) {
                m_file.Error(LineOf(kv.second),
                             "the names of '" + code + "' must be a list such as [วิกเตอร์]");
                continue;
            }
            auto texts = story.Texts.find(code);
            if (texts == story.Texts.end()) {
                m_file.Warning(
                    LineOf(kv.first),
                    "names for '" + code + "' are not used: the story has no '" + code + "' texts");
                continue;
            }
            for (const auto& item : kv.second) {
                if (!item.IsScalar() || TrimEnd(item.Scalar()).empty()) {
                    m_file.Error(LineOf(item), "a name of '" + code + "' must be a text");
                    continue;
                }
                const std::string& name = item.Scalar();
                bool found = false;
                for (size_t i = 0; i < TEXT_KEYS.size() && !found; ++i)
                    found = FieldOf(texts->second, i).find(name) != std::string::npos;
                if (!found)
                    m_file.Warning(LineOf(item), code + " name '" + name + "' occurs in no " +
                                                     code + " text; is it spelt as in the texts?");
                story.Names[code].push_back(name);
            }
        }
    }

    // A translation keeps the English tags, in their order (each icon stands before its question),
    // and a long text that still reads as the English one was probably never translated.
    void CompareWithEnglish(const StorySource& story,
                            const std::map<std::string, YAML::Node>& blocks) {
        // Without English texts there is nothing to compare with, and a story need not have them.
        auto en = story.Texts.find(ENGLISH);
        if (en == story.Texts.end())
            return;
        for (const auto& [code, texts] : story.Texts) {
            if (code == ENGLISH)
                continue;
            // Cannot fail: ReadTexts fills story.Texts and blocks together, under the same codes.
            const YAML::Node& block = blocks.at(code);
            for (size_t i = 0; i < TEXT_KEYS.size(); ++i) {
                const std::string& english = FieldOf(en->second, i);
                const std::string& text = FieldOf(texts, i);
                YAML::Node node = block[TEXT_KEYS[i]];
                if (text.empty() || !node)
                    continue;
                int line = m_file.LineInScalar(node, 0);
                auto expected = TagsOf(english), found = TagsOf(text);
                // The lists are compared in order, so the same two tags the other way round are an
                // error as well. This runs for each field, not just the case text.
                if (found != expected)
                    m_file.Error(line, code + " '" + TEXT_KEYS[i] + "': tags " + JoinTags(found) +
                                           " differ from the en tags " + JoinTags(expected) +
                                           "; a translation keeps the same tags in the same order");
                // Both halves are needed: a title of 10 characters that equals the English one
                // passes in silence, while an equal text of 24 or more gets a warning.
                if (text == english && CodePoints(text) >= UNTRANSLATED_LENGTH)
                    m_file.Warning(line, code + " '" + TEXT_KEYS[i] +
                                             "' is the same as the en text: untranslated?");
            }
        }
    }

    // What a writer gets wrong in a text: a " #" that YAML takes for a comment, and a text of the
    // gwpack new skeleton left as it was written.
    void CheckWrittenText(const YAML::Node& value, const std::string& field,
                          const std::string& label, const std::string& text) {
        if (auto cut = m_file.CutByComment(value)) {
            std::string fix = cut->Whole.empty() ? "put the whole text in double quotes"
                                                 : "put it in double quotes: " + field + ": " +
                                                       DoubleQuoted(cut->Whole);
            m_file.Error(cut->Line, label + ": YAML reads \"" + cut->Dropped +
                                        "\" as a comment (a '#' after a space starts one), so "
                                        "the text ends at \"" +
                                        text + "\"; " + fix +
                                        ", or write it as a block on the lines after '" + field +
                                        ": |'");
        }
        for (const StorySkeleton::Placeholder& p : StorySkeleton::Placeholders()) {
            if (p.Field != field)
                continue;
            size_t at = text.find(p.Text);
            if (at == std::string::npos)
                continue;
            int breaks = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
            m_file.Error(m_file.LineInScalar(value, breaks),
                         label + " is still the placeholder text of gwpack new (\"" +
                             std::string(p.Text) + "\"); write the case's own text");
        }
    }

    // The app keeps every line break of a text, so a paragraph wrapped in the source breaks
    // mid-sentence on screen; paragraphs are one line each, with a blank line between them.
    void CheckParagraphs(const YAML::Node& value, const std::string& label,
                         const std::string& text) {
        int found = 0, breaksBefore = 0, firstBreaks = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n')
                continue;
            bool inside =
                i > 0 && text[i - 1] != '\n' && i + 1 < text.size() && text[i + 1] != '\n';
            if (inside && found++ == 0)
                firstBreaks = breaksBefore;
            ++breaksBefore;
        }
        if (found == 0)
            return;
        std::string more =
            found > 1 ? " (and " + std::to_string(found - 1) + " more in this text)" : "";
        m_file.Warning(m_file.LineInScalar(value, firstBreaks),
                       label + ": a line break inside a paragraph" + more +
                           "; the app breaks the line there, mid-sentence: write each paragraph on "
                           "one line, with a blank line between paragraphs");
    }

    void CheckTags(const YAML::Node& node, const std::string& text, const std::string& code) {
        // A missing or misshapen case text has already been reported by ReadTexts.
        if (!node || !node.IsScalar())
            return;
        for (const auto& f : TagChecker::Check(text)) {
            // The checker counts lines from the start of the text; this turns its offset into a
            // line of the file.
            int line = m_file.LineInScalar(node, f.LineOffset);
            if (f.IsError)
                m_file.Error(line, code + " case text: " + f.Message);
            else
                m_file.Warning(line, code + " case text: " + f.Message);
        }
    }

    SourceFile& m_file;
    // Const, so looking up an absent field leaves the parsed tree as it is.
    const YAML::Node& m_root;
};

// Collects and sorts the files, reads each one, searches all of them for shared ids and only then
// hands over the good stories. Stories with errors stay in the list until the end, so their ids
// still take part in the search. A folder that does not exist means no stories and is not an
// error.
void LoadStories(const std::filesystem::path& folder, ContentSources& out) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    std::vector<std::filesystem::path> files;
    // Subfolders are not entered. With the error code, a folder that cannot be opened gives an
    // empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        if (entry.path().extension() == ".yaml")
            files.push_back(entry.path());
        else if (entry.path().extension() == ".yml")
            out.Findings.Warning(entry.path(), 0, "ignored: story files end in .yaml");
    }
    // File-name order makes the package order, and so the bytes, independent of the file system.
    std::sort(files.begin(), files.end());

    // What has to be remembered of a file after its YAML tree is gone: the id's line is kept for
    // the duplicate message, which comes once all files are read.
    struct Read {
        StorySource Story;
        int IdLine = 0;
        bool Clean = false;
    };
    std::vector<Read> read;
    for (const auto& path : files) {
        SourceFile file(path, out.Findings);
        // The findings are shared by all files, so only the difference tells about this one: 3
        // before and 5 after means two errors here. It is taken before Parse so that repeated keys
        // and bad UTF-8 count too.
        int errorsBefore = out.Findings.ErrorCount();
        auto root = file.Parse();
        if (!root)
            continue;
        if (!root->IsMap()) {
            file.Error(1, "a story file is a mapping of fields (id, editor_name, texts, ...)");
            continue;
        }
        Read entry{StoryReader(file, *root).Read(), LineOf((*root)["id"]), false};
        entry.Clean = out.Findings.ErrorCount() == errorsBefore;
        read.push_back(std::move(entry));
    }

    // A story that shares its id with another is reported in the newer one (the later release,
    // then the later file name): that is the copy an author just made, not the one players have.
    std::vector<size_t> order(read.size());
    // Indexes are sorted rather than the stories, which leaves the list itself in file-name order
    // for the last loop. If a.yaml is released in 2026 and b.yaml in 2025, the order becomes 1, 0,
    // so b.yaml claims the id and a.yaml gets the error.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort must be stable: with equal release times the stories keep their file-name order,
    // and the later name is the one reported.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const StorySource &x = read[a].Story, &y = read[b].Story;
        return std::tie(x.ReleaseSeconds, x.ReleaseNanos) <
               std::tie(y.ReleaseSeconds, y.ReleaseNanos);
    });
    std::map<std::string, SeenAt> ids;
    for (size_t i : order) {
        Read& entry = read[i];
        // A missing id already has its own error; without this, two files lacking one would also
        // be called duplicates of each other.
        if (entry.Story.Id.empty())
            continue;
        // emplace leaves an existing entry untouched and points to it, so with three stories
        // sharing an id, both later ones name the first as its owner.
        auto [it, fresh] =
            ids.emplace(entry.Story.Id, SeenAt{entry.Story.File.string(), entry.IdLine});
        if (fresh)
            continue;
        out.Findings.Error(entry.Story.File, entry.IdLine,
                           "duplicate story id '" + entry.Story.Id + "', already used by " +
                               it->second.File + ":" + std::to_string(it->second.Line) +
                               " (released earlier); give this story a fresh UUID");
        // Only the newer copy is dropped; the one that had the id first stays in.
        entry.Clean = false;
    }
    // Moving empties the stories, so this comes after the sorting and the messages, which still
    // read them.
    for (auto& entry : read)
        if (entry.Clean)
            out.Stories.push_back(std::move(entry.Story));
}

// The result is a set, so order and repeats do not matter: "{1} of {0}" matches "{0} of {1}",
// since a translation may need another word order.
std::set<std::string> Placeholders(const std::string& text) {
    static const std::regex placeholder("\\{[0-9]+\\}");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The screens fill {0} and its siblings in; a translation without them loses the value.
void CheckPlaceholders(SourceFile& file, const YAML::Node& entry, const std::string& id,
                       const std::map<std::string, std::string>& texts) {
    // A missing English text is reported by LoadAppStrings, so there is nothing to add here.
    auto en = texts.find("en");
    if (en == texts.end())
        return;
    auto expected = Placeholders(en->second);
    // Goes over the YAML entry and not over texts, because only the entry knows the line of each
    // language. Codes absent from texts were unknown or empty and have been reported already.
    for (const auto& kv : entry) {
        std::string code = kv.first.IsScalar() ? kv.first.Scalar() : "";
        auto text = texts.find(code);
        if (text == texts.end() || code == "en" || Placeholders(text->second) == expected)
            continue;
        std::string list;
        for (const auto& p : expected)
            list += (list.empty() ? "" : " ") + p;
        file.Error(LineOf(kv.first), "'" + id + "' in " + code +
                                         " must hold the same placeholders as in en (" +
                                         (list.empty() ? "none" : list) + ")");
    }
}

void LoadAppStrings(const std::filesystem::path& path, ContentSources& out) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    SourceFile file(path, out.Findings);
    auto root = file.Parse();
    if (!root || root->IsNull())
        return;
    if (!root->IsMap()) {
        file.Error(1, "app_strings.yaml maps string ids to texts per language");
        return;
    }
    for (const auto& kv : *root) {
        std::string id = kv.first.IsScalar() ? kv.first.Scalar() : "";
        int line = LineOf(kv.first);
        if (id.empty()) {
            file.Error(line, "a string id must be a plain text");
            continue;
        }
        if (!kv.second.IsMap()) {
            file.Error(line, "'" + id + "' must map language codes to texts");
            continue;
        }
        auto& texts = out.AppStrings[id];
        for (const auto& lt : kv.second) {
            std::string code = lt.first.IsScalar() ? lt.first.Scalar() : "?";
            const Language* language = FindLanguage(code);
            if (!language) {
                file.Error(LineOf(lt.first), "unknown field '" + code + "' in '" + id +
                                                 "' (a language code: " + JoinList(AppLanguages()) +
                                                 ")");
                continue;
            }
            if (!lt.second.IsScalar() || TrimEnd(lt.second.Scalar()).empty()) {
                file.Error(LineOf(lt.first), "'" + id + "' has no " + code + " text");
                continue;
            }
            texts[code] = TrimEnd(lt.second.Scalar());
        }
        CheckPlaceholders(file, kv.second, id, texts);
        std::vector<std::string> missing;
        for (const Language& language : Languages()) {
            std::string code(language.Code);
            if (!language.IsVariant() && !texts.count(code) && !kv.second[code])
                missing.push_back(code);
        }
        if (!missing.empty())
            file.Error(line, "'" + id + "' has no text for " + JoinList(missing));
    }
    for (const auto& id : RequiredAppStringIds())
        if (!out.AppStrings.count(id))
            file.Error(1, "missing string id '" + id + "', which the screens use");
}

StoryTexts Converted(const StoryTexts& texts, const SimplifiedChinese& chinese) {
    StoryTexts out;
    for (size_t i = 0; i < TEXT_KEYS.size(); ++i)
        FieldOf(out, i) = chinese.FromTraditional(FieldOf(texts, i));
    return out;
}

// The texts of a variant (zh_CN) that no source writes are made from its base language's.
// OpenCC is loaded only when there is something to convert.
void MakeVariantTexts(const std::filesystem::path& folder, ContentSources& out) {
    std::unique_ptr<SimplifiedChinese> chinese;
    bool failed = false;
    auto converter = [&]() -> const SimplifiedChinese* {
        if (!chinese && !failed) {
            auto opened = SimplifiedChinese::Open();
            if (opened)
                chinese = std::move(opened.Value());
            else
                out.Findings.Error(
                    folder, 0,
                    "cannot make the simplified Chinese texts: " + opened.Error().Text());
            failed = !chinese;
        }
        return chinese.get();
    };
    for (const Language& language : Languages()) {
        if (!language.IsVariant())
            continue;
        const std::string code(language.Code), base(language.BaseCode);
        for (StorySource& story : out.Stories) {
            auto from = story.Texts.find(base);
            if (from == story.Texts.end() || story.Texts.count(code))
                continue;
            if (const SimplifiedChinese* c = converter())
                story.Texts[code] = Converted(from->second, *c);
        }
        for (auto& [id, texts] : out.AppStrings) {
            auto from = texts.find(base);
            if (from == texts.end() || texts.count(code))
                continue;
            if (const SimplifiedChinese* c = converter())
                texts[code] = c->FromTraditional(from->second);
        }
    }
}

void JoinNames(ContentSources& out) {
    for (StorySource& story : out.Stories) {
        for (const auto& [code, names] : story.Names) {
            auto texts = story.Texts.find(code);
            if (texts == story.Texts.end())
                continue;
            for (size_t i = 0; i < TEXT_KEYS.size(); ++i) {
                std::string& field = FieldOf(texts->second, i);
                field = WholeNames::Apply(field, names);
            }
        }
    }
}

}  // namespace

ContentSources ContentSources::Load(const std::filesystem::path& folder) {
    ContentSources out;
    LoadStories(folder / "stories", out);
    LoadAppStrings(folder / "app_strings.yaml", out);
    MakeVariantTexts(folder, out);
    JoinNames(out);
    return out;
}

}  // namespace GW::GwPack
