#include "ui/ReadingPlace.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLayout.h"
#include "ui/LayoutHelpers.h"
#include "ui/ReadingScale.h"

namespace GW {

namespace {

// How many frames a new layout may take to settle before the place is left where it got.
constexpr int MAX_SETTLE_FRAMES = 30;

bool Same(float a, float b) {
    return std::abs(a - b) < 0.5f;
}

Engine::RectTransform* RectOf(Engine::GameObject* o) {
    return o->GetComponent<Engine::RectTransform>();
}

// Where a stacked part of a column lies, in units down from the column's top.
float TopOf(Engine::GameObject* part) {
    return -RectOf(part)->AnchoredPosition().Y;
}

bool IsUniqueIn(Engine::GameObject* column, const std::string& name) {
    int n = 0;
    for (size_t i = 0; i < column->ChildCount(); ++i)
        n += column->Child(i)->Name() == name ? 1 : 0;
    return n == 1;
}

Engine::GameObject* PartNamed(Engine::GameObject* column, const std::string& name) {
    for (size_t i = 0; i < column->ChildCount(); ++i)
        if (Engine::GameObject* c = column->Child(i); c->ActiveSelf() && c->Name() == name)
            return c;
    return nullptr;
}

// The tops of a text's further paragraphs in units down from the label's top, laid out at the
// given width, scale and font size as the label draws there: from byte `from` of its text on,
// until the last top passes `untilY` and there are `untilCount` of them. Returns where it stopped
// (npos at the text's end); nothing for a part that is no flowing text.
size_t MeasureParagraphs(Engine::GameObject* part, float width, float scale, float fontSize,
                         size_t from, std::vector<float>& tops, float untilY, size_t untilCount) {
    auto* label = part->GetComponent<Engine::Label>();
    auto* fit = part->GetComponent<FitHeightToText>();
    if (!label || !fit || !label->GetFont() || scale <= 0) {
        tops.clear();
        return std::string::npos;
    }
    Engine::TextLayoutSettings settings;
    settings.Primary = label->GetFont().get();
    settings.PixelSize = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    settings.BoxWidth = width * scale;
    settings.Wrapping = label->Wrapping();
    settings.LineSpacing = label->LineSpacing();
    if (tops.empty())
        tops.push_back(0);
    std::string_view text = label->Text();
    while (from <= text.size() && (tops.back() <= untilY || tops.size() < untilCount)) {
        size_t end = std::min(text.find('\n', from), text.size());
        std::string paragraph(text.substr(from, end - from));
        // An empty line still takes a line.
        auto layout = Engine::TextLayout::Build(
            Engine::RichText::Parse(paragraph.empty() ? std::string("X") : paragraph), settings);
        tops.push_back(tops.back() + layout.Height / scale);
        from = end + 1;
    }
    return from <= text.size() ? from : std::string::npos;
}

// Whether every shown text below `object` has been laid out at the text size `revision`.
bool TextsFollow(const Engine::GameObject* object, uint64_t revision) {
    if (!object->ActiveSelf())
        return true;
    if (auto* fit = object->GetComponent<FitHeightToText>();
        fit && fit->ReadingRevision() != revision)
        return false;
    for (size_t i = 0; i < object->ChildCount(); ++i)
        if (!TextsFollow(object->Child(i), revision))
            return false;
    return true;
}

}  // namespace

const std::vector<float>& ReadingPlace::ParagraphTops(Engine::GameObject* part, float width,
                                                      float scale, float fontSize, float untilY,
                                                      size_t untilCount) {
    auto* label = part->GetComponent<Engine::Label>();
    auto it = std::find_if(m_measured.begin(), m_measured.end(),
                           [part](const Measured& m) { return m.Part == part; });
    if (it == m_measured.end())
        it = m_measured.insert(m_measured.end(), {part, {}, -1, -1, -1, {}, 0});
    Measured& m = *it;
    // Measured once per text, width and text size, and only as far as asked: a place near the
    // start of a long text costs a few paragraphs, and finding it again is a search, not a layout.
    if (m.Width != width || m.Scale != scale || m.FontSize != fontSize || !label ||
        m.Text != label->Text()) {
        m.Width = width, m.Scale = scale, m.FontSize = fontSize;
        m.Text = label ? label->Text() : std::string();
        m.Tops.clear();
        m.Next = 0;
    }
    if (m.Next != std::string::npos &&
        (m.Tops.empty() || m.Tops.back() <= untilY || m.Tops.size() < untilCount))
        m.Next =
            MeasureParagraphs(part, width, scale, fontSize, m.Next, m.Tops, untilY, untilCount);
    return m.Tops;
}

ReadingPlace::Seen ReadingPlace::SeenAtTop(const Engine::ScrollView& card) {
    if (!card.Content)
        return {};
    const float offset = card.Offset();
    Engine::GameObject* column = card.Content->Owner();
    for (size_t i = 0; i < column->ChildCount(); ++i) {
        Engine::GameObject* part = column->Child(i);
        auto* rect = RectOf(part);
        if (!part->ActiveSelf() || !rect)
            continue;
        float top = TopOf(part), height = rect->CachedRect().H;
        if (offset >= top + height)
            continue;
        // A part whose name repeats (a rule, a spacer) is found by the next one instead.
        if (!IsUniqueIn(column, part->Name()))
            continue;
        auto* label = part->GetComponent<Engine::Label>();
        return {part,
                std::max(0.f, offset - top),
                std::max(0.f, top - offset),
                height,
                rect->CachedRect().W,
                rect->WorldMatrix().Scale(),
                label ? label->FontSize() : 0};
    }
    return {};
}

ReadingPlace::Place ReadingPlace::PlaceOf(const Seen& seen) {
    if (!seen.Part)
        return {};
    Place place{seen.Part->Name(), 0, 0, seen.Before};
    const std::vector<float>& tops =
        ParagraphTops(seen.Part, seen.Width, seen.Scale, seen.FontSize, seen.Into, 0);
    if (tops.size() >= 2) {
        auto next = std::upper_bound(tops.begin(), tops.end() - 1, seen.Into);
        place.Paragraph = static_cast<size_t>(next - tops.begin()) - 1;
        float from = tops[place.Paragraph], to = *next;
        place.Into = to > from ? std::min(1.f, (seen.Into - from) / (to - from)) : 0;
    } else {
        place.Into = seen.Height > 0 ? seen.Into / seen.Height : 0;
    }
    return place;
}

ReadingPlace::Place ReadingPlace::PlaceAtTop(const Engine::ScrollView& card) {
    return PlaceOf(SeenAtTop(card));
}

float ReadingPlace::OffsetOf(const Engine::ScrollView& card, const Place& place) {
    Engine::GameObject* part = card.Content && !place.Part.empty()
                                   ? PartNamed(card.Content->Owner(), place.Part)
                                   : nullptr;
    if (!part || !RectOf(part))
        return -1;
    float y = TopOf(part);
    auto* label = part->GetComponent<Engine::Label>();
    const std::vector<float>& tops =
        ParagraphTops(part, RectOf(part)->CachedRect().W, RectOf(part)->WorldMatrix().Scale(),
                      label ? label->FontSize() : 0, -1, place.Paragraph + 2);
    if (tops.size() >= 2) {
        size_t p = std::min(place.Paragraph, tops.size() - 2);
        y += tops[p] + place.Into * (tops[p + 1] - tops[p]);
    } else {
        y += place.Into * RectOf(part)->CachedRect().H;
    }
    return std::max(0.f, y - place.Before);
}

ReadingPlace::Layout ReadingPlace::Shown() const {
    auto shown = [](const std::vector<Engine::ScrollView*>& cards) {
        return !cards.empty() && cards.front() && cards.front()->Owner()->ActiveInHierarchy();
    };
    return shown(m_portraitCards) ? PORTRAIT : shown(m_landscapeCards) ? LANDSCAPE : NONE;
}

std::vector<float> ReadingPlace::Offsets(Layout layout) {
    std::vector<float> offsets;
    for (Engine::ScrollView* card : Cards(layout))
        offsets.push_back(card ? card->Offset() : 0);
    return offsets;
}

void ReadingPlace::Update() {
    Layout now = Shown();
    if (now == NONE)
        return;
    if (m_shown == NONE)
        m_shown = now;
    // The switcher turns in its routine, after the updates: the turn is seen here a frame later,
    // once the UI pass has placed the new layout at its width.
    if (now != m_shown) {
        Layout from = m_shown;
        m_shown = now;
        Turned(from, now);
    }
    // Seen before the place is noted again below: by now the texts may have their new size, but
    // the place noted last frame still holds what was at the top at the old one.
    if (uint64_t revision = GetRuntime().Get<ReadingScale>().Revision();
        revision != m_readingRevision) {
        bool first = m_readingRevision == 0;
        m_readingRevision = revision;
        if (!first)
            Rescaled();
    }
    if (m_settling) {
        Settle();
        return;
    }
    // Until the switcher catches up with a turn, the layout shows in the other shape, reflowed
    // and clamped: only a layout shown in its own shape tells where the reader is.
    const Engine::Runtime& rt = GetRuntime();
    if ((rt.ScreenWidth() > rt.ScreenHeight()) != (now == LANDSCAPE))
        return;
    auto& cards = Cards(now);
    if (m_lastOffsets.size() != cards.size())
        m_lastOffsets.assign(cards.size(), -1);
    // Which card the reader moves; compared in place, so a still frame allocates nothing.
    bool moved = false;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i] && !Same(cards[i]->Offset(), m_lastOffsets[i])) {
            if (m_lastOffsets[i] >= 0)
                m_readCard = i;
            m_lastOffsets[i] = cards[i]->Offset();
            moved = true;
        }
    Engine::ScrollView* read = m_readCard < cards.size() ? cards[m_readCard] : nullptr;
    if (read && read->Content) {
        // The texts reflow (another language, a revealed answer) without the offset moving.
        // Only what is at the top is noted here; its paragraph is measured at the turn, so that
        // opening or scrolling a long text lays nothing out twice.
        float height = read->Content->CachedRect().H;
        if (moved || height != m_seenHeight)
            m_seen = SeenAtTop(*read);
        m_seenHeight = height;
    }
}

