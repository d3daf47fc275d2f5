// The loader: the four services placed at launch, and a quiet title card with the status text,
// the download progress bar and, when the store has a newer app, the update buttons.
// Portrait centres one column; landscape puts the emblem left and the status right.
#include "app/Analytics.h"
#include "app/AppLoader.h"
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

namespace GW {

namespace {

using namespace Kit;
using Engine::GameObject;
using Engine::Vec2;

struct LayoutRefs {
    Engine::Label* Info = nullptr;
    GameObject* UpdateButton = nullptr;
    GameObject* Progress = nullptr;
    Engine::RectTransform* ProgressFill = nullptr;
    Engine::Label* ProgressText = nullptr;
    Engine::Pulse* Waiting = nullptr;
};

// Status text, progress bar and update button stacked in a column around the given centre.
LayoutRefs AddStatus(GameObject* parent, AppLoader* loader, Vec2 anchor, float width) {
    LayoutRefs refs;
    auto* info = Place(Node("InfoText", parent), anchor, {0.5f, 0.5f}, {0, 0}, {width, 60});
    refs.Info = AddText(info, "", {SerifFont(), 24, Colors::PAPER_DIM, Engine::HorizontalAlignment::Center,
                                   Engine::VerticalAlignment::Middle, true});

    auto* progress = Place(Node("Progress", parent), anchor, {0.5f, 1}, {0, -44}, {width * 0.8f, 56});
    auto* track = Place(Node("Track", progress), {0.5f, 1}, {0.5f, 1}, {0, 0}, {width * 0.8f, 16});
    AddImage(track, "UI/ProgressTrack");
    auto* fill = Node("Fill", track);
    AddImage(fill, "UI/ProgressFill");
    refs.ProgressFill = RectOf(fill);
    refs.ProgressFill->SetAnchors({0, 0}, {0, 1});
    refs.ProgressFill->SetPivot({0, 0.5f});
    refs.ProgressFill->SetAnchoredPosition({0, 0});
    refs.ProgressFill->SetSizeDelta({0, 0});
    auto* caption = Place(Node("Caption", progress), {0.5f, 0}, {0.5f, 0}, {0, 0}, {width * 0.8f, 32});
    refs.ProgressText = AddText(caption, "", {SansFont(), 17, Colors::BRASS, Engine::HorizontalAlignment::Center,
                                              Engine::VerticalAlignment::Middle, false});
    progress->SetActive(false);
    refs.Progress = progress;

    // The update offer: a notice above a framed button; hidden until the version gate shows it.
    auto* button = AddTextButton(parent, "OpenStore", "Button.Update", [loader] { loader->OpenStore(true); });
    auto* buttonObject = button->Owner();
    Place(buttonObject, anchor, {0.5f, 1}, {0, -10}, {320, 88});
    auto* notice = Place(Node("Notice", buttonObject), {0.5f, 1}, {0.5f, 0}, {0, 18}, {width, 72});
    AddLocalizedText(notice, "Label.NewVersionAvailable",
                     {SerifFont(), 24, Colors::PAPER, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Bottom, true});
    buttonObject->SetActive(false);
    refs.UpdateButton = buttonObject;
    return refs;
}

// The emblem pulses gently while the loader waits, so a slow network never looks like a hang.
Engine::Pulse* AddBrand(GameObject* parent, Vec2 anchor, float logoSize, float titleGap) {
    auto* logo = AddImage(Place(Node("Logo", parent), anchor, {0.5f, 0}, {0, titleGap + 80}, {logoSize, logoSize}),
                          "UI/Logo");
    logo->PreserveAspect = true;
    auto* pulse = logo->Owner()->AddComponent<Engine::Pulse>();
    AddLocalizedText(Place(Node("Title", parent), anchor, {0.5f, 0}, {0, titleGap}, {500, 76}), "Menu.Title",
                     {SerifFont(), 58, Colors::BRASS_LIGHT, Engine::HorizontalAlignment::Center,
                      Engine::VerticalAlignment::Middle, false});
    return pulse;
}

LayoutRefs BuildPortrait(Engine::Runtime& runtime, AppLoader* loader) {
    auto* root = LayoutRoot(runtime, "Portrait");
    AddImage(Stretch(Node("Background", root)), "UI/Background");
    Engine::Pulse* pulse = AddBrand(root, {0.5f, 0.55f}, 220, 20);
    LayoutRefs refs = AddStatus(root, loader, {0.5f, 0.42f}, 460);
    refs.Waiting = pulse;
    return refs;
}

LayoutRefs BuildLandscape(Engine::Runtime& runtime, AppLoader* loader) {
    auto* root = LayoutRoot(runtime, "Landscape");
    AddImage(Stretch(Node("Background", root)), "UI/BackgroundLandscape");
    Engine::Pulse* pulse = AddBrand(root, {0.3f, 0.3f}, 240, 20);
    LayoutRefs refs = AddStatus(root, loader, {0.72f, 0.5f}, 420);
    refs.Waiting = pulse;
    return refs;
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
    LayoutRefs portrait = BuildPortrait(runtime, loader);
    LayoutRefs landscape = BuildLandscape(runtime, loader);
    loader->m_infoTextPortrait = portrait.Info;
    loader->m_infoTextLandscape = landscape.Info;
    loader->m_newVersionAvailableButtonPortrait = portrait.UpdateButton;
    loader->m_newVersionAvailableButtonLandscape = landscape.UpdateButton;
    loader->m_progressPortrait = portrait.Progress;
    loader->m_progressLandscape = landscape.Progress;
    loader->m_progressFillPortrait = portrait.ProgressFill;
    loader->m_progressFillLandscape = landscape.ProgressFill;
    loader->m_progressTextPortrait = portrait.ProgressText;
    loader->m_progressTextLandscape = landscape.ProgressText;
    loader->m_waitingPulsePortrait = portrait.Waiting;
    loader->m_waitingPulseLandscape = landscape.Waiting;
    AddLayoutSwitcher(screen, runtime.Find("Portrait"), runtime.Find("Landscape"));
}

}  // namespace GW
