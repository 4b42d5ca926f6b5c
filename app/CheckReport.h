#pragma once

#include "Outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

/// One finished check as the reports read it: the typed outcome, the text the window
/// would show and the pairs the request cycle wrote that text from.
struct CheckResult
{
    bool replied = false; ///< a complete reply arrived
    bool interrupted = false; ///< Ctrl-C ended it before its outcome came
    QDateTime startedAt; ///< local time
    QString url; ///< of the first request
    Outcome outcome;
    QString output;
    QList<std::pair<QString, QString>> pairs;

    /// A reply with at least one pair: the only outcome that counts as working.
    bool ok() const { return replied && !pairs.isEmpty(); }
};

/// The exit status of a run of checks, the same in every mode, added up check by check:
/// 0 when every check got pairs, 3 when replies came and some had none but nothing
/// failed, 1 when a check failed. (2 is a bad command line; a run cut short by Ctrl-C
/// ends by the signal instead.)
class RunStatus
{
public:
    void add(const CheckResult &result);
    int exitStatus() const;

private:
    bool m_failed = false;
    bool m_withoutPairs = false;
};

/// The failure's kind as scripts read it ("refused", "no_pairs", …); empty when ok.
QString failureKind(const CheckResult &result);
/// "proxy_lookup", "name_lookup", "connect", "request" or "reply"; empty when ok, and
/// for an interrupted check, whose step nobody measured.
QString failureStep(const CheckResult &result);
/// What went wrong, as the user reads it; empty when ok.
QString failureSentence(const CheckResult &result);

/// What --verbose writes to standard error: the route, the address, the status and the
/// time of each step. The route and address lines are left out when @p shown, the text
/// already on the same screen, holds them as a failure's own lines.
QString verboseReport(const Outcome &outcome, const QString &shown = QString());

/// The version of the JSON object's layout; later versions only add keys.
constexpr int kJsonSchema = 1;
/// @p time as the JSON writes it: ISO 8601 with milliseconds and the local offset.
QString isoTime(const QDateTime &time);
/// The check as one JSON object, with the keys the README and the man page list.
QJsonObject checkJson(const CheckResult &result);
/// @p object as one line ending in LF, in ASCII only: every character past U+007E, and
/// the C0 controls, written as a \u escape (a surrogate pair past U+FFFF), so that any
/// console code page reads it the same and no byte of it can drive a terminal.
QByteArray jsonLine(const QJsonObject &object);

/// One row per check, each over its own route, aligned for a terminal @p width cells
/// wide: a cell that does not fit goes whole on its own indented line below its row.
QString compareTable(const QList<CheckResult> &results, int width = 80);

/// The line a repeated check prints: when it started, the verdict, the step that failed
/// and the total time.
QString repeatLine(const CheckResult &result);

/// What a run of repeated checks adds up to.
class RepeatTally
{
public:
    void add(const CheckResult &result);
    int count() const { return m_count; }
    /// Successes, failures by kind (an interrupted check among them), and the minimum,
    /// median and maximum total time of the checks that ended, for @p planned checks of
    /// which count() ran; @p interrupted when Ctrl-C cut it short.
    QString summary(int planned, bool interrupted) const;

private:
    int m_count = 0;
    int m_successes = 0;
    QMap<QString, int> m_failures; ///< by kind
    QList<double> m_totals;
};
