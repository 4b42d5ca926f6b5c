#include "SystemProxy.h"

#include "GnomeSession.h"
#include "curl/CheckedOptions.h"

#include <QLibrary>

#include <curl/curl.h>
#include <proxy.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// libproxy, loaded the first time the desktop's settings are asked for: the check and a
// direct or named proxy never need it, and they start faster without one more library.
struct LibProxy
{
    decltype(&px_proxy_factory_new) factoryNew = nullptr;
    decltype(&px_proxy_factory_get_proxies) getProxies = nullptr;

    LibProxy()
    {
        QLibrary library(u"proxy"_s, 1);
        if (!library.load())
            return;
        factoryNew
                = reinterpret_cast<decltype(factoryNew)>(library.resolve("px_proxy_factory_new"));
        getProxies = reinterpret_cast<decltype(getProxies)>(
                library.resolve("px_proxy_factory_get_proxies"));
    }

    bool ok() const { return factoryNew && getProxies; }
};

// GNOME's proxy settings, read through GIO only to learn whether they name a PAC script:
// libproxy answers "direct" both when the script says so and when it cannot be had.
struct Gio
{
    using SourceDefault = void *(*)();
    using SourceLookup = void *(*)(void *, const char *, int);
    using SchemaUnref = void (*)(void *);
    using SettingsNew = void *(*)(void *, void *, const char *);
    using GetString = char *(*)(void *, const char *);
    using Unref = void (*)(void *);
    using Free = void (*)(void *);

    SourceDefault sourceDefault = nullptr;
    SourceLookup sourceLookup = nullptr;
    SchemaUnref schemaUnref = nullptr;
    SettingsNew settingsNew = nullptr;
    GetString getString = nullptr;
    Unref objectUnref = nullptr;
    Free free = nullptr;

    Gio()
    {
        QLibrary library(u"gio-2.0"_s, 0);
        if (!library.load())
            return;
        sourceDefault = reinterpret_cast<SourceDefault>(
                library.resolve("g_settings_schema_source_get_default"));
        sourceLookup = reinterpret_cast<SourceLookup>(
                library.resolve("g_settings_schema_source_lookup"));
        schemaUnref = reinterpret_cast<SchemaUnref>(library.resolve("g_settings_schema_unref"));
        settingsNew = reinterpret_cast<SettingsNew>(library.resolve("g_settings_new_full"));
        getString = reinterpret_cast<GetString>(library.resolve("g_settings_get_string"));
        objectUnref = reinterpret_cast<Unref>(library.resolve("g_object_unref"));
        free = reinterpret_cast<Free>(library.resolve("g_free"));
    }

    bool ok() const
    {
        return sourceDefault && sourceLookup && schemaUnref && settingsNew && getString
                && objectUnref && free;
    }
};

// Where libproxy reads GNOME's settings.
bool onGnome()
{
    return libproxyReadsGnome(
            qgetenv("DESKTOP_SESSION"), qEnvironmentVariableIsSet("GNOME_DESKTOP_SESSION_ID"));
}

// GNOME's proxy settings as far as the route needs them.
struct GnomeSettings
{
    QString mode; ///< "none", "manual" or "auto"; empty when they cannot be read
    QString pacUrl; ///< in the automatic mode; empty there means automatic detection
};

