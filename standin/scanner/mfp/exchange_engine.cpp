/*
 * Plays the device's side of the packet protocol as a state machine between the host's transfers
 * and a command handler. A host write is either a command or the data of a granted write,
 * depending on the phase; the answer is queued as blocks, which host reads then drain from the
 * front. A long read is served in passes, with the host re-sending its command for the rest, while
 * the handler is asked only once. Planned faults are worked into the answers, and host behaviour
 * that breaks the protocol is recorded as violations.
 */
#include "exchange_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "le_bytes.h"
#include "vazu_codes.h"

namespace emu::mfp {
namespace {

// Flips every bit of a check code so that it can never match by chance.
uint32_t wrongCheckCode(uint32_t code) { return ~code; }

// Multi-feed needs its own test because its code lies far below 2000 yet also ends the command
// without a data phase.
bool endsExchange(uint32_t code) { return code >= 2000 || code == status::MultiFeed; }

std::string hexOp(uint16_t op) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(op));
    return text;
}

}  // namespace

// A maxGrant of 0 means no cap. Otherwise a read is served in passes of at most that many bytes;
// writes are not limited by it.
ExchangeEngine::ExchangeEngine(CommandHandler& handler, FaultPlan& faults, ProtocolTrace& trace,
                               ViolationLog& violations, uint64_t maxGrant)
    : handler_(handler), faults_(faults), trace_(trace), violations_(violations), maxGrant_(maxGrant) {}

void ExchangeEngine::hostWrote(const uint8_t* data, size_t size) {
    // While write data are due, the next OUT transfer is data whatever it
    // holds: a 64-byte window looks like any other 64 bytes.
    if (phase_ == Phase::AwaitWriteData)
        onWriteData(data, size);
    else
        onCommand(data, size);
}

// Sorts a packet into one of three cases: unusable and rejected, a re-send that continues the
// current read, or a new command. In each case unread output is dropped before the new answer is
// queued, as dropping it later would discard that answer too.
void ExchangeEngine::onCommand(const uint8_t* data, size_t size) {
    const ParsedCommand p = parseCommand(data, size);
    trace_.transfer("H>D", "CMD " + (p.ok ? describe(p.packet) : p.problem), data, size);
    if (!p.ok) {
        violations_.record(p.problem);
        dropUnreadOutput();
        rejectPacket(p.packet.checkCode, p.problem);
        return;
    }
    // A usable packet can still carry a remark, such as a reserved byte that is not 0; it is
    // recorded and the command is carried out.
    if (!p.problem.empty()) violations_.record(p.problem);
    if (phase_ == Phase::AwaitResend && isResend(p.packet)) {
        dropUnreadOutput();
        checkResend(p.packet);
        return;
    }
    // Leaving a read unfinished is the host's mistake only if no fault of this exchange gave it a
    // reason to stop.
    if (phase_ == Phase::AwaitResend && !ex_.faulted)
        violations_.record("read " + hexOp(ex_.first.opcode) + " abandoned with " +
                           std::to_string(ex_.expectedSize) + " bytes still to ask for");
    // This must come before startCommand(), which resets ex_: whether unread blocks count as a
    // violation depends on the old exchange's faulted flag.
    dropUnreadOutput();
    startCommand(p.packet);
}

void ExchangeEngine::rejectPacket(uint32_t checkCode, const std::string& problem) {
    // Answering keeps the host from waiting for ever on a status block.
    ++exchangeCount_;
    phase_ = Phase::Idle;
    // The rejected packet is not remembered, so the next command's check code is not compared with
    // an older one.
    haveExchange_ = false;
    fault("rejected: " + problem);
    queue("CSTAT", statusBlock(status::SystemError, 0, checkCode));
}

void ExchangeEngine::startCommand(const CommandPacket& cmd) {
    ++exchangeCount_;
    if (haveExchange_ && cmd.checkCode == ex_.first.checkCode)
        violations_.record("check code of " + hexOp(cmd.opcode) + " repeats the previous command's");
    if (cmd.retry != 0)
        violations_.record("new command " + hexOp(cmd.opcode) + " with ReTryCount " + std::to_string(cmd.retry));
    ex_ = Exchange{};
    ex_.first = cmd;
    ex_.number = exchangeCount_;
    haveExchange_ = true;
    phase_ = Phase::Idle;
    // Status faults come before the handler is called, so a command that is answered with one has
    // no effect on the device behind it.
    if (injectStatusFaults(cmd)) return;
    if (cmd.isRead())
        startRead();
    else
        startWrite(cmd);
}

