#pragma once

#include "Outcome.h"

#include <QList>
#include <QString>
#include <QStringList>

/// What the window and the command line say: captions, accessible names, the command
/// line's refusals and the check reports' labels.
namespace AppText {

/// The window's captions and what accessibility tools read for each part.
namespace Window {
QString timeCommand(); ///< cmdSvTime's caption
QString clearCommand(); ///< cmdClear's caption
QString proxyFrame(); ///< fraProxy's caption and accessible name
QString proxyOff(); ///< optProxyOff's caption
QString proxySystem(); ///< optProxySystem's caption

QString outputName(); ///< Text1's accessible name
QString commandsName(); ///< fraAPIs' accessible name

QString windowDescription();
QString outputDescription();
QString commandsDescription();
QString timeCommandDescription();
QString clearCommandDescription();
QString proxyFrameDescription();
QString proxyOffDescription();
QString proxySystemDescription();

/// The one line the output area shows while the server is being asked.
QString asking();
} // namespace Window

/// The command line's help and refusals.
namespace Cli {
/// Why a value is no "host[:port]", one sentence per problem.
QString emptyValue();
QString tooLong();
QString blankOrControl();
QString scheme();
QString path();
QString login();
QString badPort();
QString missingPort(); ///< names every form --proxy takes
QString badHost();

/// --host's or --proxy's @p value refused for @p why.
QString badHostValue(const QString &value, const QString &why);
QString badProxyValue(const QString &value, const QString &why);

QString missingValue(const QString &option); ///< @p option as typed, dashes included
QString valueNotAllowed(const QString &option);
QString unknownOptions(const QStringList &options);
/// Follows unknownOptions() when a single-dash word names the long option @p meant.
QString doubleDashHint(const QString &meant);
QString unreadable();
QString extraArguments(const QStringList &arguments);
QString onlyOnce(const QString &name); ///< @p name without its dashes
QString repeatRange(int max);
QString intervalRange(int maxMs);
QString needsCheck(const QString &name); ///< @p name without its dashes
QString intervalNeedsRepeat();
QString compareWithRepeat();
/// --proxy-user: "user:password" typed; no proxy on the route; no console to ask on.
QString passwordOnCommandLine();
QString badProxyUser(const QString &why); ///< the value not quoted: it may hold a password
QString proxyUserNeedsProxy();
QString noConsoleForPassword();
/// Asks for @p user's proxy password on the console, the cursor left after it.
QString passwordPrompt(const QString &user);
/// @p refusal as written to standard error: with the pointer to --help and a final LF.
QString refusal(const QString &refusal);

/// One option in the help: its synopsis and the lines that describe it.
struct HelpRow
{
    QString option;
    QStringList lines;
};
/// The help's opening, up to the heading of the options, for the executable named @p program.
QString helpHeading(const QString &program);
/// The options, the host a check goes to without --host being @p defaultHost.
QList<HelpRow> helpRows(const QString &defaultHost);
/// The exit statuses, from the blank line before them.
QString helpFooter();
} // namespace Cli

/// The labels the --verbose, --compare and --repeat reports share.
namespace Report {
/// The steps a request passes through, as the reports name them; none() for Step::None.
using Step = Outcome::Step;
QString step(Step step);
/// @p ms as the reports show it ("12.3 ms"), or none() for a step never reached.
QString milliseconds(double ms);
QString none(); ///< a value that never arrived
QString success(); ///< the verdict of a check that got its pairs
/// A complete reply without a single pair, without a final LF.
QString noPairs(int httpStatus, qint64 bodyBytes);
/// A check that Ctrl-C ended before its outcome came, without a final LF.
QString interrupted();
/// Only the first @p readBytes of a @p bodyBytes body were read, with a final LF.
QString cutShort(qint64 bodyBytes, qint64 readBytes);
} // namespace Report

/// What --verbose writes, one line each with its LF.
namespace Verbose {
QString route(const QString &route);
QString address(const QString &address); ///< none() when empty
/// Connect attempt @p number (from 1): the address tried and how it ended.
QString addressTry(int number, const QString &address, Outcome::AddressTry::Result result);
/// Entry @p number (from 1) of the proxies the OS settings' list named that was passed over.
QString skippedProxy(int number, const QString &proxy, Outcome::SkippedProxy::Why why);
/// Hop @p number (from 1) of the redirects; @p becameGet when the POST turned into a GET.
QString redirect(int number, int status, const QString &location, bool becameGet);
QString httpStatus(int status); ///< none() for 0
/// The times libcurl measures, each counted from the start of the request.
enum class Timing { ProxyLookup, NameLookup, Connect, RequestSent, FirstByte, Total };
QString timingLabel(Timing timing);
QString timing(Timing timing, double ms);
/// A proxy password went as Basic to a proxy over plain HTTP.
QString loginInClear();
} // namespace Verbose

/// The head of the --compare table.
namespace Compare {
QStringList heading();
} // namespace Compare

/// What --repeat prints per check and at the end.
namespace Repeat {
/// One check: @p startedAt, @p verdict, @p failedAt (empty when ok) and the total time.
QString line(
        const QString &startedAt, const QString &verdict, const QString &failedAt, double totalMs);
QString interrupted(int planned, int ran);
QString counts(int ran, int successes, int failures);
QString kindCount(const QString &kindLabel, int count);
QString totals(double minMs, double medianMs, double maxMs);

/// The failure kinds as the summary names them.
QString nameLookup();
QString refused();
QString timeout();
QString proxy();
QString proxyAuth();
QString proxyLookup();
QString httpStatus();
QString tooLarge();
QString brokenReply();
QString notHttp();
QString tls();
QString webPage();
QString other();
QString noPairs();
QString interruptedKind();
} // namespace Repeat

/// What the launcher says when the window cannot open.
namespace Launcher {
QString noDisplay(); ///< with its LF
QString missingFile(const QString &path);
/// The window's module @p file did not load, for @p why; with its LF.
QString moduleNotLoaded(const QString &file, const QString &why);
/// Added in the message box, where no console shows the rest.
QString reinstall();
} // namespace Launcher

} // namespace AppText
