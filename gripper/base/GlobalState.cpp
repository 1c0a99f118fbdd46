/*
 * Copies the shared atomics field by field into a plain T_GSM and zeroes them the same way, so a
 * field added to the record needs a line in both functions or it is missed.
 */
#include "gripper/base/GlobalState.h"

namespace gripper {

T_GlobalStateRecord GSM;

T_GSM T_GlobalStateRecord::Copy() const
{
    T_GSM g;
    g.State = State.load();
    g.Step = Step.load();
    g.Referenced = Referenced.load();
    g.ErrorSinceRef = ErrorSinceRef.load();
    g.Acquired = Acquired.load();
    g.CommOK = CommOK.load();
    g.COMM_CycleCount = COMM_CycleCount.load();
    g.Send_CommError = Send_CommError.load();
    g.Recv_CommError = Recv_CommError.load();
    return g;
}

void T_GlobalStateRecord::Zero()
{
    State = 0;
    Step = 0;
    Referenced = 0;
    ErrorSinceRef = 0;
    Acquired = 0;
    CommOK = 0;
    COMM_CycleCount = 0;
    Send_CommError = 0;
    Recv_CommError = 0;
}

} // namespace gripper
