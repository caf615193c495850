// Result codes of the JPEG codec library: Msg (function result), Status
// (detail written through an optional pointer) and MSGOut (own codec).
#ifndef KS_JPEG_RESULT_H
#define KS_JPEG_RESULT_H

namespace jpg {

// Msg values.
constexpr long kMsgOk = 0;
constexpr long kMsgFailure = -4000;
constexpr long kMsgNoMemory = -4001;
constexpr long kMsgNotSupported = -4002;
constexpr long kMsgBadValue = -4003;
constexpr long kMsgException = -4004;
constexpr long kMsgDamaged = -4005;
constexpr long kMsgIllegalBuffers = -4007;

// Status values.
constexpr long kStNone = 0;
constexpr long kStUnsupportedField = -1006;
constexpr long kStWrongArgument = -1007;
constexpr long kStProbeFailed = -1011;
constexpr long kStNoMemory = -1012;
constexpr long kStNullPointer = -1013;
constexpr long kStUnsupportedBits = -1014;
constexpr long kStWrongSequence = -1015;
constexpr long kStIllegalBuffers = -1018;
constexpr long kStNoWorkBuffer = -1035;
constexpr long kStMoreStrips = -1036;

// MSGOut values of the own codec.
constexpr long kOutOk = 1;
constexpr long kOutBadArgument = -2;
constexpr long kOutNotSupported = -4;
constexpr long kOutNoObject = -6;
constexpr long kOutNoFreeId = -8;
constexpr long kOutNoMemory = -9;
constexpr long kOutDamagedEntropy = -301;
constexpr long kOutDamagedHeader = -302;

// Writes a Status when the caller gave a pointer.
inline void putStatus(long* pStatus, long status) {
    if (pStatus) *pStatus = status;
}

}  // namespace jpg

// Maps an own-codec MSGOut to Msg and Status.
long jpgGetPVMessage(int nMSGOut, long* pStatus);
// The libjpeg switch: with turnOff 0 reports it, otherwise turns it off.
int jpgDoRunLibJPEG(int turnOff);
// No other decoder is available besides libjpeg-turbo.
int jpgDoRunIntelJpeg();

#endif
