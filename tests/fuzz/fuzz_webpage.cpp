// libFuzzer target: whether a body is a web page, and the title read from it. The first
// byte picks the charset the title is read by; the rest is the body.
#include "Require.h"
#include "reply/WebPage.h"

#include <QByteArray>

#include <array>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::array<QByteArray, 5> charsets {
            QByteArray(), "Shift_JIS", "EUC-JP", "UTF-16", "ISO-2022-JP"};
    const QByteArray charset = charsets[data[0] % charsets.size()];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const bool page = WebPage::isDocument(body);
    // Blanks and a comment in front change nothing, except in front of what must come first.
    const bool first = body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFF\xFE")
            || body.startsWith("\xFE\xFF") || body.startsWith("<?xml");
    if (!first)
        require(WebPage::isDocument(" \r\n<!-- x -->\t" + body) == page,
                "a leading comment changed the verdict");
    require(!WebPage::isDocument("a=1&" + body), "a reply that starts with a pair is a page");

    const QString title = WebPage::title(body, charset);
    require(title.size() <= WebPage::kMaxTitle, "the title is longer than its limit");
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        require(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0),
                "the title holds a control character");
    }
    require(title == title.trimmed(), "the title has blanks at an end");
    return 0;
}
