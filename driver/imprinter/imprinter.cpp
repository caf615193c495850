/*
 * Drives an imprinter over an IoObject: status reads set the presence flags, and settings held in
 * the object are turned into typed blocks and sent. FindImprinter has to run first, since
 * CheckImprinterHead and InternalSetImprinterParameter do no transfer while byPresent is 0.
 * InternalSetImprinterParameter then sends everything the enabled items need, taking flags from
 * ControlFlags and positions from Positions. All sends go through SendBlock, and the motor calls
 * keep byMotorRunning so that repeated starts or stops send nothing.
 */
#include "imprinter/imprinter.h"

#include <cstring>

#include "imprinter/imprinter_clock.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

constexpr uint32_t kStatusFlagsByte = 7;
constexpr uint8_t kPresentBit = 0x01;
constexpr uint8_t kHeadBit = 0x02;
constexpr uint32_t kDateFormatShift = 4;

// Numbers of the information block, big-endian on the device.
constexpr uint32_t kInfoDwords[] = {3, 7, 11, 15, 19, 26, 30, 34, 38};
constexpr uint32_t kInfoWords[] = {23, 42, 44};

// Converts the listed fields in place and leaves the other bytes alone. The offsets are unaligned
// (3, 7, 23), hence memcpy instead of a pointer cast. Run it once per block read: on a
// little-endian host a second pass would swap the numbers back.
void ToHostOrder(uint8_t* info)
{
    for (uint32_t at : kInfoDwords) {
        const uint32_t v = GetBe32(info + at);
        std::memcpy(info + at, &v, sizeof(v));
    }
    for (uint32_t at : kInfoWords) {
        const uint16_t v = GetBe16(info + at);
        std::memcpy(info + at, &v, sizeof(v));
    }
}

}  // namespace

CImprinter::CImprinter(IoObject* io)
    : byPresent(0),
      byHeadPresent(0),
      byPrintingConfigured(0),
      byMotorRunning(0),
      byPrintingOn(0),
      byCounterOn(0),
      byImageOn(0),
      byDateOn(0),
      byDateFormat(0),
      byMultiPageOn(0),
      dwCounterStartValue(0),
      dwCounterLength(0),
      dwCounterYPosition(0),
      byCounterControl(0),
      dwImageYPosition(0),
      dwDateYPosition(0),
      pIoObject(io)
{
    std::memset(byStatus, 0, sizeof(byStatus));
    std::memset(&Information, 0, sizeof(Information));
}

CImprinter::~CImprinter() = default;

void CImprinter::ClearAllData()
{
    MultiPageBlock.clear();
    CounterBlock.clear();
    ImageBlock.clear();
    DateBlock.clear();
}

// Resets what is to be printed but keeps the presence flags and byMotorRunning, which describe the
// device; clearing the latter would make StopImprinterMotor return without sending.
void CImprinter::ClearSettings()
{
    byPrintingOn = 0;
    byCounterOn = 0;
    byImageOn = 0;
    byDateOn = 0;
    byDateFormat = 0;
    byMultiPageOn = 0;
    dwCounterStartValue = 0;
    dwCounterLength = 0;
    dwCounterYPosition = 0;
    byCounterControl = 0;
    dwImageYPosition = 0;
    dwDateYPosition = 0;
    ClearAllData();
}

// An empty block counts as a failed allocation: the status word is set and nothing is sent.
// Callers with optional blocks therefore test for empty before calling.
bool CImprinter::SendBlock(const KsImprinterBlock& block, uint16_t dataType)
{
    if (block.empty()) {
        pIoObject->SetStatusWord(KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED));
        return false;
    }
    return pIoObject->Send(block.data(), uint32_t(block.size()), dataType);
}

bool CImprinter::ReadStatus()
{
    return pIoObject->Read(byStatus, KS_IMPRINTER_STATUS_SIZE, KS_IMPRINTER_STATUS_TYPE);
}

