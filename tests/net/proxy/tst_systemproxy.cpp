#include "FailureText.h"
#include "FixtureServer.h"
#include "ProxiedHost.h"
#include "TestSystem.h"
#include "proxy/SystemProxy.h"

#include <QHash>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#ifdef Q_OS_WIN
#include "proxy/SystemProxyScript_win.h"
#endif

using namespace Qt::StringLiterals;

using Environment = QHash<QByteArray, QString>;
Q_DECLARE_METATYPE(Environment)
Q_DECLARE_METATYPE(ProxySource)

// The proxy variables read the way curl and other Unix tools read them, and Windows'
// own proxy settings.
class TestSystemProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environment_data();
    void environment();
    void windowsProxyList_data();
    void windowsProxyList();
    void libproxyList();
    void windowsManualSetting_data();
    void windowsManualSetting();
    void windowsPacScript();
    void windowsPacServerThatNeverAnswers();
    void windowsPacSetting();

private:
    /// Serves a PAC script that sends proxiedHost() to 127.0.0.1:3128.
    static QString servePac(FixtureServer &server);
};

void TestSystemProxy::environment_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Environment>("env");
    QTest::addColumn<bool>("set"); ///< false: no variable applies, ask the desktop
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("source"); ///< the variable's name

    const QString http = u"http://api.example.com/server_time.php"_s;
    const QString p = u"http://p:3128"_s;
    QTest::newRow("nothing set") << http << Environment {} << false << QString() << QString();
    QTest::newRow("lower case") << http << Environment {{"http_proxy", p}} << true << p
                                << u"http_proxy"_s;
    QTest::newRow("upper case") << http << Environment {{"HTTP_PROXY", p}} << true << p
                                << u"HTTP_PROXY"_s;
    QTest::newRow("lower case wins")
            << http << Environment {{"http_proxy", p}, {"HTTP_PROXY", u"http://q:1"_s}} << true << p
            << u"http_proxy"_s;
    QTest::newRow("no scheme means http")
            << http << Environment {{"http_proxy", u"p:3128"_s}} << true << p << u"http_proxy"_s;
    QTest::newRow("empty value is unset")
            << http << Environment {{"http_proxy", u"  "_s}} << false << QString() << QString();
    QTest::newRow("all_proxy as the fallback")
            << http << Environment {{"all_proxy", u"socks5h://s:1080"_s}} << true
            << u"socks5h://s:1080"_s << u"all_proxy"_s;
    QTest::newRow("https uses its own variable")
            << u"https://api.example.com/"_s
            << Environment {{"http_proxy", p}, {"https_proxy", u"http://s:8443"_s}} << true
            << u"http://s:8443"_s << u"https_proxy"_s;
    QTest::newRow("no_proxy exact name")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u"other,api.example.com"_s}}
            << true << QString() << u"no_proxy"_s;
    QTest::newRow("no_proxy domain suffix")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u"example.com"_s}} << true
            << QString() << u"no_proxy"_s;
    QTest::newRow("no_proxy suffix with a leading dot, upper case")
            << http << Environment {{"http_proxy", p}, {"NO_PROXY", u" .EXAMPLE.com "_s}} << true
            << QString() << u"NO_PROXY"_s;
    QTest::newRow("no_proxy star") << http << Environment {{"http_proxy", p}, {"no_proxy", u"*"_s}}
                                   << true << QString() << u"no_proxy"_s;
    QTest::newRow("no_proxy part of a label does not match")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u"ple.com"_s}} << true << p
            << u"http_proxy"_s;
    QTest::newRow("no_proxy IPv6 address")
            << u"http://[::1]:8080/"_s << Environment {{"http_proxy", p}, {"no_proxy", u"::1"_s}}
            << true << QString() << u"no_proxy"_s;
    QTest::newRow("no_proxy IPv6 in brackets is no address, as curl reads it")
            << u"http://[::1]:8080/"_s << Environment {{"http_proxy", p}, {"no_proxy", u"[::1]"_s}}
            << true << p << u"http_proxy"_s;
    QTest::newRow("no_proxy loopback by CIDR")
            << u"http://127.0.0.1:8080/"_s
            << Environment {{"http_proxy", p}, {"no_proxy", u"127.0.0.0/8"_s}} << true << QString()
            << u"no_proxy"_s;
    QTest::newRow("no_proxy set but empty hides NO_PROXY, as curl reads it")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u""_s}, {"NO_PROXY", u"*"_s}}
            << true << p << u"http_proxy"_s;
}

