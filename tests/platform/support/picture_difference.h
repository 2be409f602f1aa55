// How two pictures of one size that should be the same differ, for the messages of the tests that
// compare frames drawn or scaled in part with the same drawn or scaled whole.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// Empty when the two are the same; else how many pixels differ and where the first does, with its
// value in each (named by how each was made: "drawn in part", "drawn whole").
std::string PictureDifference(const std::vector<DWORD>& a, const std::vector<DWORD>& b, size_t width,
                              const char* aMade, const char* bMade);
