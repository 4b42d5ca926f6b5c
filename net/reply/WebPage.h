#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// Whether a reply's body is a web page rather than the API's answer, and what the page
/// calls itself. A Wi-Fi sign-in page or a filter's warning comes back with 200, and a link
/// in it can hold a "key=value" by chance; only the bytes tell, since a real key=value
/// script that sets no header of its own is sent as text/html too.
namespace WebPage {

/// Whether @p body opens an HTML document: after a byte-order mark, blanks, an XML
/// declaration and any HTML comments, it starts with <!DOCTYPE html, <html, <head, <body,
/// <meta, <title or <script, in any case.
bool isDocument(QByteArrayView body);

/// The text of the page's first <title>, read by @p charset (as a Content-Type names it;
/// may be empty) the way the reply's text is read, with its character references
/// resolved, on one line, printable and at most kMaxTitle characters; empty when there is none.
QString title(const QByteArray &body, const QByteArray &charset);

constexpr qsizetype kMaxTitle = 120;

} // namespace WebPage
