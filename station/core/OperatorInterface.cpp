/*
 * Gives the number of buttons, the answer at each position and the Escape answer of a message box,
 * from one constant table.
 */
#include "station/core/OperatorInterface.h"

namespace {

struct ButtonSet {
    MsgButtons buttons;
    int count;
    // Places from count on are filler: ButtonAnswer turns an index outside 0 to count - 1 into the
    // first button.
    MsgAnswer answers[3];
};

constexpr ButtonSet kSets[] = {
    {MsgButtons::OkOnly, 1, {MsgAnswer::Ok, MsgAnswer::Ok, MsgAnswer::Ok}},
    {MsgButtons::OkCancel, 2, {MsgAnswer::Ok, MsgAnswer::Cancel, MsgAnswer::Cancel}},
    {MsgButtons::AbortRetryIgnore, 3, {MsgAnswer::Abort, MsgAnswer::Retry, MsgAnswer::Ignore}},
    {MsgButtons::YesNoCancel, 3, {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel}},
    {MsgButtons::YesNo, 2, {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::No}},
    {MsgButtons::RetryCancel, 2, {MsgAnswer::Retry, MsgAnswer::Cancel, MsgAnswer::Cancel}},
};

const ButtonSet& setOf(MsgButtons b)
{
    for (const auto& s : kSets)
        if (s.buttons == b)
            return s;
    return kSets[0];
}

} // namespace

int ButtonCount(MsgButtons buttons)
{
    return setOf(buttons).count;
}

MsgAnswer ButtonAnswer(MsgButtons buttons, int index)
{
    const ButtonSet& s = setOf(buttons);
    if (index < 0 || index >= s.count)
        index = 0;
    return s.answers[index];
}

MsgAnswer EscapeAnswer(MsgButtons buttons)
{
    // The last place holds the Escape answer: YesNo has 2 buttons, so index 1 gives No.
    return ButtonAnswer(buttons, ButtonCount(buttons) - 1);
}
