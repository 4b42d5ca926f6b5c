/*
 * Turns the header lines of a reply into a Verdict on how its body is framed and unpacked, or on
 * which rule it broke. readStatusLine() and readHeader() only gather values into a Headers;
 * check() judges them once the block is complete and returns the first fault it meets.
 * checkBlock() drives the same functions over a whole block and applies the line rules itself.
 * Nothing is kept between calls but the Headers the caller passes in.
 */
#include "ReplyRules.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using Reason = Outcome::Reason;

namespace ReplyRules {

namespace {

// Builds a fresh Verdict, so a coding or frame length found before the fault does not travel along
// with it.
Verdict broken(Reason how, const QString &raw = {})
{
    Verdict v;
    v.kind = Outcome::Kind::BrokenReply;
    v.reason = how;
    v.raw = raw;
    return v;
}

// Empty members are dropped: "GZIP,, br" gives "gzip" and "br". The lower case is what lets the
// rules below compare codings with ==.
QList<QByteArray> tokens(QByteArrayView value)
{
    QList<QByteArray> list;
    for (const QByteArray &token : value.toByteArray().toLower().split(',')) {
        if (const QByteArray t = token.trimmed(); !t.isEmpty())
            list.append(t);
    }
    return list;
}

QString joined(const QList<QByteArray> &codings)
{
    return QString::fromLatin1(codings.join(", "));
}

// The Content-Length all copies agree on: -1 when absent or too large for 64 bits,
// which, as in curl, leaves the body to end at close.
std::optional<Verdict> readLength(const Headers &h, qint64 &length)
{
    length = -1;
    QByteArray agreed;
    for (const QByteArray &header : h.contentLengths) {
        for (QByteArray value : header.split(',')) {
            value = value.trimmed();
            // An empty value, a sign or an inner blank fails here, so "", "+5" and "5 5" are all
            // BadLength.
            const bool digits = !value.isEmpty()
                    && std::all_of(value.cbegin(), value.cend(),
                            [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return broken(
                        Reason::BadLength, u"Content-Length: "_s + QString::fromLatin1(header));
            // Leading zeros do not make two lengths differ.
            while (value.size() > 1 && value.startsWith('0'))
                value.remove(0, 1);
            // Compared as text, after the zeros are gone: "5, 05" agrees on "5", "5, 6" conflicts.
            // Numbers too large for 64 bits can still be told apart this way.
            if (!agreed.isEmpty() && value != agreed)
                return broken(Reason::ConflictingLength,
                        u"Content-Length: "_s + QString::fromLatin1(agreed) + u", "_s
                                + QString::fromLatin1(value));
            agreed = value;
        }
    }
    // With no header at all, agreed is empty and the conversion fails too, which leaves length at
    // -1.
    bool fits = false;
    const qint64 parsed = agreed.toLongLong(&fits);
    if (fits)
        length = parsed;
    return std::nullopt;
}

// Transfer codings: chunked, last; identity; and one that can be unpacked, which libcurl
// then hands on packed. chunked named twice is read once, as curl does.
std::optional<Verdict> readTransferCodings(const Headers &h, const Offered &offered, Verdict &v)
{
    const QList<QByteArray> &codings = h.transferCodings;
    const auto raw = [&codings] { return u"Transfer-Encoding: "_s + joined(codings); };
    for (qsizetype i = 0; i < codings.size(); ++i) {
        const QByteArray &coding = codings.at(i);
        if (coding == "chunked") {
            // The range starts at this chunked itself, so "gzip, chunked" and "chunked, chunked"
            // pass, while "chunked, gzip" and even "chunked, identity" do not.
            const bool onlyChunkedAfter = std::all_of(codings.cbegin() + i, codings.cend(),
                    [](const QByteArray &c) { return c == "chunked"; });
            if (!onlyChunkedAfter)
                return broken(Reason::ChunkedNotLast, raw());
            continue;
        }
        if (coding == "identity")
            continue;
        if (!offered(coding))
            return broken(Reason::UnknownTransferCoding,
                    u"Transfer-Encoding: "_s + QString::fromLatin1(coding));
        // The Verdict has room for one packing coding, so "gzip, deflate" is refused even when
        // both are offered.
        if (!v.transferCoding.isEmpty())
            return broken(Reason::UnknownTransferCoding, raw());
        v.transferCoding = coding;
    }
    return std::nullopt;
}

} // namespace

Reason lineFault(QByteArrayView content)
{
    return content.contains('\r') ? Reason::LoneCr : Reason::None;
}

bool overLimits(int lines, qint64 bytes)
{
    // The limits themselves still pass: 300 lines are accepted, the 301st is not.
    return lines > kMaxHeaderLines || bytes > kMaxHeaderBytes;
}

bool readStatusLine(QByteArrayView line, Headers &into)
{
    if (!line.startsWith("HTTP/"))
        return false;
    // Several replies may be read into one Headers; without this, the lengths and codings of an
    // earlier one would be judged with the next one's.
    into.clearHeaders();
    const QByteArray text = line.toByteArray().trimmed();
    const qsizetype first = text.indexOf(' ');
    // Still a status line, though it names no code: status stays 0.
    if (first < 0)
        return true;
    const qsizetype second = text.indexOf(' ', first + 1);
    // For "HTTP/1.1 404 Not Found", first is 8 and second is 12, so three characters from 9 give
    // 404 and the rest is the reason. Without a second space, -1 takes all that remains.
    into.status = text.mid(first + 1, second < 0 ? -1 : second - first - 1).toInt();
    into.reason = second < 0 ? QByteArray() : text.mid(second + 1).trimmed();
    return true;
}

void readHeader(QByteArrayView content, Headers &into)
{
    // Read in place: most lines are of no use here, and none is copied before it is.
    const QByteArrayView line = content.trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArrayView name = line.first(colon).trimmed();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    const auto is
            = [&name](const char *known) { return name.compare(known, Qt::CaseInsensitive) == 0; };
    if (is("content-length")) {
        // Copies are kept apart and unparsed, for readLength() to compare and to quote in a fault.
        into.contentLengths.append(value.toByteArray());
    } else if (is("content-type")) {
        into.contentType = value.toByteArray();
    } else if (is("content-encoding")) {
        into.contentEncodings += tokens(value);
    } else if (is("transfer-encoding")) {
        into.transferCodings += tokens(value);
        // Asked of the whole list, so a later Transfer-Encoding line without chunked does not
        // unset it.
        into.chunked = into.transferCodings.contains("chunked");
    } else if (is("location")) {
        into.locations.append(value.toByteArray());
    } else if (is("x-squid-error")) {
        into.proxyMarker = "X-Squid-Error: " + value.toByteArray();
    } else if (is("proxy-status")) {
        // Its lines make one list, as any list header's do.
        into.proxyStatus += (into.proxyStatus.isEmpty() ? "" : ", ") + value.toByteArray();
    } else if (is("server")) {
        into.server = value.toByteArray();
    } else if (is("via")) {
        into.via = true;
    } else if (is("proxy-authenticate")) {
        // "Basic realm=x" keeps only "Basic".
        const qsizetype space = value.indexOf(' ');
        into.proxySchemes.append(QString::fromLatin1(space < 0 ? value : value.first(space)));
    }
}

Verdict check(const Headers &h, const Offered &offered, qint64 maxBodyBytes)
{
    Verdict v;
    qint64 length = -1;
    if (std::optional<Verdict> fault = readLength(h, length))
        return *fault;
    // The same Location twice says one thing; two different ones cannot be followed.
    if (std::any_of(h.locations.cbegin(), h.locations.cend(),
                [&h](const QByteArray &l) { return l != h.locations.first(); }))
        return broken(Reason::TwoLocations);
    if (std::optional<Verdict> fault = readTransferCodings(h, offered, v))
        return *fault;
    // Only identity: libcurl then waits for the close; the length frames the body instead.
    const bool onlyIdentity = !h.transferCodings.isEmpty()
            && std::all_of(h.transferCodings.cbegin(), h.transferCodings.cend(),
                    [](const QByteArray &c) { return c == "identity"; });
    // Without a usable length, frameLength stays -1 and the body ends at the close.
    if (onlyIdentity && length >= 0)
        v.frameLength = length;
    // Chunks frame the body whatever length was announced, so the length counts only without them.
    // A length equal to the limit passes, and -1 stays below any limit of zero or more.
    if (!h.chunked && length > maxBodyBytes) {
        v.kind = Outcome::Kind::TooLarge;
        v.reason = Reason::BodyAnnounced;
        v.raw = u"Content-Length: %1"_s.arg(length);
        return v;
    }
    // Listed in the order they were applied: the last is undone first.
    QList<QByteArray> codings;
    // "gzip, br" becomes br, then gzip. identity and none change nothing, so they do not count
    // towards kMaxCodings either.
    for (const QByteArray &coding : h.contentEncodings) {
        if (coding != "identity" && coding != "none")
            codings.prepend(coding);
    }
    const auto unknown = [&offered](const QByteArray &c) { return !offered(c); };
    if (codings.size() > kMaxCodings || std::any_of(codings.cbegin(), codings.cend(), unknown))
        return broken(
                Reason::UnknownCompression, u"Content-Encoding: "_s + joined(h.contentEncodings));
    v.contentCodings = codings;
    return v;
}

Verdict checkBlock(QByteArrayView block, const Offered &offered, qint64 maxBodyBytes)
{
    Headers headers;
    int lines = 0;
    qint64 bytes = 0;
    bool sawStatus = false;
    while (!block.isEmpty()) {
        const qsizetype end = block.indexOf('\n');
        // A last line without LF is taken whole, so each round consumes something and the loop
        // ends.
        const QByteArrayView line = end < 0 ? block : block.first(end + 1);
        block = block.sliced(line.size());
        QByteArrayView content = line;
        if (content.endsWith('\n'))
            content.chop(1);
        // Only one CR belongs to the line end; a second one before it stays in content and is a
        // fault.
        if (content.endsWith('\r'))
            content.chop(1);
        if (lineFault(content) != Reason::None)
            return broken(lineFault(content));
        // Counts the line as received, with its CR LF; the status line and the blank line count
        // too.
        bytes += line.size();
        if (overLimits(++lines, bytes))
            return broken(Reason::TooManyHeaders);
        if (!sawStatus) {
            if (!readStatusLine(content, headers)) {
                Verdict v;
                v.kind = Outcome::Kind::NotHttp;
                return v;
            }
            sawStatus = true;
            continue;
        }
        // Whatever follows the blank line is body and is not looked at.
        if (content.isEmpty())
            break;
        readHeader(content, headers);
    }
    return check(headers, offered, maxBodyBytes);
}

} // namespace ReplyRules
