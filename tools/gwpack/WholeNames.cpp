/*
 * Glues names together inside a text. Apply prepares the joined form of each name once, then
 * copies the text from left to right and puts that form in wherever a name starts. Join finds the
 * character boundaries with ICU.
 */
#include "tools/gwpack/WholeNames.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace GW::GwPack {

namespace {

constexpr std::string_view WORD_JOINER = "\u2060";

// Looks at the code point ending at the offset (before) or starting there. The caller must keep
// the offset off the matching end of the text. Ill-formed UTF-8 gives a negative value and counts
// as no white space.
bool IsWhiteSpaceAt(std::string_view text, size_t at, bool before) {
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(at);
    if (before)
        U8_PREV(text.data(), 0, i, c);
    else
        U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string WholeNames::Join(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, name.data(), static_cast<int64_t>(name.size()), &status);
    if (U_FAILURE(status) || !characters) {
        utext_close(&text);
        return std::string(name);
    }
    characters->setText(&text, status);
    std::string out;
    size_t from = 0;
    // Boundaries are byte offsets into the UTF-8. "Ann Lee" gets joiners at 1, 2, 5 and 6, none at
    // 3 and 4 beside the space, and none at the end.
    for (int32_t at = characters->next(); at != icu::BreakIterator::DONE && U_SUCCESS(status);
         at = characters->next()) {
        const auto end = static_cast<size_t>(at);
        out.append(name.substr(from, end - from));
        if (end < name.size() && !IsWhiteSpaceAt(name, end, true) &&
            !IsWhiteSpaceAt(name, end, false))
            out.append(WORD_JOINER);
        from = end;
    }
    // Empty after a full pass; if setting the text failed, this is the whole name, unjoined.
    out.append(name.substr(from));
    characters.reset();
    utext_close(&text);
    return out;
}

std::string WholeNames::Apply(std::string_view text, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string_view, std::string>> joined;
    // An empty name would match everywhere and advance by nothing, so the loop below would never
    // end.
    for (const std::string& name : names)
        if (!name.empty())
            joined.emplace_back(name, Join(name));
    if (joined.empty())
        return std::string(text);
    // The first match wins, so with Ann and Annabel the longer must be tried first.
    std::stable_sort(joined.begin(), joined.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto match = std::find_if(joined.begin(), joined.end(), [&](const auto& name) {
            return text.substr(i, name.first.size()) == name.first;
        });
        if (match != joined.end()) {
            out.append(match->second);
            i += match->first.size();
        } else {
            // Copying single bytes keeps characters whole, as valid UTF-8 names cannot match in
            // the middle of one.
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace GW::GwPack
