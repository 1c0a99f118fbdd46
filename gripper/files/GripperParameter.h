#pragma once

// The gripper's machine constants (clamp home positions, light-barrier distance, offsets of
// the slot and identification operations), kept in Parameter/GripperParameter.XML.

#include "gripper/base/SharedRecord.h"

#include <QString>

#include <cstdint>

namespace gripper {

// Lengths in mm. Every field is 0 until the file is loaded.
struct T_Gripper_Parameter {
    std::int32_t G = 0; // kept and written back, read by no operation
    std::int32_t B = 0; // likewise
    double Clamp_Dist = 0;
    double HeadRoll_Dist = 0;
    double Finger_Length = 0;
    double C1_HomePos = 0;
    double C2_HomePos = 0;
    double C12_HomeOffset = 0;
    double CB_LightBarrier_Dist = 0;
    double CHECK_Prepare = 0;
    double CHECK_OpenVform = 0;
    double CHECK_Test = 0;
    double PUSH_Prepare = 0;
    double PUSH_OpenVform = 0;
    double PUSH_Test = 0;
    double IDENTIFY_Offset_Width = 0;
    double IDENTIFY_Offset_Height = 0;
    double IDENTIFY_Offset_Length = 0;
    // Derived, never in the file: (Finger_Length - CB_LightBarrier_Dist) x 0.5, set by a
    // complete load only.
    double Half_Finger_LB_Dist = 0;

    bool operator==(const T_Gripper_Parameter&) const = default;
};

// Written by the task (calibration) and the window, read by the task's operations and saved
// by the main thread: every access takes or gives a whole copy.
extern T_SharedRecord<T_Gripper_Parameter> Global_GripperPar_Values;

inline constexpr const char* GripperParameterFileName = "GripperParameter.XML";

// Loads and saves the parameter record. Failures come back as false with LastError() set;
// nothing is reported from here.
class T_Grevon_GripperPar {
public:
    // Loads <parameterFolder>/GripperParameter.XML into values. A missing file is written
    // from the values in memory; a file that exists but does not load is left as it is,
    // and LastError() says why, for the caller to report.
    explicit T_Grevon_GripperPar(const QString& parameterFolder,
                                 T_SharedRecord<T_Gripper_Parameter>& values = Global_GripperPar_Values);

    // Reads every element it finds. Missing or unreadable ones keep their value in memory
    // and make the result false; Half_Finger_LB_Dist is recomputed only when all loaded.
    [[nodiscard]] bool LoadFromXML(const QString& fileName);
    // Writes through a temporary file; false (and the old file left) when it cannot.
    [[nodiscard]] bool SaveToXML(const QString& fileName);

    const QString& FileName() const { return fileName_; }
    const QString& LastError() const { return lastError_; }

private:
    T_SharedRecord<T_Gripper_Parameter>& values_;
    QString fileName_;
    QString lastError_;
};

} // namespace gripper
