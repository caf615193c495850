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
constexpr Device_Features kFeaturePageMode = static_cast<Device_Features>(60);
constexpr Device_Features kFeatureCancelAtOnce = static_cast<Device_Features>(61);
constexpr Device_Features kFeatureImageTypeWord = static_cast<Device_Features>(63);
constexpr Device_Features kFeatureJpegReencode = static_cast<Device_Features>(64);
constexpr Device_Features kFeatureDeviceJpeg = static_cast<Device_Features>(65);
constexpr Device_Features kFeatureNoPaperLatch = static_cast<Device_Features>(69);
constexpr Device_Features kFeatureMediaCheckEveryCycle = static_cast<Device_Features>(21);
// Continuous scanning: either of the first two ends the unit's cycle after
// every page (both: the cycle close skips its release while the job goes
// on); 15 sends the window again for each page, with calibration (10) and
// the colour matrix (16); 12 skips a stage of the read-pipe reader between
// pages; 37 leaves the rest of a page-ending chunk empty.
constexpr Device_Features kFeatureContinuousCycleA = static_cast<Device_Features>(11);
constexpr Device_Features kFeatureContinuousCycleB = static_cast<Device_Features>(20);
constexpr Device_Features kFeatureContinuousWindowAgain = static_cast<Device_Features>(15);
constexpr Device_Features kFeatureCalibrateEveryPage = static_cast<Device_Features>(10);
constexpr Device_Features kFeatureColourMatrixAlways = static_cast<Device_Features>(16);
constexpr Device_Features kFeatureContinuousShortStep = static_cast<Device_Features>(12);
constexpr Device_Features kFeatureNoContinuousCarry = static_cast<Device_Features>(37);

}  // namespace ksjob

#endif
