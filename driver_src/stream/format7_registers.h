// Programming the camera's current video mode and its Format_7 geometry: ISO channel and speed,
// format, mode and rate, colour coding, image size and position, and the VALUE_SETTING latch;
// and the frame interval a Format_7 mode reports for a packet size.
//
// Each operation takes Format7Mutex for its whole register sequence (the mutex is recursive, so
// the composite operations nest).
#pragma once

#include "driver_src/device/device_extension.h"

// Holds the device's Format7Mutex for a scope.
class Format7Guard {
public:
    explicit Format7Guard(DeviceExtension* device) : mutex_(&device->Format7Mutex) { AcquireMutex(mutex_); }
    ~Format7Guard() { ReleaseMutex(mutex_); }
    Format7Guard(const Format7Guard&) = delete;
    Format7Guard& operator=(const Format7Guard&) = delete;

private:
    KMUTEX* mutex_;
};

// The ISO_CHANNEL / ISO_SPEED word for a bus speed flag (SPEED_FLAGS_*): the legacy layout below
// S800 (4-bit channel), the 1394b layout at S800 (6-bit channel), 0 for an unknown speed. A channel
// of -1 (none allocated) masks to the highest channel the field holds.
ULONG IsoChannelSpeedWord(LONG channel, ULONG speed);
NTSTATUS WriteIsoChannelSpeed(DeviceExtension* device, LONG channel, ULONG speed);

// CUR_V_FORMAT, then CUR_V_MODE, then (not for Format_7) CUR_V_FRM_RATE; the first failure ends it.
NTSTATUS WriteVideoModeRegisters(DeviceExtension* device, ULONG format, ULONG mode, ULONG rateCode);

// Places a width x height image of `mode` on the sensor: centred, or at the requested offsets as
// far as the sensor allows, in sensor pixels (the image scaled by the mode's binning factor).
// Records the position in CurrentLeft/CurrentTop and writes IMAGE_POSITION.
NTSTATUS WriteImagePosition(DeviceExtension* device, const ModeEntry& mode, ULONG width, ULONG height);

// ISO channel and speed, format and mode, colour coding, image size and position.
NTSTATUS ProgramFormat7Geometry(DeviceExtension* device, const ModeEntry& mode, ULONG width, ULONG height);

// Latches the programmed settings with VALUE_SETTING and waits for Setting_1 to clear (at most
// kValueSettingReads reads, then STATUS_IO_TIMEOUT). `errorFlag1` receives ErrorFlag_1.
inline constexpr ULONG kValueSettingReads = 1000;
NTSTATUS LatchFormat7Settings(DeviceExtension* device, const ModeEntry& mode, bool* errorFlag1);

// The frame interval (100 ns) of the packet size just accepted: FRAME_INTERVAL_INQ read as seconds
// or, on cameras that keep frames per second there, as a rate; the packet count times one bus cycle
// when the register fails, reads 0, or holds a value that is no usable interval.
LONGLONG Format7FrameInterval(DeviceExtension* device, const ModeEntry& mode, ULONG totalBytes,
                              ULONG bytesPerPacket);
// The interval a FRAME_INTERVAL_INQ word stands for (seconds, or frames per second when
// `holdsRate`), computed in single precision and truncated; false for 0 and for anything that is no
// interval of 1 to 2^31 - 1 units.
bool IntervalFromFrameIntervalRegister(ULONG bits, bool holdsRate, LONGLONG* interval);

// The binning factor of a mode: 2 and 4 for modes 1 and 2 of the binning family, otherwise 1.
ULONG BinningFactorOfMode(const DeviceExtension* device, const ModeEntry& mode);
