/*
 * Asks once whether usage events may be shared and keeps every layout in step with the answer. Two
 * things are read afresh each time: the presence of the stored key says whether the question is
 * settled, and the analytics client says how the switch stands. Both buttons go through Choose,
 * which writes that key, and Refresh then draws cards and ticks from the two.
 */
#include "ui/UsagePrompt.h"

#include "engine/GameObject.h"
#include "engine/KeyValueStore.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "platform/AnalyticsClient.h"

namespace GW {

bool UsagePrompt::Answered() {
    return Engine::Platform::Store().HasKey(AnalyticsClient::STORED_USAGE_EVENTS);
}

void UsagePrompt::Choose(Engine::Runtime& runtime, bool share) {
    auto& analytics = runtime.Get<AnalyticsClient>();
    analytics.SetSharing(share ? AnalyticsClient::Sharing::On : AnalyticsClient::Sharing::Off);
    // The client stores only a change; keeping the default "on" is an answer too.
    Engine::Platform::Store().SetString(AnalyticsClient::STORED_USAGE_EVENTS, share ? "on" : "off");
}

bool UsagePrompt::Sharing(Engine::Runtime& runtime) {
    return runtime.Get<AnalyticsClient>().GetSharing() == AnalyticsClient::Sharing::On;
}

// Choose has already stored an answer here, so calling Refresh would hide the card; only the ticks
// are updated.
void UsagePrompt::ToggleSharing() {
    Choose(GetRuntime(), !Sharing(GetRuntime()));
    // The card stays until "OK", so the player sees what the switch now says.
    for (const Elements& layout : m_layouts)
        if (layout.Check)
            layout.Check->SetActive(Sharing(GetRuntime()));
}

// Choosing the current value again looks idle, but it writes the key that lets Refresh hide the
// card.
void UsagePrompt::Confirm() {
    Choose(GetRuntime(), Sharing(GetRuntime()));
    Refresh();
}

void UsagePrompt::Refresh() {
    const bool show = !Answered();
    const bool on = Sharing(GetRuntime());
    for (const Elements& layout : m_layouts) {
        if (layout.Card && layout.Card->ActiveSelf() != show)
            layout.Card->SetActive(show);
        if (layout.Replaces && layout.Replaces->ActiveSelf() == show)
            layout.Replaces->SetActive(!show);
        if (layout.Check && layout.Check->ActiveSelf() != on)
            layout.Check->SetActive(on);
    }
}

}  // namespace GW
