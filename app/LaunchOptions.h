#pragma once

#include "HostPort.h"
#include "Inet.h"

#include <QString>

#include <optional>

/// What the command line asks of one run. Without options: the window, the built-in
/// host and a direct connection, as always.
struct LaunchOptions
{
    std::optional<QString> host; ///< replaces the built-in server host
    std::optional<Inet::AccessType> proxyMode;
    HostPort proxy; ///< the named proxy, when proxyMode is icNamedProxy
    bool check = false; ///< one request, no window
    bool verbose = false;
    bool json = false; ///< the check as JSON, one object per line
    bool compare = false; ///< one check over each route in turn
    std::optional<int> repeat; ///< that many checks in a row
    int intervalMs = 1000; ///< between repeated checks
    /// The user name --proxy-user sends to the proxy; the password is asked when the check starts.
    std::optional<QString> proxyUser;
    bool utf8 = false; ///< pipes and files get UTF-8 whatever the console's code page
};

struct ParseOutcome
{
    enum Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Run;
    QString text; ///< the help, the version or the reason for refusing
    LaunchOptions options;
};

/// Reads the command line (@p arguments[0] is the program). Never sends anything.
ParseOutcome parseOptions(const QStringList &arguments);

/// Refusal texts for a server host or proxy given on the command line; empty when fine.
/// A proxy that is fine and names one is read into @p named when that is given.
QString checkHostOption(const QString &value);
QString checkProxyOption(const QString &value, HostPort *named = nullptr);

/// Exit statuses of the tool.
enum ExitStatus { ExitOk = 0, ExitRequestFailed = 1, ExitUsage = 2, ExitNoPairs = 3 };
