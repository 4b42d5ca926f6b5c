#include "CheckReport.h"

#include "AppText.h"
#include "FailureText.h"
#include "LaunchOptions.h"
#include "TerminalText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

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
const QString kInterrupted = u"interrupted"_s;

QString kindLabel(const QString &name)
{
    if (name == kNoPairs)
        return AppText::Repeat::noPairs();
    if (name == kInterrupted)
        return AppText::Repeat::interruptedKind();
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

void RunStatus::add(const CheckResult &result)
{
    m_failed = m_failed || !result.replied;
    m_withoutPairs = m_withoutPairs || (result.replied && result.pairs.isEmpty());
}

int RunStatus::exitStatus() const
{
    if (m_failed)
        return ExitRequestFailed;
    return m_withoutPairs ? ExitNoPairs : ExitOk;
}

QString failureKind(const CheckResult &result)
{
    if (result.ok())
        return {};
    if (result.interrupted)
        return kInterrupted;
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
    if (result.ok() || result.interrupted)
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
    if (result.interrupted)
        return AppText::Report::interrupted();
    if (result.replied)
        return AppText::Report::noPairs(result.outcome.httpStatus, result.outcome.bodyBytes);
    return FailureText::sentence(result.outcome);
}

QString verboseReport(const Outcome &outcome, const QString &shown)
{
    using InfoText::Line;
    QString report;
    if (!shown.contains(InfoText::line(Line::Route, outcome.route.text)))
        report += AppText::Verbose::route(outcome.route.text);
    for (qsizetype i = 0; i < outcome.proxiesSkipped.size(); ++i) {
        const Outcome::SkippedProxy &skipped = outcome.proxiesSkipped.at(i);
        report += AppText::Verbose::skippedProxy(int(i + 1), skipped.proxy, skipped.why);
    }
    if (outcome.address.isEmpty()
            || !shown.contains(InfoText::line(Line::Address, outcome.address)))
        report += AppText::Verbose::address(outcome.address);
    for (qsizetype i = 0; i < outcome.addressesTried.size(); ++i) {
        const Outcome::AddressTry &attempt = outcome.addressesTried.at(i);
        report += AppText::Verbose::addressTry(int(i + 1), attempt.address, attempt.result);
    }
    for (qsizetype i = 0; i < outcome.redirects.size(); ++i) {
        const Outcome::Redirect &hop = outcome.redirects.at(i);
        report += AppText::Verbose::redirect(int(i + 1), hop.status, hop.location, hop.becameGet);
    }
    report += AppText::Verbose::httpStatus(outcome.httpStatus);
    if (outcome.loginInClear)
        report += AppText::Verbose::loginInClear();
    // Each step's end, counted from the start of the request.
    const Outcome::Timings t = outcome.timings;
    using AppText::Verbose::Timing;
    // Only where the OS settings were asked: a direct route has no such step.
    if (outcome.route.mode == Outcome::Mode::System)
        report += AppText::Verbose::timing(Timing::ProxyLookup, t.proxyLookup);
    report += AppText::Verbose::timing(Timing::NameLookup, t.nameLookup);
    report += AppText::Verbose::timing(Timing::Connect, t.connect);
    report += AppText::Verbose::timing(Timing::RequestSent, t.requestSent);
    report += AppText::Verbose::timing(Timing::FirstByte, t.firstByte);
    report += AppText::Verbose::timing(Timing::Total, t.total);
    return report;
}

namespace {

// @p value as @p digits decimal digits, zeros first, at @p to.
void writeDigits(char16_t *to, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        to[i] = char16_t(u'0' + value % 10);
}

// "2026-12-18 09:17:22.041", with @p between date and time: written out by hand, as
// --repeat writes one a line and Qt parses its format string every time.
QString localStamp(const QDateTime &time, QChar between)
{
    int year = 0;
    int month = 0;
    int day = 0;
    time.date().getDate(&year, &month, &day);
    const QTime t = time.time();
    char16_t text[] = u"0000-00-00 00:00:00.000";
    writeDigits(text, year, 4);
    writeDigits(text + 5, month, 2);
    writeDigits(text + 8, day, 2);
    text[10] = between.unicode();
    writeDigits(text + 11, t.hour(), 2);
    writeDigits(text + 14, t.minute(), 2);
    writeDigits(text + 17, t.second(), 2);
    writeDigits(text + 20, t.msec(), 3);
    return QStringView(text, std::size(text) - 1).toString();
}

} // namespace

QString isoTime(const QDateTime &time)
{
    // Qt writes "Z" for a zero offset, and a script wants one form.
    const int offset = time.offsetFromUtc() / 60;
    char16_t zone[] = u"+00:00";
    zone[0] = offset < 0 ? u'-' : u'+';
    writeDigits(zone + 1, std::abs(offset) / 60, 2);
    writeDigits(zone + 4, std::abs(offset) % 60, 2);
    return localStamp(time, u'T').append(QStringView(zone, std::size(zone) - 1));
}

namespace {

QJsonValue routeJson(const Outcome::Route &route)
{
    static const QString modes[] = {u"direct"_s, u"system"_s, u"named"_s};
    const bool system = route.mode == Outcome::Mode::System;
    return QJsonObject {
            {u"mode"_s, modes[int(route.mode)]},
            {u"proxy"_s, textOrNull(route.proxy)},
            {u"source"_s, system ? QJsonValue(route.source.token()) : QJsonValue()},
            {u"detail"_s, system ? textOrNull(route.source.detail) : QJsonValue()},
    };
}

// The fine reason's token; null where the kind says it all.
QJsonValue reasonToken(Outcome::Reason reason)
{
    using R = Outcome::Reason;
    static const QHash<R, QString> tokens {{R::Unreachable, u"unreachable"_s},
            {R::ClosedBeforeReply, u"closed_before_reply"_s},
            {R::ClosedMidReply, u"closed_mid_reply"_s}, {R::ShortBody, u"short_body"_s},
            {R::BadChunks, u"bad_chunks"_s}, {R::BadLength, u"bad_length"_s},
            {R::ConflictingLength, u"conflicting_length"_s}, {R::BadHeader, u"bad_header"_s},
            {R::TooManyHeaders, u"too_many_headers"_s}, {R::TwoLocations, u"two_locations"_s},
            {R::ChunkedNotLast, u"chunked_not_last"_s},
            {R::UnknownTransferCoding, u"unknown_transfer_coding"_s}, {R::LoneCr, u"lone_cr"_s},
            {R::CorruptCompression, u"corrupt_compression"_s},
            {R::TrailingCompression, u"trailing_compression"_s},
            {R::CutCompression, u"cut_compression"_s},
            {R::UnknownCompression, u"unknown_compression"_s},
            {R::DecoderUnavailable, u"decoder_unavailable"_s},
            {R::BodyAnnounced, u"body_announced"_s}, {R::BodyOver, u"body_over"_s},
            {R::NoProgress, u"no_progress"_s}, {R::Overall, u"overall"_s},
            {R::Handshake, u"handshake"_s}, {R::CertificateUntrusted, u"certificate_untrusted"_s},
            {R::CertificateExpired, u"certificate_expired"_s},
            {R::CertificateOtherName, u"certificate_other_name"_s},
            {R::CertificateOther, u"certificate_other"_s}, {R::ProxyError, u"proxy_error"_s},
            {R::ProxyGaveUp, u"proxy_gave_up"_s}, {R::BadProxy, u"bad_proxy"_s},
            {R::AuthRefused, u"auth_refused"_s}, {R::AuthNone, u"auth_none"_s},
            {R::AuthUnusable, u"auth_unusable"_s}, {R::RedirectLoop, u"redirect_loop"_s},
            {R::BadRedirect, u"bad_redirect"_s}, {R::BadUrl, u"bad_url"_s},
            {R::LocalSetup, u"local_setup"_s}, {R::EngineStart, u"engine_start"_s},
            {R::NameNotFound, u"name_not_found"_s}, {R::DnsServerFailed, u"dns_server_failed"_s},
            {R::DnsNoAnswer, u"dns_no_answer"_s}};
    const auto it = tokens.constFind(reason);
    return it == tokens.cend() ? QJsonValue() : QJsonValue(*it);
}

QJsonValue failureJson(const CheckResult &result)
{
    if (result.ok())
        return {};
    static const QString peers[] = {u"server"_s, u"proxy"_s, u"this_pc"_s};
    const Outcome &o = result.outcome;
    QJsonObject failure {{u"kind"_s, failureKind(result)},
            {u"step"_s, textOrNull(failureStep(result))}, {u"message"_s, failureSentence(result)},
            {u"peer"_s, peers[int(o.peer)]}, {u"reason"_s, QJsonValue()},
            {u"hint"_s, QJsonValue()}};
    if (result.interrupted) {
        failure[u"peer"_s] = QJsonValue();
    } else if (result.replied) {
        failure[u"peer"_s] = peers[int(Outcome::Peer::Server)];
        failure[u"hint"_s] = FailureText::noPairsNextStep();
    } else {
        failure[u"reason"_s] = reasonToken(o.reason);
        failure[u"hint"_s] = FailureText::nextStep(o);
    }
    return failure;
}

QJsonValue timingsJson(const Outcome::Timings &t)
{
    return QJsonObject {
            {u"name_lookup"_s, msValue(t.nameLookup)},
            {u"connect"_s, msValue(t.connect)},
            {u"request_sent"_s, msValue(t.requestSent)},
            {u"first_byte"_s, msValue(t.firstByte)},
            {u"total"_s, msValue(t.total)},
            {u"proxy_lookup"_s, msValue(t.proxyLookup)},
    };
}

QJsonValue addressesJson(const QList<Outcome::AddressTry> &tries)
{
    using Result = Outcome::AddressTry::Result;
    static const QHash<Result, QString> results {{Result::Connected, u"connected"_s},
            {Result::Refused, u"refused"_s}, {Result::Unreachable, u"unreachable"_s},
            {Result::Timeout, u"timeout"_s}, {Result::Abandoned, u"abandoned"_s},
            {Result::Failed, u"failed"_s}};
    QJsonArray array;
    for (const Outcome::AddressTry &t : tries)
        array.append(
                QJsonObject {{u"address"_s, t.address}, {u"result"_s, results.value(t.result)}});
    return array;
}

// null for plain HTTP; for an https hop whether the certificate was verified, which the
// request going out proves, and whose certificate failed.
QJsonValue tlsJson(const Outcome &o)
{
    if (!o.url.startsWith(u"https:"_s, Qt::CaseInsensitive))
        return {};
    QJsonObject tls {{u"verified"_s, o.timings.requestSent >= 0}};
    if (o.kind == Outcome::Kind::Tls && (!o.certSubject.isEmpty() || !o.certIssuer.isEmpty())) {
        tls.insert(u"subject"_s, o.certSubject);
        tls.insert(u"issuer"_s, o.certIssuer);
    }
    return tls;
}

QJsonValue pairsJson(const QList<std::pair<QString, QString>> &pairs)
{
    QJsonArray array;
    for (const auto &[key, value] : pairs)
        array.append(QJsonArray {key, value});
    return array;
}

QJsonValue redirectsJson(const QList<Outcome::Redirect> &redirects)
{
    QJsonArray array;
    for (const Outcome::Redirect &hop : redirects)
        array.append(QJsonObject {{u"status"_s, hop.status}, {u"location"_s, hop.location}});
    return array;
}

} // namespace

QJsonObject checkJson(const CheckResult &result)
{
    const Outcome &o = result.outcome;
    return QJsonObject {
            {u"schema"_s, kJsonSchema},
            {u"version"_s, QStringLiteral(VANTREL_VERSION)},
            {u"started_at"_s,
                    result.startedAt.isValid() ? isoTime(result.startedAt) : QJsonValue()},
            {u"url"_s, textOrNull(result.url)},
            {u"ok"_s, result.ok()},
            {u"output"_s, result.output},
            {u"pairs"_s, pairsJson(result.pairs)},
            {u"route"_s, routeJson(o.route)},
            {u"address"_s, textOrNull(o.address)},
            {u"http_status"_s, o.httpStatus ? QJsonValue(o.httpStatus) : QJsonValue()},
            {u"failure"_s, failureJson(result)},
            {u"timings_ms"_s, timingsJson(o.timings)},
            {u"redirects"_s, redirectsJson(o.redirects)},
            {u"body_bytes"_s, o.bodyBytes},
            {u"content_type"_s, textOrNull(o.contentType)},
            {u"addresses_tried"_s, addressesJson(o.addressesTried)},
            {u"tls"_s, tlsJson(o)},
    };
}

QByteArray jsonLine(const QJsonObject &object)
{
    // Outside strings JSON is plain ASCII, so whatever is escaped here is inside one.
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QByteArray line;
    line.reserve(json.size() + 1);
    for (const QChar c : json) {
        const char16_t u = c.unicode();
        if (u < 0x7f) {
            line += char(u);
        } else {
            // UTF-16 code units: a character past U+FFFF comes out as its surrogate pair.
            line += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    line += '\n';
    return line;
}

namespace {

constexpr int kGap = 2; ///< cells between two columns
constexpr int kIndent = 4; ///< of a cell moved below its row

// The widths of the route and verdict columns (@p flexible) within @p budget cells: the
// widest cell goes below its row until the rest fit. Heading cells always stay.
QList<int> flexibleWidths(const QList<QStringList> &rows, int budget)
{
    QList<std::pair<int, int>> cells; ///< width and column, of the rows below the heading
    QList<int> widths {displayWidth(rows.first()[0]), displayWidth(rows.first()[1])};
    for (qsizetype r = 1; r < rows.size(); ++r) {
        for (int c : {0, 1})
            cells.append({displayWidth(rows[r][c]), c});
    }
    std::sort(cells.begin(), cells.end(), std::greater<>());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        QList<int> kept = widths;
        for (qsizetype j = i; j < cells.size(); ++j)
            kept[cells[j].second] = std::max(kept[cells[j].second], cells[j].first);
        if (kept[0] + kept[1] <= budget)
            return kept;
    }
    return widths;
}

} // namespace

QString compareTable(const QList<CheckResult> &results, int width)
{
    QList<QStringList> rows {AppText::Compare::heading()};
    for (const CheckResult &result : results) {
        rows.append({oneLine(result.outcome.route.text), verdict(result),
                stepLabel(failureStep(result)),
                AppText::Report::milliseconds(result.outcome.timings.total)});
    }
    QList<int> natural(rows.first().size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            natural[c] = std::max(natural[c], displayWidth(row[c]));
    }
    // The step and the time are short; the route and the verdict share what is left.
    QList<int> widths = flexibleWidths(rows, width - natural[2] - natural[3] - 3 * kGap);
    widths << natural[2] << natural[3];
    QString table;
    for (const QStringList &row : rows) {
        QString line;
        QString below;
        for (qsizetype c = 0; c + 1 < row.size(); ++c) {
            const bool fits = displayWidth(row[c]) <= widths[c];
            if (!fits)
                below += QString(kIndent, u' ') + row[c] + u'\n';
            line += padded(fits ? row[c] : QString(), widths[c]) + QString(kGap, u' ');
        }
        table += line + row.last() + u'\n' + below;
    }
    return table;
}

QString repeatLine(const CheckResult &result)
{
    return AppText::Repeat::line(localStamp(result.startedAt, u' '), verdict(result),
            result.ok() ? QString() : stepLabel(failureStep(result)), result.outcome.timings.total);
}

void RepeatTally::add(const CheckResult &result)
{
    ++m_count;
    if (result.ok())
        ++m_successes;
    else
        ++m_failures[failureKind(result)];
    // A check cut short has no total to count.
    if (!result.interrupted)
        m_totals.append(result.outcome.timings.total);
}

QString RepeatTally::summary(int planned, bool interrupted) const
{
    const int n = count();
    QString text = interrupted ? AppText::Repeat::interrupted(planned, n) : QString();
    text += AppText::Repeat::counts(n, m_successes, n - m_successes);
    for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it)
        text += AppText::Repeat::kindCount(kindLabel(it.key()), it.value());
    if (const qsizetype t = m_totals.size(); t > 0) {
        QList<double> sorted = m_totals;
        std::sort(sorted.begin(), sorted.end());
        const double median = t % 2 ? sorted[t / 2] : (sorted[t / 2 - 1] + sorted[t / 2]) / 2;
        text += AppText::Repeat::totals(sorted.first(), median, sorted.last());
    }
    return text;
}
