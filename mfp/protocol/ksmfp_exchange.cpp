// The packet exchange of KSMFP_Driver: command, command status, data phase,
// data status, repeated for the rest of a read that the device delivers in
// parts.
#include <cstring>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "os/debug.h"
#include "protocol/ksmfp_driver.h"
#include "usb/usb_io_file.h"

namespace {

using ksmfp::kStatusSize;

// The error texts share one form: the function, a newline, then the condition that failed. runPass
// and OutCommand2 hand them to KSMFP_THROW together with the code.
const char* const kCommandIdText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\nCommandStatus.ID!=VAZU";
const char* const kCommandCheckText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\nCommandStatus.CheckCode!=pCmd->CheckCode";
const char* const kCommandTypeBText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\n"
    "getStatusCodeType(CommandStatus.StatusCode)==STATUSCODE_TYPEB";
const char* const kMultiFeedText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\nCommandStatus.StatusCode==VAZU_MULTI_FEED";
// Thrown only when the device grants more than was asked. A smaller grant is legal and, for a
// read, leads to another pass.
const char* const kGrantText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\n"
    "CommandStatus.StatusCode!=VAZU_END_OF_PAGE && pCmd->DataSize!=CommandStatus.DataSize";
const char* const kDataIdText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\nDataStatus.ID!=VAZU";
const char* const kDataCheckText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\nDataStatus.CheckCode!=pCmd->CheckCode";
const char* const kDataTypeBText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\n"
    "getStatusCodeType(DataStatus.StatusCode)=STATUSCODE_TYPEB";
const char* const kNoBufferText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\npData==NULL";
const char* const kRetryText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\npCmd->ReTryCount>MAX_RETRY";
const char* const kTooLargeText =
    "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\npCmd->DataSize>MAX_DWORD";
const char* const kBusyText = "at KSMFP_Driver::OutCommand(KSMFP_Command *pCmd,BYTE *pData)\n!SeizeControl()";

// A device that keeps ending a pass early would otherwise be asked again for
// ever while the connection is held.
constexpr std::uint16_t kMaxRetries = 16;
constexpr std::uint8_t kStatusStatusId[4] = {'V', 'A', 'Z', 'U'};
constexpr std::uint32_t kTypeB = 1;

// Compares exactly four bytes, because the ID field fills its array and has no terminating zero.
bool hasStatusId(const KSMFP_Status& s) { return std::memcmp(s.ID, kStatusStatusId, 4) == 0; }

// Holds the connection for one exchange when the layer locks per exchange.
class ConnectionHold {
public:
    // When the connection cannot be seized the constructor throws, so the destructor never runs
    // and does not release a connection that was not obtained.
    ConnectionHold(USBIOFile* io, bool active) : m_io(io), m_active(active) {
        if (m_active && !m_io->SeizeControl()) KSMFP_THROW(ksmfp::kDriverBusy, kBusyText);
    }
    // Runs on the error paths too, so an exception out of runPass still gives the connection back.
    ~ConnectionHold() {
        if (m_active) m_io->ReleaseControl();
    }

private:
    USBIOFile* m_io;
    bool m_active;
};

void logCommand(const KSMFP_Command& c) {
    KSMFP_LOG("      WRITE pCmd");
    // The precision of 8 is required: IDCode has no terminating zero, and a plain %s would read on
    // into DataSize.
    KSMFP_LOG("      pCmd->IDCode=%.8s", c.IDCode);
    KSMFP_LOG("      pCmd->DataSize=%u", static_cast<unsigned>(c.DataSize));
    KSMFP_LOG("      pCmd->CheckCode=%u", c.CheckCode);
    KSMFP_LOG("      pCmd->OPCode=0x%hx", c.OPCode);
    KSMFP_LOG("      pCmd->Class=%hu", c.Class);
    KSMFP_LOG("      pCmd->ReTryCount=%u", static_cast<unsigned>(c.ReTryCount));
}

void logStatus(const KSMFP_Status& s, const char* name) {
    KSMFP_LOG("      READ %s", name);
    KSMFP_LOG("      %s.ID=%.4s", name, s.ID);
    KSMFP_LOG("      %s.StatusCode=%u", name, s.StatusCode);
    KSMFP_LOG("      %s.DataSize=%u", name, static_cast<unsigned>(s.DataSize));
    KSMFP_LOG("      %s.CheckCode=%u", name, s.CheckCode);
}

}  // namespace

