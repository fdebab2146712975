#include "plugin/RadioSliderPlugin.h"

#include "host/HostGame.h"
#include "host/IconAtlas.h"
#include "host/ModuleEdition.h"
#include "kit/Kit.h"
#include "settings/KeyEdgeDetector.h"
#include "settings/SliderSettings.h"
#include "slider/RadioSlider.h"

void OnRendererStarted() {
    theSettings.EnsureFile();
    theSettings.Load();
    theIconAtlas.Load();
}

void OnRendererShutdown() { theIconAtlas.Clear(); }

RadioSliderPlugin::RadioSliderPlugin() {
    // The kit binds the host first; on a host it does not know nothing is
    // bound, nothing is written and no handler will ever run.
    if (!Kit::AttachToProcessHost(kModuleEdition)) return;

    // The jump is written only where this build's station-name routine is known.
    if (const std::uint32_t site = RedirectSiteFor(ModuleTraits(), HostGame::HostBuild()); site != 0)
        HostGame::RedirectRoutine(site, &RadioSlider::DrawModuleFrame);

    HostGame::RendererStartupEvent.After(&OnRendererStarted);
    HostGame::FrameProcessEvent.After(&CheckReloadHotkey);
    HostGame::RendererShutdownEvent.Before(&OnRendererShutdown);
}

IconSlotLifetime::IconSlotLifetime() {
    if (Kit::IsBound()) theIconAtlas.ConstructSlots();
}

IconSlotLifetime::~IconSlotLifetime() {
    if (Kit::IsBound()) theIconAtlas.DestroySlots();
}
