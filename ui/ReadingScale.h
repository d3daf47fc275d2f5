#pragma once

#include <cstdint>

#include "engine/ServiceComponent.h"

namespace GW {

// The reader's text size, 80 % to 200 % in steps of 10 %, kept in the stored settings. The keys
// (Ctrl with plus, minus and 0) work on every screen; the reading texts (the labels that grow
// with their text, FitHeightToText) follow it and their columns reflow.
class ReadingScale : public Engine::ServiceComponent<ReadingScale> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    static constexpr const char* STORED_TEXT_SCALE = "GW.TextScale";
    static constexpr int MIN_PERCENT = 80, MAX_PERCENT = 200, STEP_PERCENT = 10;
    static constexpr int DEFAULT_PERCENT = 100;

    int Percent() const {
        Load();
        return m_percent;
    }
    float Scale() const { return static_cast<float>(Percent()) / 100.f; }
    // Kept within the range; stored.
    void SetPercent(int percent);
    void Larger() { SetPercent(Percent() + STEP_PERCENT); }
    void Smaller() { SetPercent(Percent() - STEP_PERCENT); }
    void Reset() { SetPercent(DEFAULT_PERCENT); }
    // Moves with every change, for the labels that follow it.
    uint64_t Revision() const { return m_revision; }

protected:
    void Start() override;
    void Update() override;

private:
    // Read from the stored settings on first use, which may come before this component starts.
    mutable int m_percent = DEFAULT_PERCENT;
    mutable bool m_loaded = false;
    uint64_t m_revision = 1;
    void Load() const;
};

}  // namespace GW
