// Plausibility of a host command before a pack operation moves anything: at least one
// pack, and a clamp opening at least 4 mm wider than the widest pack (the clamps must open
// round the packs without pressing them: the station asks for 5 mm more when it stores on
// a shelf and 4 to 8 mm more when it puts into a chute).

#include "gripper/task/GripperTask.h"

#include <algorithm>
#include <cmath>

namespace gripper {

namespace {

constexpr float kClampMargin = 4.0f; // mm

// The clamp opening exceeds the widest listed pack by the margin or more; numbers that are
// not finite never pass. Otherwise the error line.
bool FitsOpening(T_Grevon_GripperTask& task, const T_Gripper_Operation& rec, const std::string& errorLine)
{
    float maxWidth = 0;
    float maxLength = 0;
    float sumLength = 0;
    T_Grevon_GripperTask::Get_PackList_Dimensions(rec, maxWidth, maxLength, sumLength);
    const bool fits = std::isfinite(maxWidth) && std::isfinite(rec.FingerWidth) &&
                      maxWidth + kClampMargin <= rec.FingerWidth;
    if (!fits)
        task.Error(errorLine);
    return fits;
}

} // namespace

bool T_Grevon_GripperTask::Get_PackList_Dimensions(const T_Gripper_Operation& rec, float& maxWidth, float& maxLength,
                                                   float& sumLength)
{
    maxWidth = 0;
    maxLength = 0;
    sumLength = 0;
    bool any = false;
    const std::int32_t packs = std::clamp(rec.Pack_List.Nactive, 0, T_PackList::MaxPacks);
    for (std::int32_t k = 0; k < packs; ++k) {
        const T_Pack& p = rec.Pack_List.Packs[static_cast<std::size_t>(k)];
        any = true;
        if (std::isnan(p.Width) || p.Width > maxWidth)
            maxWidth = p.Width;
        if (std::isnan(p.Length) || p.Length > maxLength)
            maxLength = p.Length;
        sumLength += p.Length;
    }
    return any;
}

bool T_Grevon_GripperTask::CHECK_DATA_Plausibility(const T_Gripper_Operation& rec)
{
    const bool packs = rec.Pack_List.Nactive > 0;
    if (!packs)
        Error("CHECK_DATA_Plausibility : GripperCmd.Pack_List.Nactive >! 0");
    // A list holds five packs: a larger count would make the load and width computations
    // of the pack operations read beyond it.
    const bool listFits = rec.Pack_List.Nactive <= T_PackList::MaxPacks;
    if (!listFits)
        Error("CHECK_DATA_Plausibility : GripperCmd.Pack_List.Nactive <! " + std::to_string(T_PackList::MaxPacks));
    const bool beltFits = rec.Packs_OnGripper.Nactive <= T_PackList::MaxPacks;
    if (!beltFits)
        Error("CHECK_DATA_Plausibility : GripperCmd.Packs_OnGripper.Nactive <! " +
              std::to_string(T_PackList::MaxPacks));
    const bool fits = FitsOpening(*this, rec, "CHECK_DATA_Plausibility : TaskCmdRec.FingerWidth >! Max_PackWidth + 4");
    return packs && listFits && beltFits && fits;
}

bool T_Grevon_GripperTask::CHECK_DATA_PlausibilityRec(const T_Gripper_Operation& rec)
{
    if (rec.Pack_List.Nactive == 0)
        return true;
    return FitsOpening(*this, rec, "CHECK_DATA_Plausibility : Rec.FingerWidth >! Max_PackWidth + 4");
}

} // namespace gripper
