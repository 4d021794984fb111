#pragma once

// The two dispatchers, each playing its format's records into a device context. Both throw
// MetafileError for a record that turns out damaged, and TooComplex past the budget.

#include "picture/metafile/budget.h"
#include "picture/metafile/device_context.h"
#include "picture/metafile_format.h"

#include <QPainter>
#include <QTransform>

namespace mirvane::metafile {

// Plays an EMF whose device pixels map to the drawing by deviceToOutput (its region records are
// in device pixels). Throws MetafileError for a file of EMF+ records alone, which would show
// as an empty picture.
void playEmf(DeviceContext &player, const EmfDocument &document, const QTransform &deviceToOutput,
             Work &work);

// Plays a WMF, whose logical space the caller has started at its box.
void playWmf(DeviceContext &player, const WmfDocument &document, Work &work);

// The whole picture (an EMF's frame, a WMF's box) fitted into the painter's rectangle from
// (0, 0) of the given size, and played there.
void playFitted(QPainter &painter, const EmfDocument &document, QSizeF size, Work &work);
void playFitted(QPainter &painter, const WmfDocument &document, QSizeF size, Work &work);

} // namespace mirvane::metafile
