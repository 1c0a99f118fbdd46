// The C entry points of TML_lib over the simulated drives.

#include "platform/tml/TML_lib.h"

#include "platform/tml/DriveSimulation.h"

#include <string>

using platform::tml::currentSimulation;
using platform::tml::DriveSimulation;

namespace {

// Empty until the thread's first failure. Successful calls do not clear it, so the text means
// something only right after a call that failed.
thread_local std::string lastError;

// A call that travels over the link to the drives: it takes the link's time (or the time the
// test holds such calls), then runs.
template <class Result, class F>
Result overLink(platform::tml::Call call, F&& f)
{
    // The simulation is looked up once, so the delay and the call act on the same one even if
    // another is attached during the wait.
    const auto simulation = currentSimulation();
    // The time passes before f runs: a read returns the drives as they stand after the delay, and
    // a command takes effect then.
    simulation->linkDelay(call);
    std::string error;
    const Result result = f(*simulation, error);
    // The text decides, not the result: when the simulation leaves error empty, the previous text
    // stays.
    if (!error.empty())
        lastError = error;
    return result;
}

// A call that the library answers by itself.
template <class Result, class F>
Result local(F&& f)
{
    // There is no linkDelay here, so these calls take no link time, and holds set for their kinds
    // are not applied by this path.
    std::string error;
    const Result result = f(*currentSimulation(), error);
    if (!error.empty())
        lastError = error;
    return result;
}

} // namespace

extern "C" {

int TS_OpenChannel(const char* deviceName, uint8_t channelType, uint8_t /*hostId*/, uint32_t /*baudRate*/)
{
    // Host id and baud rate are accepted for the interface but have no effect; device name and
    // channel type alone reach the simulation.
    return local<int>([&](DriveSimulation& s, std::string& e) { return s.openChannel(deviceName, channelType, e); });
}

bool TS_CloseChannel(int channel)
{
    return local<bool>([&](DriveSimulation& s, std::string& e) { return s.closeChannel(channel, e); });
}

int TS_LoadSetup(const char* setupPath)
{
    return local<int>([&](DriveSimulation& s, std::string& e) { return s.loadSetup(setupPath, e); });
}

bool TS_SetupAxis(uint8_t axisId, int setupIndex)
{
    return local<bool>([&](DriveSimulation& s, std::string& e) { return s.setupAxis(axisId, setupIndex, e); });
}

bool TS_SelectAxis(uint8_t axisId)
{
    return local<bool>([&](DriveSimulation& s, std::string& e) { return s.selectAxis(axisId, e); });
}

bool TS_SetupBroadcast(int setupIndex)
{
    return local<bool>([&](DriveSimulation& s, std::string& e) { return s.setupBroadcast(setupIndex, e); });
}

bool TS_SelectBroadcast(void)
{
    return local<bool>([&](DriveSimulation& s, std::string& e) { return s.selectBroadcast(e); });
}

bool TS_Reset(void)
{
    // The Call value tells linkDelay which holds apply, so it has to name the same operation as
    // the lambda runs. A new entry point that travels over the link needs its own matching pair.
    return overLink<bool>(platform::tml::Call::Reset, [&](DriveSimulation& s, std::string& e) { return s.reset(e); });
}

bool TS_Execute(const char* programText)
{
    return overLink<bool>(platform::tml::Call::Execute, [&](DriveSimulation& s, std::string& e) { return s.execute(programText, e); });
}

bool TS_GetBuffer(uint16_t address, uint16_t* words, int wordCount)
{
    // The link is charged once per call, whatever wordCount is. Reading two words together
    // therefore takes less clock time than two calls, and gives the drives no delay in between to
    // move on.
    return overLink<bool>(platform::tml::Call::GetBuffer, [&](DriveSimulation& s, std::string& e) { return s.getBuffer(address, words, wordCount, e); });
}

bool TS_SetBuffer(uint16_t address, const uint16_t* words, int wordCount)
{
    return overLink<bool>(platform::tml::Call::SetBuffer, [&](DriveSimulation& s, std::string& e) { return s.setBuffer(address, words, wordCount, e); });
}

bool TS_ReadStatus(int selector, uint16_t* value)
{
    return overLink<bool>(platform::tml::Call::ReadStatus, [&](DriveSimulation& s, std::string& e) { return s.readStatus(selector, value, e); });
}

bool TS_GetMultipleInputs(const char* variableName, uint16_t* value)
{
    return overLink<bool>(platform::tml::Call::GetMultipleInputs, [&](DriveSimulation& s, std::string& e) { return s.getInputs(variableName, value, e); });
}

bool TS_SetPosition(int32_t counts)
{
    return overLink<bool>(platform::tml::Call::SetPosition, [&](DriveSimulation& s, std::string& e) { return s.setPosition(counts, e); });
}

bool TS_SetTargetPositionToActual(void)
{
    return overLink<bool>(platform::tml::Call::SetTargetPositionToActual, [&](DriveSimulation& s, std::string& e) { return s.setTargetToActual(e); });
}

bool TS_DownloadSwFile(const char* imagePath)
{
    return overLink<bool>(platform::tml::Call::DownloadSwFile, [&](DriveSimulation& s, std::string& e) { return s.download(imagePath, e); });
}

const char* TS_GetLastErrorText(void)
{
    // The pointer leads into the calling thread's own string. It is never null, but the thread's
    // next failure may overwrite or move the text, so a caller that wants to keep it must copy it
    // first.
    return lastError.c_str();
}

} // extern "C"