// Size and retry count are left out on purpose. A re-send with wrong values is still recognised as
// one, and checkResend() records the difference.
bool ExchangeEngine::isResend(const CommandPacket& cmd) const {
    return cmd.checkCode == ex_.first.checkCode && cmd.opcode == ex_.first.opcode && cmd.cls == ex_.first.cls;
}

void ExchangeEngine::checkResend(const CommandPacket& cmd) {
    if (cmd.dataSize != ex_.expectedSize)
        violations_.record("re-sent " + hexOp(cmd.opcode) + " asks for " + std::to_string(cmd.dataSize) +
                           " bytes, " + std::to_string(ex_.expectedSize) + " expected");
    if (cmd.retry != ex_.expectedRetry)
        violations_.record("re-sent " + hexOp(cmd.opcode) + " has ReTryCount " + std::to_string(cmd.retry) +
                           ", " + std::to_string(ex_.expectedRetry) + " expected");
    // The device knows how far the read has come; a host that asks for
    // less than that still gets no more than it asked.
    CommandPacket pass = cmd;
    pass.dataSize = std::min(cmd.dataSize, ex_.expectedSize);
    servePass(pass);
}

// The handler gives the whole answer here, once. It stays in ex_.reply, and later passes are cut
// from it without asking again.
void ExchangeEngine::startRead() {
    ex_.reply = handler_.begin(ex_.first);
    if (endsExchange(ex_.reply.status)) {
        queueCommandStatus(ex_.reply.status, 0, ex_.first.checkCode);
        return;
    }
    if (ex_.reply.payload.size() > ex_.first.dataSize) ex_.reply.payload.resize(ex_.first.dataSize);
    // This counts the bytes the host asked for, not those available. An answer that is too short
    // leaves it above 0, so a re-send is expected and learns that nothing is left.
    ex_.expectedSize = ex_.first.dataSize;
    servePass(ex_.first);
}

// Serves one pass as a command status, data and a data status. With 100 bytes asked and available
// and a cap of 40, the passes grant 40, 40 and 20 at offsets 0, 40 and 80, while expectedSize goes
// 60, 20, 0.
void ExchangeEngine::servePass(const CommandPacket& cmd) {
    const CommandReply& r = ex_.reply;
    const uint32_t cc = ex_.first.checkCode;
    const uint64_t offset = ex_.first.dataSize - ex_.expectedSize;
    const uint64_t asked = cmd.dataSize;
    // The comparison guards the unsigned subtraction, which would wrap if the offset lay beyond
    // the payload.
    const uint64_t avail = r.payload.size() > offset ? r.payload.size() - offset : 0;
    uint64_t grant = std::min(avail, asked);
    if (maxGrant_ != 0) grant = std::min(grant, maxGrant_);
    const bool reachesEnd = offset + grant == r.payload.size();
    // The handler's own status is reported with the first pass only; later ones say Success unless
    // the page ends.
    uint32_t code = offset == 0 ? r.status : status::Success;
    if (r.endOfPage && reachesEnd) code = status::EndOfPage;
    phase_ = Phase::Idle;

    // With 100 bytes asked and 60 left on the page, the first pass grants 60 with EndOfPage. The
    // re-sent packet asks for the other 40, finds nothing at offset 60 and gets EndOfPage with a
    // grant of 0, which closes the read.
    if (grant == 0) {
        // Nothing left: at an end of page this answers the re-sent packet.
        queueCommandStatus(code, 0, cc);
        return;
    }
    if (faults_.take(Fault::OversizeGrant, ex_.number, ex_.first.opcode)) {
        fault("grant of " + std::to_string(asked + 1) + " bytes for " + std::to_string(asked) + " asked");
        // A host should stop at a grant larger than its request. No data follow, and the flag
        // keeps its unread blocks or early next command from being recorded as violations.
        ex_.faulted = true;
        queueCommandStatus(code, asked + 1, cc);
        return;
    }
    queueCommandStatus(code, grant, cc);
    const uint8_t* bytes = r.payload.data() + offset;
    // One byte cannot be halved into a non-empty part, so the fault waits for a grant of at least
    // 2.
    if (grant > 1 && faults_.take(Fault::ShortPass, ex_.number, ex_.first.opcode)) {
        const uint64_t part = grant / 2;
        fault("data pass cut after " + std::to_string(part) + " of " + std::to_string(grant) + " bytes");
        queue("DATA", std::vector<uint8_t>(bytes, bytes + part));
        queue("ZLP", {});
        queueDataStatus(status::Success, part, cc);
        // The cut pass does not count as progress. The full size is expected again with the retry
        // count one higher, so the re-send gets the same bytes from the same offset: a grant of 40
        // sends 20, then starts over.
        ex_.expectedSize = asked;
        ex_.expectedRetry = static_cast<uint16_t>(cmd.retry + 1);
        phase_ = Phase::AwaitResend;
        return;
    }
    queue("DATA", std::vector<uint8_t>(bytes, bytes + grant));
    queueDataStatus(r.endOfPage && reachesEnd ? status::EndOfPage : status::Success, grant, cc);
    ex_.expectedSize -= grant;
    // A pass that went through resets the retry count, so the packet asking for the next part must
    // carry 0.
    ex_.expectedRetry = 0;
    if (ex_.expectedSize != 0) phase_ = Phase::AwaitResend;
}

