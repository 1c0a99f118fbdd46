#ifndef BRELITH_TML_LIB_H
#define BRELITH_TML_LIB_H

/*
 * TML_lib: the motion library through which the gripper program reaches its five drives.
 *
 * One channel at a time. Calls that name no axis address the axis chosen by TS_SelectAxis,
 * or every drive after TS_SelectBroadcast. Every call that can fail returns false (or a
 * negative number); TS_GetLastErrorText then says why. The last error is kept per thread.
 *
 * Drive memory is addressed in 16-bit words; 32-bit values lie low word first.
 */

#include <stdbool.h>
#include <stdint.h>

/* Channel types of TS_OpenChannel. */
#define TML_CHANNEL_RS232 0
#define TML_CHANNEL_XPORT_IP 16

/* Register selectors of TS_ReadStatus. */
#define TML_REG_SRL 3
#define TML_REG_SRH 4
#define TML_REG_MER 5

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the link: device "COM<n>" (RS-232) or an address text (XPORT IP). Returns a channel
   handle >= 0, or -1. */
int TS_OpenChannel(const char* deviceName, uint8_t channelType, uint8_t hostId, uint32_t baudRate);

/* Closes the channel with this handle, or the open one for -1. */
bool TS_CloseChannel(int channel);

/* Registers an axis setup archive. Returns its setup index >= 0, or -1. */
int TS_LoadSetup(const char* setupPath);

/* Declares drive axisId (1..5) with a loaded setup. */
bool TS_SetupAxis(uint8_t axisId, int setupIndex);

/* Later calls address this drive. */
bool TS_SelectAxis(uint8_t axisId);

/* Prepares broadcast to every drive with the given setup. */
bool TS_SetupBroadcast(int setupIndex);

/* Later calls address every drive. */
bool TS_SelectBroadcast(void);

/* Resets the addressed drives; they restart and do not answer while they start. */
bool TS_Reset(void);

/* Runs motion-language statements on the addressed drives: "reset;", "END;", "AXISOFF;",
   "DINT;" (several may follow one another). */
bool TS_Execute(const char* programText);

/* Reads or writes wordCount words of drive memory from address on. Reads need one drive. */
bool TS_GetBuffer(uint16_t address, uint16_t* words, int wordCount);
bool TS_SetBuffer(uint16_t address, const uint16_t* words, int wordCount);

/* Reads one status register (TML_REG_SRL, TML_REG_SRH, TML_REG_MER) of the selected drive. */
bool TS_ReadStatus(int selector, uint16_t* value);

/* Reads the selected drive's input word. Limit switches are active low: bit 13 clear = LSP
   active, bit 14 clear = LSM active. */
bool TS_GetMultipleInputs(const char* variableName, uint16_t* value);

/* Sets the actual position of the addressed drives, in counts. */
bool TS_SetPosition(int32_t counts);

/* Makes the addressed drives' target position their actual position. */
bool TS_SetTargetPositionToActual(void);

/* Loads the software image in this file into the selected drive, which then restarts. */
bool TS_DownloadSwFile(const char* imagePath);

/* Text of the calling thread's last failure. */
const char* TS_GetLastErrorText(void);

#ifdef __cplusplus
}
#endif

#endif
