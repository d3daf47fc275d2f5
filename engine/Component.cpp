/*
 * Keeps a component's enabled state and its routines, and tells the owner's runtime when either
 * changes what it must visit. While m_steppingRoutines is set, stopping a routine only marks its
 * slot, and the outermost step erases slots when it ends. A routine can therefore start or stop
 * others, or stop itself, without its own coroutine being destroyed as it runs.
 */
#include "engine/Component.h"

#include <algorithm>
#include <utility>

#include "engine/Runtime.h"

namespace Engine {

namespace {
// Shared by all components and starting at 1, because StartRoutine returns 0 when it starts
// nothing.
RoutineId g_nextRoutineId = 1;
}

Component::~Component() = default;

bool Component::IsActiveAndEnabled() const {
    return m_enabled && m_owner && m_owner->ActiveInHierarchy() && !m_destroyed;
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_owner)
        m_owner->m_runtime.ActivationChanged();
    // Without an active owner, or before Awake, only the flag changes and no hook runs here.
    if (!m_owner || !m_owner->ActiveInHierarchy() || !m_awoken)
        return;
    if (enabled && !m_onEnableCalled) {
        // Set before the hook, so that an OnEnable which disables its own component still gets the
        // matching OnDisable.
        m_onEnableCalled = true;
        OnEnable();
        if (!m_started)
            m_owner->m_runtime.QueueStart(this);
    } else if (!enabled && m_onEnableCalled) {
        m_onEnableCalled = false;
        OnDisable();
    }
}

void Component::Update() {
    // Only the base runs this: the component needs no update pass.
    if (m_inheritsUpdate)
        return;
    m_inheritsUpdate = true;
    if (m_owner)
        m_owner->m_runtime.UpdateSetChanged();
}

void Component::MarkLayoutChanged() const {
    if (m_owner)
        m_owner->m_runtime.MarkLayoutChanged();
}

void Component::MarkLookChanged() const {
    if (m_owner)
        m_owner->m_runtime.MarkLookChanged();
}

void Component::PruneRoutines(bool stoppedOnly) {
    if (!m_routines)
        return;
    std::erase_if(*m_routines,
                  [&](auto& s) { return s.Stopped || (!stoppedOnly && s.Body.IsDone()); });
    if (m_routines->empty())
        m_routines.reset();
}

RoutineId Component::StartRoutine(Routine routine) {
    if (!routine.IsValid() || m_destroyed)
        return 0;
    // Must be asked before the slot is added: only the step from no routines to one changes the
    // update set.
    if (!HasRoutines() && m_owner)
        m_owner->m_runtime.UpdateSetChanged();
    if (!m_routines)
        m_routines = std::make_unique<std::vector<RoutineSlot>>();
    RoutineId id = g_nextRoutineId++;
    m_routines->push_back(RoutineSlot{id, std::move(routine), false});
    // Run at once up to the first wait, as callers expect the routine to have begun.
    RoutineCoroutine handle = m_routines->back().Body.Handle();
    // The handle is held by value because the routine may itself call StartRoutine, whose
    // push_back can move the slots. Restoring the old flag leaves pruning to the outer step when
    // calls nest.
    bool wasStepping = std::exchange(m_steppingRoutines, true);
    Routine::StepHandle(handle, m_owner ? m_owner->m_runtime.TimeNanos() : 0);
    m_steppingRoutines = wasStepping;
    if (!wasStepping)
        PruneRoutines(false);
    // The id is valid even if the routine already ended in its first step; IsRoutineRunning then
    // gives false.
    return id;
}

void Component::StopRoutine(RoutineId id) {
    if (!m_routines)
        return;
    for (auto& slot : *m_routines)
        if (slot.Id == id)
            slot.Stopped = true;
    if (!m_steppingRoutines)
        PruneRoutines(true);
}

void Component::StopAllRoutines() {
    if (!m_routines)
        return;
    for (auto& slot : *m_routines)
        slot.Stopped = true;
    if (!m_steppingRoutines)
        m_routines.reset();
}

bool Component::IsRoutineRunning(RoutineId id) const {
    if (!m_routines)
        return false;
    for (auto& slot : *m_routines)
        if (slot.Id == id)
            return !slot.Stopped && !slot.Body.IsDone();
    return false;
}

void Component::StepRoutines(int64_t now) {
    if (!m_routines)
        return;
    bool wasStepping = std::exchange(m_steppingRoutines, true);
    // Index loop: a routine may start others, which were already stepped once when started. The
    // list stays while stepping (pruning waits for the outermost step).
    auto& routines = *m_routines;
    // With two slots where the first starts a third, count stays 2, so the third waits for the
    // next call.
    size_t count = routines.size();
    for (size_t i = 0; i < count && i < routines.size(); ++i) {
        // Checked on each turn, so a stop made by an earlier routine takes effect in the same
        // pass.
        if (routines[i].Stopped || m_destroyed)
            continue;
        RoutineCoroutine handle = routines[i].Body.Handle();
        Routine::StepHandle(handle, now);
    }
    m_steppingRoutines = wasStepping;
    if (!wasStepping)
        PruneRoutines(false);
}

}  // namespace Engine