void TestSystemProxy::environment()
{
    QFETCH(QString, url);
    QFETCH(Environment, env);
    QFETCH(bool, set);
    QFETCH(QString, proxy);
    QFETCH(QString, source);

    const auto answer = proxyFromEnvironment(
            url, [&env](const char *name) { return env.value(QByteArray(name)); });
    QCOMPARE(answer.has_value(), set);
    if (answer) {
        QCOMPARE(answer->proxy, proxy);
        QCOMPARE(answer->source, ProxySource::environment(source));
    }
}

void TestSystemProxy::windowsManualSetting_data()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: the user's Internet Settings");
#endif
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("bypass"); ///< ProxyOverride
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<ProxySource>("directSource"); ///< why it went direct, when it did

    const QString api = u"http://api.example.test/server_time.php"_s;
    const ProxySource listed {ProxySource::Kind::Bypass, QString()};
    QTest::newRow("manual proxy") << api << QString() << true << ProxySource();
    QTest::newRow("bypass by exact name") << api << u"other;api.example.test"_s << false << listed;
    QTest::newRow("bypass by wildcard, any case") << api << u"*.EXAMPLE.test"_s << false << listed;
    QTest::newRow("bypass of another domain") << api << u"*.example.org"_s << true << ProxySource();
    QTest::newRow("<local> bypasses a name without a dot")
            << u"http://intranet/x.php"_s << u"<local>"_s << false << listed;
    QTest::newRow("<local> keeps a dotted name") << api << u"<local>"_s << true << ProxySource();
    QTest::newRow("loopback is direct, with no bypass list")
            << u"http://127.0.0.1:8080/"_s << QString() << false
            << ProxySource {ProxySource::Kind::Loopback, QString()};
    QTest::newRow("<-loopback> proxies loopback")
            << u"http://127.0.0.1:8080/"_s << u"<-loopback>"_s << true << ProxySource();
}

void TestSystemProxy::windowsManualSetting()
{
    QFETCH(QString, url);
    QFETCH(QString, bypass);
    QFETCH(bool, proxied);
    QFETCH(ProxySource, directSource);

    const ScopedSystemProxy setting(3128, bypass);
    const SystemProxy answer = systemProxyFor(url);
    QCOMPARE(answer.proxy, proxied ? u"http://127.0.0.1:3128"_s : QString());
    QCOMPARE(answer.source, proxied ? ScopedSystemProxy::source() : directSource);
}

QString TestSystemProxy::servePac(FixtureServer &server)
{
    const QByteArray script = "function FindProxyForURL(url, host) {\n"
                              "  if (host == \""
            + proxiedHost().toLatin1()
            + "\")\n"
              "    return \"PROXY 127.0.0.1:3128; DIRECT\";\n"
              "  return \"DIRECT\";\n"
              "}\n";
    if (!server.listen())
        return QString();
    server.setHandler(FixtureServer::respond(200, script, "application/x-ns-proxy-autoconfig"));
    return u"http://%1/proxy.pac"_s.arg(server.hostPort());
}

