// How far a rate may lie above what a run saw of it.
#pragma once

// The one-sided 95 % upper bound of a rate of which k events were seen in n
// trials (exact, from the binomial distribution).
double upperBound(long k, long n);
