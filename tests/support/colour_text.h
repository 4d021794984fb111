#pragma once

// Colours as text in test output: a failed QCOMPARE shows "206,157,143", not a packed number.

#include "colour/tcolor.h"

#include <QString>

namespace mirvane::testing {

[[nodiscard]] inline QString rgb(TColor c)
{
    return QStringLiteral("%1,%2,%3").arg(redOf(c)).arg(greenOf(c)).arg(blueOf(c));
}

} // namespace mirvane::testing
