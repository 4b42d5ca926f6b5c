#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

/// The nearest-rank percentile: the smallest sample with at least @p p of them at or below it.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(p * double(v.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, v.size());
    return v[rank - 1];
}
