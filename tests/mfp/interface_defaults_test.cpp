// The bodies a driver class inherits from the abstract interface when it
// does not override an operation: a few answer TRUE, the rest FALSE.
#include <gtest/gtest.h>

#include <functional>

#include "interface/ksapi_driver_interface.h"

namespace {

// Calls inherited operations on a driver that overrides nothing and compares each answer with a
// table row. Creating an object of this empty type also needs the interface to have a body for
// every virtual operation: a pure virtual one would stop the test from compiling.
struct Inherited : KSAPI_Driver_Interface {};

struct DefaultCase {
    const char* name;
    // Holds lambdas of different types, with and without captures, under one signature; the driver
    // comes in as an argument, so one object serves all rows.
    std::function<BOOL(KSAPI_Driver_Interface&)> call;
    BOOL expected;
};

}  // namespace

TEST(InterfaceDefaults, AnswerAsTheInterfaceSays) {
    float f = 0, g = 0;
    short s = 0, t = 0;
    // Starts as zeros so that the check after the loop can notice a write; the rows capture it by
    // reference.
    BYTE buf[8] {};
    const DefaultCase cases[] = {
        {"ReadEdgeData", [](KSAPI_Driver_Interface& d) { return d.ReadEdgeData(nullptr, 0); }, TRUE},
        {"ReadNVRAM", [&](KSAPI_Driver_Interface& d) { return d.ReadNVRAM(buf, sizeof buf); }, TRUE},
        {"SetImageVerticalMag", [](KSAPI_Driver_Interface& d) { return d.SetImageVerticalMag(1.0f); }, TRUE},
        {"GetImageVerticalMag", [&](KSAPI_Driver_Interface& d) { return d.GetImageVerticalMag(&f); }, TRUE},
        {"SetImgSkewDegree", [](KSAPI_Driver_Interface& d) { return d.SetImgSkewDegree(0, 0); }, TRUE},
        {"GetImgSkewDegree", [&](KSAPI_Driver_Interface& d) { return d.GetImgSkewDegree(&f, &g); }, TRUE},
        {"ReadPrintableArea", [](KSAPI_Driver_Interface& d) { return d.ReadPrintableArea(nullptr); }, TRUE},
        {"SetAdjEdgeData", [](KSAPI_Driver_Interface& d) { return d.SetAdjEdgeData(1, 2); }, TRUE},
        {"GetAdjEdgeData", [&](KSAPI_Driver_Interface& d) { return d.GetAdjEdgeData(&s, &t); }, TRUE},
        {"SendEdgeData", [](KSAPI_Driver_Interface& d) { return d.SendEdgeData(nullptr, 0); }, FALSE},
        {"ReadNVRAMData", [&](KSAPI_Driver_Interface& d) { return d.ReadNVRAMData(0, 1, buf); }, FALSE},
        {"ReadMFPSetting", [&](KSAPI_Driver_Interface& d) { return d.ReadMFPSetting(buf, 1, 0); }, FALSE},
        {"InitializeScanner", [](KSAPI_Driver_Interface& d) { return d.InitializeScanner(); }, FALSE},
    };
    Inherited d;
    // A mismatch does not end the loop, so one run reports every wrong row by its name.
    for (const DefaultCase& c : cases) EXPECT_EQ(c.call(d), c.expected) << c.name;
    // Must follow the loop, since the three rows given this buffer have run by then.
    EXPECT_EQ(buf[0], 0) << "the defaults do nothing";
}
