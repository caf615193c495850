/*
 * Derives the output's pixel layout, padding colour and JPEG choice from the caller's NIDATA, and
 * sets the output mode in that structure to match where the choice is made here.
 */
#include "page_description.h"

long inputChannelCode(const NIDATA* ni, bool jpegInput) {
    const int bits = ni->InImage.BitsPerPixel;
    if (bits == 1 || bits == 8) return 0;
    // Colour from a JPEG gets code 1 whatever ScanMode says; only raw colour input is told apart
    // by it.
    if (jpegInput) return 1;
    switch (ni->InImage.ScanMode & NI_MODE_MASK) {
    case NI_MODE_RGBX32: return 2;
    case NI_MODE_XRGB32: return 5;
    default: return 1;
    }
}

PageFormat oneShotFormat(NIDATA* ni, bool jpegInput) {
    PageFormat f;
    f.inBits = ni->InImage.BitsPerPixel;
    f.inCode = inputChannelCode(ni, jpegInput);
    const bool grey = f.inBits == 1 || f.inBits == 8;
    if (grey) {
        f.outCode = 0;
        f.outBits = f.inBits;
        setOutModeLow(ni, NI_MODE_GRAY);
        // Grey has a single background value, repeated so that pad is filled in all three places.
        f.pad[0] = f.pad[1] = f.pad[2] = ni->OutImage.Gray.BackgroundColor;
    } else {
        switch (ni->OutImage.OutMode & NI_MODE_MASK) {
        case NI_MODE_RGBX32: f.outCode = 2, f.outBits = 32; break;
        case NI_MODE_XRGB32: f.outCode = 5, f.outBits = 32; break;
        case NI_MODE_RGB24: f.outCode = 1, f.outBits = 24; break;
        default:
            setOutModeLow(ni, NI_MODE_RGB24);
            f.outCode = f.inCode;
            f.outBits = f.inBits;
        }
        f.pad[0] = ni->OutImage.Color.BackgroundColorR;
        f.pad[1] = ni->OutImage.Color.BackgroundColorG;
        f.pad[2] = ni->OutImage.Color.BackgroundColorB;
    }
    // JPEG output overrides the layout chosen above: colour input with OutMode RGBX32 first gets
    // code 2 and 32 bits, then ends with code 1 and 24 bits. 1-bit input matches neither branch,
    // so its compression setting is not looked at.
    if (f.inBits == 8 && ni->OutImage.Gray.Compression == 2) {
        f.jpegOut = true;
        f.quality = ni->OutImage.Gray.JPEGQuality;
        f.outCode = 0, f.outBits = 8;
        setOutModeLow(ni, NI_MODE_GRAY);
    } else if ((f.inBits == 24 || f.inBits == 32) && ni->OutImage.Color.Compression == 2) {
        f.jpegOut = true;
        f.quality = ni->OutImage.Color.JPEGQuality;
        f.outCode = 1, f.outBits = 24;
        setOutModeLow(ni, NI_MODE_RGB24);
    }
    return f;
}