void ExchangeEngine::startWrite(const CommandPacket& cmd) {
    ex_.reply = handler_.begin(cmd);
    const CommandReply& r = ex_.reply;
    if (endsExchange(r.status)) {
        queueCommandStatus(r.status, 0, cmd.checkCode);
        return;
    }
    // The handler may offer more than the host wants to send; the smaller number wins.
    const uint64_t grant = std::min(r.grant, cmd.dataSize);
    if (grant != 0 && faults_.take(Fault::OversizeGrant, ex_.number, cmd.opcode)) {
        fault("grant of " + std::to_string(cmd.dataSize + 1) + " bytes for " + std::to_string(cmd.dataSize));
        ex_.faulted = true;
        queueCommandStatus(r.status, cmd.dataSize + 1, cmd.checkCode);
        return;
    }
    queueCommandStatus(r.status, grant, cmd.checkCode);
    // With nothing granted the exchange ends at the command status, and the host's next transfer
    // is read as a command.
    if (grant == 0) return;
    ex_.writeGrant = grant;
    phase_ = Phase::AwaitWriteData;
}

void ExchangeEngine::onWriteData(const uint8_t* data, size_t size) {
    trace_.transfer("H>D", "DATA", data, size);
    // The data must come in a single transfer. Whatever its size, the phase ends here and the next
    // host write is a command again.
    phase_ = Phase::Idle;
    if (!out_.empty()) violations_.record("write data sent before the command status was read");
    // On a wrong size the handler is not given the data; the host gets a ParameterError that
    // carries the size received.
    if (size != ex_.writeGrant) {
        violations_.record("write data of " + std::to_string(size) + " bytes where " +
                           std::to_string(ex_.writeGrant) + " were granted");
        queueDataStatus(status::ParameterError, size, ex_.first.checkCode);
        return;
    }
    const uint32_t code = handler_.finishWrite(ex_.first, std::vector<uint8_t>(data, data + size));
    queueDataStatus(code, size, ex_.first.checkCode);
}

// Returns true when a planned fault has already answered the command, in which case the handler
// must not be called. At most one of the three is used per exchange, in the order tested here.
bool ExchangeEngine::injectStatusFaults(const CommandPacket& cmd) {
    const uint32_t cc = cmd.checkCode;
    if (auto code = faults_.take(Fault::ErrorStatus, ex_.number, cmd.opcode)) {
        fault("error status " + std::to_string(*code));
        ex_.faulted = true;
        queue("CSTAT", statusBlock(static_cast<uint32_t>(*code), 0, cc));
        return true;
    }
    if (faults_.take(Fault::BadStatusId, ex_.number, cmd.opcode)) {
        fault("command status without \"VAZU\"");
        ex_.faulted = true;
        auto block = statusBlock(status::Success, 0, cc);
        std::memcpy(block.data(), "VAZX", 4);
        queue("CSTAT", block);
        return true;
    }
    // Two wrong statuses in a row with no right one after them, unlike BadCheckCode below, where
    // the correct status follows and the host can go on.
    if (faults_.take(Fault::BadCheckCodeTwice, ex_.number, cmd.opcode)) {
        fault("two command statuses with a wrong check code");
        ex_.faulted = true;
        queue("CSTAT", statusBlock(status::Success, 0, wrongCheckCode(cc)));
        queue("CSTAT", statusBlock(status::Success, 0, wrongCheckCode(cc)));
        return true;
    }
    return false;
}

