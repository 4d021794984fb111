#pragma once

// The budget of work that playing one metafile may take (see kMaxWorkUnits), and the error that
// ends a file past it.

#include "picture/metafile_format.h"
#include "picture/metafile_player.h"

#include <algorithm>
#include <cstdint>

namespace mirvane::metafile {

// A file that asks for more drawing than the budget: refused as a damaged file is, with its own
// message.
class TooComplex : public MetafileError
{
public:
    TooComplex()
        : MetafileError("The picture is too complex to draw")
    {
    }
};

// What a point of a figure costs: reading it, mapping it, the path element it becomes, and the
// memory of those copies, so that the points the budget allows fit in a few hundred megabytes.
constexpr std::uint64_t kPointUnits = 16;

class Work
{
public:
    void charge(std::uint64_t units)
    {
        // Never more than the budget at a time, so that the sum cannot wrap round.
        used_ += std::min(units, kMaxWorkUnits + 1);
        if (used_ > kMaxWorkUnits)
            throw TooComplex();
    }
    void chargePoints(std::uint64_t points)
    {
        // Counted before the points are read, so a record of millions costs no memory first.
        charge(points > kMaxWorkUnits ? kMaxWorkUnits + 1 : points * kPointUnits);
    }
    [[nodiscard]] std::uint64_t used() const { return used_; }

private:
    std::uint64_t used_ = 0;
};

} // namespace mirvane::metafile
