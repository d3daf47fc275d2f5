// The loader: the four services placed at launch, and a quiet title card with the status text,
// the download progress bar and, when the store has a newer app, the update buttons.
// Portrait centres one column; landscape puts the emblem left and the status right.
#include "app/Analytics.h"
#include "delivery/ContentDownloadManger.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Pulse.h"
#include "engine/ui/RectTransform.h"
#include "scenes/Scenes.h"
#include "scenes/ScreenKit.h"
#include "settings/AppSettings.h"
#include "settings/InternetAvailability.h"
#include "ui/AppLoader.h"

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;
using Engine::Vec2;

// Status text, progress bar and update button stacked in a column around the given centre.
void AddStatus(GameObject* parent, AppLoader* loader, AppLoaderDataElements& data, Vec2 anchor,
               float width) {
    auto* info = Place(Node("InfoText", parent), anchor, {0.5f, 0.5f}, {0, 0}, {width, 60});
    data.m_infoText =
        AddText(info, "",
                {SerifFont(), 24, Colors::PAPER_DIM, Engine::HorizontalAlignment::Center,
                 Engine::VerticalAlignment::Middle, true});

    auto* progress =
        Place(Node("Progress", parent), anchor, {0.5f, 1}, {0, -44}, {width * 0.8f, 56});
    auto* track = Place(Node("Track", progress), {0.5f, 1}, {0.5f, 1}, {0, 0}, {width * 0.8f, 16});
    AddImage(track, "UI/ProgressTrack");
    auto* fill = Node("Fill", track);
    AddImage(fill, "UI/ProgressFill");
    data.m_progressFill = RectOf(fill);
    data.m_progressFill->SetAnchors({0, 0}, {0, 1});
    data.m_progressFill->SetPivot({0, 0.5f});
    data.m_progressFill->SetAnchoredPosition({0, 0});
    data.m_progressFill->SetSizeDelta({0, 0});
    auto* caption =
        Place(Node("Caption", progress), {0.5f, 0}, {0.5f, 0}, {0, 0}, {width * 0.8f, 32});
    data.m_progressText =
        AddText(caption, "",
                {SansFont(), 17, Colors::BRASS, Engine::HorizontalAlignment::Center,
                 Engine::VerticalAlignment::Middle, false});
    progress->SetActive(false);
    data.m_progress = progress;

    // The update offer: a notice above a framed button; hidden until the version gate shows it.
    auto* button =
        AddTextButton(parent, "OpenStore", "Button.Update", [loader] { loader->OpenStore(true); });
    auto* buttonObject = button->Owner();
    Place(buttonObject, anchor, {0.5f, 1}, {0, -10}, {320, 88});
    auto* notice = Place(Node("Notice", buttonObject), {0.5f, 1}, {0.5f, 0}, {0, 18}, {width, 72});
    AddLocalizedText(notice, "Label.NewVersionAvailable",
                     {SerifFont(), 24, Colors::PAPER, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Bottom, true});
    buttonObject->SetActive(false);
    data.m_newVersionAvailableButton = buttonObject;

    // Below the progress bar, where it covers nothing the loader shows while it waits.
    auto* skip = AddTextButton(parent, "ContinueWithoutUpdating", "Button.ContinueWithoutUpdating",
                               [loader] { loader->ContinueWithoutUpdating(); });
    Place(skip->Owner(), anchor, {0.5f, 1}, {0, -116}, {360, 64});
    skip->Owner()->SetActive(false);
    data.m_continueButton = skip->Owner();
}

// The emblem pulses gently while the loader waits, so a slow network never looks like a hang.
Engine::Pulse* AddBrand(GameObject* parent, Vec2 anchor, float logoSize, float titleGap) {
    auto* logo = AddImage(
        Place(Node("Logo", parent), anchor, {0.5f, 0}, {0, titleGap + 80}, {logoSize, logoSize}),
        "UI/Logo");
    logo->PreserveAspect = true;
    auto* pulse = logo->Owner()->AddComponent<Engine::Pulse>();
    AddLocalizedText(Place(Node("Title", parent), anchor, {0.5f, 0}, {0, titleGap}, {500, 76}),
                     "Menu.Title",
                     {SerifFont(), 58, Colors::BRASS_LIGHT, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, false});
    return pulse;
}

GameObject* BuildPortrait(Engine::Runtime& runtime, AppLoader* loader) {
    auto* root = LayoutRoot(runtime, "Portrait");
    AddBackground(root, "UI/Background");
    auto& data = loader->m_portraitData;
    data.m_waitingPulse = AddBrand(root, {0.5f, 0.55f}, 220, 20);
    AddStatus(root, loader, data, {0.5f, 0.42f}, 460);
    return root;
}

GameObject* BuildLandscape(Engine::Runtime& runtime, AppLoader* loader) {
    auto* root = LayoutRoot(runtime, "Landscape");
    AddBackground(root, "UI/BackgroundLandscape");
    auto& data = loader->m_landscapeData;
    data.m_waitingPulse = AddBrand(root, {0.3f, 0.3f}, 240, 20);
    AddStatus(root, loader, data, {0.72f, 0.5f}, 420);
    return root;
}

}  // namespace

void BuildAppLoaderScene(Engine::Runtime& runtime) {
    // The services that are not created on access live here; on a second visit of this scene the
    // copies find their class registered and remove themselves.
    runtime.CreateObject("Analytics")->AddComponent<Analytics>();
    runtime.CreateObject("AppSettings")->AddComponent<AppSettings>();
    runtime.CreateObject("ContentDownloadManger")->AddComponent<ContentDownloadManger>();
    runtime.CreateObject("InternetAvailability")->AddComponent<InternetAvailability>();
    AddFontsFallbackManager(runtime);

    auto* screen = runtime.CreateObject("AppLoader");
    auto* loader = screen->AddComponent<AppLoader>();
    auto* portrait = BuildPortrait(runtime, loader);
    auto* landscape = BuildLandscape(runtime, loader);
    AddLayoutSwitcher(screen, portrait, landscape);
}

}  // namespace GW
