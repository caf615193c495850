/* The newer interface of ksapi for the device's accessories: push buttons,
 * the raw shading exchange, flash-RAM and ultrasonic raw data, host images
 * for the device's own image processing, and the imprinter. Conventions as
 * in ksapi_interface.h: application identifier first, device handle pointer
 * second, 0 or a negative status code. */
#ifndef KSAPI_PERIPHERALS_H
#define KSAPI_PERIPHERALS_H

#include "ks_base_types.h"
#include "ksapi_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* Print settings of the imprinter (96 bytes). */
typedef struct ImprinterParameter {
  BYTE Reserved0[4];
  BYTE EnableCounter;
  BYTE EnablePrintImage;
  BYTE CounterLength;
  BYTE DigitNumberDirection;
  BYTE CounterItemCode[10];
  BYTE CounterItemLength[10];
  DWORD dwCounterStartValue;
  DWORD dwCounterYPosition;
  DWORD dwPrintImageYPosition;
  DWORD dwPrintImageSize;
  BYTE DateTimeType;  /* 0 no date, 1 to 6 the date layouts */
  BYTE DateTimeSeparateSymbolDirection;
  BYTE DateTimeItemCode[6];
  BYTE DateTimeItemLength[6];
  DWORD dwDateTimeYPosition;
  BYTE EnableMultiPagesSetting;
  DWORD dwMultiPagesSettingSize;
  BYTE CounterControl;
  BYTE Reserved1[28];
} ImprinterParameter, *LPImprinterParameter;

/* What the imprinter can do (121 bytes). */
typedef struct ImprinterAbility {
  WORD Version; /* 200 */
  WORD Size;    /* 121 */
  BYTE Reserved0;
  BYTE StatusBytes18To33[16];
  BYTE Reserved1[16];
  BYTE StatusBytes14To17[4];
  BYTE Reserved2[4];
  DWORD InformationValues[4]; /* the information block's DWORDs at 7, 11, 15, 19 */
  BYTE Reserved3[60];
} ImprinterAbility, *LPImprinterAbility;

/* The raw-data control record of KSSendRawDataControl (36 bytes). */
typedef struct RAWDATACONTROL_VER200 {
  WORD Version; /* 200 */
  BYTE Data[34];
} RAWDATACONTROL_VER200;

/* The flash-RAM information record (44 bytes). */
typedef struct FLASHRAMINFO_VER200 {
  WORD Version; /* 200 */
  WORD Size;    /* 44 */
  BYTE Byte4;   /* 1 */
  BYTE Byte5;   /* 4 */
  BYTE Reserved0[4];
  DWORD Marker; /* 0xAABBCC */
  DWORD LineSize;
  BYTE Reserved1[26];
} FLASHRAMINFO_VER200;

#pragma pack(pop)

KS_ASSERT_SIZE(ImprinterParameter, 96);
KS_ASSERT_OFFSET(ImprinterParameter, EnableCounter, 4);
KS_ASSERT_OFFSET(ImprinterParameter, CounterItemCode, 8);
KS_ASSERT_OFFSET(ImprinterParameter, CounterItemLength, 18);
KS_ASSERT_OFFSET(ImprinterParameter, dwCounterStartValue, 28);
KS_ASSERT_OFFSET(ImprinterParameter, dwPrintImageSize, 40);
KS_ASSERT_OFFSET(ImprinterParameter, DateTimeType, 44);
KS_ASSERT_OFFSET(ImprinterParameter, DateTimeItemCode, 46);
KS_ASSERT_OFFSET(ImprinterParameter, DateTimeItemLength, 52);
KS_ASSERT_OFFSET(ImprinterParameter, dwDateTimeYPosition, 58);
KS_ASSERT_OFFSET(ImprinterParameter, EnableMultiPagesSetting, 62);
KS_ASSERT_OFFSET(ImprinterParameter, dwMultiPagesSettingSize, 63);
KS_ASSERT_OFFSET(ImprinterParameter, CounterControl, 67);
KS_ASSERT_SIZE(ImprinterAbility, 121);
KS_ASSERT_OFFSET(ImprinterAbility, StatusBytes18To33, 5);
KS_ASSERT_OFFSET(ImprinterAbility, StatusBytes14To17, 37);
KS_ASSERT_OFFSET(ImprinterAbility, InformationValues, 45);
KS_ASSERT_SIZE(RAWDATACONTROL_VER200, 36);
KS_ASSERT_SIZE(FLASHRAMINFO_VER200, 44);
KS_ASSERT_OFFSET(FLASHRAMINFO_VER200, Marker, 10);
KS_ASSERT_OFFSET(FLASHRAMINFO_VER200, LineSize, 14);

#define KSAPI_PERIPHERAL_EXPORT __attribute__((visibility("default")))

/* Push buttons: a READBUTTONINDEX_VER200, allocated when *Record is null
 * (given back with KSMemFree). During a job: 0 and twenty zero bytes. */
KSAPI_PERIPHERAL_EXPORT long KSReadPushButton(DWORD APID, DWORD* HDevice, void** Record);

/* Keeps a 36-byte raw-data control record for the shading exchange. */
KSAPI_PERIPHERAL_EXPORT long KSSendRawDataControl(DWORD APID, DWORD* HDevice, void* Record);
/* One raw-data control exchange built from the kept record. */
KSAPI_PERIPHERAL_EXPORT long KSShadingCalibration(DWORD APID, DWORD* HDevice, BYTE Value);
/* Fills a FLASHRAMINFO_VER200 from the last control exchange. */
KSAPI_PERIPHERAL_EXPORT long KSReadFlashRAMInfo(DWORD APID, DWORD* HDevice, void* Record);
/* Reads Size bytes of raw data into Buffer. */
KSAPI_PERIPHERAL_EXPORT long KSReadFlashRAMData(DWORD APID, DWORD* HDevice, BYTE* Buffer, DWORD Size);
/* Reads Size bytes of ultrasonic sensor data into Buffer. */
KSAPI_PERIPHERAL_EXPORT long KSReadUltraSonicRawData(DWORD APID, DWORD* HDevice, BYTE* Buffer, DWORD Size);

/* Host images: describe, collect, then scan them back in host-image mode. */
KSAPI_PERIPHERAL_EXPORT long KSSendImageInfo(DWORD APID, DWORD* HDevice, void* Record);
KSAPI_PERIPHERAL_EXPORT long KSStartSend(DWORD APID, DWORD* HDevice);
KSAPI_PERIPHERAL_EXPORT long KSSendImageData(DWORD APID, DWORD* HDevice, BYTE* Data, DWORD Size);
KSAPI_PERIPHERAL_EXPORT long KSStopSend(DWORD APID, DWORD* HDevice);
KSAPI_PERIPHERAL_EXPORT long KSStartRead(DWORD APID, DWORD* HDevice, ImageBackFunc Callback, DWORD BlockSize);
KSAPI_PERIPHERAL_EXPORT long KSStopRead(DWORD APID, DWORD* HDevice);

/* Imprinter: its ability (an ImprinterAbility, allocated when *Record is
 * null) and its print content. */
KSAPI_PERIPHERAL_EXPORT long KSGetImprinterAbility(DWORD APID, DWORD* HDevice, void** Record);
KSAPI_PERIPHERAL_EXPORT long KSSetImprinterParameter(DWORD APID, DWORD* HDevice, ImprinterParameter* Parameters,
                                                     BYTE* CounterText, BYTE* ImageData, BYTE* DateText,
                                                     BYTE* MultiPageSettings);

#ifdef __cplusplus
}
#endif

#endif
