// Time to draw a full screen of the toolkit's showcase, headless, as a window redraw does.
#include <benchmark/benchmark.h>

#include "examples/showcase/ShowcaseViewController.h"
#include "platform/ui/TestHarness.h"

// Builds the showcase once and lets it settle outside the timed loop, then times renders of the
// whole window. The tablet and phone benchmarks differ only in idiom, and their registered
// argument is the screen scale.
static void drawShowcase(benchmark::State& state, ui::UserInterfaceIdiom idiom)
{
    double scale = double(state.range(0));
    ui::TestHarness h(idiom, scale);
    h.setRootViewController(ui::showcase::makeShowcase());
    h.runUntilIdle();
    for (auto _ : state) {
        // Marked again on each pass, so that every render has a full redraw to do.
        h.window()->setNeedsRedraw();
        auto surface = h.window()->render();
        benchmark::DoNotOptimize(surface.get());
    }
    // Frame sizes are multiplied by the scale: a width of 320 at scale 2 is labelled 640.
    state.SetLabel(std::to_string(int(h.window()->frame().width() * scale)) + "x" +
        std::to_string(int(h.window()->frame().height() * scale)) + " pixels");
}

static void BM_DrawTabletScreen(benchmark::State& state) { drawShowcase(state, ui::UserInterfaceIdiom::Pad); }
static void BM_DrawPhoneScreen(benchmark::State& state) { drawShowcase(state, ui::UserInterfaceIdiom::Phone); }

BENCHMARK(BM_DrawTabletScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPhoneScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