void TestSystemProxy::windowsPacScript()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: WinHTTP runs the PAC script");
#else
    FixtureServer server;
    const QString pac = servePac(server);
    QVERIFY(!pac.isEmpty());
    // WinHTTP fetches and runs the script on a thread of its own; this one must not block
    // the fixture's event loop meanwhile.
    std::optional<QString> proxied, direct;
    std::atomic_bool done = false;
    std::thread lookup([&] {
        proxied = proxyFromScript(u"http://"_s + proxiedHost() + u"/server_time.php"_s, pac);
        direct = proxyFromScript(u"http://api.example.test/"_s, pac);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30'000);
    lookup.join();
    QCOMPARE(proxied, std::optional<QString>(u"127.0.0.1:3128"_s));
    QCOMPARE(direct, std::optional<QString>(QString()));
#endif
}

void TestSystemProxy::windowsPacServerThatNeverAnswers()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: WinHTTP runs the PAC script");
#else
    if (underWine())
        QSKIP("Windows only, not Wine: Wine's WinHTTP keeps waiting on the script's server "
              "past the session's limits");
    FixtureServer server;
    QVERIFY(server.listen());
    server.setHandler(FixtureServer::stall());
    const QString pac = u"http://%1/proxy.pac"_s.arg(server.hostPort());
    // The lookup thread must come free again: WinHTTP's own limits end the wait.
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    auto done = std::make_shared<std::atomic_bool>(false);
    std::thread([answer, done, pac] {
        *answer = proxyFromScript(u"http://api.example.test/"_s, pac);
        *done = true;
    }).detach();
    QTRY_VERIFY_WITH_TIMEOUT(*done, 90'000);
    QCOMPARE(*answer, std::optional<std::optional<QString>>(std::optional<QString>()));
#endif
}

void TestSystemProxy::windowsPacSetting()
{
#ifndef Q_OS_WIN
    QSKIP("Windows only: AutoConfigURL in the user's Internet Settings");
#else
    if (underWine())
        QSKIP("Windows only, not Wine: Wine's WinINet does not read AutoConfigURL");
    FixtureServer server;
    const QString pac = servePac(server);
    QSettings settings(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                       u"Internet Settings"_s,
            QSettings::NativeFormat);
    // Put back even when a check below fails: the setting is the user's own.
    const QVariant before = settings.value(u"AutoConfigURL"_s);
    const auto restore = qScopeGuard([&] {
        if (before.isValid())
            settings.setValue(u"AutoConfigURL"_s, before);
        else
            settings.remove(u"AutoConfigURL"_s);
        settings.sync();
    });
    settings.setValue(u"AutoConfigURL"_s, pac);
    settings.sync();
    SystemProxy answer;
    std::atomic_bool done = false;
    std::thread lookup([&] {
        answer = systemProxyFor(u"http://"_s + proxiedHost() + u'/');
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30'000);
    lookup.join();
    QCOMPARE(answer.proxy, u"http://127.0.0.1:3128"_s);
    QCOMPARE(answer.source, ProxySource::pac(pac));
#endif
}

// WinHTTP hands a PAC script's answer back as a list (Wine only its first entry), so the
// list is read here on every system.
void TestSystemProxy::windowsProxyList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("entries");

    const QString a = u"http://a.example:3128"_s;
    const QString b = u"http://b.example:8080"_s;
    QTest::newRow("one proxy") << u"a.example:3128"_s << u"http"_s << QStringList {a};
    QTest::newRow("two proxies, in order")
            << u"a.example:3128;b.example:8080"_s << u"http"_s << QStringList {a, b};
    QTest::newRow("spaces between them")
            << u" a.example:3128 ; b.example:8080 "_s << u"http"_s << QStringList {a, b};
    QTest::newRow("a trailing DIRECT")
            << u"a.example:3128;DIRECT"_s << u"http"_s << QStringList {a, QString()};
    QTest::newRow("a PAC script's own form")
            << u"PROXY a.example:3128; PROXY b.example:8080; DIRECT"_s << u"http"_s
            << QStringList {a, b, QString()};
    QTest::newRow("DIRECT alone") << u"DIRECT"_s << u"http"_s << QStringList {QString()};
    QTest::newRow("Windows' default port")
            << u"a.example"_s << u"http"_s << QStringList {u"http://a.example:80"_s};
    QTest::newRow("a host named like the keyword")
            << u"proxy:3128"_s << u"http"_s << QStringList {u"http://proxy:3128"_s};
    QTest::newRow("per scheme: only the URL's own")
            << u"http=a.example:3128;https=b.example:8080"_s << u"https"_s << QStringList {b};
    QTest::newRow("per scheme, then one for every scheme")
            << u"https=b.example:8080;a.example:3128"_s << u"https"_s << QStringList {b, a};
    QTest::newRow("SOCKS only where nothing else serves")
            << u"socks=s.example:1080"_s << u"http"_s << QStringList {u"socks4://s.example:1080"_s};
    QTest::newRow("SOCKS left out beside an HTTP proxy")
            << u"socks=s.example:1080;http=a.example:3128"_s << u"http"_s << QStringList {a};
    QTest::newRow("nothing") << QString() << u"http"_s << QStringList();
}

void TestSystemProxy::windowsProxyList()
{
    QFETCH(QString, list);
    QFETCH(QString, scheme);
    QFETCH(QStringList, entries);
    QCOMPARE(::windowsProxyList(list, scheme), entries);
}

void TestSystemProxy::libproxyList()
{
    QCOMPARE(::libproxyList({u"http://a:3128"_s, u"socks5://b:1080"_s, u"direct://"_s}),
            QStringList({u"http://a:3128"_s, u"socks5://b:1080"_s, QString()}));
    QCOMPARE(::libproxyList({u"direct://"_s}), QStringList {QString()});
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "tst_systemproxy.moc"
