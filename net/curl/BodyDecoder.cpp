#include "BodyDecoder.h"

#include <QByteArrayList>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>

#ifdef VANTREL_HAVE_BROTLI
#include <brotli/decode.h>
#endif
#ifdef VANTREL_HAVE_ZSTD
#include <zstd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kOutBlock = 16384;

class ZlibDecoder : public BodyDecoder
{
public:
    explicit ZlibDecoder(bool gzip)
        : m_gzip(gzip)
    {
    }
    ~ZlibDecoder() override
    {
        if (m_open)
            inflateEnd(&m_zip);
    }

    Result feed(const char *data, qsizetype size, const Sink &sink) override
    {
        if (size > 0 && m_ended) {
            m_fault = Fault::Trailing;
            return Result::Corrupt;
        }
        // gzip and zlib wrappers are told apart by zlib; "deflate" without any wrapper
        // is read raw, as some servers send it.
        if (!m_open && !open(m_gzip || looksWrapped(data, size) ? 15 + 32 : -15))
            return Result::Corrupt;
        m_zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_zip.avail_in = uInt(size);
        char out[kOutBlock];
        while (m_zip.avail_in > 0 && !m_ended) {
            m_zip.next_out = reinterpret_cast<Bytef *>(out);
            m_zip.avail_out = sizeof out;
            const int result = inflate(&m_zip, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) {
                m_error = u"zlib: "_s + QString::fromLatin1(m_zip.msg ? m_zip.msg : "error");
                return Result::Corrupt;
            }
            if (!sink(out, qsizetype(sizeof out - m_zip.avail_out)))
                return Result::Stop;
            m_ended = result == Z_STREAM_END;
        }
        if (m_ended && m_zip.avail_in > 0) {
            m_fault = Fault::Trailing;
            return Result::Corrupt;
        }
        return Result::Ok;
    }

    bool finished() const override { return m_ended || !m_open; }

private:
    static bool looksWrapped(const char *data, qsizetype size)
    {
        if (size < 2)
            return true;
        const auto b0 = uchar(data[0]);
        const auto b1 = uchar(data[1]);
        return (b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0;
    }

    bool open(int windowBits)
    {
        m_zip = {};
        if (inflateInit2(&m_zip, windowBits) != Z_OK) {
            unavailable(u"zlib"_s);
            return false;
        }
        m_open = true;
        return true;
    }

    bool m_gzip;
    z_stream m_zip {};
    bool m_open = false;
    bool m_ended = false;
};

#ifdef VANTREL_HAVE_BROTLI
class BrotliDecoder : public BodyDecoder
{
public:
    BrotliDecoder()
        : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
    }
    ~BrotliDecoder() override { BrotliDecoderDestroyInstance(m_state); }

    Result feed(const char *data, qsizetype size, const Sink &sink) override
    {
        if (!m_state) {
            unavailable(u"brotli"_s);
            return Result::Corrupt;
        }
        if (size > 0 && m_ended) {
            m_fault = Fault::Trailing;
            return Result::Corrupt;
        }
        m_started = true;
        size_t inLeft = size_t(size);
        auto *in = reinterpret_cast<const uint8_t *>(data);
        for (;;) {
            uint8_t out[kOutBlock];
            size_t outLeft = sizeof out;
            uint8_t *next = out;
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(
                    m_state, &inLeft, &in, &outLeft, &next, nullptr);
            if (result == BROTLI_DECODER_RESULT_ERROR) {
                m_error = u"brotli: "_s
                        + QString::fromLatin1(
                                BrotliDecoderErrorString(BrotliDecoderGetErrorCode(m_state)));
                return Result::Corrupt;
            }
            if (!sink(reinterpret_cast<const char *>(out), qsizetype(sizeof out - outLeft)))
                return Result::Stop;
            if (result == BROTLI_DECODER_RESULT_SUCCESS) {
                m_ended = true;
                if (inLeft > 0) {
                    m_fault = Fault::Trailing;
                    return Result::Corrupt;
                }
                return Result::Ok;
            }
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                return Result::Ok;
        }
    }

