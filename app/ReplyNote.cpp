/*
 * Builds the exit status and text from two independent tests, so one reply can earn both remarks.
 */
#include "ReplyNote.h"

#include "AppText.h"
#include "FailureText.h"
#include "LaunchOptions.h"
#include "RequestCycle.h"

using namespace Qt::StringLiterals;

ReplyNote replyNote(const Outcome &outcome, bool anyPair)
{
    ReplyNote note;
    if (!anyPair) {
        note.exitStatus = ExitNoPairs;
        note.text = AppText::Report::noPairs(outcome.httpStatus, outcome.bodyBytes) + u'\n'
                + InfoText::label(InfoText::Line::NextStep) + u": "_s
                + FailureText::noPairsNextStep() + u'\n';
    }
    // A cut body alone leaves the status at 0; one of exactly kChunkSize bytes gets no remark.
    if (outcome.bodyBytes > RequestCycle::kChunkSize) {
        note.text += AppText::Report::cutShort(outcome.bodyBytes, RequestCycle::kChunkSize);
    }
    return note;
}
