// The longest gap in the window's event loop while a request waits on a PAC server that
// accepts the connection and never answers, with "OSの設定を利用" chosen and GNOME's settings
// (a private GSettings keyfile) naming that script. Prints one line per round.
// Usage: bench_pac_stall [--runs N]
#include "Form1.h"
#include "curl/CurlInet.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // The settings must be in place before GIO or libproxy first look.
    QTemporaryDir home;
    QTcpServer pac; // accepts, and never says a word
    if (!home.isValid() || !pac.listen(QHostAddress::LocalHost))
        return 1;
    QDir().mkpath(home.filePath(u"glib-2.0/settings"_s));
    QFile keyfile(home.filePath(u"glib-2.0/settings/keyfile"_s));
    if (!keyfile.open(QIODevice::WriteOnly))
        return 1;
    keyfile.write(u"[system/proxy]\nmode='auto'\nautoconfig-url='http://127.0.0.1:%1/proxy.pac'\n"
                  u"ignore-hosts=@as []\n"_s.arg(pac.serverPort())
                          .toUtf8());
    keyfile.close();
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("DESKTOP_SESSION", "gnome");

    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"runs"_s, u"Rounds."_s, u"n"_s, u"3"_s});
    parser.process(app);
    const int runs = qBound(1, parser.value(u"runs"_s).toInt(), 100);

    auto *inet = new CurlInet;
    Form1 form(inet);
    form.setServerHost(u"127.0.0.1:9/"_s);
    form.SetProxyMode(Inet::icUseDefault, QString(), QString());
    form.show();
    auto *cmdSvTime = form.findChild<QPushButton *>(u"cmdSvTime"_s);

    int round = 0;
    double worst = 0;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double gap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap = qMax(gap, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    const auto start = [&] {
        gap = 0;
        clock.start();
        sinceTick.start();
        tick.start(1);
        cmdSvTime->click();
    };
    QObject::connect(form.cycle(), &RequestCycle::finished, &app, [&](Inet::State) {
        tick.stop();
        gap = qMax(gap, sinceTick.nsecsElapsed() / 1e6);
        worst = qMax(worst, gap);
        std::printf("round %d: longest gap %.1f ms; verdict after %.0f ms (%s)\n", round + 1, gap,
                clock.nsecsElapsed() / 1e6,
                inet->outcome().kind == Outcome::Kind::ProxyLookup ? "proxy lookup" : "other");
        std::fflush(stdout);
        if (++round == runs) {
            std::printf("longest event-loop gap over %d rounds: %.1f ms\n", runs, worst);
            app.quit();
        } else {
            QTimer::singleShot(0, start);
        }
    });
    QTimer::singleShot(0, start);
    const int status = app.exec();
    std::fflush(stdout);
    std::_Exit(status); // the lookup threads are still waiting on the silent server
}
