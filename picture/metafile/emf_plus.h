#pragma once

// EMF+ records (GDI+ drawing carried in EMF comments), played into the same device context and
// budget as the EMF records. Where the EMF+ records are played, the EMF records they stand in
// for are skipped, but for those after a GetDC record, which hand drawing back to EMF.

#include "picture/metafile/budget.h"
#include "picture/metafile/device_context.h"
#include "picture/metafile/records.h"
#include "picture/metafile_format.h"

#include <QTransform>

#include <memory>

namespace mirvane::metafile {

class EmfPlusPlayer
{
public:
    EmfPlusPlayer(DeviceContext &player, const QTransform &deviceToOutput, Work &work);
    ~EmfPlusPlayer();
    EmfPlusPlayer(const EmfPlusPlayer &) = delete;
    EmfPlusPlayer &operator=(const EmfPlusPlayer &) = delete;

    // True for an EMR_COMMENT that carries EMF+ records.
    [[nodiscard]] static bool isPlusComment(const Record &record);

    // Looks through the file once: its EMF+ records are drawn when it has an EMF+ header and
    // either no EMF fallback (an EMF+-only file) or nothing that this player leaves undrawn (a
    // dual file whose EMF+ records draw nothing, or less than its EMF fallback would, images
    // say, is played from the fallback).
    void decide(const EmfDocument &document);

    [[nodiscard]] bool playing() const;

    // Plays the EMF+ records of a comment (when playing).
    void play(const Record &comment);

    // True for an EMF record that the EMF+ drawing stands in for.
    [[nodiscard]] bool skips(EmfRecord type) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace mirvane::metafile
