// libFuzzer target: the whole way from reply bytes to the output text. The first byte
// picks the charset, the rest is the body.
#include "FakeInet.h"
#include "RequestCycle.h"
#include "Require.h"
#include "clsKeyValue.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString render(const QByteArray &body, const QByteArray &charset, QString *firstChunk)
{
    FakeInet inet;
    const QString host = QStringLiteral("h");
    qint32 apiIndex = 0;
    StringOutput output;
    RequestCycle cycle(inet, host, apiIndex, output);
    inet.complete(body, charset);
    require(inet.chunks.size() == 1, "more than the first chunk was read");
    require(inet.chunks.first().bytes <= RequestCycle::kChunkSize,
            "a chunk held more bytes than asked for");
    *firstChunk = inet.chunks.first().text;
    return output.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::array<QByteArray, 8> charsets = {QByteArray(), "UTF-8", "Shift_JIS", "EUC-JP",
            "ISO-8859-1", "windows-1252", "no-such-charset", "\"utf-8\""};
    if (size == 0)
        return 0;
    const QByteArray charset = charsets[data[0] % charsets.size()];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QString first;
    const QString output = render(body, charset, &first);

    // Properties that need no second opinion from the code under test; a reply without
    // a pair shows its note instead.
    Outcome replied;
    replied.ok = true;
    replied.httpStatus = 200;
    replied.bodyBytes = body.size();
    const bool note = output == RequestCycle::noPairsNote(replied);
    require(note || output.endsWith(QStringLiteral("\r\n")), "the last line does not end in CR LF");
    require(note || output.size() <= first.size() + 2 * (first.count(u'&') + 1),
            "the output holds more than the first chunk and its line ends");
    // Whatever follows byte 1024 never shows; the note that there is no pair gives the
    // whole body's size, so only the pairs are compared.
    if (body.size() > 1024 && !note) {
        QString other;
        const QByteArray changed = body.left(1024) + "&zz=AFTER1024&q=1";
        require(render(changed, charset, &other) == output,
                "bytes after the first 1024 changed the output");
    }

    // Then the exact output: the well-formed parts of the first chunk, each as a line.
    clsKeyValue list;
    if (!first.isEmpty()) {
        for (const QString &part : first.split(u'&'))
            list.Add(part);
    }
    QString expected;
    QString key;
    QString value;
    for (qint16 i = 0; i < list.Count(); ++i) {
        require(list.GetKeyValue(i, key, value), "Count and GetKeyValue disagree");
        require(key.count(u'=') == 0 && value.count(u'=') == 0, "a line holds a second \"=\"");
        expected += key + u'=' + value + QStringLiteral("\r\n");
    }
    require(!list.GetKeyValue(list.Count(), key, value), "Count and GetKeyValue disagree");
    require(expected.isEmpty() ? note : output == expected,
            "the output is not the pairs of the first chunk, or the note that there are none");
    return 0;
}
