#include "CheckReport.h"

#include "AppText.h"
#include "FailureText.h"
#include "LaunchOptions.h"
#include "TerminalText.h"
#include "clsKeyValue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct KindName
{
    Outcome::Kind kind;
    const char16_t *name;
    QString (*label)(); ///< for the summary of repeated checks
};

constexpr KindName kKinds[] = {
        {Outcome::Kind::NameLookup, u"name_lookup", &AppText::Repeat::nameLookup},
        {Outcome::Kind::Refused, u"refused", &AppText::Repeat::refused},
        {Outcome::Kind::Timeout, u"timeout", &AppText::Repeat::timeout},
        {Outcome::Kind::Proxy, u"proxy", &AppText::Repeat::proxy},
        {Outcome::Kind::ProxyAuth, u"proxy_auth", &AppText::Repeat::proxyAuth},
        {Outcome::Kind::ProxyLookup, u"proxy_lookup", &AppText::Repeat::proxyLookup},
        {Outcome::Kind::HttpStatus, u"http_status", &AppText::Repeat::httpStatus},
        {Outcome::Kind::TooLarge, u"too_large", &AppText::Repeat::tooLarge},
        {Outcome::Kind::BrokenReply, u"broken_reply", &AppText::Repeat::brokenReply},
        {Outcome::Kind::NotHttp, u"not_http", &AppText::Repeat::notHttp},
        {Outcome::Kind::Tls, u"tls", &AppText::Repeat::tls},
        {Outcome::Kind::WebPage, u"web_page", &AppText::Repeat::webPage},
        {Outcome::Kind::Other, u"other", &AppText::Repeat::other},
};
const QString kNoPairs = u"no_pairs"_s;

QString kindLabel(const QString &name)
{
    if (name == kNoPairs)
        return AppText::Repeat::noPairs();
    for (const KindName &k : kKinds) {
        if (name == k.name)
            return k.label();
    }
    return name;
}

QString stepLabel(const QString &step)
{
    using AppText::Report::Step;
    static const QMap<QString, Step> steps {{u"proxy_lookup"_s, Step::ProxyLookup},
            {u"name_lookup"_s, Step::NameLookup}, {u"connect"_s, Step::Connect},
            {u"request"_s, Step::Request}, {u"reply"_s, Step::Reply}};
    const auto it = steps.constFind(step);
    return it == steps.cend() ? u"-"_s : AppText::Report::step(*it);
}

// One line per check: a sentence never breaks the table or the stream of lines.
QString oneLine(QString text)
{
    return text.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
}

QString verdict(const CheckResult &result)
{
    return result.ok() ? AppText::Report::success() : oneLine(failureSentence(result));
}

// Microseconds are all libcurl measures; more digits would only be noise.
QJsonValue msValue(double ms)
{
    return ms < 0 ? QJsonValue() : QJsonValue(std::round(ms * 1000) / 1000);
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QString padded(const QString &text, int width)
{
    return text + QString(std::max(0, width - displayWidth(text)), u' ');
}

} // namespace

QList<std::pair<QString, QString>> replyPairs(const QString &reply)
{
    clsKeyValue list;
    list.Init();
    if (!reply.isEmpty()) {
        for (const QString &part : reply.split(u'&'))
            list.Add(part);
    }
    QList<std::pair<QString, QString>> pairs;
    QString key;
    QString value;
    for (qint16 i = 0; i < list.Count(); ++i) {
        if (list.GetKeyValue(i, key, value))
            pairs.append({key, value});
    }
    return pairs;
}

int checkExitStatus(const CheckResult &result)
{
    if (!result.replied)
        return ExitRequestFailed;
    return result.pairs.isEmpty() ? ExitNoPairs : ExitOk;
}

QString failureKind(const CheckResult &result)
{
    if (result.ok())
        return {};
    if (result.replied)
        return kNoPairs;
    for (const KindName &k : kKinds) {
        if (result.outcome.kind == k.kind)
            return QString::fromUtf16(k.name);
    }
    return u"other"_s;
}

QString failureStep(const CheckResult &result)
{
    if (result.ok())
        return {};
    if (result.replied)
        return u"reply"_s;
    switch (result.outcome.step) {
    case Outcome::Step::ProxyLookup:
        return u"proxy_lookup"_s;
    case Outcome::Step::NameLookup:
        return u"name_lookup"_s;
    case Outcome::Step::Connect:
        return u"connect"_s;
    case Outcome::Step::Reply:
        return u"reply"_s;
    case Outcome::Step::Request:
    case Outcome::Step::None: // failed before anything went out, such as a bad URL
        break;
    }
    return u"request"_s;
}

