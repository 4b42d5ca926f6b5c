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
/// would show and the pairs that text was made from.
struct CheckResult
{
    bool replied = false; ///< a complete reply arrived
    Outcome outcome;
    QString output;
    QList<std::pair<QString, QString>> pairs;

    /// A reply with at least one pair: the only outcome that counts as working.
    bool ok() const { return replied && !pairs.isEmpty(); }
};

/// The pairs in the first chunk of a reply, read the way the window reads them.
QList<std::pair<QString, QString>> replyPairs(const QString &reply);

/// The exit status of one check: the same with and without --json.
int checkExitStatus(const CheckResult &result);

/// The failure's kind as scripts read it ("refused", "no_pairs", …); empty when ok.
QString failureKind(const CheckResult &result);
/// "proxy_lookup", "name_lookup", "connect", "request" or "reply"; empty when ok.
QString failureStep(const CheckResult &result);
/// What went wrong, as the user reads it; empty when ok.
QString failureSentence(const CheckResult &result);

/// The check as one JSON object, with the keys the README and the man page list.
QJsonObject checkJson(const CheckResult &result);
/// @p object as one line: compact UTF-8 JSON ending in LF. DEL and the C1 controls are
/// escaped too (Qt escapes only C0), so no byte of it can drive a terminal.
QByteArray jsonLine(const QJsonObject &object);

/// One row per check, each over its own route, aligned for a terminal.
QString compareTable(const QList<CheckResult> &results);

/// The line a repeated check prints: when it started, the verdict, the step that failed
/// and the total time.
QString repeatLine(const QDateTime &startedAt, const CheckResult &result);

/// What a run of repeated checks adds up to.
class RepeatTally
{
public:
    void add(const CheckResult &result);
    int count() const { return int(m_totals.size()); }
    bool allOk() const { return m_successes == count(); }
    /// Successes, failures by kind, and the minimum, median and maximum total time, for
    /// @p planned checks of which count() ran; @p interrupted when Ctrl-C cut it short.
    QString summary(int planned, bool interrupted) const;

private:
    int m_successes = 0;
    QMap<QString, int> m_failures; ///< by kind
    QList<double> m_totals;
};