// The result tells whether the status could be read, not whether an imprinter is there; that
// answer is in byPresent, which a failed read sets to 0.
bool CImprinter::FindImprinter()
{
    DbgPrintf(1, "=>FindImprinter()");
    const bool ok = ReadStatus();
    byPresent = ok ? (byStatus[kStatusFlagsByte] & kPresentBit) : 0;
    DbgPrintf(1, "ImprinterStatus = %d", byPresent);
    DbgPrintf(1, "<=FindImprinter ret=%d", ok ? 1 : 0);
    return ok;
}

bool CImprinter::CheckImprinterHead()
{
    DbgPrintf(1, "=>CheckImprinterHead()");
    bool ok = true;
    // Without an imprinter there is no head to ask about, so this succeeds with no transfer. A
    // failed read leaves byHeadPresent at its earlier value.
    if (!byPresent) {
        byHeadPresent = 0;
    } else if ((ok = ReadStatus())) {
        byHeadPresent = (byStatus[kStatusFlagsByte] & kHeadBit) != 0 ? 1 : 0;
    }
    DbgPrintf(1, "ImprinterHeadStatus = %i", byHeadPresent);
    DbgPrintf(1, "<=CheckImprinterHead ret=%d", ok ? 1 : 0);
    return ok;
}

bool CImprinter::EnableImprinterHead()
{
    DbgPrintf(1, "=>EnableImprinterHead()");
    const bool ok = SendBlock(HeadBlock(true), KS_IMPRINTER_HEAD_TYPE);
    if (!ok)
        DbgPrintf(1, "send enable imprinter head failure");
    DbgPrintf(1, "<=EnableImprinterHead ret=%d", ok ? 1 : 0);
    return ok;
}

bool CImprinter::DisableImprinterHead()
{
    DbgPrintf(1, "=>DisableImprinterHead()");
    const bool ok = SendBlock(HeadBlock(false), KS_IMPRINTER_HEAD_TYPE);
    if (!ok)
        DbgPrintf(1, "send disable imprinter head failure");
    DbgPrintf(1, "<=DisableImprinterHead ret=%d", ok ? 1 : 0);
    return ok;
}

bool CImprinter::StartImprinterMotor(bool prefire)
{
    // A running motor is left alone, so the prefire choice counts only for the call that starts
    // it.
    if (byMotorRunning)
        return true;
    DbgPrintf(1, "=>StartImprinterMotor -- Prefire = %d", prefire ? 1 : 0);
    const bool ok = SendBlock(MotorBlock(prefire ? KS_MOTOR_START_PREFIRE : KS_MOTOR_START), KS_IMPRINTER_MOTOR_TYPE);
    byMotorRunning = ok ? 1 : 0;
    if (!ok)
        DbgPrintf(1, "send start imprinter motor failure!!");
    DbgPrintf(1, "<=StartImprinterMotor ret=%d", ok ? 1 : 0);
    return ok;
}

bool CImprinter::StopImprinterMotor(bool check)
{
    if (!byMotorRunning)
        return true;
    DbgPrintf(1, "=>StopImprinterMotor -- NeedCheck = %d", check ? 1 : 0);
    const bool ok = SendBlock(MotorBlock(check ? KS_MOTOR_STOP_CHECK : KS_MOTOR_STOP), KS_IMPRINTER_MOTOR_TYPE);
    // Cleared whether or not the send worked, so another stop sends nothing and the next start
    // sends its command again.
    byMotorRunning = 0;
    if (!ok)
        DbgPrintf(1, "send stop imprinter motor failure");
    DbgPrintf(1, "<=StopImprinterMotor ret=%d", ok ? 1 : 0);
    return ok;
}

