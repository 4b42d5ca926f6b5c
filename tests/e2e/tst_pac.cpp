#include "AppText.h"
#include "FailureText.h"
#include "FixtureServer.h"
#include "LocalProcess.h"
#include "TestSystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kBody = "result=OK&date=2024-01-02";
const QString kPairs = u"result=OK\r\ndate=2024-01-02\r\n"_s;

// Why this process could not get a private network; empty once it has one. Automatic
// detection asks for http://wpad/wpad.dat, which only a private network keeps on loopback.
QString g_whyNoNamespace;
// The value of --verbose's line for @p timing, as written.
QString timingValue(const QString &err, AppText::Verbose::Timing timing)
{
    const QString label = u'\n' + AppText::Verbose::timingLabel(timing) + u": "_s;
    return err.contains(label) ? err.section(label, 1).section(u'\n', 0, 0) : QString();
}

} // namespace

// "OSの設定を利用" on a GNOME desktop, read through libproxy as a user's session would: a
// private GSettings keyfile names a PAC script that a loopback server hands out, or a
// manual proxy, or automatic detection finds a script on the host named wpad. The check
// runs as its own process, so each case gets a fresh libproxy.
class TestPac : public QObject
{
    Q_OBJECT

public:
    enum class Script {
        NamesProxy,
        ListFirstDead,
        Missing,
        ServerStalls,
        NeverReturns,
        Manual,
        ManualExcepted,
        NoProxy,
        AutoDetected, ///< http://wpad/wpad.dat names the proxy
        NothingDetected, ///< http://wpad/wpad.dat is missing
    };
    Q_ENUM(Script)

private Q_SLOTS:
    void initTestCase();
    void systemSettings_data();
    void systemSettings();

private:
    struct Run
    {
        int exitCode = -1;
        QString out, err;
        qint64 ms = 0;
    };
    Run check(const QString &keyfile, const QStringList &extraEnv);

    FixtureServer upstream; ///< the API server
    FixtureServer pacServer;
    FixtureServer wpadServer; ///< on port 80, in the private network only
    TinyProxy proxy;
    QTemporaryDir home;
};

void TestPac::initTestCase()
{
#ifndef Q_OS_LINUX
    QSKIP("Linux only: GNOME's proxy settings through libproxy");
#endif
    if (!QFile::exists(u"/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml"_s))
        QSKIP("needs gsettings-desktop-schemas and libproxy's GNOME and PAC plugins");
    QVERIFY(upstream.listen(TinyProxy::upstreamPort()));
    upstream.setHandler(FixtureServer::respond(200, kBody));
    QVERIFY2(proxy.start(upstream.port()), qPrintable(proxy.log()));
    QVERIFY(pacServer.listen());
    QVERIFY(home.isValid());
}

