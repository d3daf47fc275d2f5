#include "ui/ReadingScale.h"

#include <algorithm>
#include <string>

#include "engine/Input.h"
#include "engine/KeyValueStore.h"
#include "engine/Platform.h"
#include "settings/DecimalInt.h"

namespace GW {

void ReadingScale::Load() const {
    if (m_loaded)
        return;
    m_loaded = true;
    // Anything but a number is the default; a number out of range is brought into it.
    if (int32_t stored = ParseDecimalInt32(Engine::Platform::Store().GetString(STORED_TEXT_SCALE)))
        m_percent = std::clamp(static_cast<int>(stored), MIN_PERCENT, MAX_PERCENT);
}

void ReadingScale::Start() {
    Load();
}

void ReadingScale::SetPercent(int percent) {
    percent = std::clamp(percent, MIN_PERCENT, MAX_PERCENT);
    if (percent == Percent())
        return;
    m_percent = percent;
    ++m_revision;
    Engine::Platform::Store().SetString(STORED_TEXT_SCALE, std::to_string(percent));
}

void ReadingScale::Update() {
    const Engine::Input& input = GetRuntime().GetInput();
    // Every press counts: two quick presses are two steps.
    int steps =
        input.KeyPresses(Engine::Key::TextLarger) - input.KeyPresses(Engine::Key::TextSmaller);
    if (input.GetKeyDown(Engine::Key::TextReset))
        Reset();
    if (steps != 0)
        SetPercent(Percent() + steps * STEP_PERCENT);
}

}  // namespace GW
