// The one colour conversion of the stand-in colour library: three tone
// curves with simple brightness and contrast changes on the device's
// levels, then a LittleCMS transform from the device profile to the target
// space, then a simple saturation change.
#ifndef KS_COLOUR_CONVERSION_H
#define KS_COLOUR_CONVERSION_H

#include <cstdint>
#include <string>

class ColourConversion {
 public:
  ~ColourConversion();
  // False when a profile cannot be read or the transform not built.
  bool SetProfiles(const std::string& input_path, const std::string& output_path, uint32_t intent);
  bool SetIntent(uint32_t intent);
  void SetAdjustments(double brightness, double contrast, double saturation, const uint8_t* r, const uint8_t* g,
                      const uint8_t* b, uint32_t entries);
  // False when no transform is set up.
  bool Convert(const uint8_t* src, uint8_t* dst, uint32_t pixels);

 private:
  void Release();
  bool BuildTransform();

  void* input_ = nullptr;   // cmsHPROFILE
  void* output_ = nullptr;  // cmsHPROFILE
  void* transform_ = nullptr;
  uint32_t intent_ = 0;
  uint8_t curve_[3][256];
  bool has_curves_ = false;
  double saturation_ = 0;
};

#endif