void ReadingPlace::Turned(Layout from, Layout to) {
    auto& toCards = Cards(to);
    bool unmoved = m_arrived.size() == m_lastOffsets.size() &&
                   std::equal(m_lastOffsets.begin(), m_lastOffsets.end(), m_arrived.begin(), Same);
    m_left[from] = m_lastOffsets;
    m_settling = false;
    m_lastOffsets.clear();
    m_seenHeight = -1;
    if (unmoved && m_left[to].size() == toCards.size()) {
        // Turned back without reading on: every card exactly where it was.
        for (size_t i = 0; i < toCards.size(); ++i)
            if (toCards[i])
                toCards[i]->RestoreOffset(m_left[to][i]);
        m_arrived = m_left[to];
        m_readCard = 0;
        return;
    }
    m_arrived.clear();
    m_readCard = 0;
    m_place = PlaceOf(m_seen);
    for (size_t i = 0; i < toCards.size(); ++i)
        if (toCards[i] && toCards[i]->Content &&
            PartNamed(toCards[i]->Content->Owner(), m_place.Part)) {
            m_targetCard = m_readCard = i;
            m_settling = true;
            m_settleFrames = 0;
            m_lastTargetOffset = -1;
            break;
        }
}

void ReadingPlace::Rescaled() {
    // Offsets kept at the old size no longer show the same text: turning back finds the place.
    m_left = {};
    m_arrived.clear();
    m_awaitingReflow = true;
    m_settleFrames = 0;
    m_lastTargetOffset = -1;
    // A place still being brought after a turn stays the place, now at the new size.
    if (m_settling)
        return;
    auto& cards = Cards(m_shown);
    if (!m_seen.Part || m_readCard >= cards.size() || !cards[m_readCard])
        return;
    m_place = PlaceOf(m_seen);
    m_targetCard = m_readCard;
    m_settling = true;
    // Bringing the place back is no reading on.
    m_lastOffsets.clear();
    m_seenHeight = -1;
}

void ReadingPlace::Settle() {
    Engine::ScrollView* card = Cards(m_shown)[m_targetCard];
    float y = OffsetOf(*card, m_place);
    if (y >= 0 && !Same(card->Offset(), y))
        card->SetOffset(y);
    // Done once the place stays put over a frame: the texts measured themselves at the new width
    // and the column stacked them.
    bool steady = y < 0 || (Same(y, m_lastTargetOffset) && Same(card->Offset(), y));
    m_lastTargetOffset = y;
    if (m_awaitingReflow && card->Content) {
        if (!TextsFollow(card->Content->Owner(), m_readingRevision))
            steady = false;
        else if (steady)
            m_awaitingReflow = false;
    }
    if (steady || ++m_settleFrames > MAX_SETTLE_FRAMES) {
        m_settling = false;
        m_arrived = Offsets(m_shown);
    }
}

}  // namespace GW
