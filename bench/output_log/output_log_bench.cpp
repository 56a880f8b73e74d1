// Feeds the output log a million lines as a running job does, each through the log's job-line rules and
// followed by a redraw of the output panel: a live progress line is upserted between every ten lines, and the
// event loop runs so the panel paints. Prints the cost per line at the start and at the end of the log, paint
// times at the top, middle and end, and the memory used.

#include "services/lines/output_log.h"
#include "widgets/log_view.h"
#include "widgets/output_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <cstdio>

namespace {

constexpr int kLines = 1'000'000;
constexpr int kWindow = 10'000;

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double paintMs(LogView* list) {
    QElapsedTimer timer;
    timer.start();
    list->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    OutputLog log;
    OutputDisplay panel;
    panel.setLog(&log);
    panel.resize(1100, 500);
    panel.show();
    // What the home screen does for each line of a running job.
    const auto line = [&log, &panel](const LogLine& logLine) {
        log.add(logLine);
        panel.setInputs(
            0.5, true, [] {}, std::nullopt);
    };
    QCoreApplication::processEvents();
    const long baseKiB = residentKiB();

    // Paint after every line inside the measured windows (the worst case: one frame per line); in between,
    // let the loop run every hundred lines so the run stays short.
    QElapsedTimer total, window;
    total.start();
    double firstUs = 0, lastUs = 0;
    for (int n = 0; n < kLines; ++n) {
        const bool measured = n < kWindow || n >= kLines - kWindow;
        if (n == 0 || n == kLines - kWindow)
            window.start();
        if (n % 10 == 0) {
            const int file = n / 1000 + 1, files = kLines / 1000;
            const double fraction = double(n % 1000) / 1000.0;
            line(LogLine::progressOf({(file - 1 + fraction) / files, file, files, fraction}));
        } else {
            line(LogLine::result(
                QStringLiteral("Track %1: sha1 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12 /games/disc %2.bin")
                    .arg(n % 99 + 1)
                    .arg(n)));
        }
        if (measured || n % 100 == 0)
            QCoreApplication::processEvents();
        if (n == kWindow - 1)
            firstUs = window.nsecsElapsed() / 1e3 / kWindow;
        if (n == kLines - 1)
            lastUs = window.nsecsElapsed() / 1e3 / kWindow;
    }
    const double totalS = total.nsecsElapsed() / 1e9;

    LogView* list = panel.lineList();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum());
    const double endMs = paintMs(list);
    bar->setValue(bar->maximum() / 2);
    const double middleColdMs = paintMs(list);
    const double middleWarmMs = paintMs(list);
    bar->setValue(0);
    const double topMs = paintMs(list);
    QElapsedTimer copy;
    copy.start();
    list->selectAll();
    const qsizetype copied = list->selectedText().size();
    const double copyMs = copy.nsecsElapsed() / 1e6;

    std::printf("output log benchmark: %d redraws, %lld lines kept, %lld laid out\n", kLines,
                static_cast<long long>(log.size()), static_cast<long long>(list->laidOutLineCount()));
    std::printf("  per line, first %d: %.2f us\n", kWindow, firstUs);
    std::printf("  per line, last  %d: %.2f us\n", kWindow, lastUs);
    std::printf("  whole run: %.1f s (event loop every 100 lines outside the windows)\n", totalS);
    std::printf("  paint at end %.3f ms, middle %.3f ms (cold) %.3f ms (warm), top %.3f ms\n", endMs, middleColdMs,
                middleWarmMs, topMs);
    std::printf("  select all + text of %lld characters: %.1f ms\n", static_cast<long long>(copied), copyMs);
    std::printf("  memory: %ld KiB resident before, %ld KiB after (the log's strings included)\n", baseKiB,
                residentKiB());
    return 0;
}