QString failureSentence(const CheckResult &result)
{
    if (result.ok())
        return {};
    if (result.replied) {
        return AppText::Report::noPairs(result.outcome.httpStatus, result.outcome.bodyBytes);
    }
    return FailureText::sentence(result.outcome);
}

QJsonObject checkJson(const CheckResult &result)
{
    const Outcome &o = result.outcome;
    QJsonArray pairs;
    for (const auto &[key, value] : result.pairs)
        pairs.append(QJsonArray {key, value});

    static const QString modes[] = {u"direct"_s, u"system"_s, u"named"_s};
    const bool system = o.route.mode == Outcome::Mode::System;
    const QJsonObject route {
            {u"mode"_s, modes[int(o.route.mode)]},
            {u"proxy"_s, textOrNull(o.route.proxy)},
            {u"source"_s, system ? QJsonValue(o.route.source.token()) : QJsonValue()},
            {u"source_detail"_s, system ? textOrNull(o.route.source.detail) : QJsonValue()},
    };

    QJsonValue failure;
    if (!result.ok()) {
        failure = QJsonObject {{u"kind"_s, failureKind(result)}, {u"step"_s, failureStep(result)},
                {u"message"_s, failureSentence(result)}};
    }

    const QJsonObject timings {
            {u"name_lookup"_s, msValue(o.timings.nameLookup)},
            {u"connect"_s, msValue(o.timings.connect)},
            {u"request_sent"_s, msValue(o.timings.requestSent)},
            {u"first_byte"_s, msValue(o.timings.firstByte)},
            {u"total"_s, msValue(o.timings.total)},
    };

    QJsonArray redirects;
    for (const Outcome::Redirect &hop : o.redirects)
        redirects.append(QJsonObject {{u"status"_s, hop.status}, {u"location"_s, hop.location}});

    return QJsonObject {
            {u"ok"_s, result.ok()},
            {u"output"_s, result.output},
            {u"pairs"_s, pairs},
            {u"route"_s, route},
            {u"address"_s, textOrNull(o.address)},
            {u"http_status"_s, o.httpStatus ? QJsonValue(o.httpStatus) : QJsonValue()},
            {u"failure"_s, failure},
            {u"timings_ms"_s, timings},
            {u"redirects"_s, redirects},
            {u"body_bytes"_s, o.bodyBytes},
    };
}

QByteArray jsonLine(const QJsonObject &object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Outside strings JSON is plain ASCII, so these bytes can only be inside one.
    QByteArray line;
    line.reserve(json.size() + 1);
    for (qsizetype i = 0; i < json.size(); ++i) {
        const uchar b = uchar(json.at(i));
        if (b == 0x7f) {
            line += "\\u007f";
        } else if (b == 0xc2 && i + 1 < json.size() && uchar(json.at(i + 1)) < 0xa0) {
            line += QByteArray("\\u00") + QByteArray::number(uchar(json.at(++i)), 16);
        } else {
            line += char(b);
        }
    }
    line += '\n';
    return line;
}

QString compareTable(const QList<CheckResult> &results)
{
    QList<QStringList> rows {AppText::Compare::heading()};
    for (const CheckResult &result : results) {
        rows.append({oneLine(result.outcome.route.text), verdict(result),
                stepLabel(failureStep(result)),
                AppText::Report::milliseconds(result.outcome.timings.total)});
    }
    QList<int> widths(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    QString table;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c + 1 < row.size(); ++c)
            line += padded(row[c], widths[c]) + u"  "_s;
        table += line + row.last() + u'\n';
    }
    return table;
}

QString repeatLine(const QDateTime &startedAt, const CheckResult &result)
{
    return AppText::Repeat::line(startedAt.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s), verdict(result),
            result.ok() ? QString() : stepLabel(failureStep(result)), result.outcome.timings.total);
}

void RepeatTally::add(const CheckResult &result)
{
    if (result.ok())
        ++m_successes;
    else
        ++m_failures[failureKind(result)];
    m_totals.append(result.outcome.timings.total);
}

QString RepeatTally::summary(int planned, bool interrupted) const
{
    const int n = count();
    QString text = interrupted ? AppText::Repeat::interrupted(planned, n) : QString();
    text += AppText::Repeat::counts(n, m_successes, n - m_successes);
    for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it)
        text += AppText::Repeat::kindCount(kindLabel(it.key()), it.value());
    if (n > 0) {
        QList<double> sorted = m_totals;
        std::sort(sorted.begin(), sorted.end());
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        text += AppText::Repeat::totals(sorted.first(), median, sorted.last());
    }
    return text;
}
