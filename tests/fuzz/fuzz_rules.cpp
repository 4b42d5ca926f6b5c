// libFuzzer target: a hostile header block through the reply's rules. Whatever it says,
// the verdict is whole: a fault names its reason, and what keeps the rules frames the
// body sanely.
#include "Require.h"
#include "curl/ReplyRules.h"

#include <QByteArray>

#include <cstdint>

namespace {

bool offered(const QByteArray &coding)
{
    return coding == "gzip" || coding == "deflate";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray block(reinterpret_cast<const char *>(data), qsizetype(size));
    constexpr qint64 limit = 1024 * 1024;
    const ReplyRules::Verdict v = ReplyRules::checkBlock(block, &offered, limit);
    if (v.kind == Outcome::Kind::BrokenReply || v.kind == Outcome::Kind::TooLarge) {
        require(v.reason != Outcome::Reason::None, "a fault without its reason");
        return 0;
    }
    if (v.kind != Outcome::Kind::None)
        return 0;
    require(v.frameLength <= limit, "a body framed past the limit");
    require(v.contentCodings.size() <= ReplyRules::kMaxCodings, "more codings than allowed");
    for (const QByteArray &coding : v.contentCodings)
        require(offered(coding), "a coding that cannot be undone");
    require(v.transferCoding.isEmpty() || offered(v.transferCoding),
            "a transfer coding that cannot be undone");
    return 0;
}
