// Preloaded into a window program (LD_PRELOAD) to time it from spawn to the first paint of
// a top-level widget, without touching the program itself. When the paint is done it
// writes "first_paint_ms=... vmhwm_kib=..." to the descriptor named by
// BENCH_PROBE_FD and ends the event loop.
//
// BENCH_T0_NS is CLOCK_MONOTONIC at spawn, set by bench_alternate. Links Qt Core only,
// which every Qt program loads anyway.

#include "ProcStatus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

long long nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

class Probe : public QObject
{
public:
    Probe(long long t0, int fd, QObject *parent)
        : QObject(parent)
        , m_t0(t0)
        , m_fd(fd)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A top-level widget has no parent object; the launcher's first QCoreApplication
        // has no widgets at all.
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()
                && !watched->parent()) {
            m_done = true;
            const long long painted = nowNs();
            // Let this paint finish and reach the screen before reading the peak.
            QTimer::singleShot(0, this, [this, painted] { report(painted); });
        }
        return false;
    }

private:
    void report(long long painted)
    {
        char line[160];
        const int n = std::snprintf(line, sizeof line, "first_paint_ms=%.3f vmhwm_kib=%lld\n",
                double(painted - m_t0) / 1e6, statusKib("VmHWM"));
        if (n > 0 && write(m_fd, line, size_t(n)) != n)
            std::perror("paint_probe: write");
        QCoreApplication::exit(0);
    }

    long long m_t0;
    int m_fd;
    bool m_done = false;
};

void install()
{
    const char *t0 = std::getenv("BENCH_T0_NS");
    const char *fd = std::getenv("BENCH_PROBE_FD");
    if (!t0 || !fd)
        return;
    // Runs for every QCoreApplication the program makes; the filter dies with each.
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new Probe(std::atoll(t0), std::atoi(fd), app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
