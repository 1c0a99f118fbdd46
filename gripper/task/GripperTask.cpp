#include "gripper/task/GripperTask.h"

#include "gripper/base/Utilities.h"

#include <cmath>
#include <stdexcept>

namespace gripper {

namespace {

// A measured or commanded value as a whole number, halves to even. A value that has no
// whole number (not a number, or beyond 64 bits) throws, as the original conversion does.
std::string Rounded(double value)
{
    const double r = std::nearbyint(value);
    if (!std::isfinite(r) || std::fabs(r) >= 9.2e18)
        throw std::range_error("no whole number for " + std::to_string(value));
    return std::to_string(static_cast<std::int64_t>(r));
}

} // namespace

T_Grevon_GripperTask::T_Grevon_GripperTask(bool& ok, const std::string& name) : T_BasicThreadMB(ok, name)
{
    // The task works without its own reports; their loss is told once.
    if (!ok)
        GlobalError("Report-Funktionen : T_Grevon_GripperTask");
    Set_TaskState(GripperOp::INIT);
}

bool T_Grevon_GripperTask::Assign_Mailboxes(T_Mailbox* taskCmd, T_Mailbox* taskMsg, T_Mailbox* commCmd,
                                            T_Mailbox* commMsg)
{
    TaskCmd = taskCmd;
    TaskMsg = taskMsg;
    CommCmd = commCmd;
    CommMsg = commMsg;
    return TaskCmd && TaskMsg && CommCmd && CommMsg;
}

void T_Grevon_GripperTask::DropOverlap(T_Mailbox* mailbox, const std::string& direction,
                                       const std::string& mailboxName)
{
    const std::int32_t waiting = mailbox ? mailbox->Messages() : 0;
    if (waiting <= 0)
        return;
    // Both directions write the same three lines; the second and third name Send_TaskMsg
    // and TaskCmd either way.
    Error("====> OVERLAPPING COMMUNICATION from " + direction);
    Error("T_Grevon_GripperTask.Send_TaskMsg : " + mailboxName + ".Messages=" + std::to_string(waiting));
    mailbox->Clear();
    Error("  Mailbox TaskCmd Cleared");
}

bool T_Grevon_GripperTask::Recv_TaskCmd(T_Gripper_Operation& rec)
{
    if (!TaskCmd)
        return false;
    // A shorter message leaves the rest zero, never the bytes of an earlier command.
    T_Gripper_Operation::Bytes bytes{};
    bool ok = false;
    std::int32_t length = 0;
    TaskCmd->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok, length);
    if (!ok)
        return false;

    // A reply still waiting: the host has not read it and never will.
    DropOverlap(TaskMsg, "GRIPPER to HOST", "MB_TaskMsg");

    rec = T_Gripper_Operation::Decode(bytes);
    const std::span<const std::uint8_t, T_Gripper_Operation::Size> all(bytes);
    const struct {
        const char* name;
        std::size_t offset;
        T_PackList& decoded;
        std::int32_t used;
    } lists[] = {{"Pack_List", T_Gripper_Operation::OffPackList, rec.Pack_List, rec.Pack_List.Nactive},
                 {"Packs_OnGripper", T_Gripper_Operation::OffPacksOnGripper, rec.Packs_OnGripper,
                  rec.Packs_OnGripper.Nactive}};
    for (const auto& list : lists) {
        const std::int32_t raw =
            T_PackList::RawNactive(all.subspan(list.offset).first<T_PackList::Size>());
        if (raw == list.used)
            continue;
        if (raw > T_PackList::MaxPacks) {
            // Kept as sent: the data check of every pack operation refuses it, rather than
            // moving five packs of a list the host meant to be longer.
            list.decoded.Nactive = raw;
            Error("T_Grevon_GripperTask.Recv_TaskCmd : " + std::string(list.name) + ".Nactive=" +
                  std::to_string(raw) + " out of 0..5");
        } else {
            Error("T_Grevon_GripperTask.Recv_TaskCmd : " + std::string(list.name) + ".Nactive=" +
                  std::to_string(raw) + " out of 0..5, " + std::to_string(list.used) + " used");
        }
    }

    try {
        Trace("");
        Trace(">>>> NEW CMD------------------");
        Trace("  OpCode : " + std::to_string(rec.OpCode));
        Trace("  Status : " + std::to_string(rec.Status));
        Trace("");
        Report_PackList(rec.Pack_List, "Pack_List");
        Report_PackList(rec.Packs_OnGripper, "Packs_OnGripper");
        Trace("");
        Trace("  FingerPos   : " + Rounded(rec.FingerPos));
        Trace("  FingerWidth : " + Rounded(rec.FingerWidth));
        Trace(">>>> -------------------------");
        Trace("");
    } catch (const std::exception&) {
        Error("Exception in T_Grevon_GripperTask.Recv_TaskCmd");
        return false;
    }
    return true;
}

bool T_Grevon_GripperTask::Send_TaskMsg(const T_Gripper_Operation& rec)
{
    if (!TaskMsg)
        return false;
    // Commands sent while the operation ran are never executed.
    DropOverlap(TaskCmd, "HOST to GRIPPER", "MB_TaskCmd");

    const auto bytes = rec.Encode();
    bool ok = false;
    TaskMsg->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
    if (!ok) {
        Error("T_Grevon_GripperTask.Send_TaskMsg : MB_TaskMsg.PutTimed : Opcode=" + std::to_string(rec.OpCode) +
              "  Status=" + std::to_string(rec.Status));
        return false;
    }
    Trace("");
    Trace("<<<< GRIPPER MSG--------------");
    Trace("  OpCode : " + std::to_string(rec.OpCode));
    Trace("  Status : " + std::to_string(rec.Status));
    if (iOperation == GripperOp::IDENTIFY_P) {
        const T_Pack& measured = rec.Packs_OnGripper.Packs[0];
        Trace("  Width   : " + FloatToText3(measured.Width));
        Trace("  Length  : " + FloatToText3(measured.Length));
    }
    Trace("<<<< -------------------------");
    Trace("");
    return true;
}

bool T_Grevon_GripperTask::Report_PackList(const T_PackList& list, const std::string& name)
{
    try {
        Trace("  " + name + ".Nactive : " + std::to_string(list.Nactive));
        for (std::size_t k = 0; k < list.Packs.size(); ++k) {
            const T_Pack& pack = list.Packs[k];
            const std::string label = "    [" + std::to_string(k + 1) + "]";
            Trace(label + ".Barcode : " + pack.Barcode.Text());
            Trace(label + ".Width   [mm] : " + Rounded(pack.Width));
            Trace(label + ".Height  [mm] : " + Rounded(pack.Height));
            Trace(label + ".Length  [mm] : " + Rounded(pack.Length));
            Trace(label + ".Weight  [g]  : " + Rounded(pack.Weight));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace gripper