// Splits the codes at kTypeBFirstCode. runPass throws codes from there up as they are; nonzero
// codes below it are mostly kept as warnings.
std::uint32_t KSMFP_Driver::getStatusCodeType(std::uint32_t code) {
    return code >= ksmfp::kTypeBFirstCode ? kTypeB : 0;
}

void KSMFP_Driver::writeCommand(const KSMFP_Command& cmd) {
    std::uint8_t raw[ksmfp::kCommandSize];
    ksmfp::encodeCommand(cmd, raw);
    m_pUSBIOFile->WriteFile(raw, sizeof raw);
    if (ksmfp::Debug::packetFieldsOn()) logCommand(cmd);
}

// The received count is not judged here. The caller decides from the ID and check code in the
// block whether it is a usable answer.
void KSMFP_Driver::readStatus(std::uint8_t raw[kStatusSize], const char* name) {
    std::uint32_t received = 0;
    m_pUSBIOFile->ReadFile(raw, kStatusSize, &received);
    if (ksmfp::Debug::packetFieldsOn()) {
        KSMFP_Status s {};
        ksmfp::decodeStatus(raw, s);
        logStatus(s, name);
    }
}

// Keeps the whole raw block, not just the code, because ReadImageThread::Run also takes the data
// size from bytes 8 to 15. A code of 0 leaves an earlier warning in place, so a warning from the
// first pass survives later clean passes.
void KSMFP_Driver::keepWarning(const std::uint8_t raw[kStatusSize], std::uint32_t code) {
    if (code != 0) std::memcpy(m_lastWarning, raw, kStatusSize);
}

