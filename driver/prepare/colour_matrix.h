// The 3 x 3 colour matrix the device applies to the sensor's red, green
// and blue, sent before the pages of YCC and grey-from-colour jobs.
#ifndef KS_PREPARE_COLOUR_MATRIX_H
#define KS_PREPARE_COLOUR_MATRIX_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Builds the matrix for the device request from the record's grey weights
// and sends it as nine words (data type 0x83); the result of the Send.
// Called by the device I/O reader in its job preparation.
bool DoSendYCCMatrix(CScannerManagerScannerItem* item);

// The device's fixed-point word of one coefficient, already big-endian in
// memory: bit 12 sign, bits 10-11 integer part modulo 4, bits 0-9
// thousandths (truncated).
uint16_t ConvertDoubleToColorMatrixWord(double x);

#endif
