#include "ReplyNote.h"

#include "LaunchOptions.h"
#include "RequestCycle.h"

using namespace Qt::StringLiterals;

ReplyNote replyNote(const Outcome &outcome, bool anyPair)
{
    ReplyNote note;
    if (!anyPair) {
        note.exitStatus = ExitNoPairs;
        note.text = u"応答に key=value の組がありませんでした（HTTP %1、本文 %2 バイト）\n"_s.arg(
                QString::number(outcome.httpStatus), QString::number(outcome.bodyBytes));
    }
    if (outcome.bodyBytes > RequestCycle::kChunkSize) {
        note.text += u"本文 %1 バイトのうち、最初の %2 バイトだけを読みました。"
                     "組がその境目で切れている場合があります。\n"_s.arg(
                             QString::number(outcome.bodyBytes),
                             QString::number(RequestCycle::kChunkSize));
    }
    return note;
}
