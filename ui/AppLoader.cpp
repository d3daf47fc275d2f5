/*
 * Runs the start-up as two coroutines joined by an asynchronous check. Start launches StartStep,
 * which waits for the reachability answer and then goes either straight to LoadMainScene or
 * through CheckPlatformDependencies and StartInternal into StartInternalSequence, where the
 * configuration, the version gate and the packages follow in turn. Update runs beside them: it
 * draws the progress of the download the sequence holds in m_download and enforces the time limit.
 * Both sides can end the screen, so m_leaving lets LoadMainScene act once, and m_gateShown keeps
 * Update from moving past the version gate.
 */
#include "ui/AppLoader.h"

#include <cstdio>

#include "app/Analytics.h"
#include "app/GameSceneManager.h"
#include "content/ContentManager.h"
#include "content/ContentPackageCheck.h"
#include "content/PackageNames.h"
#include "delivery/CheckDownloadUpdateContext.h"
#include "delivery/ContentDownloadManger.h"
#include "delivery/DownloadResult.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/ui/Label.h"
#include "engine/ui/Pulse.h"
#include "engine/ui/RectTransform.h"
#include "platform/BuildSettings.h"
#include "platform/PlatformDependencies.h"
#include "settings/AppSettings.h"
#include "settings/InternetAvailability.h"