// Does one round of command, command status, data and data status, and returns true when no
// further round is needed. It updates cmd and cursor for the next round. For example, a read of
// 100 bytes granted 60 leaves DataSize at 40 and the cursor 60 bytes on, and returns false; the
// next command then asks for 40.
bool KSMFP_Driver::runPass(KSMFP_Command* cmd, std::uint8_t*& cursor) {
    writeCommand(*cmd);
    std::uint8_t raw[kStatusSize] = {0};
    readStatus(raw, "CommandStatus");
    KSMFP_Status cs {};
    ksmfp::decodeStatus(raw, cs);
    if (!hasStatusId(cs)) KSMFP_THROW(ksmfp::kSystemError, kCommandIdText);
    KSMFP_LOG("      *******Check ID Finished,Data Size=%d", static_cast<int>(cs.DataSize));
    // The check code ties a status to its command. One mismatch is tolerated by reading a second
    // block; a second mismatch ends the exchange.
    if (cs.CheckCode != cmd->CheckCode) {
        readStatus(raw, "CommandStatus");  // a stale block may come first
        ksmfp::decodeStatus(raw, cs);
        if (cs.CheckCode != cmd->CheckCode) KSMFP_THROW(ksmfp::kSystemError, kCommandCheckText);
    }
    KSMFP_LOG("      *******Check Code Finished,Data Size=%d", static_cast<int>(cs.DataSize));
    if (getStatusCodeType(cs.StatusCode) == kTypeB) KSMFP_THROW(cs.StatusCode, kCommandTypeBText);
    // Thrown here because the next step would otherwise only record it as a warning, as it does
    // with other nonzero codes that get this far.
    if (cs.StatusCode == ksmfp::kDeviceMultiFeed) KSMFP_THROW(ksmfp::kDeviceMultiFeed, kMultiFeedText);
    keepWarning(raw, cs.StatusCode);
    KSMFP_LOG("      *******Check ID Status Finished,Data Size=%d", static_cast<int>(cs.DataSize));
    // With nothing granted there is no data phase and no data status to read. This is how commands
    // without data end, and also how a read ends when the device has no more; cmd->DataSize then
    // still holds the undelivered rest.
    if (cs.DataSize == 0) return true;

    KSMFP_LOG("      *******Check Datasize Finished,Data Size=%d", static_cast<int>(cs.DataSize));
    // The data phase never moves more than was asked, end of page or not.
    if (cs.DataSize > cmd->DataSize) KSMFP_THROW(ksmfp::kSystemError, kGrantText);
    if (cs.StatusCode != ksmfp::kDeviceEndOfPage && cs.DataSize < cmd->DataSize)
        KSMFP_LOG("      No enough data from FW");
    // Commands that carry their byte in Class have no buffer to move.
    if (!cursor) KSMFP_THROW(ksmfp::kSystemError, kNoBufferText);
    // The cast loses nothing: the grant is at most cmd->DataSize, and OutCommand2 has refused
    // sizes above 0xFFFFFFFF.
    auto transfer = static_cast<std::uint32_t>(cs.DataSize);  // bounded by the caller's size

    // This opcode bit gives the direction; without it the buffer is sent to the device.
    if (cmd->OPCode & ksmfp::kOpcodeDeviceToHost) {
        std::uint32_t received = 0;
        m_pUSBIOFile->ReadFile(cursor, transfer, &received);
        KSMFP_LOG("      READCOMMAND check while loop");
        // Only a complete transfer counts. After a short one DataSize and the cursor stay as they
        // were, so the next pass asks for the same range again and overwrites the partial bytes.
        // The count restarts at each complete transfer, so with a count that began at 0 it takes
        // 17 short transfers in a row to throw.
        if (received == transfer) {
            cmd->ReTryCount = 0;
            cmd->DataSize -= received;
            if (cmd->DataSize != 0) cursor += received;
        } else if (++cmd->ReTryCount > kMaxRetries) {
            KSMFP_THROW(ksmfp::kSystemError, kRetryText);
        }
        KSMFP_LOG("      pCmd->ReTryCount=%d,pCmd->DataSize=%d", cmd->ReTryCount, static_cast<int>(cmd->DataSize));
    } else {
        m_pUSBIOFile->WriteFile(cursor, transfer);
        KSMFP_LOG("      SENDCOMMAND out while loop");
        // Marks the command as finished, so a write takes a single pass.
        cmd->DataSize = 0;
    }

    // Clears the command status from the buffer. If the next read delivered too little, the old ID
    // and check code would otherwise still be there and pass the checks below.
    std::memset(raw, 0, sizeof raw);
    readStatus(raw, "DataStatus");
    KSMFP_Status ds {};
    ksmfp::decodeStatus(raw, ds);
    if (!hasStatusId(ds)) KSMFP_THROW(ksmfp::kSystemError, kDataIdText);
    if (ds.CheckCode != cmd->CheckCode) KSMFP_THROW(ksmfp::kSystemError, kDataCheckText);
    if (getStatusCodeType(ds.StatusCode) == kTypeB) KSMFP_THROW(ds.StatusCode, kDataTypeBText);
    keepWarning(raw, ds.StatusCode);
    // After a short transfer the retry count is not 0 and the same data will be asked for again,
    // so the end of the page is not recorded yet.
    if (ds.StatusCode == ksmfp::kDeviceEndOfPage && cmd->ReTryCount == 0) m_bPageEndArrived = true;
    return cmd->DataSize == 0;
}

// Repeats passes until the command is complete and changes cmd on the way, so a command must be
// filled in again before it is reused. After a read, DataSize holds what was not delivered: if
// 1000 bytes were asked for and the device stops after 600, it ends at 400.
void KSMFP_Driver::OutCommand2(KSMFP_Command* cmd, std::uint8_t* data) {
    // The connection moves at most a DWORD of data per transfer.
    if (cmd->DataSize > 0xFFFFFFFFull) KSMFP_THROW(ksmfp::kUnknownError, kTooLargeText);
    // Taken once around the whole loop, so that with locking per exchange the connection is not
    // given up between the passes of one command.
    ConnectionHold hold(m_pUSBIOFile, m_bAutoLock);
    // Cleared for each command, so the flag tells only about the latest exchange.
    m_bPageEndArrived = false;
    std::uint8_t* cursor = data;
    while (!runPass(cmd, cursor)) {
    }
}

void KSMFP_Driver::OutCommand(KSMFP_Command* cmd, std::uint8_t* data) { OutCommand2(cmd, data); }
