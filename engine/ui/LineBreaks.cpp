#include "engine/ui/LineBreaks.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace Engine {

std::vector<size_t> DictionaryLineBreaks(std::string_view utf8) {
    std::vector<size_t> breaks;
    // Made once: building a line iterator loads ICU's rules and dictionaries.
    static std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale("th"), status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    if (!iterator || utf8.empty())
        return breaks;
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    iterator->setText(&text, status);
    if (U_SUCCESS(status)) {
        for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next())
            if (static_cast<size_t>(at) < utf8.size())
                breaks.push_back(static_cast<size_t>(at));
    }
    // The iterator keeps a shallow copy of the text: give it an empty one before ours goes.
    UErrorCode reset = U_ZERO_ERROR;
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &reset);
    iterator->setText(&empty, reset);
    utext_close(&text);
    utext_close(&empty);
    return breaks;
}

}  // namespace Engine
