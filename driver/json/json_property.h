// One node of the tree the JSON reader builds. Positions are offsets into
// the reader's own copy of the text, so a node holds no text of its own.
#ifndef KS_JSON_PROPERTY_H
#define KS_JSON_PROPERTY_H

enum JsonPropertyType {
    JSON_TYPE_NONE = 0,
    JSON_TYPE_ARRAY = 1,
    JSON_TYPE_OBJECT = 2,
    JSON_TYPE_STRING = 3,
    JSON_TYPE_BOOLEAN = 4,
    JSON_TYPE_NUMBER = 5,
    JSON_TYPE_NULL = 6,
    JSON_TYPE_ROOT = 7,
};

struct Property {
    Property* next;   // next sibling, in text order
    Property* child;  // first member or element
    int type;
    int keyPosition;  // opening quote of the key; 0 with length 0 for elements
    int keyLength;    // counts both quotes
    int valuePosition;
    int valueLength;  // strings count both quotes; containers both brackets
};

#endif
