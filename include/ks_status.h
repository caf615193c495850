// Status codes shared by the backend and both drivers.
//
// The enumeration carries positive error values. The newer interface of
// ksapi returns them negated (VAZU_NOT_FOUND_SCANNER comes back as -2019);
// the flat interface and ksmfp report them positive. Inside ksapi every code
// is kept negative.
#ifndef KS_STATUS_H
#define KS_STATUS_H

typedef enum VAZU_ERROR_CODE {
  VAZU_SUCCESS = 0,

  // Informational, declared negative; they coincide with the negated busy
  // codes, so -2000 and -2001 read as busy in the newer interface.
  VAZU_INFO_WARM_UP = -2000,
  VAZU_INFO_NEED_PREPARE_DATA = -2001,
  VAZU_BUSY_CALIBRATION = -2002,

  VAZU_DRIVER_BUSY = 2000,
  VAZU_SCANNER_BUSY = 2001,
  VAZU_PORT_BUSY = 2002,
  VAZU_HANDSHAKE_TIMEOUT = 2003,
  VAZU_SCANNER_CONNECT_FAILED = 2004,
  VAZU_PARAMETER_CHECK_ERROR = 2005,
  VAZU_ALLOCATE_MEMORY_FAILED = 2006,
  VAZU_LAMP_ERROR = 2007,
  VAZU_LOCK_ERROR = 2008,
  VAZU_SCANNER_WARM_UP = 2009,
  VAZU_READ_ABORT = 2010,
  VAZU_REGISTER_RW_FAILED = 2011,
  VAZU_MEMORY_RW_FAILED = 2012,
  VAZU_PAPER_JAM = 2013,
  VAZU_ADF_COVER_OPEN = 2014,
  VAZU_NO_PAPER_IN_ADF = 2015,
  VAZU_NOT_FOUND_XPA_KIT = 2016,
  VAZU_XPA_KIT_POWER_OFF = 2017,
  VAZU_NOT_FOUNT_WINASPI = 2018,
  VAZU_NOT_FOUND_SCANNER = 2019,
  VAZU_CALIBRATION_ERROR = 2020,
  VAZU_HOME_SENSOR_ERROR = 2021,
  VAZU_END_OF_PAGE = 2022,
  VAZU_SYSTEM_ERROR = 2023,
  VAZU_WRITE_NVM_ERROR = 2024,
  VAZU_PAPER_IN_MULTI_TRAY = 2025,
  VAZU_FRONT_DOOR_OPEN = 2026,
  VAZU_END_OF_PAGE_MULTI_FEED = 2027,
  VAZU_ENDORSER_ADF_COVER_OPEN = 2028,
  VAZU_ENDORSER_PAPER_JAM = 2029,
  VAZU_ADF_SLIDER_OPEN = 2030,
  VAZU_NEED_PREPARE_DATA = 2031,
  VAZU_WAIT_MEDIA = 2032,
  VAZU_SKEW_ERROR = 2033,
  VAZU_FUNCTION_SENSOR_ERROR = 2034,
  VAZU_LOGICAL_UNIT_ERROR = 2035,
  VAZU_ULTRASONIC_ERROR = 2036,
  VAZU_AFE_RW_TEST_ERROR = 2037,

  VAZU_UNKNOW_ERROR = 2999,

  VAZU_FB_HOME_SENSOR_ERR = 3001,
  VAZU_ADF_HOME_SENSOR_ERR = 3002,
  VAZU_FB_DRAM_ERR = 3003,
  VAZU_ADF_DRAM_ERR = 3004,
  VAZU_FB_LAMP_ERR = 3005,
  VAZU_ADF_LAMP_ERR = 3006,
  VAZU_FB_COVER_OPEN = 3007,
  VAZU_ACCESSARIES_UNPLUGGED = 3008,
  VAZU_PREFEEDING = 3009,
  VAZU_ADF_REAR_LAMP_ERR = 3010,
  VAZU_NEED_CALIBRATION = 3011,
  VAZU_SCANNER_BUSY_CURRENT_TASK = 3012,

  VAZU_MULTI_FEED = 3101,

  VAZU_MANUAL_CALIBRATION_FAIL = 3201,
  VAZU_MANUAL_CALIBRATION_FAIL_LEAD_EDGE_FAIL = 3202,
  VAZU_MANUAL_CALIBRATION_FAIL_SIDE_EDGE_FAIL = 3203,
  VAZU_MANUAL_CALIBRATION_FAIL_SHADING_TARGET_FAIL = 3204,
  VAZU_PAPER_JAM2 = 3205,
  VAZU_PAPER_JAM3 = 3206,
  VAZU_PAPER_JAM4 = 3207,
  VAZU_PICK_UP_ROLLER_ERROR = 3208,
  VAZU_ENDORSER_MODULE_ERR = 3209,
  VAZU_ENDORSER_HEAD_ERR = 3210,
  VAZU_ADF_NEXT_PAGE_MISS_FEED = 3211,
  VAZU_ADF_NEXT_PAGE_GAP_ERR = 3212,

  // Bounds of the range of device-defined jam codes.
  VAZU_CUSTOM_PAPER_JAM_MIN = 3301,
  VAZU_CUSTOM_PAPER_JAM_MAX = 3399,

  VAZU_CARD_LENGTH_EXCEED = 3400,

  VAZU_IP_FORMAT_INCORRECT = 3500,
  VAZU_IP_GETWAY_INVALID = 3501,
  VAZU_IP_MASK_INVALID = 3502,
  VAZU_IP_INVALID = 3503,
  VAZU_IP_DISCONTINUEOUS = 3504,

  VAZU_INTERNAL_SOP = 64001,
  VAZU_INTERNAL_MULTI_EOPSOP = 64002,
  VAZU_INTERNAL_MULTI_EOP = 64003
} VAZU_ERROR_CODE;

// Codes of ksapi beyond the enumeration, used only in this negative form.
// The device conditions behind them are decoded from the sense data.
#define KSAPI_END_OF_DATA (-2038L)          // no further image data for the job
#define KSAPI_BLANK_PAPER (-2039L)          // device reports a blank sheet; ends the page
#define KSAPI_DEVICE_CONDITION_2040 (-2040L)  // no further handling in the driver
#define KSAPI_LAMP_OFF (-2041L)             // lamp was off when the job started
#define KSAPI_DEVICE_CONDITION_2042 (-2042L)  // no further handling in the driver
#define KSAPI_DEVICE_CONDITION_2044 (-2044L)  // no further handling in the driver
#define KSAPI_END_OF_SCAN (-2045L)          // the device ends the scan cycle
#define KSAPI_EOP_WITH_MULTI_FEED (-60000L) // end of page with a multi-feed on it
// Combined code of the status list: end of page together with a blank page.
#define KSAPI_EOP_WITH_BLANK_PAGE (-60001L)

// Codes of the newer interface as ksapi returns them.
#define KS_NEG(code) (-(long)(code))

#endif
