#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace Engine {
class ScrollView;
}

namespace GW {

// Keeps the reader's place when the screen turns: the part of the page at the top of the cards
// before the turn is brought to the top of the card that holds it in the layout shown after it
// (the same paragraph of a text, as far into it as before). Turned back before scrolling, each
// card comes back to exactly where it was. A new text size (ReadingScale) keeps the place in the
// same way once the texts have reflowed. Goes on the screen's object, beside the layout switcher.
class ReadingPlace : public Engine::Component {
public:
    // Set in the scene's setup: the scrolling cards of each layout, in reading order. The parts
    // of the page are matched between the layouts by their object names.
    std::vector<Engine::ScrollView*> m_portraitCards;
    std::vector<Engine::ScrollView*> m_landscapeCards;

    // A place on a page: a part of a card's column, a paragraph of it when it is a text, and how
    // far into that (0 at its top, 1 at its end); or, above the part (in the gap or the padding
    // before it), how far above (units).
    struct Place {
        std::string Part;
        size_t Paragraph = 0;
        float Into = 0;
        float Before = 0;
    };
    // The place at the top of a card, as it was last placed.
    Place PlaceAtTop(const Engine::ScrollView& card);
    // The offset that brings a place to the top of a card, as it was last placed; negative when
    // the card holds no such part.
    float OffsetOf(const Engine::ScrollView& card, const Place& place);

protected:
    void Update() override;

private:
    enum Layout { PORTRAIT, LANDSCAPE, NONE };
    Layout Shown() const;
    std::vector<Engine::ScrollView*>& Cards(Layout layout) {
        return layout == PORTRAIT ? m_portraitCards : m_landscapeCards;
    }
    std::vector<float> Offsets(Layout layout);
    void Turned(Layout from, Layout to);
    void Rescaled();
    void Settle();

    // What is at the top of a card, as it was last placed: the part, how far into it or above
    // it (units), and its size, scale and text size then.
    struct Seen {
        Engine::GameObject* Part = nullptr;
        float Into = 0, Before = 0, Height = 0, Width = 0, Scale = 0, FontSize = 0;
    };
    static Seen SeenAtTop(const Engine::ScrollView& card);
    Place PlaceOf(const Seen& seen);
    // The tops of a text part's paragraphs (units down from its top), the end of the last one
    // measured last: measured at least until the last passes untilY and there are untilCount.
    const std::vector<float>& ParagraphTops(Engine::GameObject* part, float width, float scale,
                                            float fontSize, float untilY, size_t untilCount);

    struct Measured {
        Engine::GameObject* Part;
        std::string Text;
        float Width, Scale, FontSize;
        std::vector<float> Tops;
        size_t Next;  // the byte of the text where measuring goes on; npos at its end
    };
    std::vector<Measured> m_measured;
    Layout m_shown = NONE;
    // The card of the shown layout that the reader moved last.
    size_t m_readCard = 0;
    std::vector<float> m_lastOffsets;
    // Each layout's offsets when it was last left, and the shown layout's offsets once it was
    // brought to the place: unchanged, turning back restores the saved ones exactly.
    std::array<std::vector<float>, 2> m_left;
    std::vector<float> m_arrived;
    // A place still being brought to the top while the new layout settles (its texts measure
    // themselves at the new width over the first frames).
    bool m_settling = false;
    // Where the reader is in the shown layout, and the read card's height it was found at; the
    // place handed to the layout shown after a turn.
    Seen m_seen;
    float m_seenHeight = -1;
    Place m_place;
    size_t m_targetCard = 0;
    float m_lastTargetOffset = -1;
    int m_settleFrames = 0;
    // The text size the page was last seen at; after a change the place is settled only once
    // every text of the card has been laid out at the new size.
    uint64_t m_readingRevision = 0;
    bool m_awaitingReflow = false;
};

}  // namespace GW
