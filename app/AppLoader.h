#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "platform/Task.h"

namespace Engine {
class Label;
class Pulse;
class RectTransform;
}  // namespace Engine

namespace GW {

struct CheckDownloadUpdateContext;
struct DownloadResult;

// The loader screen: carries the app from launch to the main menu. It waits for the first
// reachability answer, runs the platform's dependency check, fetches the remote configuration,
// stops at the version gate when a newer app is published, brings both content packages up to
// date and then opens the main menu.
class AppLoader : public Engine::Component {
public:
    static constexpr int32_t TARGET_FPS = 30;

    // Set by the scene; each may be absent.
    Engine::Label* m_infoTextPortrait = nullptr;
    Engine::Label* m_infoTextLandscape = nullptr;
    Engine::GameObject* m_newVersionAvailableButtonPortrait = nullptr;
    Engine::GameObject* m_newVersionAvailableButtonLandscape = nullptr;
    // The download progress bar of each layout: the bar's object, its fill (stretched by the
    // progress) and its caption.
    Engine::GameObject* m_progressPortrait = nullptr;
    Engine::GameObject* m_progressLandscape = nullptr;
    Engine::RectTransform* m_progressFillPortrait = nullptr;
    Engine::RectTransform* m_progressFillLandscape = nullptr;
    Engine::Label* m_progressTextPortrait = nullptr;
    Engine::Label* m_progressTextLandscape = nullptr;
    // The animation that shows the loader is waiting; it stops where the user has to act.
    Engine::Pulse* m_waitingPulsePortrait = nullptr;
    Engine::Pulse* m_waitingPulseLandscape = nullptr;

    std::string InfoText() const;
    void SetInfoText(const std::string& text);

    // Opens the store page of the app; quits the app afterwards when closeApp is true.
    void OpenStore(bool closeApp);

    // Expresses a byte count in the largest fitting binary unit ("bytes", "KB", "MB", "GB", "TB").
    static void ConvertBytesToHigherUnit(double bytes, double& value, std::string& symbol);
    // "1.5 MB / 200 MB"-style text of a download's progress.
    static std::string FormatProgress(uint64_t received, uint64_t total);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine StartStep();
    void CheckPlatformDependencies();
    void StartInternal();
    Engine::Routine StartInternalSequence();
    void LoadMainScene();
    void ShowProgress(bool visible);

    Task<> m_remoteConfigTask;
    std::shared_ptr<CheckDownloadUpdateContext> m_updateContext;
    std::shared_ptr<DownloadResult> m_download;
    bool m_progressShown = false;
    uint64_t m_shownBytes = UINT64_MAX;
    // Continuations of the platform's asynchronous check may outlive this screen.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace GW