namespace GW {

namespace {

constexpr const char* DEPENDENCY_PREFIX = "=================";

// Pairs a package file with the ContentManager method that reads it in again once its download has
// succeeded.
struct PackageStep {
    const char* File;
    void (ContentManager::*Reload)();
};

// The sequence takes the rows in this order and finishes one before it checks the next.
constexpr PackageStep PACKAGES[] = {
    {APP_LOCALIZATION_PACKAGE, &ContentManager::ReloadAppLocData},
    {CONTENT_PACKAGE, &ContentManager::ReloadContentData},
};

}  // namespace

// The portrait label answers for both layouts because SetInfoText writes the same text to each;
// without a portrait label the result is empty even if the landscape one shows text.
std::string AppLoader::InfoText() const {
    return m_portraitData.m_infoText ? m_portraitData.m_infoText->Text() : std::string();
}

void AppLoader::SetInfoText(const std::string& text) {
    for (AppLoaderDataElements* layout : Layouts())
        if (layout->m_infoText)
            layout->m_infoText->SetText(text);
}

void AppLoader::Start() {
    m_startNanos = GetRuntime().TimeNanos();
    StartRoutine(StartStep());
}

void AppLoader::OnDestroy() {
    *m_alive = false;
}

Engine::Routine AppLoader::StartStep() {
    GetRuntime().SetVSyncCount(0);
    GetRuntime().SetTargetFrameRate(TARGET_FPS);
    auto& content = GetRuntime().Get<ContentManager>();
    content.ReloadAppLocData();
    // The service's own start step picks the language only after this frame's labels are set;
    // picking it here first makes "Label.Loading" read in the stored language.
    content.InitializeLanguage();
    SetInfoText(content.GetAppLocalization("Label.Loading"));
    auto* internet = GetRuntime().Find<InternetAvailability>();
    // The service may not exist yet, so it is looked up again after each frame. The loop has no
    // limit of its own; the deadline in Update ends it through StopAllRoutines.
    while (!internet || !internet->Google().IsChecked) {
        co_await Engine::NextFrame{};
        internet = GetRuntime().Find<InternetAvailability>();
    }
    // An unreachable network skips the dependency check, the configuration, the version gate and
    // the downloads.
    if (internet->Google().IsReachable)
        CheckPlatformDependencies();
    else
        LoadMainScene();
}

void AppLoader::CheckPlatformDependencies() {
    std::weak_ptr<bool> alive = m_alive;
    PlatformDependencies::CheckAndFixDependenciesAsync().ContinueWith(
        [this, alive](const Task<DependencyStatus>& task) {
            auto token = alive.lock();
            // The order of the tests matters: the lock fails once the component is freed, the flag
            // turns false in OnDestroy, and only after both may m_leaving be read through this. If
            // the player has already gone on, the sequence must not start.
            if (!token || !*token || m_leaving)
                return;
            // A check that itself fails is treated like an unavailable platform.
            if (task.IsCompleted() && task.Result() == DependencyStatus::Available) {
                Engine::Log::Info(std::string(DEPENDENCY_PREFIX) +
                                  " The app-services platform is safe to use: " +
                                  DependencyStatusName(task.Result()));
                StartInternal();
                return;
            }
            std::string status = task.IsCompleted() ? DependencyStatusName(task.Result())
                                                    : std::string(TaskStatusName(task.Status())) +
                                                          " (" + task.Error() + ")";
            Engine::Log::Error(
                std::string(DEPENDENCY_PREFIX) +
                " Could not resolve all of the app-services platform's dependencies: " + status);
            LoadMainScene();
        });
}

void AppLoader::StartInternal() {
    if (auto* analytics = GetRuntime().Find<Analytics>())
        analytics->AppOpened();
    StartRoutine(StartInternalSequence());
}

Engine::Routine AppLoader::StartInternalSequence() {
    auto* settings = GetRuntime().Find<AppSettings>();
    if (settings) {
        m_remoteConfigTask = settings->InitializeRemoteConfig();
        // Success, failure and cancellation all end the wait, so a failed fetch does not hold up
        // the start; an invalid task is not waited for at all.
        while (m_remoteConfigTask.IsValid() && !m_remoteConfigTask.IsCanceled() &&
               !m_remoteConfigTask.IsCompleted() && !m_remoteConfigTask.IsFaulted())
            co_await Engine::NextFrame{};
    }

    SetInfoText(GetRuntime().Get<ContentManager>().GetAppLocalization("Label.CheckingForUpdate"));

    // Equal builds pass: 41 against 42 stops here, 42 against 42 goes on. The coroutine ends
    // without LoadMainScene, and m_gateShown stops Update from bringing back the continue control
    // hidden here.
    if (settings && settings->GetAppBuild() < settings->GetAndroidBuild()) {
        m_gateShown = true;
        ShowContinue(false);
        for (AppLoaderDataElements* layout : Layouts()) {
            if (layout->m_infoText && layout->m_infoText->Owner())
                layout->m_infoText->Owner()->SetActive(false);
            if (layout->m_newVersionAvailableButton)
                layout->m_newVersionAvailableButton->SetActive(true);
            if (layout->m_waitingPulse)
                layout->m_waitingPulse->SetRunning(false);
        }
        co_return;
    }

    for (const PackageStep& package : PACKAGES) {
        auto* downloads = GetRuntime().Find<ContentDownloadManger>();
        if (!downloads)
            break;
        // Noted before the check so that ContinueWithoutUpdating can name the download it has to
        // abandon.
        m_currentPackage = package.File;
        m_updateContext = std::make_shared<CheckDownloadUpdateContext>();
        // Built outside the co_await: its argument temporaries must not live in that expression.
        Engine::Routine check =
            downloads->CheckForDownloadUpdate(m_updateContext, PACKAGE_CATEGORY, package.File, "");
        co_await std::move(check);
        if (m_updateContext->IsUpdateAvailable) {
            m_download = downloads->Download(PACKAGE_CATEGORY, package.File, "",
                                             std::make_shared<ContentPackageCheck>());
            while (m_download && !m_download->IsDone)
                co_await Engine::NextFrame{};
            // A failed download skips only the reload: the loop goes on to the next package and
            // the menu still opens.
            if (m_download && m_download->IsSuccessful)
                (GetRuntime().Get<ContentManager>().*package.Reload)();
        }
        // Dropping the record makes Update hide the bar while the next package is checked.
        m_download.reset();
        m_updateContext.reset();
        m_currentPackage = nullptr;
    }
    ShowProgress(false);
    LoadMainScene();
}

void AppLoader::LoadMainScene() {
    if (m_leaving)
        return;
    // Set first, so that a later call returns above and Update no longer shows the continue
    // control.
    m_leaving = true;
    ShowContinue(false);
    GetRuntime().Get<GameSceneManager>().LoadMainMenu();
}

// Does nothing at the version gate, which therefore cannot be passed this way, nor once the menu
// is loading, so a second press has no effect.
void AppLoader::ContinueWithoutUpdating() {
    if (m_leaving || m_gateShown)
        return;
    // Ends the waits of the sequence, and with them any update check or info request.
    StopAllRoutines();
    // This has to come before the reset below, since the record tells whether a download is still
    // running.
    if (m_download && !m_download->IsDone && m_currentPackage)
        if (auto* downloads = GetRuntime().Find<ContentDownloadManger>())
            downloads->AbandonDownloadInProgress(PACKAGE_CATEGORY, m_currentPackage);
    m_download.reset();
    m_updateContext.reset();
    ShowProgress(false);
    LoadMainScene();
}

void AppLoader::OpenStore(bool closeApp) {
    auto* settings = GetRuntime().Find<AppSettings>();
    std::string link = settings ? settings->GetGooglePlayAppLink() : std::string();
    Engine::Platform::OpenUrl(link);
    if (closeApp)
        Engine::Platform::Quit();
}

void AppLoader::ConvertBytesToHigherUnit(double bytes, double& value, std::string& symbol) {
    value = bytes;
    symbol = "bytes";
    // The limits are exclusive: 1023 stays in bytes, 1024 becomes 1 KB and 1536 becomes 1.5 KB.
    if (bytes < 1024)
        return;
    if (bytes < 1048576.0) {
        value = bytes / 1024.0;
        symbol = "KB";
    } else if (bytes < 1073741824.0) {
        value = bytes / 1048576.0;
        symbol = "MB";
    } else if (bytes < 1099511627776.0) {
        value = bytes / 1073741824.0;
        symbol = "GB";
    } else {
        value = bytes / 1099511627776.0;
        symbol = "TB";
    }
}

std::string AppLoader::FormatProgress(uint64_t received, uint64_t total) {
    auto format = [](uint64_t bytes) {
        double value;
        std::string symbol;
        ConvertBytesToHigherUnit(static_cast<double>(bytes), value, symbol);
        char buf[64];
        if (symbol == "bytes")
            std::snprintf(buf, sizeof buf, "%.0f %s", value, symbol.c_str());
        else
            std::snprintf(buf, sizeof buf, "%.1f %s", value, symbol.c_str());
        return std::string(buf);
    };
    // Each side picks its own unit: 512 of 1536 gives "512 bytes / 1.5 KB". With a total of 0 only
    // the received part is shown.
    return total > 0 ? format(received) + " / " + format(total) : format(received);
}

void AppLoader::ShowProgress(bool visible) {
    // The flag starts as false, so a first call with false touches nothing: the scene has to
    // supply the bar hidden. The same holds for ShowContinue and its control.
    if (m_progressShown == visible)
        return;
    m_progressShown = visible;
    for (AppLoaderDataElements* layout : Layouts())
        if (layout->m_progress)
            layout->m_progress->SetActive(visible);
}

void AppLoader::ShowContinue(bool visible) {
    if (m_continueShown == visible)
        return;
    m_continueShown = visible;
    for (AppLoaderDataElements* layout : Layouts())
        if (layout->m_continueButton)
            layout->m_continueButton->SetActive(visible);
}

void AppLoader::Update() {
    if (!m_leaving && !m_gateShown) {
        const double waited = static_cast<double>(GetRuntime().TimeNanos() - m_startNanos) / 1e9;
        const double deadline = BuildSettings::Current().StartupDeadlineSeconds();
        // Checked before the continue control, because past the deadline the screen is left at
        // once and there is nothing more to show.
        if (waited >= deadline) {
            Engine::Log::Info("The start-up took " + std::to_string(static_cast<int>(deadline)) +
                              " s without reaching the main menu; going on with the content "
                              "installed");
            ContinueWithoutUpdating();
            return;
        }
        if (waited >= CONTINUE_AFTER_SECONDS)
            ShowContinue(true);
    }
    // The download record is sampled once per frame; the caption changes only when the bytes do.
    if (!m_download || m_download->IsDone || m_download->BytesToDownload == 0) {
        ShowProgress(false);
        return;
    }
    ShowProgress(true);
    if (m_download->DownloadBytes == m_shownBytes)
        return;
    m_shownBytes = m_download->DownloadBytes;
    // The clamp keeps the fill within the bar if more bytes arrive than announced: 50 of 200 gives
    // 0.25, 210 of 200 gives 1.
    double fraction =
        std::min(1.0, static_cast<double>(m_download->DownloadBytes) / m_download->BytesToDownload);
    std::string sizeText = FormatProgress(m_download->DownloadBytes, m_download->BytesToDownload);
    std::string caption =
        GetRuntime().Get<ContentManager>().GetAppLocalization("Download.Progress");
    // The placeholder is three characters long, hence the 3 below; a translation without it gets
    // the sizes appended after a space.
    auto at = caption.find("{0}");
    caption = at == std::string::npos ? caption + " " + sizeText : caption.replace(at, 3, sizeText);
    for (AppLoaderDataElements* layout : Layouts()) {
        if (layout->m_progressFill)
            layout->m_progressFill->SetAnchorMax({static_cast<float>(fraction), 1.0f});
        if (layout->m_progressText)
            layout->m_progressText->SetText(caption);
    }
}

}  // namespace GW
