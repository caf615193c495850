// Model feature numbers the job engine asks about.
#ifndef KS_JOB_JOB_FEATURES_H
#define KS_JOB_JOB_FEATURES_H

#include "model/device_features.h"

namespace ksjob {

constexpr Device_Features kFeatureFeederBackgroundScan = static_cast<Device_Features>(13);
constexpr Device_Features kFeatureReadNvmAtJobStart = static_cast<Device_Features>(29);
constexpr Device_Features kFeatureReleaseReadsMultiFeed = static_cast<Device_Features>(34);
constexpr Device_Features kFeatureNoCalibration = static_cast<Device_Features>(42);
constexpr Device_Features kFeatureNoContinuousDuplex = static_cast<Device_Features>(44);
constexpr Device_Features kFeatureDemultiplexChunk = static_cast<Device_Features>(48);
constexpr Device_Features kFeaturePageMode = static_cast<Device_Features>(60);
constexpr Device_Features kFeatureCancelAtOnce = static_cast<Device_Features>(61);
constexpr Device_Features kFeatureImageTypeWord = static_cast<Device_Features>(63);
constexpr Device_Features kFeatureJpegReencode = static_cast<Device_Features>(64);
constexpr Device_Features kFeatureDeviceJpeg = static_cast<Device_Features>(65);
constexpr Device_Features kFeatureNoPaperLatch = static_cast<Device_Features>(69);
constexpr Device_Features kFeatureMediaCheckEveryCycle = static_cast<Device_Features>(21);

}  // namespace ksjob

#endif
