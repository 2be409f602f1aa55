// The difference of two pictures, told for a failing test's message.
#include "picture_difference.h"

#include <sstream>

std::string PictureDifference(const std::vector<DWORD>& a, const std::vector<DWORD>& b, size_t width,
                              const char* aMade, const char* bMade) {
    if (a.size() != b.size()) return "sizes differ";
    size_t count = 0, first = 0;
    // Walks from the last pixel down, so `first` ends on the lowest differing index while `count`
    // totals every difference.
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) ++count, first = i;
    if (!count) return {};
    std::ostringstream out;
    // Splits the index into column and row by the width: index 9 at width 4 is (1, 2).
    out << count << " pixels differ, the first at (" << first % width << ", " << first / width << "): " << std::hex
        << a[first] << " " << aMade << ", " << b[first] << " " << bMade;
    return out.str();
}