TestPac::Run TestPac::check(const QString &keyfile, const QStringList &extraEnv)
{
    const QString dir = home.filePath(u"glib-2.0/settings"_s);
    QDir().mkpath(dir);
    QFile file(dir + u"/keyfile"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(keyfile.toUtf8()) < 0)
        return {};
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                 "ALL_PROXY", "no_proxy", "NO_PROXY", "GNOME_DESKTOP_SESSION_ID",
                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home.path());
    // The classic marker, unless the case sets the desktop as a session of its own would.
    if (extraEnv.filter(QRegularExpression(u"^XDG_CURRENT_DESKTOP="_s)).isEmpty())
        env.insert(u"DESKTOP_SESSION"_s, u"gnome"_s);
    for (const QString &pair : extraEnv)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));

    QProcess process;
    process.setProcessEnvironment(env);
    // Wait in the event loop: the fixture servers answer from this same thread.
    QSignalSpy finished(&process, &QProcess::finished);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VANTREL_BIN),
            {u"--check"_s, u"--verbose"_s, u"--proxy"_s, u"system"_s, u"--host"_s,
                    upstream.hostPort()});
    Run run;
    if (!finished.wait(60'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ms = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void TestPac::systemSettings_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("extraEnv");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outStart"); ///< the start of what the window would show
    QTest::addColumn<QString>("route"); ///< {pac}: the PAC script's URL, {port}: the proxy's

    const QString failed = FailureText::heading() + u"\r\n"_s;
    const ProxySource pac = ProxySource::pac(u"{pac}"_s);
    const ProxySource manual {ProxySource::Kind::Manual, QString()};
    QTest::newRow("PAC script names a proxy")
            << Script::NamesProxy << QStringList() << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s, pac);
    const QStringList gnomeAlone {u"XDG_CURRENT_DESKTOP=GNOME"_s};
    const QStringList ubuntu {u"XDG_CURRENT_DESKTOP=ubuntu:GNOME"_s, u"DESKTOP_SESSION=ubuntu"_s};
    QTest::newRow("GNOME named only in XDG_CURRENT_DESKTOP: the PAC script's proxy")
            << Script::NamesProxy << gnomeAlone << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s, pac);
    QTest::newRow("Ubuntu's session: the PAC script's proxy")
            << Script::NamesProxy << ubuntu << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s, pac);
    QTest::newRow("Ubuntu's session: the desktop's manual proxy")
            << Script::Manual << ubuntu << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s, manual);
    QTest::newRow("PAC script names a dead proxy first: the next one is used")
            << Script::ListFirstDead << QStringList() << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s, pac);
    QTest::newRow("PAC script missing: direct, and the route says why")
            << Script::Missing << QStringList() << 0 << kPairs
            << RouteText::route(
                       RouteText::Mode::System, QString(), ProxySource::pacUnreadable(u"{pac}"_s));
    QTest::newRow("PAC server never answers")
            << Script::ServerStalls << QStringList() << 1
            << failed + FailureText::forProxyLookupTimeout(15'000) << RouteText::unread(pac);
    QTest::newRow("PAC script never returns")
            << Script::NeverReturns << QStringList() << 1
            << failed + FailureText::forProxyLookupTimeout(15'000) << RouteText::unread(pac);
    QTest::newRow("no_proxy exempts the desktop's manual proxy")
            << Script::Manual << QStringList {u"no_proxy=127.0.0.1"_s} << 0 << kPairs
            << RouteText::route(
                       RouteText::Mode::System, QString(), ProxySource::environment(u"no_proxy"_s));
    QTest::newRow("desktop's manual proxy")
            << Script::Manual << QStringList() << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s, manual);
    QTest::newRow("the desktop's exceptions name the host")
            << Script::ManualExcepted << QStringList() << 0 << kPairs
            << RouteText::route(
                       RouteText::Mode::System, QString(), {ProxySource::Kind::Bypass, QString()});
    QTest::newRow("automatic detection finds a script")
            << Script::AutoDetected << QStringList() << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, u"127.0.0.1:{port}"_s,
                       {ProxySource::Kind::AutoDetect, QString()});
    QTest::newRow("automatic detection finds nothing")
            << Script::NothingDetected << QStringList() << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, QString(),
                       {ProxySource::Kind::AutoDetectNothing, QString()});
    QTest::newRow("no proxy set on the desktop")
            << Script::NoProxy << QStringList() << 0 << kPairs
            << RouteText::route(RouteText::Mode::System, QString(), ProxySource());
}

