// libFuzzer target: a coded body through each decoder, fed in pieces. The first byte picks
// the coding, the second the piece size; the rest is the body.
#include "Require.h"
#include "curl/BodyDecoder.h"

#include <QByteArrayList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArrayList codings = BodyDecoder::acceptEncoding().split(',');
    if (codings.isEmpty() || codings.first().isEmpty())
        return 0;
    const QByteArray coding = codings.at(data[0] % codings.size()).trimmed();
    const qsizetype piece = 1 + data[1] * 37;
    std::unique_ptr<BodyDecoder> decoder = BodyDecoder::create(coding);
    require(decoder != nullptr, "an offered coding has no decoder");

    // The component's own limit on what is unpacked.
    constexpr qsizetype kLimit = 1024 * 1024;
    qsizetype unpacked = 0;
    bool refused = false;
    const BodyDecoder::Sink sink = [&](const char *, qsizetype n) {
        require(n >= 0, "a negative amount was unpacked");
        if (unpacked + n > kLimit) {
            refused = true;
            return false;
        }
        unpacked += n;
        return true;
    };
    const auto *body = reinterpret_cast<const char *>(data + 2);
    const qsizetype length = qsizetype(size - 2);
    for (qsizetype at = 0; at < length; at += piece) {
        const BodyDecoder::Result result = decoder->feed(body + at, qMin(piece, length - at), sink);
        if (result == BodyDecoder::Result::Stop) {
            require(refused, "stopped without the sink refusing");
            return 0;
        }
        if (result == BodyDecoder::Result::Corrupt) {
            require(decoder->fault() == BodyDecoder::Fault::Trailing || !decoder->error().isEmpty(),
                    "corrupt, with no reason");
            return 0;
        }
    }
    require(unpacked <= kLimit, "more unpacked than the sink took");
    return 0;
}
