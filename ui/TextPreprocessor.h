#pragma once

#include <functional>
#include <string>
#include <vector>

namespace GW {

// Expands the inline tags of a story's case text. Authors write a tag between "[[" and "]]" as
// class:content; the icon class "i" turns into sprite markup that rich-text labels draw inline.
// Unknown classes and icon names become a visible error text so that the author sees the mistake.
class TextPreprocessor {
public:
    using TagCallback =
        std::function<std::string(const std::string& tagclass, const std::string& tagContent)>;

    static std::string Preprocess(std::string text);

private:
    // One scanning step on the whole text; Preprocess gives the same result in one linear pass.
    static bool ProcessTags(std::string& text, size_t& startIndex, const TagCallback& callback);
    static std::string ProcessIconTag(const std::string& iconName);
    static const TagCallback& DefaultTagHandler();

    // The tests compare Preprocess with a loop over ProcessTags.
    friend struct TextPreprocessorTestAccess;

    static inline const std::string TAG_CLASS_ICON = "i";
    static inline const std::vector<char> TAG_CLASS_NAME_SEPARATOR = {':'};
};

}  // namespace GW