GnomeSettings gnomeSettings()
{
    static const Gio gio;
    if (!onGnome() || !gio.ok())
        return {};
    void *source = gio.sourceDefault();
    // Looked up first: GIO aborts the process for a schema it does not know.
    void *schema = source ? gio.sourceLookup(source, "org.gnome.system.proxy", 1) : nullptr;
    if (!schema)
        return {};
    void *settings = gio.settingsNew(schema, nullptr, nullptr);
    gio.schemaUnref(schema);
    if (!settings)
        return {};
    const auto read = [&](const char *key) {
        char *value = gio.getString(settings, key);
        const QString text = QString::fromUtf8(value).trimmed();
        gio.free(value);
        return text;
    };
    GnomeSettings answer {read("mode"), QString()};
    if (answer.mode == u"auto"_s)
        answer.pacUrl = read("autoconfig-url");
    gio.objectUnref(settings);
    return answer;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// Whether the PAC script at @p url can be fetched at all. Bounded, so that this worker is
// free again for later lookups even when the script's server never answers.
// Every option is checked: a fetch libcurl did not set up whole is not made, and what it
// refused goes to @p refused.
bool pacFetchable(const QString &url, QString *refused)
{
    CURL *easy = curl_easy_init();
    if (!easy) {
        *refused = u"curl_easy_init"_s;
        return false;
    }
    const QByteArray bytes = url.toUtf8();
    CheckedOptions o(easy);
    VANTREL_SETOPT(o, CURLOPT_URL, bytes.constData());
    VANTREL_SETOPT(o, CURLOPT_PROTOCOLS_STR, "http,https,file");
    VANTREL_SETOPT(o, CURLOPT_PROXY, "");
    VANTREL_SETOPT(o, CURLOPT_NOSIGNAL, 1L);
    VANTREL_SETOPT(o, CURLOPT_FAILONERROR, 1L);
    VANTREL_SETOPT(o, CURLOPT_TIMEOUT_MS, 30'000L);
    VANTREL_SETOPT(o, CURLOPT_WRITEFUNCTION, &discard);
    if (const std::optional<QString> failed = o.failed()) {
        *refused = *failed;
        curl_easy_cleanup(easy);
        return false;
    }
    const bool ok = curl_easy_perform(easy) == CURLE_OK;
    curl_easy_cleanup(easy);
    return ok;
}

// What GNOME's settings, when they are read, say the lookup asks: a PAC script or
// automatic detection. None for any other setting.
ProxySource consulted(const GnomeSettings &gnome)
{
    if (gnome.mode != u"auto"_s)
        return {};
    if (gnome.pacUrl.isEmpty())
        return {ProxySource::Kind::AutoDetect, QString()};
    return ProxySource::pac(gnome.pacUrl);
}

// Where libproxy's answer came from: GNOME's settings when they can be read, else the
// desktop's manual setting (KDE's, or the system's own files).
ProxySource desktopSource(const GnomeSettings &gnome, bool direct, QString *refused)
{
    if (gnome.mode == u"auto"_s) {
        // libproxy goes direct when the script cannot be had; never silently.
        if (gnome.pacUrl.isEmpty()) {
            // libproxy's automatic detection asks for the script by this name only.
            if (direct && !pacFetchable(u"http://wpad/wpad.dat"_s, refused))
                return {ProxySource::Kind::AutoDetectNothing, QString()};
            return {ProxySource::Kind::AutoDetect, QString()};
        }
        if (direct && !pacFetchable(gnome.pacUrl, refused))
            return ProxySource::pacUnreadable(gnome.pacUrl);
        return ProxySource::pac(gnome.pacUrl);
    }
    if (gnome.mode == u"manual"_s)
        return {direct ? ProxySource::Kind::Bypass : ProxySource::Kind::Manual, QString()};
    if (gnome.mode == u"none"_s || direct)
        return {};
    return {ProxySource::Kind::Manual, QString()};
}

} // namespace

// The environment first, as every Unix tool reads it; then the desktop's settings
// (GNOME, KDE, PAC) through libproxy, with no_proxy applied to what they name.
SystemProxy systemProxyFor(const QString &url, const Consulting &consulting)
{
    const auto env = [](const char *name) { return QString::fromLocal8Bit(std::getenv(name)); };
    if (const auto fromEnvironment = proxyFromEnvironment(url, env))
        return *fromEnvironment;

    static const LibProxy px;
    const SystemProxy unavailable {QString(), {ProxySource::Kind::LookupUnavailable, QString()}};
    // Without libproxy the desktop's settings cannot be read; the route says so.
    if (!px.ok())
        return unavailable;
    // One factory for the life of the lookup thread: it keeps the PAC script it fetched.
    thread_local pxProxyFactory *const factory = px.factoryNew();
    if (!factory)
        return unavailable;
    const GnomeSettings gnome = gnomeSettings();
    if (const ProxySource asked = consulted(gnome);
            consulting && asked.kind != ProxySource::Kind::None)
        consulting(asked);
    SystemProxy answer;
    char **proxies = px.getProxies(factory, url.toUtf8().constData());
    QStringList named;
    for (char **p = proxies; p && *p; ++p) {
        named << QString::fromUtf8(*p);
        std::free(*p);
    }
    std::free(proxies);
    // The first entry is the one to use; the check tries the others in turn when it fails.
    QStringList entries = libproxyList(named);
    answer.proxy = entries.value(0);
    if (entries.size() > 1)
        answer.entries = std::move(entries);

    if (!answer.proxy.isEmpty()) {
        if (const auto exempt = noProxyExempts(url, env))
            return {QString(), ProxySource::environment(*exempt)};
    }
    answer.source = desktopSource(gnome, answer.proxy.isEmpty(), &answer.setupRefused);
    return answer;
}
