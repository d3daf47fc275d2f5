#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "platform/Task.h"
#include "ui/AppLoaderDataElements.h"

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

    // Set by the scene: the elements of each layout.
    AppLoaderDataElements m_portraitData;
    AppLoaderDataElements m_landscapeData;

    std::string InfoText() const;
    void SetInfoText(const std::string& text);

    // Opens the store page of the app; quits the app afterwards when closeApp is true.
    void OpenStore(bool closeApp);

    // Seconds on the loader before the continue control shows.
    static constexpr double CONTINUE_AFTER_SECONDS = 3;
    // Stops the start-up sequence where it is, keeps a running download's bytes for the next
    // start and opens the main menu with the installed content.
    void ContinueWithoutUpdating();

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
    void ShowContinue(bool visible);
    std::array<AppLoaderDataElements*, 2> Layouts() { return {&m_portraitData, &m_landscapeData}; }

    Task<> m_remoteConfigTask;
    std::shared_ptr<CheckDownloadUpdateContext> m_updateContext;
    std::shared_ptr<DownloadResult> m_download;
    bool m_progressShown = false;
    bool m_continueShown = false;
    // Set once the main menu is on its way, by the sequence or by the player.
    bool m_leaving = false;
    // The version gate waits for the player, not for the network: no deadline applies.
    bool m_gateShown = false;
    int64_t m_startNanos = 0;
    // The package the sequence is updating, for abandoning its download.
    const char* m_currentPackage = nullptr;
    uint64_t m_shownBytes = UINT64_MAX;
    // Continuations of the platform's asynchronous check may outlive this screen.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace GW
