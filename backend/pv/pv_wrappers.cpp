#include "pv_wrappers.h"

long PV_JpegDecoder(BYTE*, unsigned long*, BYTE**, const JPEGRAWINFO*, long*) { return -4005; }
long PV_JpegCrop(BYTE*, BYTE**, NIDATA*, BYTE, unsigned long, unsigned long*, int, int, BYTE, BYTE, AdjCrop, int, long*, long*) { return -4005; }
long PV_JpegEncoder(BYTE*, BYTE**, NIDATA*, BYTE, unsigned long*, long*) { return -4005; }
long PV_lThreshold(BYTE*, BYTE**, NIDATA*, BYTE, long*) { return -4005; }
long PV_GrayQuality(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, long*) { return -4005; }
long PV_BlankPageDetection(BYTE*, NIDATA*, BYTE, BYTE, DWORD, long*) { return -4005; }
long PV_PunchHoleRemoval(BYTE*, BYTE**, NIDATA*, long*) { return -4005; }
long PV_AutoOrientation(BYTE*, BYTE**, NIDATA*, BYTE, long*) { return -4005; }
long PV_DeskewCrop(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, AdjCrop, int, int, BYTE, long*) { return -4005; }
long PV_DoDespeckle(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, long*) { return -4005; }
long PV_AdvColorDrop(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, long*) { return -4005; }
long PV_AdvColorDrop2(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, long*) { return -4005; }
long PV_BackgroundProcess(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, long*) { return -4005; }
long PV_SwitchBackground(BYTE*, BYTE**, NIDATA*, BYTE, long*) { return -4005; }
long PV_SwitchBGAndDeskewCrop(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, BYTE, AdjCrop, int, long*) { return -4005; }
long PV_AutoColorDetection(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, long*) { return -4005; }
long PV_EdgeCleanup(BYTE*, BYTE**, NIDATA*, BYTE, BYTE, BYTE, WORD, long*) { return -4005; }
long PV_BookScanCorrection(BYTE*, BYTE**, NIDATA*, long*) { return -4005; }
long PV_FormLineRemoval(BYTE*, BYTE**, NIDATA*, BYTE, int16_t, long*) { return -4005; }
long PV_PatchCode(BYTE*, NIDATA*, long*) { return -4005; }
long PV_Merge2Side(BYTE*, BYTE*, BYTE**, NIDATA*, BYTE, BYTE, BYTE, AdjCrop, int, long*) { return -4005; }
long PV_GetMultipleImage(BYTE**, NIDATA*, long*) { return -4005; }
long PV_ColorRegistration(BYTE*, BYTE**, NIDATA*, long*) { return -4005; }
