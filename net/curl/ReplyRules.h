#pragma once

#include "Outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <functional>

/// The rules a reply's header block must keep, as pure functions of its lines: no libcurl,
/// no socket, so that a table and a fuzzer reach every rule directly. The transfer feeds
/// them the lines libcurl hands over, one at a time, and asks for the verdict at the
/// blank line that ends the block.
namespace ReplyRules {

/// Far more than any real server sends, over all replies of one hop.
constexpr int kMaxHeaderLines = 300;
constexpr qint64 kMaxHeaderBytes = 256 * 1024;
/// libcurl's own limit on stacked codings, which later curl releases keep too.
constexpr int kMaxCodings = 5;

/// What the header lines of one response said, read once.
struct Headers
{
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QList<QByteArray> contentEncodings; ///< lower case, in the order they were applied
    QList<QByteArray> contentLengths; ///< each header's value as it came
    QList<QByteArray> transferCodings; ///< lower case, in the order they were applied
    QList<QByteArray> locations;
    QByteArray proxyMarker; ///< "X-Squid-Error: …", a proxy's own error header
    QByteArray proxyStatus; ///< a Proxy-Status header: a proxy speaks for itself
    QByteArray server; ///< the Server header, which names a proxy on its own pages
    bool via = false; ///< a Via header came: a proxy passed the reply on
    QStringList proxySchemes; ///< the schemes of each Proxy-Authenticate
    bool chunked = false;

    void clearHeaders() { *this = {}; }
};

/// Whether a coding (lower case) can be unpacked here.
using Offered = std::function<bool(const QByteArray &coding)>;

/// What a complete header block means for the body that follows.
struct Verdict
{
    Outcome::Kind kind = Outcome::Kind::None; ///< None while the block keeps the rules
    Outcome::Reason reason = Outcome::Reason::None;
    QString raw; ///< the header at fault, as it came
    /// The length this side frames the body by; -1 when libcurl does (chunked, or close).
    qint64 frameLength = -1;
    QList<QByteArray> contentCodings; ///< to undo, in this order
    QByteArray transferCoding; ///< a packing transfer coding libcurl leaves; empty if none
};

/// A fault of the line itself, whatever it says: a CR inside it. @p content comes without
/// its CR LF.
Outcome::Reason lineFault(QByteArrayView content);
/// Whether a hop that has read @p lines lines of @p bytes bytes went past the limits.
bool overLimits(int lines, qint64 bytes);
/// Reads a status line ("HTTP/1.1 200 OK") into @p into, which starts over; false when
/// @p line is no status line.
bool readStatusLine(QByteArrayView line, Headers &into);
/// Reads one header line, without its CR LF, into @p into. Lines it has no use for, and
/// lines without a name, are passed over.
void readHeader(QByteArrayView content, Headers &into);

/// The rules of a complete header block: framing, codings and the announced size.
Verdict check(const Headers &headers, const Offered &offered, qint64 maxBodyBytes);

/// A whole block at once, CR LF or LF between lines, ending at the first blank line:
/// every line rule, then check(). For the fuzzer and the table.
Verdict checkBlock(QByteArrayView block, const Offered &offered, qint64 maxBodyBytes);

} // namespace ReplyRules
