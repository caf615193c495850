// Whether Highway's run-time choice of instruction set has vectors.
//
// The libraries' vector kernels are written on Highway and compiled for
// each instruction set of the processor family; on the one-lane forms
// (no vectors, or the 128-bit emulation) the portable loops are faster and
// run instead. Each library keeps its own switch to force those loops for
// tests; this answers the common half of the question.
#ifndef KS_VECTOR_CHOICE_H
#define KS_VECTOR_CHOICE_H

// True when Highway chose, among the instruction sets compiled and present
// (or those a test allows), one with vectors.
bool HighwayChoiceHasVectors();

#endif
