/*
 * Finds by bisection the largest rate p at which seeing k or fewer events in n trials still has a
 * binomial probability above 5 %; with k at least n, it returns 1 at once.
 */
#include "bench/matcher/ratebound.h"

#include <cmath>

double upperBound(long k, long n)
{
    if (k >= n)
        return 1;
    auto cdf = [&](double p) {
        double sum = 0;
        for (long i = 0; i <= k; ++i)
            sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) +
                            double(i) * std::log(p) + double(n - i) * std::log1p(-p));
        return sum;
    };
    double lo = double(k) / double(n), hi = 1;
    // The cdf falls as p rises, so each of the 60 halvings of [k/n, 1] keeps the 0.05 crossing
    // inside, and hi ends on its upper side.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (cdf(mid) > 0.05 ? lo : hi) = mid;
    }
    return hi;
}