// Reads into a local buffer first, so that a failed read changes neither Information nor the
// caller's copy. With a null out, only Information is refreshed.
bool CImprinter::GetImprinterInfo(KS_Imprinter_Info_VER1* out)
{
    DbgPrintf(1, "=>GetImprinterInfo()");
    uint8_t info[KS_IMPRINTER_INFO_SIZE] = {};
    const bool ok = pIoObject->Read(info, KS_IMPRINTER_INFO_SIZE, KS_IMPRINTER_INFO_TYPE);
    if (ok) {
        ToHostOrder(info);
        std::memcpy(Information.byData, info, sizeof(info));
        if (out != nullptr)
            *out = Information;
    }
    DbgPrintf(1, "<=GetImprinterInfo ret=%d", ok ? 1 : 0);
    return ok;
}

uint8_t CImprinter::ControlFlags() const
{
    uint8_t flags = 0;
    if (byImageOn)
        flags |= KS_PRINT_IMAGE_FLAG;
    if (byCounterOn)
        flags |= KS_PRINT_COUNTER_FLAGS;
    // The date format shares the byte with the flags, from bit 4 up: format 2 adds 0x20. Bits of a
    // format above 15 are cut off by the cast.
    if (byDateOn)
        flags |= uint8_t(KS_PRINT_DATE_FLAG | (byDateFormat << kDateFormatShift));
    return flags;
}

// Fields of items that are off stay zero, so values left from earlier settings do not reach the
// device.
KsImprinterPositions CImprinter::Positions() const
{
    KsImprinterPositions p = {};
    if (byCounterOn) {
        p.dwCounterStart = dwCounterStartValue;
        p.dwCounterLength = dwCounterLength;
        p.dwCounterY = dwCounterYPosition;
        p.byCounterControl = byCounterControl;
    }
    if (byImageOn)
        p.dwImageY = dwImageYPosition;
    if (byDateOn)
        p.dwDateY = dwDateYPosition;
    return p;
}

bool CImprinter::InternalSetImprinterParameter()
{
    DbgPrintf(1, "=>InternalSetImprinterParameter()");
    bool ok = true;
    if (!byPresent) {
        // Nothing to tell a device without an imprinter.
    } else if (!byPrintingOn) {
        // Printing off is still sent, as a control block without flags.
        ok = SendBlock(ControlBlock(0), KS_IMPRINTER_CONTROL_TYPE);
    } else {
        // Every block is tried; any failure fails the whole.
        ok = SendBlock(DateTimeBlock(ImprinterLocalTime()), KS_IMPRINTER_DATE_TIME_TYPE) && ok;
        // The multi-page block goes out under the same type as the plain control block and takes
        // its place. One no longer than its header has no content, so the plain block is sent
        // then.
        if (byMultiPageOn && MultiPageBlock.size() > KS_IMPRINTER_HEADER_SIZE)
            ok = SendBlock(MultiPageBlock, KS_IMPRINTER_CONTROL_TYPE) && ok;
        else
            ok = SendBlock(ControlBlock(ControlFlags()), KS_IMPRINTER_CONTROL_TYPE) && ok;
        // The date needs the counter block too, even when the counter itself is off.
        if ((byCounterOn || byDateOn) && !CounterBlock.empty())
            ok = SendBlock(CounterBlock, KS_IMPRINTER_COUNTER_TYPE) && ok;
        if (byImageOn && !ImageBlock.empty())
            ok = SendBlock(ImageBlock, KS_IMPRINTER_IMAGE_TYPE) && ok;
        if (byDateOn && !DateBlock.empty())
            ok = SendBlock(DateBlock, KS_IMPRINTER_DATE_TYPE) && ok;
        // As with the sends above, the call stands left of "&& ok"; the other way round, an
        // earlier failure would skip it.
        ok = SendBlock(ParameterBlock(Positions()), KS_IMPRINTER_PARAMETER_TYPE) && ok;
    }
    DbgPrintf(1, "<=InternalSetImprinterParameter ret=%d", ok ? 1 : 0);
    return ok;
}
