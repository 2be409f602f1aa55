// CUSRand over boost::random::minstd_rand and Boost's uniform integer and real distributions.
#include "engine/util/USRand.h"

#include <cmath>
#include <utility>

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include "engine/util/USLogManager.h"

namespace {

template <class T>
void Order(T& min, T& max) {
    if (max < min) std::swap(min, max);
}

// The real draws: a bound that is not a finite number (not a number, or infinite) would stop the
// distribution's range check or never end its draw; it draws nothing, is logged, and gives min.
template <class T>
T DrawReal(boost::random::minstd_rand& engine, T min, T max) {
    if (min == max) return min;
    if (!std::isfinite(min) || !std::isfinite(max)) {
        US_LOG("A random number between %g and %g: a bound is not a finite number; %g is given\n",
               static_cast<double>(min), static_cast<double>(max), static_cast<double>(min));
        return min;
    }
    Order(min, max);
    return boost::random::uniform_real_distribution<T>(min, max)(engine);
}

}  // namespace

void CUSRand::Seed(std::uint32_t seed) {
    std::uint32_t state = seed % 2147483647u;
    engine_.seed(state == 0 ? 1u : state);
}

int CUSRand::GetInt(int min, int max) {
    if (min == max) return min;
    Order(min, max);
    return boost::random::uniform_int_distribution<int>(min, max)(engine_);
}

float CUSRand::GetFloat(float min, float max) { return DrawReal(engine_, min, max); }

double CUSRand::GetDouble(double min, double max) { return DrawReal(engine_, min, max); }
