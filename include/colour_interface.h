// Interface of the outside colour-management library zudEREDI, as the
// backend binds it by name at run time. One conversion is set up at a time:
// SetProfile names the device profile, SetIntent the rendering intent,
// Adjust the tone curves applied after the conversion, and Convert2
// converts lines of packed 8-bit RGB (in place when source and destination
// are the same).
#ifndef KS_COLOUR_INTERFACE_H
#define KS_COLOUR_INTERFACE_H

#include <stdint.h>

// Rendering intents.
#define KS_ICC_INTENT_PERCEPTUAL 0
#define KS_ICC_INTENT_RELATIVE 1
#define KS_ICC_INTENT_SATURATION 2
#define KS_ICC_INTENT_ABSOLUTE 3

// Pixel format of the data.
#define KS_ICC_FORMAT_RGB 0

// Target colour spaces.
#define KS_ICC_SRGB_MAKER_PHOTO 34
#define KS_ICC_SRGB_MAKER_MIX 36
// What SetProfile returns when the profile cannot be used.
#define KS_ICC_UNKNOWN_COLOR_SPACE 65535

#ifdef __cplusplus
extern "C" {
#endif

// Opens the device profile at `profile_path` and sets up the conversion to
// `color_space` (the output profile is built in when `output_profile_path`
// is null). Returns the colour space, or KS_ICC_UNKNOWN_COLOR_SPACE.
typedef uint32_t (*KS_Icc_SetProfile_t)(const char* profile_path, const char* output_profile_path, uint32_t intent,
                                        uint32_t format, uint32_t color_space);
// Sets up the conversion again with another intent; 0 or -1.
typedef int32_t (*KS_Icc_SetIntent_t)(uint32_t intent, uint32_t format, uint32_t color_space);
// Brightness, contrast and saturation in percent (0 leaves the image as it
// is) and three tone curves of `entries` bytes (256) applied after the
// conversion; 0 or -1.
typedef int32_t (*KS_Icc_Adjust_t)(double brightness, double contrast, double saturation, const uint8_t* curve_r,
                                   const uint8_t* curve_g, const uint8_t* curve_b, uint32_t entries);
// Converts `pixels` RGB pixels; 0 or -1 when no conversion is set up.
typedef int32_t (*KS_Icc_Convert2_t)(const uint8_t* src, uint8_t* dst, uint32_t pixels);

#ifndef KS_COLOUR_NO_PROTOTYPES
uint32_t KS_Icc_SetProfile(const char* profile_path, const char* output_profile_path, uint32_t intent,
                           uint32_t format, uint32_t color_space);
int32_t KS_Icc_SetIntent(uint32_t intent, uint32_t format, uint32_t color_space);
int32_t KS_Icc_Adjust(double brightness, double contrast, double saturation, const uint8_t* curve_r,
                      const uint8_t* curve_g, const uint8_t* curve_b, uint32_t entries);
int32_t KS_Icc_Convert2(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#endif

#ifdef __cplusplus
}
#endif

#endif