void TestPac::systemSettings()
{
    QFETCH(Script, script);
    QFETCH(QStringList, extraEnv);
    QFETCH(int, exitCode);
    QFETCH(QString, outStart);
    QFETCH(QString, route);

    const QByteArray names = "function FindProxyForURL(url, host) {\n"
                             "  return \"PROXY 127.0.0.1:"
            + QByteArray::number(proxy.port()) + "\";\n}\n";
    const QString dead = u"127.0.0.1:%1"_s.arg(LocalProcess::freePort());
    const QByteArray deadFirst = "function FindProxyForURL(url, host) {\n"
                                 "  return \"PROXY "
            + dead.toLatin1() + "; PROXY 127.0.0.1:" + QByteArray::number(proxy.port())
            + "; DIRECT\";\n}\n";
    const QByteArray endless = "function FindProxyForURL(url, host) {\n"
                               "  for (;;) {}\n}\n";
    const QByteArray pacType = "application/x-ns-proxy-autoconfig";
    switch (script) {
    case Script::NamesProxy:
        pacServer.setHandler(FixtureServer::respond(200, names, pacType));
        break;
    case Script::ListFirstDead:
        pacServer.setHandler(FixtureServer::respond(200, deadFirst, pacType));
        break;
    case Script::Missing:
        pacServer.setHandler(FixtureServer::respond(404, "no such script"));
        break;
    case Script::ServerStalls:
        pacServer.setHandler(FixtureServer::stall());
        break;
    case Script::NeverReturns:
        pacServer.setHandler(FixtureServer::respond(200, endless, pacType));
        break;
    case Script::Manual:
    case Script::ManualExcepted:
    case Script::NoProxy:
        break;
    case Script::AutoDetected:
    case Script::NothingDetected:
        if (!g_whyNoNamespace.isEmpty())
            QSKIP(qPrintable(
                    u"needs a private network and mount namespace: "_s + g_whyNoNamespace));
        if (wpadServer.port() != 80)
            QVERIFY(wpadServer.listen(80));
        wpadServer.setHandler(script == Script::AutoDetected
                        ? FixtureServer::respond(200, names, pacType)
                        : FixtureServer::respond(404, "no such script"));
        break;
    }
    const QString pacUrl = u"http://%1/proxy.pac"_s.arg(pacServer.hostPort());
    // GNOME leaves loopback out of every proxy by default; these cases need it in, but for
    // the one that tests the exceptions.
    QString keyfile
            = u"[system/proxy]\nmode='auto'\nautoconfig-url='%1'\nignore-hosts=@as []\n"_s.arg(
                    pacUrl);
    if (script == Script::Manual || script == Script::ManualExcepted) {
        keyfile = u"[system/proxy]\nmode='manual'\nignore-hosts=%1\n\n"
                  u"[system/proxy/http]\nhost='127.0.0.1'\nport=%2\n"_s
                          .arg(script == Script::Manual ? u"@as []"_s : u"['127.0.0.1']"_s)
                          .arg(proxy.port());
    } else if (script == Script::NoProxy) {
        keyfile = u"[system/proxy]\nmode='none'\n"_s;
    } else if (script == Script::AutoDetected || script == Script::NothingDetected) {
        keyfile = u"[system/proxy]\nmode='auto'\nautoconfig-url=''\nignore-hosts=@as []\n"_s;
    }

    upstream.clearRequests();
    const Run run = check(keyfile, extraEnv);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QVERIFY2(run.out.startsWith(outStart), qPrintable(run.out));
    route.replace(u"{pac}"_s, pacUrl).replace(u"{port}"_s, QString::number(proxy.port()));
    QVERIFY2(run.err.contains(AppText::Verbose::route(route)), qPrintable(run.err));
    // Every proxy passed over is named, and why.
    QCOMPARE(run.err.contains(
                     AppText::Verbose::skippedProxy(1, dead, Outcome::SkippedProxy::Why::Refused)),
            script == Script::ListFirstDead);
    // The OS lookup has a line of its own, and ended before the server's name was looked up.
    using AppText::Verbose::Timing;
    const QString lookup = timingValue(run.err, Timing::ProxyLookup);
    if (exitCode == 0) {
        QVERIFY2(lookup.endsWith(u" ms"_s), qPrintable(run.err));
        const QString nameLookup = timingValue(run.err, Timing::NameLookup);
        QVERIFY2(lookup.chopped(3).toDouble() <= nameLookup.chopped(3).toDouble(),
                qPrintable(run.err));
    } else {
        QCOMPARE(lookup, AppText::Report::none());
    }
    QCOMPARE(upstream.requests().size(), exitCode == 0 ? 1 : 0);
    // Bounded by the limit, and an endless script never holds up the exit.
    QVERIFY2(run.ms < 20'000, qPrintable(QString::number(run.ms)));
}

int main(int argc, char *argv[])
{
    // Before any thread starts: a private network where wpad is this machine.
    QTemporaryFile hosts, resolvConf;
    if (hosts.open() && resolvConf.open()) {
        hosts.write("127.0.0.1 localhost wpad\n::1 localhost\n");
        hosts.flush();
        // No name server answers there: every other name fails at once.
        resolvConf.write("nameserver 127.0.0.1\n");
        resolvConf.flush();
        g_whyNoNamespace = enterPrivateNetwork({{hosts.fileName(), u"/etc/hosts"_s},
                {resolvConf.fileName(), u"/etc/resolv.conf"_s}});
    }
    QCoreApplication app(argc, argv);
    TestPac test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pac.moc"
