/*
 * Serves state requests on its own thread. Execute opens both mailboxes there, then each round
 * waits up to 0.1 s for a request and answers it with one encoded copy of GSM. The destructor ends
 * and joins the thread, because the loop works on this object's members.
 */
#include "gripper/process/InterfaceThread.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"

#include <array>

namespace gripper {

T_Thread_Grevon_Interface::T_Thread_Grevon_Interface(bool& ok, const std::string& name) : T_Thread_Worker(ok, name)
{
    if (!ok)
        GlobalError("Report-Funktion : T_Thread_Grevon_Interface");
    SetName(ThreadName);
}

T_Thread_Grevon_Interface::~T_Thread_Grevon_Interface()
{
    // The thread uses this object's mailboxes to its end.
    Terminate();
    WaitFor();
}

bool T_Thread_Grevon_Interface::AssignedObjects()
{
    if (!Cmd)
        Error("T_Thread_Grevon_Interface.AssignedObjects : Cmd");
    if (!Msg)
        Error("T_Thread_Grevon_Interface.AssignedObjects : Msg");
    return Cmd && Msg;
}

bool T_Thread_Grevon_Interface::Open_Mailboxes()
{
    // Both results are taken before they are combined, so a failed Cmd does not keep Msg from
    // being opened.
    const bool cmd = TryOpen_ProcessMB(Cmd, TaskRequestMBName, TaskRequestSlots, TaskRequestSize, Name);
    const bool msg = TryOpen_ProcessMB(Msg, TaskStateMBName, TaskStateSlots, static_cast<std::int32_t>(T_GSM::Size),
                                       Name);
    return cmd && msg;
}

bool T_Thread_Grevon_Interface::Close_Mailboxes()
{
    Free_ProcessMB(Cmd, "T_Thread_Grevon_Interface");
    return Free_ProcessMB(Msg, "T_Thread_Grevon_Interface");
}

void T_Thread_Grevon_Interface::Execute()
{
    Init_Thread();
    Open_Mailboxes();
    Trace("Thread_Grevon_Interface started ...");
    while (!Terminated()) {
        // AssignedObjects is asked first, so a missing mailbox is reported on each idle round,
        // even while Enabled is false.
        if (!(AssignedObjects() && Enabled)) {
            Delay(IdleDelay);
            continue;
        }
        // The 0.1 s wait for a request paces the loop.
        std::array<std::uint8_t, TaskRequestSize> request{};
        bool ok = false;
        std::int32_t length = 0;
        Cmd->GetTimed(request.data(), TaskRequestSize, 0.1f, ok, length);
        if (!ok)
            continue;
        const T_GSM::Bytes GSMcopy = GSM.Copy().Encode();
        // The wait ends after 0.01 s. With no room by then the reply is dropped and reported, and
        // the loop goes on to the next request.
        Msg->PutTimed(GSMcopy.data(), static_cast<std::int32_t>(GSMcopy.size()), 0.01f, ok);
        if (!ok)
            Error("T_Thread_Grevon_Interface.Execute : Msg.PutTimed(@GSMcopy,...");
    }
}

} // namespace gripper
