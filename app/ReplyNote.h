#pragma once

#include "Outcome.h"

#include <QString>

/// What the check says about a reply beyond the output the window would show. A reply with
/// no well-formed pair shows nothing, which a script must not take for a success; a body
/// longer than the part that is read may hold pairs that are cut or never shown.
struct ReplyNote
{
    int exitStatus = 0;
    QString text; ///< for standard error; empty when there is nothing to say
};

/// The note on a reply that arrived (@p outcome.ok), given whether its output holds at
/// least one pair.
ReplyNote replyNote(const Outcome &outcome, bool anyPair);
