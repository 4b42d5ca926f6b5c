#include "WebPage.h"

#include "FailureText.h"
#include "charset/BodyText.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace WebPage {

namespace {

// A title sits near the top; the rest of a large page need not be decoded to find it.
constexpr qint32 kTitleWindow = 16 * 1024;
// Enough of a UTF-16 page for its comments in front; the rest is never looked at.
constexpr qsizetype kUtf16Window = 64 * 1024;

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Past the blanks, comments and XML declaration in front of the first tag; -1 when a
// comment or declaration never ends.
qsizetype firstTag(QByteArrayView head)
{
    qsizetype at = 0;
    for (;;) {
        while (at < head.size() && blank(head.at(at)))
            ++at;
        const QByteArrayView rest = head.sliced(at);
        if (rest.startsWith("<!--")) {
            const qsizetype end = rest.indexOf("-->", 4);
            if (end < 0)
                return -1;
            at += end + 3;
        } else if (at == 0 && rest.startsWith("<?xml")) {
            const qsizetype end = rest.indexOf("?>", 5);
            if (end < 0)
                return -1;
            at += end + 2;
        } else {
            return at;
        }
    }
}

bool opens(QByteArrayView rest, QByteArrayView opener)
{
    if (rest.size() < opener.size()
            || rest.first(opener.size()).compare(opener, Qt::CaseInsensitive) != 0)
        return false;
    // "<header" or "<html5=1" name no such tag; a body cut right after the name still does.
    if (rest.size() == opener.size())
        return true;
    const char next = rest.at(opener.size());
    return blank(next) || next == '>' || next == '/';
}

QString resolveReferences(const QString &text)
{
    static const QRegularExpression reference(u"&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]+);"_s);
    static const std::array<std::pair<QStringView, char16_t>, 6> named {{{u"amp", u'&'},
            {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u' '}}};
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QStringView name = m.capturedView(1);
        char32_t code = 0;
        if (name.startsWith(u'#')) {
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            code = name.mid(hex ? 2 : 1).toUInt(nullptr, hex ? 16 : 10);
        } else {
            for (const auto &[n, c] : named) {
                if (name == n)
                    code = c;
            }
        }
        // Unknown names and code points outside Unicode stay as written.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue;
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += QString::fromUcs4(&code, 1);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

bool isDocument(QByteArrayView body)
{
    // The markers are ASCII; a UTF-16 page is brought down to the bytes they are made of.
    QByteArray narrowed;
    QByteArrayView head = body;
    if (head.startsWith("\xEF\xBB\xBF")) {
        head = head.sliced(3);
    } else if (const bool le = head.startsWith("\xFF\xFE"); le || head.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        narrowed = QString(utf16(head.sliced(2, qMin<qsizetype>(head.size() - 2, kUtf16Window))))
                           .toLatin1();
        head = narrowed;
    }
    const qsizetype at = firstTag(head);
    if (at < 0)
        return false;
    const QByteArrayView rest = head.sliced(at);
    static constexpr std::array<QByteArrayView, 7> openers {
            "<!DOCTYPE html", "<html", "<head", "<body", "<meta", "<title", "<script"};
    return std::any_of(openers.cbegin(), openers.cend(),
            [&rest](QByteArrayView opener) { return opens(rest, opener); });
}

QString title(const QByteArray &body, const QByteArray &charset)
{
    BodyText text;
    text.setBody(body, charset);
    const QString head = text.nextChunk(kTitleWindow);
    static const QRegularExpression open(
            u"<title(?:[\\s/][^>]*)?>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(
            u"</title\\s*>"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = open.match(head);
    if (!start.hasMatch())
        return {};
    const QRegularExpressionMatch end = close.match(head, start.capturedEnd());
    const qsizetype stop = end.hasMatch() ? end.capturedStart() : head.size();
    QString shown = FailureText::printable(
            resolveReferences(head.mid(start.capturedEnd(), stop - start.capturedEnd()))
                    .simplified());
    if (shown.size() > kMaxTitle) {
        qsizetype keep = kMaxTitle - 1;
        if (shown.at(keep - 1).isHighSurrogate())
            --keep;
        shown = shown.left(keep) + u'…';
    }
    return shown;
}

} // namespace WebPage
