// A table scrolled by a wheel notch and drawn, as each frame of scrolling a long list does: rows
// leave and enter, their cells are reused and the screen is redrawn.
#include <benchmark/benchmark.h>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestHarness.h"
#include "platform/ui/ViewController.h"

namespace {

// Times one scroll step plus the redraw it causes, on a phone-sized table fed by a data source of
// 100000 generated rows. The table asks the source for cells, which come from its reuse queue when
// one is free. Setup and the first layout run before the timed loop; the benchmark's argument is
// the screen scale.
struct Photos : ui::TableViewDataSource {
    long numberOfRowsInSection(ui::TableView&, long) override { return 100000; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override
    {
        auto cell = t.dequeueReusableCellWithIdentifier("Photo");
        if (!cell)
            cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "Photo");
        // A reused cell can still hold another row's text, so this is set on every call, not only
        // at creation.
        cell->textLabel()->setText("Photo " + std::to_string(ip.row));
        cell->detailTextLabel()->setText("Camera Roll");
        return cell;
    }
};

}  // namespace

static void BM_ScrollAndDrawTable(benchmark::State& state)
{
    ui::TestHarness h(ui::UserInterfaceIdiom::Phone, double(state.range(0)));
    auto host = ui::ViewController::create();
    h.setRootViewController(host);
    auto photos = std::make_shared<Photos>();
    auto table = ui::TableView::create(ui::Rect(0, 0, 320, 568));
    table->setDataSource(photos);
    host->view()->addSubview(table);
    h.runUntilIdle();
    double y = 0;
    for (auto _ : state) {
        y += 40;
        // Pass 100000 reaches 4000000; the next gives 4000040 and restarts at 0, which keeps the
        // offset bounded however many passes run.
        if (y > 4000000)
            y = 0;
        table->setContentOffset({0, y});
        h.window()->setNeedsRedraw();
        auto surface = h.window()->render();
        benchmark::DoNotOptimize(surface.get());
    }
    state.SetLabel(std::to_string(table->visibleCells().size()) + " cells on screen");
}

BENCHMARK(BM_ScrollAndDrawTable)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