// Queues the real status last, after planned empty packets and then a stale status, so a host has
// to skip both to reach it.
void ExchangeEngine::queueCommandStatus(uint32_t code, uint64_t grant, uint32_t checkCode) {
    if (auto count = faults_.take(Fault::ZlpBeforeStatus, ex_.number, ex_.first.opcode)) {
        fault(std::to_string(*count) + " zero-length packets before the command status");
        // The host gives up after five empty transfers in a row.
        if (*count > 5) ex_.faulted = true;
        for (uint64_t i = 0; i < *count; ++i) queue("ZLP", {});
    }
    // The exchange is not marked as faulted, because the host is expected to read on. Leaving the
    // right status unread still counts as a violation.
    if (faults_.take(Fault::BadCheckCode, ex_.number, ex_.first.opcode)) {
        fault("stale command status with a wrong check code");
        queue("CSTAT", statusBlock(code, grant, wrongCheckCode(checkCode)));
    }
    queue("CSTAT", statusBlock(code, grant, checkCode));
}

void ExchangeEngine::queueDataStatus(uint32_t code, uint64_t size, uint32_t checkCode) {
    if (faults_.take(Fault::BadDataCheckCode, ex_.number, ex_.first.opcode)) {
        fault("data status with a wrong check code");
        // The data were sent in full but their status cannot be matched, so the host may give up
        // without being blamed for it.
        ex_.faulted = true;
        checkCode = wrongCheckCode(checkCode);
    }
    queue("DSTAT", statusBlock(code, size, checkCode));
}

void ExchangeEngine::queue(const std::string& kind, std::vector<uint8_t> bytes) {
    out_.push_back(Block{kind, std::move(bytes), 0});
}

void ExchangeEngine::fault(const std::string& what) {
    trace_.note("** FAULT", "exchange " + std::to_string(exchangeCount_) + ": " + what);
}

// Clears what the host has not fetched. That is a violation unless a fault of the current exchange
// gave it cause to stop reading; the byte count leaves out the parts already read.
void ExchangeEngine::dropUnreadOutput() {
    if (out_.empty()) return;
    size_t unread = 0;
    for (const auto& b : out_) unread += b.bytes.size() - b.sent;
    if (!ex_.faulted)
        violations_.record("new command while " + std::to_string(out_.size()) + " blocks (" +
                           std::to_string(unread) + " bytes) of the last answer were unread");
    out_.clear();
}

// Hands out bytes of the front block only, so one read does not run across two blocks. No value
// means there is nothing to send, which differs from 0, a zero-length packet that was really
// delivered.
std::optional<size_t> ExchangeEngine::hostReads(uint8_t* buffer, size_t size) {
    if (out_.empty()) {
        // A real device would just not answer; say so once per stretch.
        if (!idleReadReported_) violations_.record("read while the device had nothing to send");
        idleReadReported_ = true;
        return std::nullopt;
    }
    idleReadReported_ = false;
    Block& b = out_.front();
    // An empty packet has no bytes to count down, so it is removed here rather than by the sent
    // counter below.
    if (b.kind == "ZLP") {
        trace_.transfer("D>H", "ZLP", nullptr, 0);
        out_.pop_front();
        return 0;
    }
    if (b.sent == 0 && b.bytes.size() == kStatusSize && size < kStatusSize && b.kind != "DATA")
        violations_.record("status block read with a " + std::to_string(size) + "-byte request");
    const size_t n = std::min(size, b.bytes.size() - b.sent);
    // A zero-length host read may come with no buffer at all.
    if (n > 0) std::memcpy(buffer, b.bytes.data() + b.sent, n);
    std::string what = b.kind;
    if (b.kind != "DATA" && b.bytes.size() == kStatusSize) {
        char text[96];
        std::snprintf(text, sizeof text, " code=%u size=%llu check=0x%08x",
                      static_cast<unsigned>(getLe32(b.bytes.data() + 4)),
                      static_cast<unsigned long long>(getLe64(b.bytes.data() + 8)),
                      static_cast<unsigned>(getLe32(b.bytes.data() + 16)));
        what += text;
    }
    trace_.transfer("D>H", what, b.bytes.data() + b.sent, n);
    b.sent += n;
    // A block stays in front until it is used up: 100 data bytes read 64 at a time give 64, then
    // 36, and only then comes the next block.
    if (b.sent == b.bytes.size()) out_.pop_front();
    return n;
}

}  // namespace emu::mfp
