// Shading calibration of the sensor: the device I/O reader lets the driver
// compute one gain per column from a few lines of calibration samples and
// sends the gain table back before the pages of a job.
#ifndef KS_PREPARE_CALIBRATION_H
#define KS_PREPARE_CALIBRATION_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Reads the calibration information and samples, computes the gains and
// sends them. True when the device needs no calibration or the gains were
// sent; false when a device command failed (the transport's status word
// holds the reason) or the device's figures cannot be used (-2999) or
// memory ran out (-2006, also the record's last error).
// Called by the device I/O reader in its job preparation (unless the model
// has feature 42) and before later pages when the model asks for it.
bool DoCalibration(CScannerManagerScannerItem* item);

#endif
