// The rectangle of the input that goes out and its place on the canvas.
#ifndef KS_JPEG_CROP_GEOMETRY_H
#define KS_JPEG_CROP_GEOMETRY_H

struct CropGeometry {
    long x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // input columns [x1, x2), lines [y1, y2)
    long outWidth = 0, outHeight = 0;     // W' and H'
    long margin = 0;                      // canvas columns left of the image
    long imageLines() const { return y2 - y1; }
    long imageWidth() const { return x2 - x1; }
};

// Without a canvas the result is the rectangle itself.
inline void placeWithoutCanvas(CropGeometry* g) {
    g->outWidth = g->x2 - g->x1;
    g->outHeight = g->y2 - g->y1;
    g->margin = 0;
}

// A narrower canvas keeps the middle columns, a shorter one the top lines;
// a larger one centres the image across and puts the extra lines below.
inline void placeOnCanvas(CropGeometry* g, long canvasWidth, long canvasHeight) {
    const long w = g->x2 - g->x1, h = g->y2 - g->y1;
    if (canvasWidth < w) {
        g->x1 += (w - canvasWidth) / 2;
        g->x2 = g->x1 + canvasWidth;
        g->margin = 0;
    } else {
        g->margin = (canvasWidth - w) / 2;
    }
    if (canvasHeight < h) g->y2 = g->y1 + canvasHeight;
    g->outWidth = canvasWidth;
    g->outHeight = canvasHeight;
}

#endif