    bool finished() const override { return m_ended || !m_started; }

private:
    BrotliDecoderState *m_state;
    bool m_started = false;
    bool m_ended = false;
};
#endif

#ifdef VANTREL_HAVE_ZSTD
class ZstdDecoder : public BodyDecoder
{
public:
    ZstdDecoder()
        : m_stream(ZSTD_createDStream())
    {
    }
    ~ZstdDecoder() override { ZSTD_freeDStream(m_stream); }

    Result feed(const char *data, qsizetype size, const Sink &sink) override
    {
        if (!m_stream) {
            unavailable(u"zstd"_s);
            return Result::Corrupt;
        }
        ZSTD_inBuffer in {data, size_t(size), 0};
        while (in.pos < in.size) {
            char out[kOutBlock];
            ZSTD_outBuffer buffer {out, sizeof out, 0};
            const size_t result = ZSTD_decompressStream(m_stream, &buffer, &in);
            if (ZSTD_isError(result)) {
                m_error = u"zstd: "_s + QString::fromLatin1(ZSTD_getErrorName(result));
                return Result::Corrupt;
            }
            m_started = true;
            // 0 means a frame just ended; another frame may follow.
            m_ended = result == 0;
            if (!sink(out, qsizetype(buffer.pos)))
                return Result::Stop;
            // Output may still be held inside the decoder when the input is used up.
            while (in.pos == in.size && buffer.pos == buffer.size) {
                buffer = {out, sizeof out, 0};
                const size_t more = ZSTD_decompressStream(m_stream, &buffer, &in);
                if (ZSTD_isError(more)) {
                    m_error = u"zstd: "_s + QString::fromLatin1(ZSTD_getErrorName(more));
                    return Result::Corrupt;
                }
                m_ended = more == 0;
                if (!sink(out, qsizetype(buffer.pos)))
                    return Result::Stop;
            }
        }
        return Result::Ok;
    }

    bool finished() const override { return m_ended || !m_started; }

private:
    ZSTD_DStream *m_stream;
    bool m_started = false;
    bool m_ended = false;
};
#endif

} // namespace

QByteArray BodyDecoder::acceptEncoding()
{
    static const QByteArray list = [] {
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        QList<QByteArray> codings;
        if (info->features & CURL_VERSION_LIBZ)
            codings << "gzip"
                    << "deflate";
#ifdef VANTREL_HAVE_BROTLI
        if (info->features & CURL_VERSION_BROTLI)
            codings << "br";
#endif
#ifdef VANTREL_HAVE_ZSTD
        if (info->features & CURL_VERSION_ZSTD)
            codings << "zstd";
#endif
        return codings.join(", ");
    }();
    return list;
}

bool BodyDecoder::offered(const QByteArray &coding)
{
    const QByteArray name = coding == "x-gzip" ? QByteArray("gzip") : coding;
    const QByteArrayList list = acceptEncoding().split(',');
    return std::any_of(list.cbegin(), list.cend(),
            [&name](const QByteArray &item) { return item.trimmed() == name; });
}

std::unique_ptr<BodyDecoder> BodyDecoder::create(const QByteArray &coding)
{
    if (!offered(coding))
        return nullptr;
    const QByteArray name = coding == "x-gzip" ? QByteArray("gzip") : coding;
    if (name == "gzip" || name == "deflate")
        return std::make_unique<ZlibDecoder>(name == "gzip");
#ifdef VANTREL_HAVE_BROTLI
    if (name == "br")
        return std::make_unique<BrotliDecoder>();
#endif
#ifdef VANTREL_HAVE_ZSTD
    if (name == "zstd")
        return std::make_unique<ZstdDecoder>();
#endif
    return nullptr;
}
